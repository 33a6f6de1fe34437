// stage preview on a virtual X server (Xvfb): the window's pixels are read back with the
// X server's own image call while the scene and its data change on disk.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TempFolder.h"

// After gtest: Xlib's macros (None, Bool, Status) would clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Runs the stage program's preview command as a child process on an Xvfb server of the test's own
// and judges it from outside, by window title, pixels and exit status. The fixture starts the
// server and connects to it before the test body runs, and afterwards ends the preview, the
// connection and the server in that order. The main test rewrites the scene and its data file,
// then polls the window until the change shows, because nothing tells the test when the preview
// has reloaded. A separate test without the fixture covers the message given when DISPLAY is
// unset.
extern char **environ;

namespace {

// Starts `argv` with `extra` added to the environment and stdout and stderr into `log`.
pid_t Start(const std::vector<std::string> &argv, const std::vector<std::string> &extra, const std::string &log) {
    std::vector<std::string> env(extra);
    for (char **e = environ; *e != nullptr; ++e) env.emplace_back(*e); // the first of a name wins
    // These arrays point into the strings of argv and env, so env must be complete by now: growing
    // it later could move its strings and leave the pointers dangling.
    std::vector<char *> a, v;
    for (const std::string &s : argv) a.push_back(const_cast<char *>(s.c_str()));
    for (const std::string &s : env) v.push_back(const_cast<char *>(s.c_str()));
    a.push_back(nullptr);
    v.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // The order counts: descriptor 1 is opened on the log first, then 2 is made a copy of it.
    // Sharing one open file, the two streams append after each other instead of overwriting.
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] has to be a path. It returns an error number on
    // failure, which becomes -1 here.
    if (posix_spawn(&pid, a[0], &files, nullptr, a.data(), v.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

// Polls about ten times a second. The steady clock keeps the limit right when the system time is
// changed.
bool WaitFor(const std::function<bool()> &condition, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // One last look, so that a condition that came true during the final sleep still counts.
    return condition();
}

// A file that cannot be opened gives an empty string, so failure messages can quote a log that
// does not exist yet.
std::string Slurp(const std::string &path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The result points into a static string and holds only until the next call; the tests hand it
// straight to Write, which takes a copy.
const char *SceneWith(const char *color) {
    static std::string text;
    text = std::string("canvas 320x240\nfps 10\nduration 2s\nbackground #204060FF\nchart c\n"
                       "range c xmin=-1 xmax=1 ymin=-1 ymax=1\nline l chart=c\n"
                       "load l file=t.csv x=x y=y color=") +
           color + "\nshow l\nshow c\nlayout none\n";
    return text.c_str();
}

// A pid of -1 or a null X marks what was not started, which lets TearDown run after a skipped or
// failed SetUp as well.
class PreviewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed (./run setup)";
        // A display number no other X server holds.
        for (int n = 100 + getpid() % 200; n < 400 && Server <= 0; ++n) {
            // An X server keeps this lock file while it holds the number. The search starts at 100
            // to 299 depending on the process id (1234 gives 134), so test programs running side
            // by side tend to try different numbers.
            if (access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0) continue;
            Name = ":" + std::to_string(n);
            // The 24-bit screen is what lets At and Count compare pixels as 0xRRGGBB.
            Server = Start({"/usr/bin/Xvfb", Name, "-screen", "0", "800x600x24", "-nolisten", "tcp"}, {},
                           Temp.Path + "xvfb.log");
            // Xvfb accepts connections only some time after it is spawned, hence the repeated
            // attempts.
            if (!WaitFor([&] { return (X = XOpenDisplay(Name.c_str())) != nullptr; }, 10)) {
                kill(Server, SIGTERM);
                waitpid(Server, nullptr, 0);
                Server = -1;
            }
        }
        ASSERT_NE(X, nullptr) << "no Xvfb display could be started: " << Slurp(Temp.Path + "xvfb.log");
    }
    void TearDown() override {
        // Still set only if the test stopped before it reaped the preview itself.
        if (Preview > 0) {
            kill(Preview, SIGKILL);
            waitpid(Preview, nullptr, 0);
        }
        // This comes before the server ends, because Xlib's default handler for a lost connection
        // exits the whole test program.
        if (X != nullptr) XCloseDisplay(X);
        if (Server > 0) {
            kill(Server, SIGTERM);
            waitpid(Server, nullptr, 0);
        }
    }
    void Write(const std::string &name, const std::string &text) {
        const std::string part = Temp.Path + name + ".part"; // appears whole, as an editor saves
        // The unnamed stream is destroyed at the end of this statement, so the text is flushed and
        // closed before the rename puts it in place.
        std::ofstream(part, std::ios::binary) << text;
        std::rename(part.c_str(), (Temp.Path + name).c_str());
    }
    // The preview's window, by its title, and the title.
    Window Find(std::string *title = nullptr) {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        // No window manager is started on this server, so the preview's window is a direct child
        // of the root rather than sitting inside a frame.
        if (XQueryTree(X, DefaultRootWindow(X), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && found == 0; ++i) {
                char *name = nullptr;
                if (XFetchName(X, children[i], &name) && name != nullptr) {
                    // Searching backwards from position 0 can match only at the start, so this
                    // tests for a prefix. The caller's title stays as it was when no window
                    // matches.
                    if (std::string(name).rfind("stage preview", 0) == 0) {
                        found = children[i];
                        if (title != nullptr) *title = name;
                    }
                    XFree(name);
                }
            }
            XFree(children);
        }
        return found;
    }
    // The window's pixel at x, y as 0xRRGGBB.
    uint32_t At(int x, int y) {
        const Window w = Find();
        // The point must lie inside the window: XGetImage answers anything else with a BadMatch
        // error, which ends the program under Xlib's default handler.
        XImage *image = w != 0 ? XGetImage(X, w, x, y, 1, 1, AllPlanes, ZPixmap) : nullptr;
        // A masked pixel is at most 0xFFFFFF, so this value cannot equal a colour the tests ask
        // for.
        if (image == nullptr) return 0xFFFFFFFF;
        const uint32_t rgb = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return rgb;
    }
    // Pixels of the window with exactly this 0xRRGGBB colour.
    int Count(uint32_t rgb) {
        const Window w = Find();
        if (w == 0) return 0;
        XWindowAttributes a;
        XGetWindowAttributes(X, w, &a);
        // Fetches the whole window in one request; asking for each pixel would cost a round trip
        // apiece. Only exact matches count, so blended edge pixels are left out and the tests use
        // thresholds.
        XImage *image = XGetImage(X, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
        if (image == nullptr) return 0;
        int n = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) n += (XGetPixel(image, x, y) & 0xFFFFFF) == rgb;
        XDestroyImage(image);
        return n;
    }
    // Zero means the child has not ended. If it has, this call also reaps it, and a later waitpid
    // on the same pid would fail.
    bool Running() { return waitpid(Preview, nullptr, WNOHANG) == 0; }

    testing_files::TempFolder Temp{"preview-test"};
    std::string Name;
    pid_t Server = -1, Preview = -1;
    Display *X = nullptr;
};

// Background is the scene's #204060FF without its alpha byte.
constexpr uint32_t Background = 0x204060, Red = 0xFF0000, Green = 0x00FF00, ErrorRed = 0x401010;

} // namespace

TEST_F(PreviewTest, PlaysTheSceneAndFollowsItsFilesWithoutEverClosing) {
    Write("t.csv", "x,y\n-1,0\n1,0\n");
    Write("s.scene", SceneWith("#FF0000FF"));
    // The pid goes into the fixture's member so that TearDown ends the preview when an ASSERT
    // leaves the test early. The llvmpipe setting selects Mesa's software renderer, so no graphics
    // card is needed.
    Preview = Start({STAGE_PROGRAM, "preview", Temp.Path + "s.scene"}, {"DISPLAY=" + Name, "GALLIUM_DRIVER=llvmpipe"},
                    Temp.Path + "preview.log");
    ASSERT_GT(Preview, 0);
    const std::string log = Temp.Path + "preview.log";
    // The line crosses the full 320 pixel width, so 100 leaves a wide margin.
    ASSERT_TRUE(WaitFor([&] { return Count(Red) > 100; }, 30)) << Slurp(log);
    EXPECT_GT(Count(Background), 320 * 240 / 2) << "the scene's background fills the window";
    std::string title;
    ASSERT_TRUE(WaitFor([&] { return Find(&title) != 0 && title.find(" frame ") != std::string::npos; }, 5)) << title;
    EXPECT_NE(title.find("s.scene"), std::string::npos) << title;
    EXPECT_NE(title.find(" s  frame "), std::string::npos) << "the scene time and frame: " << title;

    Write("s.scene", SceneWith("#00FF00FF"));
    // Red must be gone too, which shows that the new scene replaced the old one instead of being
    // drawn over it.
    ASSERT_TRUE(WaitFor([&] { return Count(Green) > 100 && Count(Red) == 0; }, 20)) << "the new colour shows\n" << Slurp(log);

    EXPECT_EQ(At(100, 120), Green) << "y 0 is the middle row";
    Write("t.csv", "x,y\n-1,-0.5\n1,-0.5\n"); // a data file change moves the line down
    // With y from -1 to 1 over 240 rows, -0.5 falls on row (1 + 0.5) / 2 * 240 = 180. Background
    // at row 120 shows that the old line has gone.
    ASSERT_TRUE(WaitFor([&] { return At(100, 180) == Green && At(100, 120) == Background; }, 20)) << Slurp(log);

    Write("s.scene", "chart c\nfrobnicate c\n");
    ASSERT_TRUE(WaitFor([&] { return Count(ErrorRed) > 320 * 240 / 2; }, 20)) << "the error shows in the window\n" << Slurp(log);
    EXPECT_GT(Count(0xFFFFFF), 50) << "as text";
    ASSERT_TRUE(WaitFor([&] { return Find(&title) != 0 && title.find("(error)") != std::string::npos; }, 5)) << title;
    EXPECT_TRUE(Running()) << "a broken scene does not end the preview";

    Write("s.scene", SceneWith("#FF0000FF")); // mended: it plays again
    ASSERT_TRUE(WaitFor([&] { return Count(Red) > 100; }, 20)) << Slurp(log);

    kill(Preview, SIGTERM);
    int status = -1;
    waitpid(Preview, &status, 0);
    // Already reaped; TearDown must not signal a pid the system may have given to another process.
    Preview = -1;
    // WIFEXITED is false for a process killed by the signal, so the preview has to catch SIGTERM
    // and return 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << Slurp(log);
}

TEST(PreviewWithoutDisplay, SaysWhatToDoInstead) {
    // DISPLAY is removed so that the test also holds on a desktop, and stderr is joined to stdout
    // because popen reads only the latter.
    FILE *pipe = popen("env -u DISPLAY '" STAGE_PROGRAM "' preview nothing.scene 2>&1", "r");
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    // pclose gives a wait status, not the exit code itself.
    const int status = pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(out.find("preview needs a display, and DISPLAY is not set"), std::string::npos) << out;
}
