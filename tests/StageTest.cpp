// The stage program end to end: scenes rendered to PNG and checked pixel by pixel, its
// errors and exit codes, and check-data's report.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <webp/demux.h>

#include "GifReading.h"
#include "PngImage.h"
#include "StageProgram.h"
#include "TempFolder.h"
#include "WebpDecoding.h"

using namespace testing_files;

namespace {

class StageTest : public ::testing::Test {
  protected:
    std::string Write(const std::string &name, const std::string &text) {
        std::ofstream(Folder + name, std::ios::binary) << text;
        return Folder + name;
    }
    // `environment`: assignments put before the command, such as "LC_ALL=C".
    Outcome Stage(const std::string &args, const std::string &environment = "") {
        return RunStage(STAGE_PROGRAM, args, environment);
    }
    TempFolder Temp{"stage-test"};
    std::string Folder = Temp.Path;
};

const char *LineScene = R"(canvas 160x120
fps 10
duration 1s
background #204060FF
chart c
range c xmin=-1 xmax=1 ymin=-1 ymax=1
line l chart=c
load l file=points.txt
clip l right=0.5
show l
show c
layout none
)";

} // namespace

TEST_F(StageTest, RendersALineClippedToItsRectangleOverTheBackground) {
    Write("points.txt", "-1\t0\tFF0000FF\r\n1\t0\tFF0000FF\r\n");
    const std::string scene = Write("s.scene", LineScene);
    const Outcome run = Stage("render '" + scene + "' -o '" + Folder + "out.png' --strict --quiet");
    ASSERT_EQ(run.Exit, 0) << run.Output;
    const Image image = ReadPng(Folder + "out.png");
    ASSERT_EQ(image.Width, 160u);
    ASSERT_EQ(image.Height, 120u);
    EXPECT_EQ(image.At(5, 5), 0x204060FFu) << "background";
    // The host's own camera shows y -1..1 over the height; x 0 is the middle column.
    EXPECT_EQ(image.At(50, 60), 0xFF0000FFu) << "the line, left of the clip edge";
    for (unsigned x = 82; x < 160; ++x) ASSERT_EQ(image.At(x, 60), 0x204060FFu) << "nothing right of the clip, x " << x;
    EXPECT_EQ(image.At(50, 50), 0x204060FFu);
}

TEST_F(StageTest, WritesNumberedFramesIntoAFolder) {
    Write("points.txt", "-1\t0\tFF0000FF\r\n1\t0\tFF0000FF\r\n");
    const std::string scene = Write("s.scene", LineScene);
    const Outcome run = Stage("render '" + scene + "' -o '" + Folder + "frames/' --quiet --fps 4");
    ASSERT_EQ(run.Exit, 0) << run.Output;
    EXPECT_EQ(ReadPng(Folder + "frames/frame-00004.png").Width, 160u) << "1 s at 4 fps: frames 0 to 4";
    EXPECT_EQ(ReadPng(Folder + "frames/frame-00005.png").Width, 0u);
}

// Every frame differs from the one before: a reveal, a fade and a range glide.
const char *MovingScene = R"(canvas 160x120
fps 20
duration 1s
background #204060FF
chart c
range c xmin=-1 xmax=1 ymin=-1 ymax=1
line l chart=c
load l file=points.txt
clip l right=0
show l
show c
at 0s
clip l right=1 over=1s ease=smooth
alpha l value=20% over=1s
range c xmin=-2 xmax=1 ymin=-1 ymax=1.5 over=1s ease=smooth
)";

std::string FileBytes(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return file ? std::string(std::istreambuf_iterator<char>(file), {}) : "missing " + path;
}

