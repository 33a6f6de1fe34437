// Loading line data files through LoadLine: format rules, failures, large files.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "ChartHost.h"
#include "CommaLocale.h"

using namespace testing_host;

namespace {

// Writes point files into a scratch folder, loads them into a chart's line through evaluated
// commands, and checks the outcome by the vertices in the device's buffers, the last error text
// and the recorded draw call. The fixture makes one chart and one line, and `Load` writes a file
// before `LoadName` evaluates the command and reads the newest buffer. `Current` carries the last
// vertices seen from one load to the next, because loads into the same line append. The comma
// locale test builds its own host, since its locale has to be set before the library loads.
class PointFiles : public ChartHost {
  protected:
    PointFiles() {
        Host.BasePath = Folder.Path;
        Chart = NewChart();
        Line = NewLine(Chart);
    }
    // Loads `content` as a file and gives the points now in the line's point buffer.
    std::vector<Vertex> Load(const std::string &content, const std::string &name = "p.txt") {
        Folder.Write(name, content);
        return LoadName(name);
    }
    std::vector<Vertex> LoadName(const std::string &name) {
        // A new device buffer is the sign that a load kept points. Without one the earlier points
        // in `Current` are returned, so a failed load after a good one still gives the good one's
        // points.
        const size_t buffersBefore = Host.Device.Buffers.size();
        Host.Eval(cmd::LoadLine(Line, name));
        if (Host.Device.Buffers.size() == buffersBefore) return Current;
        const int id = Host.Device.Buffers.back()->Id;
        Current = Vertices(id);
        return Current;
    }
    // Draws the line and gives the vertex count its line strip covers (0: not drawn).
    unsigned DrawnVertices() {
        Host.Eval(cmd::ShowLine(Line, 1));
        Host.Eval(cmd::ShowChart(Chart, 1));
        const auto draws = CallsStartingWith(RenderCalls(0), "DrawPrimitive(3,");
        if (draws.empty()) return 0;
        // The draw call counts segments, and a strip of n segments covers n + 1 vertices:
        // "DrawPrimitive(3,0,2" gives 3. A single point is expected as a call with 0 segments,
        // which differs from no call at all.
        return static_cast<unsigned>(std::stoul(draws[0].substr(std::string("DrawPrimitive(3,0,").size()))) + 1;
    }
    PointFolder Folder;
    uint32_t Chart = 0, Line = 0;
    std::vector<Vertex> Current;
};

// Colour comes before z here, unlike in the vertex, so that z can default to 0.
Vertex P(float x, float y, uint32_t color, float z = 0) { return {x, y, z, color}; }

} // namespace

TEST_F(PointFiles, ReadsCrLfPointsInFileOrder) {
    const auto v = Load("1\t2\tFF0000FF\r\n-3.5\t4e1\t00FF0080\r\n 5 \t 6\t0000FFFF\r\n");
    // The file writes a colour as RRGGBBAA and the vertex holds AARRGGBB: 00FF0080 becomes
    // 0x8000FF00. Blanks around a number and exponents are accepted.
    EXPECT_EQ(v, (std::vector<Vertex>{P(1, 2, 0xFFFF0000), P(-3.5f, 40, 0x8000FF00), P(5, 6, 0xFF0000FF)}));
    EXPECT_EQ(DrawnVertices(), 3u);
}

TEST_F(PointFiles, PointsTakeTheChartsDepthAtLoadTime) {
    Host.Eval(cmd::MoveChart(Chart, 0, 0, 1, -1, 2, 2, 0.75f));
    const auto v = Load("1\t2\tFF0000FF\r\n");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].Z, 0.75f);
}

