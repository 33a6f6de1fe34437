// The C host of examples/c-host as a host developer builds it: from the prefix that
// `cmake --install` filled and that was then moved elsewhere, and nothing else (the example's
// installed copy in share/doc), once through pkg-config and once through find_package(Linova)
// by the commands its CMakeLists.txt documents. Each build must run clean under valgrind from
// another working directory on a relative folder, draw the chart where the camera's glide
// leaves it, and show the blocks the plug-ins hold after Close (their message buffers) and
// after unload (none); and the host must fail, saying why, when its picture has no line.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <linova/Version.h>

#include "PngImage.h"
#include "TempFolder.h"

using namespace testing_files;

namespace {

struct Outcome {
    bool Ok;
    std::string Output; // what the command printed
    std::string Report() const { return Command + "\n" + Output; }
    std::string Command;
};

Outcome Shell(const std::string &command) {
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {false, "cannot run", command};
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = pclose(pipe);
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, output, command};
}

std::string ReadText(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string Quoted(const std::string &s) { return "'" + s + "'"; }

// The lines between the two "# [name]" lines of a CMake file, without their "# ".
std::string CommentRegion(const std::string &text, const std::string &name) {
    std::istringstream in(text);
    std::string line, out;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line == "# [" + name + "]") {
            if (inside) return out;
            inside = true;
        } else if (inside) {
            out += line.substr(line.rfind("# ", 0) == 0 ? 2 : 0) + "\n";
        }
    }
    return "";
}

// `text` with every `from` replaced by `to`.
std::string Replaced(std::string text, const std::string &from, const std::string &to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
    return text;
}

class CHost : public ::testing::Test {
  protected:
    // Installed in one folder, then moved: nothing in the package may name where it was put.
    static void SetUpTestSuite() {
        Temp = new TempFolder("c-host");
        const std::string first = Temp->Path + "installed";
        Installed = Shell(Quoted(CMAKE_COMMAND) + " --install " + Quoted(BINARY_DIR) + " --prefix " + Quoted(first));
        if (Installed.Ok) Installed = Shell("mv " + Quoted(first) + " " + Quoted(Prefix()));
        Shell("mkdir -p " + Quoted(Temp->Path + "work"));
    }
    static void TearDownTestSuite() { delete Temp, Temp = nullptr; }
    void SetUp() override { ASSERT_TRUE(Installed.Ok) << Installed.Report(); }

    static std::string Prefix() { return Temp->Path + "prefix"; }
    static std::string Example() { return Prefix() + "/" INSTALL_DOCDIR "/examples/c-host"; }
    static std::string PkgConfig(const std::string &arguments) {
        return "PKG_CONFIG_PATH=" + Quoted(Prefix() + "/" INSTALL_LIBDIR "/pkgconfig") + " pkg-config " + arguments;
    }

    // Runs the host under valgrind from the folder work/ on a folder named relative to it;
    // checks its report and pictures.
    static void RunAndCheck(const std::string &host, const std::string &linova, const std::string &orbita) {
        const std::string out = "out-" + std::to_string(++Runs);
        ASSERT_TRUE(Shell("mkdir -p " + Quoted(Temp->Path + "work/" + out)).Ok);
        const Outcome run = Shell("cd " + Quoted(Temp->Path + "work") + " && GALLIUM_DRIVER=llvmpipe " + Quoted(VALGRIND) +
                                " -q --error-exitcode=9 --leak-check=full --show-leak-kinds=definite"
                                " --errors-for-leak-kinds=definite --suppressions=" SOURCE_DIR "/tests/valgrind/ld-so.supp " +
                                Quoted(host) + " " + Quoted(linova) + " " + Quoted(orbita) + " " + Quoted(out));
        ASSERT_TRUE(run.Ok) << run.Report();
        EXPECT_NE(run.Output.find("live blocks after Close: 2\n"), std::string::npos) << run.Report();
        EXPECT_NE(run.Output.find("live blocks after unload: 0\n"), std::string::npos) << run.Report();
        EXPECT_EQ(run.Output.find("not sent:"), std::string::npos) << "every block passed its check\n" << run.Report();
        CheckPictures(Temp->Path + "work/" + out + "/");
    }