// Frames written with encoder threads are byte for byte those written on the drawing
// thread alone, in the same order, for every kind of output; a slice of the frames is the
// same bytes as those frames of the whole render.
TEST_F(StageTest, EncoderThreadsAndSlicesChangeNoByte) {
    Write("points.txt", "-1\t-0.5\tFF0000FF\r\n0\t0.5\t00FF00FF\r\n1\t-0.2\tFFFF00FF\r\n");
    const std::string scene = Write("s.scene", MovingScene);
    const std::string render = "render '" + scene + "' --quiet --strict -o '" + Folder;
    ASSERT_EQ(Stage(render + "one/' --encoders 0").Exit, 0);
    ASSERT_EQ(Stage(render + "three/' --encoders 3").Exit, 0);
    const Outcome first = Stage(render + "slices/' --frames 0..8");
    ASSERT_EQ(first.Exit, 0) << first.Output;
    EXPECT_NE(first.Output.find("9 frames"), std::string::npos) << first.Output;
    ASSERT_EQ(Stage(render + "slices/' --frames 9..99").Exit, 0) << "a slice may run past the last frame";
    for (unsigned k = 0; k <= 20; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%05u.png", k);
        const std::string alone = FileBytes(Folder + "one/" + name);
        ASSERT_EQ(alone.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << name;
        EXPECT_EQ(FileBytes(Folder + "three/" + name), alone) << name;
        EXPECT_EQ(FileBytes(Folder + "slices/" + name), alone) << name;
        if (k > 0) {
            EXPECT_NE(FileBytes(Folder + "one/frame-00000.png"), alone) << "the scene moves: " << name;
        }
    }
    EXPECT_EQ(FileBytes(Folder + "slices/frame-00021.png"), "missing " + Folder + "slices/frame-00021.png");
    ASSERT_EQ(Stage(render + "one.webp' --encoders 0").Exit, 0);
    ASSERT_EQ(Stage(render + "two.webp' --encoders 2").Exit, 0);
    EXPECT_EQ(FileBytes(Folder + "one.webp"), FileBytes(Folder + "two.webp"));
}

// Frames too large for two targets (1080p with 4 samples) are drawn and read back one at a
// time: each frame of a folder is still the frame of its own time, as a still shows it.
TEST_F(StageTest, LargeFramesDrawnInOneTargetAreEachTheirOwnFrame) {
    Write("points.txt", "-1\t-0.5\tFF0000FF\r\n0\t0.5\t00FF00FF\r\n1\t-0.2\tFFFF00FF\r\n");
    const std::string scene = Write("s.scene", MovingScene);
    const std::string render = "render '" + scene + "' --quiet --size 1920x1080 --samples 4 -o '" + Folder;
    ASSERT_EQ(Stage(render + "frames/' --frames 0..3").Exit, 0);
    for (unsigned k : {1u, 3u}) {
        const std::string at = std::to_string(k * 50) + "ms";
        ASSERT_EQ(Stage(render + "still" + std::to_string(k) + ".png' --at " + at).Exit, 0);
        const std::string frame = FileBytes(Folder + "frames/frame-0000" + std::to_string(k) + ".png");
        EXPECT_EQ(frame, FileBytes(Folder + "still" + std::to_string(k) + ".png")) << "frame " << k;
        EXPECT_NE(frame, FileBytes(Folder + "frames/frame-0000" + std::to_string(k - 1) + ".png")) << "frame " << k;
    }
}

// The animated WebP shows every rendered frame exactly: each decoded frame, over the span of
// time it is shown, is the PNG frame of that time. The scene stands still for its last
// half second, so those frames are one frame shown longer.
TEST_F(StageTest, AnAnimatedWebpDecodesToTheRenderedFrames) {
    Write("points.txt", "-1\t-0.5\tFF0000FF\r\n0\t0.5\t00FF00FF\r\n1\t-0.2\tFFFF00FF\r\n");
    std::string still = MovingScene;
    still.replace(still.find("duration 1s"), 11, "duration 1500ms");
    still += "layout none\n"; // without the chart layer's tick fades, which move on after the glide
    const std::string scene = Write("s.scene", still);
    const std::string render = "render '" + scene + "' --quiet --strict -o '" + Folder;
    ASSERT_EQ(Stage(render + "frames/'").Exit, 0);
    ASSERT_EQ(Stage(render + "out.webp' --encoders 2").Exit, 0);
    const std::string bytes = FileBytes(Folder + "out.webp");
    const AnimationDecoder animation = DecodeAnimation(bytes);
    ASSERT_NE(animation, nullptr);
    WebPAnimDecoder *decoder = animation.get();
    int shownFrom = 0;
    unsigned checked = 0, decoded = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        uint8_t *pixels = nullptr;
        int until = 0;
        ASSERT_TRUE(WebPAnimDecoderGetNext(decoder, &pixels, &until));
        ++decoded;
        for (unsigned k = 0; k <= 30; ++k) { // 1.5 s at 20 fps: frames 0 to 30, 50 ms apart
            if (static_cast<int>(50 * k) < shownFrom || static_cast<int>(50 * k) >= until) continue;
            char name[32];
            std::snprintf(name, sizeof name, "frames/frame-%05u.png", k);
            const Image frame = ReadPng(Folder + name);
            ASSERT_EQ(frame.Width, 160u) << name;
            ASSERT_EQ(std::memcmp(frame.Rgba.data(), pixels, frame.Rgba.size()), 0) << name;
            ++checked;
        }
        shownFrom = until;
    }
    EXPECT_EQ(checked, 31u);
    EXPECT_EQ(shownFrom, 31 * 50);
    EXPECT_LE(decoded, 21u) << "the still frames are shown as one";
}

