// The C host of examples/c-host as a host developer builds it: from the prefix that
// `cmake --install` filled and nothing else (the example's installed copy in share/doc), once
// through pkg-config and once through find_package(Linova). Each
// build must run clean under valgrind, draw the chart where the camera's glide leaves it, and
// show the blocks the plug-ins hold after Close (their message buffers) and after unload (none).
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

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

class CHost : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        Temp = new TempFolder("c-host");
        Installed = Shell(Quoted(CMAKE_COMMAND) + " --install " + Quoted(BINARY_DIR) + " --prefix " + Quoted(Prefix()));
    }
    static void TearDownTestSuite() { delete Temp, Temp = nullptr; }
    void SetUp() override { ASSERT_TRUE(Installed.Ok) << Installed.Report(); }

    static std::string Prefix() { return Temp->Path + "prefix"; }
    static std::string Example() { return Prefix() + "/" INSTALL_DOCDIR "/examples/c-host"; }
    static std::string PkgConfig(const std::string &arguments) {
        return "PKG_CONFIG_PATH=" + Quoted(Prefix() + "/" INSTALL_LIBDIR "/pkgconfig") + " pkg-config " + arguments;
    }

    // Runs the host under valgrind into a folder of its own; checks its report and pictures.
    static void RunAndCheck(const std::string &host, const std::string &linova, const std::string &orbita) {
        const std::string out = Temp->Path + "out-" + std::to_string(++Runs) + "/";
        ASSERT_TRUE(Shell("mkdir -p " + Quoted(out)).Ok);
        const Outcome run = Shell("GALLIUM_DRIVER=llvmpipe " + Quoted(VALGRIND) +
                                " -q --error-exitcode=9 --leak-check=full --show-leak-kinds=definite"
                                " --errors-for-leak-kinds=definite " +
                                Quoted(host) + " " + Quoted(linova) + " " + Quoted(orbita) + " " + Quoted(out));
        ASSERT_TRUE(run.Ok) << run.Report();
        EXPECT_NE(run.Output.find("live blocks after Close: 2\n"), std::string::npos) << run.Report();
        EXPECT_NE(run.Output.find("live blocks after unload: 0\n"), std::string::npos) << run.Report();
        CheckPictures(out);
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

TEST_F(CHost, BuiltWithFindPackageFromThePrefixRunsCleanAndDrawsTheGlide) {
    const std::string build = Temp->Path + "build";
    const Outcome configure = Shell(Quoted(CMAKE_COMMAND) + " -S " + Quoted(Example()) + " -B " +
                                  Quoted(build) + " -DCMAKE_PREFIX_PATH=" + Quoted(Prefix()) +
                                  " -DCMAKE_C_COMPILER=" + Quoted(C_COMPILER) + " -DCMAKE_COMPILE_WARNING_AS_ERROR=ON");
    ASSERT_TRUE(configure.Ok) << configure.Report();
    const Outcome made = Shell(Quoted(CMAKE_COMMAND) + " --build " + Quoted(build));
    ASSERT_TRUE(made.Ok) << made.Report();
    std::istringstream plugins(ReadText(build + "/plugins.txt"));
    std::string linova, orbita;
    std::getline(plugins, linova), std::getline(plugins, orbita);
    EXPECT_EQ(linova, Prefix() + "/" INSTALL_LIBDIR "/linova/LINOVA.so") << "the installed plug-in";
    RunAndCheck(build + "/c-host", linova, orbita);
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