    // A 90-degree camera 2 units from the chart's -1..1 square shows it as the middle 120 x 120
    // pixels of 320 x 240; at 1 unit, as the middle 240 x 240. The line lies at y 0.5: a quarter
    // down the plot.
    static void CheckPictures(const std::string &out) {
        const uint32_t host = 0x101010FF, plot = 0x203040FF, line = 0xFFC000FF;
        const Image first = ReadPng(out + "first.png"), last = ReadPng(out + "last.png");
        ASSERT_EQ(first.Width, 320u);
        ASSERT_EQ(last.Height, 240u);
        EXPECT_EQ(first.At(90, 120), host) << "left of the far chart";
        EXPECT_EQ(first.At(110, 120), plot);
        EXPECT_EQ(first.At(160, 90), line);
        EXPECT_EQ(first.At(160, 50), host) << "above the far chart";
        EXPECT_EQ(last.At(30, 120), host) << "left of the near chart";
        EXPECT_EQ(last.At(50, 120), plot);
        EXPECT_EQ(last.At(160, 60), line);
        EXPECT_EQ(last.At(160, 90), plot);
    }

    static TempFolder *Temp;
    static Outcome Installed;
    static int Runs;
};

TempFolder *CHost::Temp = nullptr;
Outcome CHost::Installed;
int CHost::Runs = 0;

} // namespace

TEST_F(CHost, BuiltWithPkgConfigFromThePrefixRunsCleanAndDrawsTheGlide) {
    const Outcome version = Shell(PkgConfig("--modversion linova"));
    EXPECT_EQ(version.Output, LINOVA_VERSION_STRING "\n");
    const std::string host = Temp->Path + "c-host-pkg";
    const Outcome build = Shell(Quoted(C_COMPILER) + " -std=c99 -pedantic -Wall -Wextra -Werror -o " + Quoted(host) + " " +
                              Quoted(Example() + "/CHost.c") + " $(" + PkgConfig("--cflags --libs linova libpng") +
                              ") -ldl -Wl,-rpath,$(" + PkgConfig("--variable=libdir linova") + ")");
    ASSERT_TRUE(build.Ok) << build.Report();
    const Outcome plugins = Shell(PkgConfig("--variable=plugindir linova"));
    ASSERT_TRUE(plugins.Ok) << plugins.Report();
    const std::string dir = plugins.Output.substr(0, plugins.Output.find('\n'));
    RunAndCheck(host, dir + "/LINOVA.so", dir + "/ORBITA.so");
}

// The installed guide's link line, as written there (with this prefix for /opt/linova), in a
// folder that holds a copy of CHost.c: the program it makes starts from anywhere (its run path
// finds liblinova-device) and draws the glide.
TEST_F(CHost, TheGuidesLinkLineMakesAHostThatStartsFromAnyFolder) {
    const std::string guide = ReadText(Prefix() + "/" INSTALL_DOCDIR "/hosting.md");
    const size_t start = guide.find("```sh\nexport PKG_CONFIG_PATH=/opt/linova");
    ASSERT_NE(start, std::string::npos) << "the guide's link line";
    const size_t body = start + 6;
    const std::string commands = guide.substr(body, guide.find("```", body) - body);
    const std::string folder = Temp->Path + "guide";
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    std::filesystem::copy_file(Example() + "/CHost.c", folder + "/CHost.c");
    const Outcome build = Shell("exec 2>&1; cd " + Quoted(folder) + " && set -e\n" + Replaced(commands, "/opt/linova", Prefix()));
    ASSERT_TRUE(build.Ok) << build.Report();
    const std::string plugins = Prefix() + "/" INSTALL_LIBDIR "/linova/";
    ASSERT_TRUE(std::filesystem::create_directories(Temp->Path + "work/guide-out"));
    const Outcome run = Shell("cd " + Quoted(Temp->Path + "work") + " && GALLIUM_DRIVER=llvmpipe " + Quoted(folder + "/c-host") +
                              " " + Quoted(plugins + "LINOVA.so") + " " + Quoted(plugins + "ORBITA.so") + " guide-out");
    ASSERT_TRUE(run.Ok) << run.Report();
    CheckPictures(Temp->Path + "work/guide-out/");
}