// The GIF is written by stage itself: each decoded frame, over the span of time it is shown,
// is the PNG frame of that time, and the still last half second is one frame shown longer.
// The frames hold more colours together than one palette does (the moving line's
// antialiased edges), so the animation's palette is chosen from sampled frames: a pixel
// stays within a few levels of its colour, and most pixels (the background, the axes, the
// line's core) are exact. A frame shown at the wrong time would be off by the line's whole
// colour on dozens of pixels.
TEST_F(StageTest, AGifDecodesToTheRenderedFramesWithoutFfmpeg) {
    Write("points.txt", "-1\t-0.5\tFF0000FF\r\n0\t0.5\t00FF00FF\r\n1\t-0.2\tFFFF00FF\r\n");
    std::string still = MovingScene;
    still.replace(still.find("duration 1s"), 11, "duration 1500ms");
    still += "layout none\n";
    const std::string scene = Write("s.scene", still);
    const std::string render = "render '" + scene + "' --quiet --strict -o '" + Folder;
    ASSERT_EQ(Stage(render + "frames/'").Exit, 0);
    const Outcome run = Stage(render + "out.gif' --encoders 2", "PATH=/nonexistent");
    ASSERT_EQ(run.Exit, 0) << run.Output;
    const GifAnimation gif = ReadGif(Folder + "out.gif");
    ASSERT_EQ(gif.Error, "");
    ASSERT_EQ(gif.Width, 160u);
    EXPECT_EQ(gif.Loops, 0);
    unsigned shownFrom = 0, checked = 0; // centiseconds; 20 fps is 5 cs a frame
    for (size_t i = 0; i < gif.Canvases.size(); ++i) {
        const unsigned until = shownFrom + gif.Delays[i];
        for (unsigned k = shownFrom / 5; k < until / 5; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "frames/frame-%05u.png", k);
            const Image frame = ReadPng(Folder + name);
            ASSERT_EQ(frame.Width, 160u) << name;
            const size_t pixels = size_t{frame.Width} * frame.Height;
            int worst = 0;
            size_t exact = 0;
            for (size_t p = 0; p < pixels; ++p) {
                int difference = 0;
                for (int c = 0; c < 3; ++c)
                    difference = std::max(difference, std::abs(frame.Rgba[p * 4 + c] - gif.Canvases[i][p * 3 + c]));
                worst = std::max(worst, difference);
                exact += difference == 0 ? 1 : 0;
            }
            EXPECT_LE(worst, 24) << name;
            EXPECT_GE(exact, pixels * 98 / 100) << name;
            ++checked;
        }
        shownFrom = until;
    }
    EXPECT_EQ(checked, 31u);
    EXPECT_EQ(shownFrom, 31u * 5);
    EXPECT_LE(gif.Canvases.size(), 21u) << "the still frames are shown as one";
}

// A long GIF costs no more memory than a short one: frames are written as they come. One
// chart whose line is revealed over a minute, at 1280x720 and 30 fps (1801 frames); stage's
// peak resident memory, from the kernel's account of the child, stays under 250 MB (the
// ffmpeg route took 1.39 GB for six seconds).
TEST_F(StageTest, ALongGifIsWrittenInBoundedMemory) {
    std::string points;
    for (int i = 0; i <= 200; ++i)
        points += std::to_string(i * 0.05) + "\t" + std::to_string(std::sin(i * 0.05)) + "\t2060C0FF\r\n";
    Write("points.txt", points);
    const std::string scene = Write("long.scene", R"(canvas 1280x720
fps 30
duration 60s
background #FFFFFFFF
chart c
range c xmin=0 xmax=10 ymin=-1.2 ymax=1.2
show c
line l chart=c
load l file=points.txt
clip l right=0
show l
clip l right=1 over=60s
)");
    const std::string out = Folder + "long.gif";
    const std::vector<std::string> args = {STAGE_PROGRAM, "render", scene, "-o", out, "--size", "1280x720", "--quiet"};
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment = {"GALLIUM_DRIVER=llvmpipe"};
    for (char **e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "GALLIUM_DRIVER=", 15) != 0) environment.emplace_back(*e);
    std::vector<char *> envp;
    for (std::string &e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t quiet; // the closing line goes nowhere
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, STAGE_PROGRAM, &quiet, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    struct rusage usage {};
    ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
#if !defined(STAGE_SANITIZED)
    // (Under the address sanitizer the process also holds its shadow memory and quarantine,
    // four times stage's own peak here, which says nothing of the encoder's bound.)
    EXPECT_LT(usage.ru_maxrss, 250 * 1024) << "peak resident memory, KB";
#endif
    const GifAnimation gif = ReadGif(out, false);
    ASSERT_EQ(gif.Error, "");
    unsigned total = 0;
    for (unsigned delay : gif.Delays) total += delay;
    // Frames 0 to 1800 (the end of the scene is a frame too), the last shown a frame's time:
    // 1801 / 30 s is 6003.3 cs.
    EXPECT_EQ(total, 6003u) << "the delays add up to the frames' time, rounded once";
}

TEST_F(StageTest, WritesAnMp4WithEveryFrameWhenFfmpegIsThere) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs ffmpeg and ffprobe (apt-get install ffmpeg)";
    Write("points.txt", "-1\t0\tFF0000FF\r\n1\t0\tFF0000FF\r\n");
    const std::string scene = Write("s.scene", MovingScene);
    const Outcome run = Stage("render '" + scene + "' --quiet -o '" + Folder + "out.mp4'");
    ASSERT_EQ(run.Exit, 0) << run.Output;
    FILE *probe = popen(("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                         "stream=width,height,nb_read_frames -of csv=p=0 '" + Folder + "out.mp4'").c_str(), "r");
    std::array<char, 128> line{};
    const bool read = std::fgets(line.data(), line.size(), probe) != nullptr;
    pclose(probe);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(line.data()), "160,120,21\n") << "1 s at 20 fps: frames 0 to 20";
    // The first frame's background keeps its colour (within the video's rounding).
    ASSERT_EQ(std::system(("ffmpeg -v error -i '" + Folder + "out.mp4' -frames:v 1 '" + Folder + "first.png'").c_str()), 0);
    const Image first = ReadPng(Folder + "first.png");
    ASSERT_EQ(first.Width, 160u);
    const uint32_t pixel = first.At(5, 5);
    const int expected[3] = {0x20, 0x40, 0x60};
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(static_cast<int>((pixel >> (24 - 8 * c)) & 0xFF), expected[c], 3) << "channel " << c;
    }
}