TEST_F(PointFiles, LineEndsDecideWhichPointsAreReadAndLastErrorSaysWhereALoadStopped) {
    struct Case {
        const char *Name, *Content;
        size_t Points;
        const char *Error; // after the file's quoted path; "" for none
    } cases[] = {
        {"lone CR as the last byte", "1\t1\tFF0000FF\r\n2\t2\tFF0000FF\r", 1, ""},
        {"no line end at all", "1\t1\tFF0000FF\r\n2\t2\tFF0000FF", 1, ""},
        {"CR then a byte", "1\t1\tFF0000FF\r2\t2\tFF0000FF\r\n", 2, ""},
        {"LF-only lines join the next line", "1\t1\tFF0000FF\n2\t2\tFF0000FF\r\n", 0,
         "Line 1 of # stops the load: a third TAB (a point is x TAB y TAB colour)"},
        {"a third TAB", "1\t1\tFF0000FF\r\n2\t2\tFF\t00FF\r\n3\t3\tFF0000FF\r\n", 1,
         "Line 2 of # stops the load: a third TAB (a point is x TAB y TAB colour)"},
        {"one TAB", "1\t1\tFF0000FF\r\n2\t2\r\n3\t3\tFF0000FF\r\n", 1,
         "Line 2 of # stops the load: one TAB only (a point is x TAB y TAB colour)"},
        {"no TAB", "1\t1\tFF0000FF\r\n2\r\n3\t3\tFF0000FF\r\n", 1,
         "Line 2 of # stops the load: no TAB (a point is x TAB y TAB colour)"},
        {"an empty line", "1\t1\tFF0000FF\r\n\r\n3\t3\tFF0000FF\r\n", 1, "Line 2 of # stops the load: an empty line"},
        {"a bad x", "1\t1\tFF0000FF\r\n2\t2\tFF0000FF\r\nx\t2\tFF0000FF\r\n", 2,
         "Line 3 of # stops the load: x is not a number"},
        {"a bad y", "1\t1\tFF0000FF\r\n2\t2,5\tFF0000FF\r\n", 1, "Line 2 of # stops the load: y is not a number"},
        {"one byte", "\r", 0, ""},
        {"empty", "", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Loads append, so each case needs a fresh line. `Current` is cleared too, or a case that
        // makes no buffer would report the previous case's points.
        Host.Eval(cmd::DestroyLine(Line));
        Line = NewLine(Chart);
        Current.clear();
        const auto v = Load(c.Content);
        std::string error = c.Error;
        // '#' in the table marks where the quoted path goes, as the folder's path is known only at
        // run time.
        if (const size_t hash = error.find('#'); hash != std::string::npos)
            error.replace(hash, 1, "\"" + Folder.Path + "p.txt\"");
        EXPECT_EQ(Host.LastError(), error);
        EXPECT_EQ(v.size(), c.Points);
        EXPECT_EQ(DrawnVertices(), c.Points) << "drawing covers exactly the points kept";
    }
}

TEST_F(PointFiles, ColourFieldsOfOtherLengthsGiveZero) {
    const auto v = Load("0\t0\tff8000c0\r\n0\t0\tFG000000\r\n0\t0\tFF8000C\r\n0\t0\tFF8000C00\r\n0\t0\tFF8000C0 \r\n"
                        "0\t0\t\r\n");
    ASSERT_EQ(v.size(), 6u);
    // A bad colour does not stop the load, so all six points arrive. A wrong digit counts as 0 (FG
    // gives F0 for red), while any length other than eight, a trailing blank included, makes the
    // whole colour 0.
    const uint32_t expected[] = {0xC0FF8000, 0x00F00000, 0, 0, 0, 0};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(v[i].Color, expected[i]) << i;
}

TEST_F(PointFiles, LoadingTwiceAppends) {
    Load("1\t1\tFF0000FF\r\n");
    const auto v = Load("2\t2\tFF0000FF\r\n", "q.txt");
    EXPECT_EQ(v, (std::vector<Vertex>{P(1, 1, 0xFFFF0000), P(2, 2, 0xFFFF0000)}));
    // One point buffer after two loads means the first load's buffer was released when the larger
    // one replaced it.
    EXPECT_EQ(Host.Device.LiveReferences(), 7u) << "4 chart buffers, the font, the clip quad and one point buffer";
}

TEST_F(PointFiles, AMissingFileOrAFolderChangesNothingAndLastErrorSaysSo) {
    Load("1\t1\tFF0000FF\r\n");
    const size_t buffers = Host.Device.Buffers.size();
    Host.Eval(cmd::LoadLine(Line, "missing.txt"));
    EXPECT_EQ(Host.LastError(), "No point file at \"" + Folder.Path + "missing.txt\"");
    mkdir((Folder.Path + "sub").c_str(), 0755);
    Host.Eval(cmd::LoadLine(Line, "sub"));
    EXPECT_EQ(Host.LastError(), "No point file at \"" + Folder.Path + "sub\"");
    EXPECT_EQ(Host.Device.Buffers.size(), buffers);
    EXPECT_EQ(DrawnVertices(), 1u);
}

TEST_F(PointFiles, AFileThatCannotBeOpenedFailsWithItsPath) {
    Load("1\t1\tFF0000FF\r\n");
    const std::string path = Folder.Path + "sock";
    // A socket's path exists but cannot be opened as a file, which separates this failure from a
    // missing file. It has to stay bound until the command has run.
    const testing_files::BoundSocket socket(path);
    const size_t blocks = LiveBlocks();
    Host.Eval(cmd::LoadLine(Line, "sock"));
    EXPECT_EQ(Host.LastError(), "Unable to open file \"" + path + "\"");
    EXPECT_EQ(LiveBlocks(), blocks) << "the failed command took nothing with it";
    EXPECT_EQ(DrawnVertices(), 1u);
}

TEST_F(PointFiles, TheFloatBeforeTheNameHasNoEffect) {
    Folder.Write("p.txt", "1\t1\tFF0000FF\r\n");
    Host.Eval(cmd::LoadLine(Line, "p.txt", std::nanf("")));
    EXPECT_EQ(DrawnVertices(), 1u);
}

TEST_F(PointFiles, TheFileIsFoundAgainstTheHostsBaseFolder) {
    mkdir((Folder.Path + "data").c_str(), 0755);
    Folder.Write("data/a.txt", "1\t1\tFF0000FF\r\n");
    // The base may name a file, in which case its folder is used.
    Host.BasePath = Folder.Path + "data/scene.txt";
    EXPECT_EQ(LoadName("a.txt").size(), 1u);
    // No folder "sub" is created, so "..\" has to be resolved in the path's text before the file
    // is opened. The line then holds 2 points because this load appends to the first.
    Host.BasePath = Folder.Path + "data/sub/";
    EXPECT_EQ(LoadName("..\\a.txt").size(), 2u) << "'..' climbs one folder";
}

TEST(PointFilesInACommaLocale, ReadDecimalCommas) {
    REQUIRE_COMMA_LOCALE();
    setenv("LC_ALL", testing_host::CommaLocale, 1);
    PointFolder folder;
    folder.Write("p.txt", "1,5\t-2,25\tFF0000FF\r\n1.5\t2\tFF0000FF\r\n");
    {
        TestHost host(LINOVA_LIBRARY); // reads the separators as it loads
        host.BasePath = folder.Path;
        host.Create();
        const auto chart = host.Eval(testing_host::cmd::CreateChart()).Data;
        uint32_t c;
        std::memcpy(&c, chart.data(), 4);
        const auto lineReply = host.Eval(testing_host::cmd::CreateLine(c)).Data;
        uint32_t l;
        std::memcpy(&l, lineReply.data(), 4);
        host.Eval(testing_host::cmd::LoadLine(l, "p.txt"));
        const auto &bytes = host.Device.Buffers.back()->Bytes;
        // One vertex is 16 bytes: three floats and a 32-bit colour, with x and y first.
        ASSERT_EQ(bytes.size(), 16u) << "the '.' line ends the load";
        float xy[2];
        std::memcpy(xy, bytes.data(), 8);
        EXPECT_EQ(xy[0], 1.5f);
        EXPECT_EQ(xy[1], -2.25f);
    }
    unsetenv("LC_ALL");
}

TEST_F(PointFiles, ChunkBoundariesInsideNumbersBetweenCrAndLfAndOnTheLastByte) {
    // Builds a file of a little over 3 MiB in which the reader's 1 MiB chunks end inside
    // a number, between a CR and its LF, and in which the last byte is a lone CR.
    const size_t chunk = 1 << 20;
    std::string s;
    std::vector<Vertex> expected;
    unsigned n = 0;
    // Text and expected vertex both come from `n`, so a lost or doubled line shows as a mismatch.
    // For n = 3 the line is 1.5, -3 and 030040FF, expected as 0xFF030040.
    auto add = [&](const std::string &padding) {
        const float x = static_cast<float>(n) * 0.5f, y = -static_cast<float>(n);
        char line[96];
        std::snprintf(line, sizeof line, "%s%.1f\t%.0f\t%02X%02X%02XFF\r\n", padding.c_str(), x, y, n & 0xFF, (n >> 8) & 0xFF, 0x40u);
        s += line;
        expected.push_back({x, y, 0, 0xFF000040u | ((n & 0xFF) << 16) | (((n >> 8) & 0xFF) << 8)});
        ++n;
    };
    // Adds whole lines until at most 40 bytes remain before `end`. A line is shorter than that, so
    // `end` is never passed and the rest is left for padding.
    auto fillTo = [&](size_t end) {
        while (s.size() + 40 < end) add("");
    };
    // 1: a boundary inside the number 12345.5 of a padded line
    fillTo(chunk);
    {
        std::string pad(chunk - s.size() - 3, ' '); // the chunk ends after "123"
        n = 24691; // x = 12345.5
        add(pad);
    }
    // 2: a boundary between CR and LF
    fillTo(2 * chunk);
    {
        // find padding so that the CR is the last byte of the second chunk
        char probe[96];
        const float x = static_cast<float>(n) * 0.5f, y = -static_cast<float>(n);
        // The probe's colour differs from the real one but has the same eight characters, so `len`
        // is the true length up to and including the CR. With 30 bytes left and a `len` of 24, six
        // blanks put the CR on the chunk's last byte.
        const int len = std::snprintf(probe, sizeof probe, "%.1f\t%.0f\t000000FF\r", x, y);
        add(std::string(2 * chunk - s.size() - static_cast<size_t>(len), ' '));
        ASSERT_EQ(s[2 * chunk - 1], '\r');
        ASSERT_EQ(s[2 * chunk], '\n');
    }
    fillTo(3 * chunk + 100);
    // 3: the last byte is a lone CR: that point is lost
    s += "1\t1\tFF0000FF\r";
    const auto v = Load(s);
    // The point ended by the lone CR was never added to `expected`, so equal sizes also show that
    // it was dropped.
    ASSERT_EQ(v.size(), expected.size());
    for (size_t i = 0; i < v.size(); ++i)
        ASSERT_EQ(v[i], expected[i]) << "point " << i;
}

// Paths far longer than a line of text, each in its message whole with its closing quote; one
// longer than any the system opens keeps its start, its end and the quote.
TEST_F(PointFiles, LastErrorHoldsALongPathWhole) {
    std::string folders;
    // Each name has 200 characters because file systems commonly limit one name to 255 bytes. The
    // folders are nested to pass 600, and `mkdir` makes one level per call, so each parent must
    // come first.
    for (const char c : {'a', 'b', 'c'}) {
        folders += std::string(200, c) + "/";
        ASSERT_EQ(mkdir((Folder.Path + folders).c_str(), 0755), 0);
    }
    const std::string path = Folder.Path + folders;
    ASSERT_GT(path.size(), 600u);
    Host.Eval(cmd::LoadLine(Line, folders + "missing.txt"));
    EXPECT_EQ(Host.LastError(), "No point file at \"" + path + "missing.txt\"");

    // A socket address holds only about a hundred bytes of path, so the socket is bound at a short
    // path and reached through a link at the long one. The message is expected to name the link.
    const testing_files::BoundSocket socket(Folder.Path + "sock");
    ASSERT_EQ(symlink((Folder.Path + "sock").c_str(), (path + "sock").c_str()), 0);
    Host.Eval(cmd::LoadLine(Line, folders + "sock"));
    EXPECT_EQ(Host.LastError(), "Unable to open file \"" + path + "sock\"");

    Load("1\t1\tFF0000FF\r\nx\t2\tFF0000FF\r\n", folders + "p.txt");
    EXPECT_EQ(Host.LastError(), "Line 2 of \"" + path + "p.txt\" stops the load: x is not a number");

    const std::string endless = std::string(9000, 'd') + "/missing.txt";
    Host.Eval(cmd::LoadLine(Line, endless));
    const std::string message = Host.LastError();
    EXPECT_LT(message.size(), 8192u);
    EXPECT_EQ(message.rfind("No point file at \"" + Folder.Path + "ddd", 0), 0u) << message.substr(0, 80);
    // The middle of the path gives way to "...", so both ends can still be read.
    EXPECT_NE(message.find("ddd...ddd"), std::string::npos);
    // 13 is the 12 characters of "/missing.txt" plus the closing quote.
    EXPECT_EQ(message.substr(message.size() - 13), "/missing.txt\"");
}