// The commands at the head of the example's CMakeLists.txt, as written there, with the prefix
// of this install for /opt/linova: they configure, build and run the host on out/, whose last
// picture the host itself checks for its line.
TEST_F(CHost, BuiltWithFindPackageByItsDocumentedCommandsRunsCleanAndDrawsTheGlide) {
    const std::string commands = CommentRegion(ReadText(Example() + "/CMakeLists.txt"), "run");
    ASSERT_NE(commands.find("c-host"), std::string::npos) << "the documented commands";
    const std::string folder = Temp->Path + "documented";
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    const Outcome run = Shell("exec 2>&1; cd " + Quoted(folder) + " && export GALLIUM_DRIVER=llvmpipe CC=" + Quoted(C_COMPILER) +
                              " CFLAGS=-Werror PATH=" + Quoted(std::filesystem::path(CMAKE_COMMAND).parent_path().string()) +
                              ":$PATH && set -e\n" + Replaced(commands, "/opt/linova", Prefix()));
    ASSERT_TRUE(run.Ok) << run.Report();
    CheckPictures(folder + "/out/");

    const std::string build = folder + "/build-c-host";
    std::istringstream plugins(ReadText(build + "/plugins.txt"));
    std::string linova, orbita;
    std::getline(plugins, linova), std::getline(plugins, orbita);
    EXPECT_EQ(linova, Prefix() + "/" INSTALL_LIBDIR "/linova/LINOVA.so") << "the installed plug-in";
    RunAndCheck(build + "/c-host", linova, orbita);
}

// A chart that never reaches the picture (here: its blocks sent to the camera plug-in) and a
// folder that is not there end the host with a failure and a reason, never with an empty
// picture and success.
TEST_F(CHost, FailsSayingWhyWhenThePictureHasNoLineOrTheFolderIsMissing) {
    const std::string host = Temp->Path + "c-host-failing";
    const Outcome build = Shell(Quoted(C_COMPILER) + " -std=c99 -o " + Quoted(host) + " " + Quoted(Example() + "/CHost.c") +
                                " $(" + PkgConfig("--cflags --libs linova libpng") + ") -ldl -Wl,-rpath,$(" +
                                PkgConfig("--variable=libdir linova") + ")");
    ASSERT_TRUE(build.Ok) << build.Report();
    const std::string plugins = Prefix() + "/" INSTALL_LIBDIR "/linova/";
    ASSERT_TRUE(std::filesystem::create_directories(Temp->Path + "work/no-line"));
    const Outcome noLine = Shell("cd " + Quoted(Temp->Path + "work") + " && GALLIUM_DRIVER=llvmpipe " + Quoted(host) + " " +
                                 Quoted(plugins + "ORBITA.so") + " " + Quoted(plugins + "ORBITA.so") + " no-line");
    EXPECT_FALSE(noLine.Ok) << noLine.Report();
    EXPECT_NE(noLine.Output.find("the last frame shows no line"), std::string::npos) << noLine.Report();

    const Outcome noFolder = Shell("cd " + Quoted(Temp->Path + "work") + " && " + Quoted(host) + " " +
                                   Quoted(plugins + "LINOVA.so") + " " + Quoted(plugins + "ORBITA.so") + " missing");
    EXPECT_FALSE(noFolder.Ok) << noFolder.Report();
    EXPECT_NE(noFolder.Output.find("no folder missing"), std::string::npos) << noFolder.Report();
}