TEST_F(StageTest, AFrameThatCannotBeWrittenStopsTheRenderWithItsError) {
    Write("points.txt", "-1\t0\tFF0000FF\r\n1\t0\tFF0000FF\r\n");
    const std::string scene = Write("s.scene", MovingScene);
    ASSERT_EQ(std::system(("mkdir -p '" + Folder + "frames/frame-00003.png'").c_str()), 0);
    for (const char *encoders : {"0", "2"}) {
        const Outcome run = Stage("render '" + scene + "' -o '" + Folder + "frames/' --quiet --encoders " + encoders);
        EXPECT_EQ(run.Exit, 1) << run.Output;
        EXPECT_NE(run.Output.find("cannot write " + Folder + "frames/frame-00003.png"), std::string::npos) << run.Output;
        EXPECT_EQ(run.Output.find("wrote"), std::string::npos) << run.Output;
        EXPECT_EQ(ReadPng(Folder + "frames/frame-00002.png").Width, 160u) << "frames before it are written";
    }
}

TEST_F(StageTest, ABadSceneStopsBeforeRenderingWithEveryErrorPlaced) {
    const std::string scene = Write("bad.scene", "chart c\nmove c top=x\nshow nobody\n");
    const Outcome run = Stage("render '" + scene + "' -o '" + Folder + "out.png'");
    EXPECT_EQ(run.Exit, 2);
    EXPECT_NE(run.Output.find("bad.scene:2:12: top must be a number"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("bad.scene:3:6:"), std::string::npos) << run.Output;
    EXPECT_EQ(ReadPng(Folder + "out.png").Width, 0u);
    EXPECT_EQ(Stage("check '" + scene + "'").Exit, 2);
}

TEST_F(StageTest, BadCommandLinesExitWithTwo) {
    EXPECT_EQ(Stage("").Exit, 2);
    EXPECT_EQ(Stage("dance").Exit, 2);
    EXPECT_EQ(Stage("render").Exit, 2);
    EXPECT_EQ(Stage("render x.scene -o out.tiff").Exit, 2);
    EXPECT_EQ(Stage("render x.scene -o a.png --size 0x5").Exit, 2);
    for (const char *frames : {"5..2", "5", "..3", "a..b", "-1..4", "0..2 -o x.webp", "0..2 -o x.png"}) {
        EXPECT_EQ(Stage(std::string("render x.scene -o out/ --frames ") + frames).Exit, 2) << frames;
    }
    EXPECT_EQ(Stage("render x.scene -o a.webp --quality 101").Exit, 2);
    EXPECT_EQ(Stage("render x.scene -o out/ --encoders -1").Exit, 2);
    EXPECT_EQ(Stage("render --help").Exit, 0);
    EXPECT_EQ(Stage("check-data").Exit, 2);
    const Outcome option = Stage("render x.scene -o a.png --fps none");
    EXPECT_EQ(option.Output, "stage: --fps needs a frame rate above 0 up to 240 (see 'stage render --help')\n");
    EXPECT_EQ(Stage("convert t.csv -o p.txt x=1 y=2 colour=red").Output,
              "stage: unknown parameter 'colour' (see 'stage convert --help')\n");
}

TEST_F(StageTest, FilesThatCannotBeReadOrWrittenSayWhy) {
    const Outcome scene = Stage("check '" + Folder + "nosuch.scene'");
    EXPECT_EQ(scene.Exit, 2);
    EXPECT_EQ(scene.Output, Folder + "nosuch.scene: cannot read the scene file: no such file\n");
    const std::string good = Write("s.scene", "chart c\n");
    const Outcome frames = Stage("render '" + good + "' -o '" + Folder + "out/frames/' --quiet");
    EXPECT_EQ(frames.Exit, 1) << "an output that cannot be written is a runtime failure";
    EXPECT_EQ(frames.Output, "stage: cannot make the folder " + Folder + "out/frames/: No such file or directory\n");
    const Outcome table = Stage("convert '" + Folder + "none.csv' -o '" + Folder + "p.txt' x=1 y=2");
    EXPECT_EQ(table.Exit, 1);
    EXPECT_EQ(table.Output, "stage: cannot read " + Folder + "none.csv: no such file\n");
}

TEST_F(StageTest, ALoadThatFailsStopsCheckAndRenderWithTheStatementTheFileAndTheReason) {
    // A socket exists but cannot be opened as a file.
    const std::string socketPath = Folder + "sock";
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    mkdir((Folder + "sub").c_str(), 0755);
    mkfifo((Folder + "fifo").c_str(), 0644);
    Write("bad.txt", "1\t1\tFF0000FF\r\nx\t2\tFF0000FF\r\n");
    Write("headed.csv", "a,b\r\n");
    Write("empty.csv", "");
    struct Case {
        const char *Load;
        int CheckExit, RenderExit;
        const char *Check, *Render; // in the output of each
    } cases[] = {
        {"load l file=typo.txt", 2, 2, "s.scene:3:3: typo.txt: no such file (optional=yes", nullptr},
        {"load l file=sub", 2, 2, "s.scene:3:3: sub: a folder, not a file", nullptr},
        {"load l file=sock", 2, 2, "s.scene:3:3: sock: not a plain file", nullptr},
        {"load l file=fifo", 2, 2, "s.scene:3:3: fifo: not a plain file", nullptr}, // not waited for
        {"load l file=bad.txt", 2, 1, "s.scene:3:3: bad.txt: line 2: loading stops here: x is not a number: 'x'",
         "s.scene:3:3: the chart plug-in failed: Line 2 of \"#bad.txt\" stops the load: x is not a number"},
        {"load l file=typo.txt optional=yes", 0, 0, "2 commands", nullptr},
        {"load l file=typo.csv x=a y=b optional=yes", 0, 0, "2 commands", nullptr},
        {"load l file=headed.csv x=a y=b", 2, 2, "s.scene:3:3: headed.csv: the table has a header and no rows", nullptr},
        {"load l file=headed.csv x=a y=b optional=yes", 2, 2, "s.scene:3:3: headed.csv: the table has a header", nullptr},
        {"load l file=empty.csv x=a y=b", 2, 2, "s.scene:3:3: empty.csv:1:1: the file holds no rows", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Load);
        const std::string scene = Write("s.scene", std::string("chart c\nline l chart=c\n  ") + c.Load + "\n");
        const Outcome check = Stage("check '" + scene + "'");
        EXPECT_EQ(check.Exit, c.CheckExit) << check.Output;
        EXPECT_NE(check.Output.find(c.Check), std::string::npos) << check.Output;
        const Outcome render = Stage("render '" + scene + "' -o '" + Folder + "out.png' --quiet");
        EXPECT_EQ(render.Exit, c.RenderExit) << render.Output;
        std::string expected = c.Render != nullptr ? c.Render : c.Check;
        if (const size_t hash = expected.find('#'); hash != std::string::npos) expected.replace(hash, 1, Folder);
        if (c.RenderExit != 0) {
            EXPECT_NE(render.Output.find(expected), std::string::npos) << render.Output;
        }
    }
    close(fd);
}

TEST_F(StageTest, CheckDataReportsWhereAndWhyLoadingStops) {
    struct Case {
        const char *Content;
        int Exit;
        const char *Expected;
    } cases[] = {
        {"1\t1\tFF0000FF\r\n2\t2\tFF0000FF\r\n", 0, "2 points load"},
        {"1\t1\tFF0000FF\r\n2\t2\tFF0000FF\n3\t3\tFF0000FF\n", 1, ":2: loading stops here: the line ends in LF alone"},
        {"1\t1\tFF0000FF\r\n2\t2\tFF0000FF\r\nx\t3\tFF0000FF\r\n", 1, ":3: loading stops here: x is not a number: 'x'"},
        {"1\t1\tFF0000FF\r\n2\t2\r\n", 1, ":2: loading stops here: one TAB only"},
        {"1\t1\tFF0000FF\r\n2\t2\tFF0000FF", 1, ":2: the last line is not read"},
        {"1\t1\tFF0000FF\r\n\r\n2\t-y\tFF0000FF\r\n", 1, ":2: loading stops here: an empty line"},
        {"1\t1\tFF0000FF\n\r2\t-y\tFF0000FF\r\n", 1, ":3: loading stops here: y is not a number: '-y'"},
    };
    for (const Case &c : cases) {
        const std::string file = Write("p.txt", c.Content);
        const Outcome run = Stage("check-data '" + file + "'");
        EXPECT_EQ(run.Exit, c.Exit) << run.Output;
        EXPECT_NE(run.Output.find(c.Expected), std::string::npos) << run.Output;
    }
    const Outcome missing = Stage("check-data '" + Folder + "none.txt'");
    EXPECT_EQ(missing.Exit, 1);
    EXPECT_NE(missing.Output.find("none.txt: no such file"), std::string::npos) << missing.Output;
}

TEST_F(StageTest, VideoOutputSaysSoWhenFfmpegIsMissing) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") == 0) GTEST_SKIP() << "ffmpeg is installed here";
    const std::string scene = Write("s.scene", "chart c\n");
    const Outcome run = Stage("render '" + scene + "' -o '" + Folder + "out.mp4'");
    EXPECT_EQ(run.Exit, 1);
    EXPECT_NE(run.Output.find("needs the ffmpeg program"), std::string::npos) << run.Output;
}

