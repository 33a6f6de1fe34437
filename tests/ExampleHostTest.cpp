// The minimal host of examples/ as a newcomer would run it: it must build, run, leave no
// block behind and draw the chart where it belongs; and the hosting guide's code must be
// the code of the hosts the tests build and run.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PngImage.h"
#include "TempFolder.h"

using namespace testing_files;

namespace {

std::string ReadText(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The lines between two marker lines of a source ("// [name]", "/* [name] */" or "# [name]"), their
// common indent removed; in a region of comment lines ("# " each: commands), without the "# ".
std::string Region(const std::string &source, const std::string &name) {
    std::istringstream in(source);
    std::string line, out;
    bool inside = false;
    size_t indent = std::string::npos;
    std::vector<std::string> lines;
    while (std::getline(in, line)) {
        const size_t first = line.find_first_not_of(' ');
        const std::string text = first != std::string::npos ? line.substr(first) : std::string();
        if (text == "// [" + name + "]" || text == "/* [" + name + "] */" || text == "# [" + name + "]") {
            if (inside) break;
            inside = true;
            continue;
        }
        if (!inside) continue;
        lines.push_back(line);
        if (first != std::string::npos) indent = std::min(indent, first);
    }
    const bool comments = !lines.empty() && std::all_of(lines.begin(), lines.end(), [](const std::string &l) {
        return l.rfind("# ", 0) == 0;
    });
    for (const std::string &l : lines) {
        if (comments) out += l.substr(2) + "\n";
        else out += (l.size() > indent ? l.substr(indent) : std::string()) + "\n";
    }
    return out;
}

} // namespace

TEST(ExampleHost, DrawsTheChartItsLineHalfRevealedAndTheHostsBackgroundAround) {
    TempFolder temp("example-host");
    const std::string png = temp.Path + "frame.png";
    const std::string command = "GALLIUM_DRIVER=llvmpipe '" MINIMAL_HOST "' '" LINOVA_LIBRARY "' '" ORBITA_LIBRARY
                                "' '" SOURCE_DIR "/examples/minimal-host/level.txt' '" + png + "' 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("live blocks after Close: 2\n"), std::string::npos) << output;
    EXPECT_NE(output.find("live blocks after unload: 0\n"), std::string::npos) << output;

    const Image image = ReadPng(png);
    ASSERT_EQ(image.Width, 320u);
    ASSERT_EQ(image.Height, 240u);
    const uint32_t host = 0x101010FF, plot = 0x203040FF, line = 0xFFC000FF;
    // A 90-degree camera at z -1 shows the chart's -1..1 square as the middle 240 x 240 pixels.
    EXPECT_EQ(image.At(10, 120), host) << "left of the chart";
    EXPECT_EQ(image.At(310, 120), host) << "right of the chart";
    EXPECT_EQ(image.At(100, 180), plot);
    EXPECT_EQ(image.At(220, 30), plot);
    auto lineRows = [&](unsigned x) {
        unsigned n = 0;
        for (unsigned y = 0; y < image.Height; ++y) n += image.At(x, y) == line;
        return n;
    };
    // y = 0.5 of the data range is a quarter down the plot: row 60. At 0.5 s of the 1 s
    // reveal the clip's right edge stands at the plot's middle column, 160.
    EXPECT_EQ(image.At(60, 60), line);
    EXPECT_EQ(image.At(150, 60), line);
    EXPECT_EQ(lineRows(100), 1u) << "one pixel high, in the revealed half";
    EXPECT_EQ(lineRows(170), 0u) << "not yet revealed";
    EXPECT_EQ(lineRows(260), 0u);
}

// Each snippet is introduced by "<!-- from PATH [name] -->" and is the region of that name in
// that file of the source tree: the C host, which the C host tests build with -std=c99
// -pedantic -Werror against the installed headers and run, or its CMakeLists.txt. Every block
// of C code in the guide is such a snippet.
TEST(ExampleHost, EverySnippetOfTheHostingGuideIsCodeOfAnExampleTheTestsRun) {
    const std::string guide = ReadText(SOURCE_DIR "/docs/hosting.md");
    ASSERT_FALSE(guide.empty());
    const std::string marker = "<!-- from ";
    std::set<std::string> files;
    int snippets = 0;
    for (size_t at = guide.find(marker); at != std::string::npos; at = guide.find(marker, at + 1)) {
        const size_t nameStart = guide.find(" [", at), nameEnd = guide.find("] -->", at);
        ASSERT_TRUE(nameStart < nameEnd && nameEnd != std::string::npos) << guide.substr(at, 80);
        const std::string file = guide.substr(at + marker.size(), nameStart - at - marker.size());
        const std::string name = guide.substr(nameStart + 2, nameEnd - nameStart - 2);
        SCOPED_TRACE(file + " [" + name + "]");
        const size_t open = guide.find("```", nameEnd), body = guide.find('\n', open) + 1;
        ASSERT_EQ(guide.substr(nameEnd + 5, open - nameEnd - 5), "\n") << "the code follows its marker";
        const size_t close = guide.find("```\n", body);
        const std::string region = Region(ReadText(SOURCE_DIR "/" + file), name);
        EXPECT_FALSE(region.empty()) << "no region of that name in the file";
        EXPECT_EQ(guide.substr(body, close - body), region);
        files.insert(file);
        ++snippets;
    }
    EXPECT_GE(snippets, 12) << "the guide shows every step of the C host";
    EXPECT_EQ(files, (std::set<std::string>{"examples/c-host/CHost.c", "examples/c-host/CMakeLists.txt"}));
    size_t cBlocks = 0;
    for (size_t at = guide.find("```c\n"); at != std::string::npos; at = guide.find("```c\n", at + 1)) ++cBlocks;
    size_t quoted = 0;
    for (size_t at = guide.find("-->\n```c\n"); at != std::string::npos; at = guide.find("-->\n```c\n", at + 1)) ++quoted;
    EXPECT_EQ(quoted, cBlocks) << "every C block is quoted from the C host";
    EXPECT_EQ(guide.find("```cpp"), std::string::npos) << "the guide's code is C";
}