TEST_F(CHost, TheInstalledPackageNamesNoFolderOfTheSourceOrBuildTree) {
    const Outcome listed = Shell("find " + Quoted(Prefix()) + " -name '*.cmake' -o -name '*.pc'");
    ASSERT_TRUE(listed.Ok) << listed.Report();
    std::istringstream files(listed.Output);
    int read = 0;
    for (std::string file; std::getline(files, file); ++read) {
        const std::string text = ReadText(file);
        EXPECT_EQ(text.find(SOURCE_DIR), std::string::npos) << file;
        EXPECT_EQ(text.find(BINARY_DIR), std::string::npos) << file;
    }
    EXPECT_GE(read, 4) << "the package's config, version, targets and linova.pc";
}

namespace {

// The lines of a command's output.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The names `nm -D` gives for the symbols a library defines, with their versions.
std::vector<std::string> DefinedSymbols(const std::string &library) {
    std::vector<std::string> names;
    for (const std::string &line : Lines(Shell("nm -D --defined-only " + Quoted(library)).Output))
        names.push_back(line.substr(line.rfind(' ') + 1));
    return names;
}

} // namespace

// What a host links and loads from the prefix: the device library exports its C functions
// alone, under their symbol version, and asks nothing of the C++ library newer than Debian 12
// has (GLIBCXX_3.4.30, gcc 12); the plug-ins export their seven functions and are modules in the
// CMake package; every library is stripped, its debugging information in .debug/ beside it.
TEST_F(CHost, TheInstalledLibrariesExportTheirCFunctionsAloneStrippedWithTheirDebugInformation) {
    const std::string lib = Prefix() + "/" INSTALL_LIBDIR "/";
    const std::string device = lib + "liblinova-device.so." + std::to_string(LINOVA_VERSION_MAJOR);
    const std::vector<std::string> exported = DefinedSymbols(device);
    ASSERT_GE(exported.size(), 9u) << "the device's nine functions";
    for (const std::string &name : exported)
        EXPECT_TRUE(name == "LINOVA_1.0" || (name.rfind("linova_", 0) == 0 && name.find("@@LINOVA_1.0") != std::string::npos))
            << name;
    const Outcome needed = Shell("objdump -T " + Quoted(device));
    ASSERT_TRUE(needed.Ok) << needed.Report();
    for (size_t at = needed.Output.find("GLIBCXX_3.4."); at != std::string::npos; at = needed.Output.find("GLIBCXX_3.4.", at + 1))
        EXPECT_LE(std::stoi(needed.Output.substr(at + 12)), 30) << needed.Output.substr(at, 16);

    for (const char *plugin : {"LINOVA.so", "ORBITA.so"}) {
        std::vector<std::string> names = DefinedSymbols(lib + "linova/" + plugin);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Close", "Create", "Eval", "Go", "LastError", "Msg", "Render"})) << plugin;
    }
    const std::string targets = ReadText(lib + "cmake/Linova/LinovaTargets.cmake");
    EXPECT_NE(targets.find("add_library(Linova::LINOVA MODULE IMPORTED)"), std::string::npos);
    EXPECT_NE(targets.find("add_library(Linova::ORBITA MODULE IMPORTED)"), std::string::npos);

    const std::string versioned = device + ".0.0";
    for (const std::string &library : {versioned, lib + "linova/LINOVA.so", lib + "linova/ORBITA.so"}) {
        const std::string folder = library.substr(0, library.rfind('/') + 1), name = library.substr(folder.size());
        const std::string sections = Shell("readelf -S " + Quoted(library)).Output;
        EXPECT_EQ(sections.find(".debug_info"), std::string::npos) << library << " is stripped";
        EXPECT_NE(sections.find(".gnu_debuglink"), std::string::npos) << library;
        EXPECT_NE(Shell("readelf -S " + Quoted(folder + ".debug/" + name + ".debug")).Output.find(".debug_info"),
                  std::string::npos)
            << library << "'s debugging information";
    }
}