// x264 takes even sizes only: an odd one is refused before anything is drawn, with the way
// out, whether or not ffmpeg is installed.
TEST_F(StageTest, AnMp4OfOddSizeIsRefusedWithTheReason) {
    const std::string scene = Write("s.scene", "chart c\n");
    const Outcome run = Stage("render '" + scene + "' --size 161x120 -o '" + Folder + "out.mp4'");
    EXPECT_EQ(run.Exit, 1);
    EXPECT_NE(run.Output.find("an MP4 needs an even width and height, not 161x120"), std::string::npos) << run.Output;
    EXPECT_FALSE(std::filesystem::exists(Folder + "out.mp4"));
}

TEST_F(StageTest, ConvertWritesThePointFileOrNothing) {
    const std::string table = Write("t.csv", "Day;Value\r\n2004-08-19;1,5\r\n2004-08-20;\r\n2004-08-21;2,25\r\n");
    Outcome run = Stage("convert '" + table + "' -o '" + Folder + "p.txt' x=Day y=2 color=#00FF00 decimal=,");
    ASSERT_EQ(run.Exit, 0) << run.Output;
    EXPECT_NE(run.Output.find("wrote " + Folder + "p.txt: 2 points"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("skipped 1 rows with a missing value, at lines 3"), std::string::npos) << run.Output;
    run = Stage("check-data '" + Folder + "p.txt'");
    EXPECT_EQ(run.Exit, 0) << run.Output;
    EXPECT_NE(run.Output.find("2 points load"), std::string::npos) << run.Output;

    Write("bad.csv", "Day;Value\r\n2004-08-19;1,5\r\n2004-08-20;1.5\r\n");
    run = Stage("convert '" + Folder + "bad.csv' -o '" + Folder + "q.txt' x=Day y=Value decimal=,");
    EXPECT_EQ(run.Exit, 2);
    EXPECT_NE(run.Output.find("bad.csv:3:2: '1.5' is not a number"), std::string::npos) << run.Output;
    EXPECT_FALSE(std::ifstream(Folder + "q.txt").good()) << "nothing is half-written";
    EXPECT_FALSE(std::ifstream(Folder + "q.txt.part").good());
    EXPECT_EQ(Stage("convert '" + table + "' -o '" + Folder + "r.txt' x=Day").Exit, 2) << "y= is needed";

    // A header with nothing under it is refused as a bad table is, not written as no points.
    const std::string headed = Write("headed.csv", "Day;Value\r\n# nothing yet\r\n\r\n");
    run = Stage("convert '" + headed + "' -o '" + Folder + "h.txt' x=Day y=Value");
    EXPECT_EQ(run.Exit, 2);
    EXPECT_EQ(run.Output, "stage: " + headed + ": the table has a header and no rows\n");
    EXPECT_FALSE(std::ifstream(Folder + "h.txt").good());
    EXPECT_FALSE(std::ifstream(Folder + "h.txt.part").good());
}

TEST_F(StageTest, ASceneRendersATableAndLeavesNoTemporaryFilesBehind) {
    Write("t.csv", "x,y\n-1,0\n1,0\n");
    std::string scene = LineScene;
    scene.replace(scene.find("file=points.txt"), 15, "file=t.csv x=x y=y color=#FF0000FF");
    const std::string path = Write("s.scene", scene);
    const std::string tmp = Folder + "tmp";
    ASSERT_EQ(std::system(("mkdir '" + tmp + "'").c_str()), 0);
    Outcome run = Stage("render '" + path + "' -o '" + Folder + "out.png' --quiet --samples 1");
    ASSERT_EQ(run.Exit, 0) << run.Output;
    EXPECT_EQ(ReadPng(Folder + "out.png").At(50, 60), 0xFF0000FFu) << "the table's line";
    ASSERT_EQ(std::system(("TMPDIR='" + tmp + "' GALLIUM_DRIVER=llvmpipe '" STAGE_PROGRAM "' render '" + path + "' -o '" +
                           Folder + "out2.png' --quiet").c_str()),
              0);
    EXPECT_EQ(std::system(("test -z \"$(ls -A '" + tmp + "')\"").c_str()), 0) << "the data folder is removed at exit";
    Write("t.csv", "x,y\n-1,0\n1,zero\n");
    run = Stage("render '" + path + "' -o '" + Folder + "out3.png' --quiet");
    EXPECT_EQ(run.Exit, 2);
    EXPECT_NE(run.Output.find("s.scene:8:1: t.csv:3:2: 'zero' is not a number"), std::string::npos) << run.Output;
    EXPECT_FALSE(std::ifstream(Folder + "out3.png").good());
}

TEST_F(StageTest, WatchRendersAgainWhenTheSceneOrItsDataChange) {
    Write("points.txt", "-1\t0\tFF0000FF\r\n1\t0\tFF0000FF\r\n");
    const std::string scene = Write("s.scene", LineScene);
    const std::string out = Folder + "out.png";
    ASSERT_EQ(std::system(("GALLIUM_DRIVER=llvmpipe '" STAGE_PROGRAM "' render '" + scene + "' -o '" + out +
                           "' --quiet --watch >'" + Folder + "watch.log' 2>&1 & echo $! >'" + Folder + "pid'")
                              .c_str()),
              0);
    auto pixel = [&](unsigned x, unsigned y) {
        const Image image = ReadPng(out);
        return image.Width == 160 ? image.At(x, y) : 0u;
    };
    auto waitFor = [&](const std::function<bool()> &condition) {
        for (int i = 0; i < 300 && !condition(); ++i) usleep(100000);
        return condition();
    };
    EXPECT_TRUE(waitFor([&] { return pixel(50, 60) == 0xFF0000FFu; }));
    std::string changed = LineScene;
    changed.replace(changed.find("#204060FF"), 9, "#102030FF");
    usleep(50000);
    Write("s.scene", changed);
    EXPECT_TRUE(waitFor([&] { return pixel(5, 5) == 0x102030FFu; })) << "the scene's new background";
    Write("points.txt", "-1\t0\t00FF00FF\r\n1\t0\t00FF00FF\r\n");
    EXPECT_TRUE(waitFor([&] { return pixel(50, 60) == 0x00FF00FFu; })) << "the point file's new colour";
    std::ifstream pidFile(Folder + "pid");
    int pid = 0;
    pidFile >> pid;
    ASSERT_GT(pid, 0);
    kill(pid, SIGTERM);
    EXPECT_TRUE(waitFor([&] { return kill(pid, 0) != 0; })) << "Ctrl-C ends the watch";
}

// A chart with no range and no camera statement: laid flat in the frame, its axes on the
// plot's left and bottom edges, its line between them, its title above.
TEST_F(StageTest, AChartWithoutRangeOrCameraFillsTheFrameWithAxesOnItsEdges) {
    Write("points.txt", "0\t10\tFF0000FF\r\n5\t300\tFF0000FF\r\n10\t120\tFF0000FF\r\n");
    const std::string scene = Write("s.scene", "canvas 640x360\nbackground #FFFFFFFF\nchart c\ntitle c text=Title\n"
                                               "line l chart=c\nload l file=points.txt\nshow l\nshow c\n");
    const Outcome run = Stage("render '" + scene + "' -o '" + Folder + "out.png' --strict --quiet");
    ASSERT_EQ(run.Exit, 0) << run.Output;
    const Image image = ReadPng(Folder + "out.png");
    ASSERT_EQ(image.Width, 640u);
    const auto dark = [&](unsigned x, unsigned y) { return (image.At(x, y) >> 24) < 0x60; }; // red channel
    // The x axis: a row dark across the middle half of the frame, in its lower part.
    unsigned axisRow = 0, axisColumn = 0;
    for (unsigned y = 360 / 2; y < 360 && axisRow == 0; ++y) {
        unsigned n = 0;
        for (unsigned x = 160; x < 480; ++x) n += dark(x, y) ? 1 : 0;
        if (n == 320) axisRow = y;
    }
    for (unsigned x = 0; x < 640 / 4 && axisColumn == 0; ++x) {
        unsigned n = 0;
        for (unsigned y = 120; y < 240; ++y) n += dark(x, y) ? 1 : 0;
        if (n == 120) axisColumn = x;
    }
    ASSERT_GT(axisRow, 300u) << "the x axis on the plot's bottom edge";
    ASSERT_GT(axisColumn, 5u) << "the y axis on the plot's left edge";
    EXPECT_LT(axisColumn, 80u);
    unsigned red = 0, outside = 0;
    for (unsigned y = 0; y < 360; ++y)
        for (unsigned x = 0; x < 640; ++x)
            if (const uint32_t c = image.At(x, y); c >> 24 == 0xFF && (c >> 16 & 0xFF) < 0xA0 && (c >> 8 & 0xFF) < 0xA0) {
                ++red;
                outside += (x <= axisColumn || y >= axisRow) ? 1 : 0;
            }
    EXPECT_GT(red, 400u) << "the line (antialiased: mostly red pixels) spans the plot";
    EXPECT_EQ(outside, 0u) << "no point of the line beyond the axes";
}

// Every scene of the gallery checks and renders its poster.
TEST_F(StageTest, TheGalleryScenesRender) {
    for (const char *name : {"prices", "co2", "stocks", "indexes", "log-and-gaps"}) {
        const std::string scene = std::string(GALLERY_FOLDER) + name + ".scene";
        const Outcome run = Stage("render '" + scene + "' -o '" + Folder + name + ".png' --size 640x360 --strict --quiet");
        EXPECT_EQ(run.Exit, 0) << name << ": " << run.Output;
        EXPECT_EQ(ReadPng(Folder + name + ".png").Width, 640u) << name;
    }
}

// The demo's point files and labels use '.', and a converted table too: a comma locale reads
// and writes them as the C locale does, so the frames are the same bytes.
TEST_F(StageTest, TheDemoAndConvertedTablesRenderTheSameInACommaLocale) {
    const std::string table = Write("t.csv", "Day,Value\n2004-01-01,1.5\n2004-07-01,-0.25\n2005-01-01,0.75\n");
    const std::string scene = Write("table.scene", "chart c\nrange c xmin=2004 xmax=2005 ymin=-1 ymax=2\n"
                                                  "axes c xstep=0.25 ystep=0.5\nline l chart=c\n"
                                                  "load l file=p.txt\nshow l\nshow c\n");
    for (const char *locale : {"C", "de_DE.UTF-8"}) {
        const std::string env = std::string("LC_ALL=") + locale, out = Folder + locale + "/";
        const Outcome convert = Stage("convert '" + table + "' -o '" + Folder + "p.txt' x=Day y=Value", env);
        ASSERT_EQ(convert.Exit, 0) << convert.Output;
        EXPECT_EQ(FileBytes(Folder + "p.txt"), "2004\t1.5\tFFFFFFFF\r\n2004.4973\t-0.25\tFFFFFFFF\r\n"
                                               "2005\t0.75\tFFFFFFFF\r\n");
        mkdir(out.c_str(), 0755);
        const Outcome demo = Stage("render '" SOURCE_DIR "/examples/demo.scene' -o '" + out +
                                       "' --quiet --size 320x180 --fps 2 --samples 1",
                                   env);
        ASSERT_EQ(demo.Exit, 0) << demo.Output;
        ASSERT_EQ(Stage("render '" + scene + "' -o '" + out + "table.png' --quiet --size 160x120", env).Exit, 0);
    }
    for (const char *name : {"frame-00000.png", "frame-00007.png", "frame-00016.png", "table.png"}) {
        EXPECT_EQ(FileBytes(Folder + "de_DE.UTF-8/" + name), FileBytes(Folder + "C/" + name)) << name;
        EXPECT_GT(ReadPng(Folder + "C/" + name).Width, 0u) << name;
    }
}

// A point file with decimal commas loads with decimal=, on any machine, line for line as a
// file with '.'; without it, its first line stops the load.
TEST_F(StageTest, APointFileWithDecimalCommasSaysSoOnItsLoad) {
    Write("comma.txt", "-0,5\t-0,5\tFF0000FF\r\n0,5\t0,25\tFF0000FF\r\n");
    Write("dot.txt", "-0.5\t-0.5\tFF0000FF\r\n0.5\t0.25\tFF0000FF\r\n");
    const std::string body = "canvas 160x120\nchart c\nline l chart=c\nload l file=";
    const std::string comma = Write("comma.scene", body + "comma.txt decimal=,\nshow l\nshow c\n");
    const std::string dot = Write("dot.scene", body + "dot.txt\nshow l\nshow c\n");
    for (const char *locale : {"C", "de_DE.UTF-8"}) {
        const std::string env = std::string("LC_ALL=") + locale;
        ASSERT_EQ(Stage("render '" + comma + "' -o '" + Folder + "comma.png' --quiet", env).Exit, 0);
        ASSERT_EQ(Stage("render '" + dot + "' -o '" + Folder + "dot.png' --quiet", env).Exit, 0);
        EXPECT_EQ(FileBytes(Folder + "comma.png"), FileBytes(Folder + "dot.png")) << locale;
    }
    const std::string plain = Write("plain.scene", body + "comma.txt\n");
    const Outcome check = Stage("check '" + plain + "'", "LC_ALL=de_DE.UTF-8");
    EXPECT_EQ(check.Exit, 2);
    EXPECT_NE(check.Output.find("comma.txt: line 1: loading stops here: x is not a number: '-0,5'"), std::string::npos)
        << check.Output;
}

// A table's separators found rather than given are said with --verbose, and a column of
// numbers that looks like dates warns at its load statement.
TEST_F(StageTest, RenderSaysWhatItFoundInATableAndWarnsOfDatesReadAsNumbers) {
    Write("t.csv", "Tag;Datum;Wert\n1;1000;2,5\n2;19580329;3,5\n");
    const std::string scene = Write("s.scene", "chart c\nline l chart=c\nload l file=t.csv x=Datum y=Wert\n");
    const Outcome run = Stage("render '" + scene + "' -o '" + Folder + "out.png' --quiet --verbose");
    EXPECT_EQ(run.Exit, 0) << run.Output;
    EXPECT_NE(run.Output.find("t.csv: fields separated by ';' (found; sep= chooses); decimal separator ',' (found"),
              std::string::npos)
        << run.Output;
    EXPECT_NE(run.Output.find("s.scene:3:1: warning: t.csv: column 'Datum' is read as numbers, though 19580329 looks"),
              std::string::npos)
        << run.Output;
}

// A theme read from the frame: its background, its first palette colour on a table's line
// that names none, a line that names its own colour keeping it, and a theme file over a
// built-in one.
TEST_F(StageTest, AThemeColoursTheFrameAndItsTableLines) {
    Write("t.csv", "x,a,b\n0,1,3\n10,1,3\n");
    Write("brand.theme", "# the house style\nbase=dark\nbackground=#102030FF\npalette=#FFCC00FF,#00CCFFFF\n");
    const std::string body = "canvas 320x240\nchart c\nautoscale c y=data\nlegend c at=none\nxaxis c at=none\n"
                             "yaxis c at=none\nline a chart=c\nload a file=t.csv x=x y=a\nline b chart=c\n"
                             "load b file=t.csv x=x y=b color=#FF00FFFF\nshow a\nshow b\nshow c\n";
    const struct {
        const char *Theme;
        uint32_t Background, FirstLine; // 0xRRGGBBAA
    } cases[] = {
        {"theme dark\n", 0x0E1117FF, 0x56B4E9FF},
        {"theme light\n", 0xFFFFFFFF, 0x0072B2FF},
        {"theme file=brand.theme\n", 0x102030FF, 0xFFCC00FF},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Theme);
        const std::string scene = Write("s.scene", c.Theme + body);
        const Outcome run = Stage("render '" + scene + "' -o '" + Folder + "out.png' --quiet --antialias no");
        ASSERT_EQ(run.Exit, 0) << run.Output;
        const Image image = ReadPng(Folder + "out.png");
        ASSERT_EQ(image.Width, 320u);
        EXPECT_EQ(image.At(2, 2), c.Background) << "the theme's background";
        unsigned first = 0, own = 0;
        for (unsigned y = 0; y < image.Height; ++y)
            first += image.At(160, y) == c.FirstLine, own += image.At(160, y) == 0xFF00FFFFu;
        EXPECT_GT(first, 0u) << "the first table line takes the theme's first colour";
        EXPECT_GT(own, 0u) << "a line that names its colour keeps it";
    }
}
