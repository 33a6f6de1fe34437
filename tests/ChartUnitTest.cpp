// The chart plug-in's pure parts on their own: path resolution, colour and number fields
// of point files, and the text of axis labels.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AxisTicks.h"
#include "CommaLocale.h"
#include "PointFile.h"
#include "Regional.h"

using namespace chart;

namespace {

std::string Resolve(const std::string &base, const std::string &name) {
    framework::PluginString r;
    ResolvePath(base, name, r);
    return std::string(r);
}

std::string Strip(const std::string &path) {
    framework::PluginString r(path);
    StripLastDir(r);
    return std::string(r);
}

// Runs with the numbers of a locale, then goes back to the plain one.
class InLocale {
  public:
    explicit InLocale(const char *name) {
        setenv("LC_ALL", name, 1);
        ReadRegional();
    }
    ~InLocale() {
        unsetenv("LC_ALL");
        ReadRegional();
    }
};

std::string Label(double v) {
    char text[64];
    FormatLabel(v, text, sizeof text);
    return text;
}

} // namespace

TEST(ResolvePath, FollowsTheFolderRulesOfTheExamples) {
    struct Case {
        const char *Base, *Name, *Expected;
    } cases[] = {
        {R"(C:\proj\data\scene.dat)", R"(..\pts\a.txt)", R"(C:\proj\pts\a.txt)"},
        {R"(C:\proj\data\scene.dat)", R"(pts\a.txt)", R"(C:\proj\data\pts\a.txt)"},
        {R"(C:\proj\data\scene.dat)", R"(D:\x.txt)", R"(D:\x.txt)"},
        {R"(C:\data\scene.dat)", R"(..\a.txt)", R"(C:\data\a.txt)"}, // never above a drive root's folder
        {R"(C:\a\b\c\)", R"(...\x.txt)", R"(C:\a\x.txt)"},           // each '..' pair strips one folder
        {R"(C:\proj\data\)", R"(\a.txt)", R"(C:\proj\data\a.txt)"},   // a leading '\' is passed over
        {R"(C:\proj\data\)", R"(.\sub\..\a.txt)", R"(C:\proj\data\sub\..\a.txt)"},
        {R"(C:/proj/data/)", R"(..\a.txt)", R"(C:/proj/a.txt)"},
        {R"(C:\proj)", "a.txt", R"(C:\a.txt)"}, // the base names a file in C:\...
        {"/data/scenes/", "../points/a.txt", "/data/points/a.txt"},
        {"/data/scenes/", "a.txt", "/data/scenes/a.txt"},
        {"/data/", "../../a.txt", "/data/a.txt"}, // the folder below the root stays
        {"/data/scenes/", "/abs/a.txt", "/abs/a.txt"},
        {R"(C:\proj\)", "", R"(C:\proj\)"},
    };
    for (const Case &c : cases) EXPECT_EQ(Resolve(c.Base, c.Name), c.Expected) << c.Base << " + " << c.Name;
}

TEST(ResolvePath, ABasePathWithoutARootIsTakenFromTheHostExecutablesFolder) {
    const std::string exe(HostExecutableFolder());
    ASSERT_FALSE(exe.empty());
    const std::string folder = exe.substr(0, exe.size() - 1); // without its last '/'
    EXPECT_EQ(Resolve(R"(data\)", "a.txt"), folder + R"(\data\a.txt)");
    EXPECT_EQ(Resolve(R"(\data\)", "a.txt"), folder + R"(\data\a.txt)");
    EXPECT_EQ(Resolve("data/pts", "a.txt"), folder + "/data/pts/a.txt");
    EXPECT_EQ(Resolve("", "a.txt"), exe + "a.txt") << "no base path: the executable's folder";
}

TEST(StripLastDir, RemovesOneFolderButNeverTheOneBelowARoot) {
    EXPECT_EQ(Strip(R"(C:\a\b\)"), R"(C:\a\)");
    EXPECT_EQ(Strip(R"(C:\a\b)"), R"(C:\a\)");
    EXPECT_EQ(Strip(R"(C:\a\)"), R"(C:\a\)");
    EXPECT_EQ(Strip(R"(C:\)"), R"(C:\)");
    EXPECT_EQ(Strip(R"(\\srv\share\dir\)"), R"(\\srv\share\)");
    EXPECT_EQ(Strip(""), "");
    EXPECT_EQ(Strip("/"), "/");
    EXPECT_EQ(Strip("/data/scenes/"), "/data/");
    EXPECT_EQ(Strip("/data/"), "/data/");
}

TEST(HexToColor, ReadsRedGreenBlueAlphaIntoAnArgbWord) {
    EXPECT_EQ(HexToColor("FF8000C0"), 0xC0FF8000u);
    EXPECT_EQ(HexToColor("ff8000c0"), 0xC0FF8000u);
    EXPECT_EQ(HexToColor("FG000000"), 0x00F00000u) << "a non-hex digit counts 0";
    EXPECT_EQ(HexToColor("FF8000C"), 0u);
    EXPECT_EQ(HexToColor("FF8000C00"), 0u);
    EXPECT_EQ(HexToColor("FF8000C0 "), 0u) << "the colour is not trimmed";
}

TEST(ParseNumber, AcceptsDecimalSyntaxWithBlanksAround) {
    struct Case {
        const char *Text;
        float Value;
    } good[] = {{"1.5", 1.5f}, {" -2.25 ", -2.25f}, {"+3", 3.0f}, {"1e3", 1000.0f}, {"2.5E-1", 0.25f},
                {".5", 0.5f},  {"5.", 5.0f},        {"\n7\n", 7.0f}, {"0.1", 0.1f}, {"1e-60", 0.0f},
                {"123456789", 123456792.0f}};
    for (const Case &c : good) {
        float v = -99;
        EXPECT_TRUE(ParseNumber(c.Text, v)) << c.Text;
        EXPECT_EQ(v, c.Value) << c.Text;
    }
    for (const char *bad : {"", "   ", "abc", "1,5", "1.5.2", "1e", "e5", "--1", "inf", "nan", "0x10", "1 2", "1e60", ".", "+"}) {
        float v;
        EXPECT_FALSE(ParseNumber(bad, v)) << bad;
    }
}

// A value below the smallest float reads as zero whatever its spelling; one above the
// largest is no number, also whatever its spelling.
TEST(ParseNumber, TinyAndHugeValuesAreJudgedByValueNotBySpelling) {
    const std::string zeros(600, '0');
    struct Case {
        std::string Text;
        bool Accepted;
        bool Negative;
    } cases[] = {
        {"1e-5000", true, false},
        {"0." + zeros + "1", true, false},
        {"-0." + zeros + "1", true, true},
        {"0." + zeros + "1e-10", true, false},
        {std::string(300, '0') + "." + zeros + "7", true, false},
        {"0.0001e-99999999999999999999", true, false},
        {"1" + zeros, false, false},
        {"0." + zeros + "1e900", false, false},
        {"1e99999999999999999999", false, false},
    };
    for (const Case &c : cases) {
        float v = -99;
        EXPECT_EQ(ParseNumber(c.Text, v), c.Accepted) << c.Text.substr(0, 40);
        if (c.Accepted) {
            EXPECT_EQ(v, 0.0f) << c.Text.substr(0, 40);
            EXPECT_EQ(std::signbit(v), c.Negative) << c.Text.substr(0, 40);
        }
    }
    float v = 0;
    EXPECT_TRUE(ParseNumber("0." + zeros + "1e601", v)) << "a long spelling of 1";
    EXPECT_EQ(v, 1.0f);
}

namespace {

// Point-file bytes in memory. With `Later` given, reads from the first that goes back before
// the read ahead of it (the reader resuming after it counted the rest of the file) on see
// `Later` instead, as when another program rewrites the file meanwhile (same size, more
// lines).
class MemorySource : public TPointSource {
  public:
    explicit MemorySource(std::string first, std::string later = "") : First(std::move(first)), Later(std::move(later)) {
        Size = static_cast<int64_t>(First.size());
    }
    size_t Read(int64_t at, char *to, size_t count) override {
        const size_t from = static_cast<size_t>(at);
        if (from < Previous && !Later.empty()) Rewritten = true;
        Previous = from;
        const std::string &s = Rewritten ? Later : First;
        const size_t n = from < s.size() ? std::min(count, s.size() - from) : 0;
        std::memcpy(to, s.data() + from, n);
        BytesRead += n;
        return n;
    }
    std::string First, Later;
    size_t Previous = 0, BytesRead = 0;
    bool Rewritten = false;
};

// `count` point lines of `width` bytes each (x padded with leading blanks), x counting up
// from `first`.
std::string PointLines(size_t count, size_t width, int first = 0) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        const std::string line = std::to_string(first + static_cast<int>(i)) + "\t1\tFF0000FF\r\n";
        text += std::string(width > line.size() ? width - line.size() : 0, ' ') + line;
    }
    return text;
}

} // namespace

// The reader sizes Points from its first megabyte of lines; files whose lines get shorter
// or longer after it still load whole, read once, into little more room than they need.
TEST(ReadPoints, PointsGetRoomForWhatTheFileHoldsWhereverItsLinesChangeLength) {
    struct Case {
        const char *Name;
        size_t FirstLines, FirstWidth, RestLines, RestWidth;
    } cases[] = {
        {"even lines", 100000, 32, 100000, 32},
        {"long lines, then short ones", 16384, 64, 150000, 14},
        {"short lines, then long ones", 80000, 14, 30000, 64},
    };
    for (const Case &c : cases) {
        MemorySource source(PointLines(c.FirstLines, c.FirstWidth) +
                            PointLines(c.RestLines, c.RestWidth, static_cast<int>(c.FirstLines)));
        framework::PluginVector<TColorVertex> points;
        TReadReport report;
        ReadPoints(source, 0.5f, points, &report);
        const size_t total = c.FirstLines + c.RestLines;
        ASSERT_EQ(points.size(), total) << c.Name;
        EXPECT_FALSE(report.Stopped) << c.Name;
        EXPECT_EQ(points.back().X, static_cast<float>(total - 1)) << c.Name;
        EXPECT_LE(points.capacity(), total + total / 8 + 4096) << c.Name;
        EXPECT_LE(source.BytesRead, source.First.size() + c.RestLines * c.RestWidth) << c.Name << ": the file read once";
    }
}

// Where the chunks end (inside a field, between CR and LF, just before the last byte) changes
// nothing: the points and the report are those of reading the file whole.
TEST(ReadPoints, AnyChunkSizeGivesThePointsAndTheReportOfAWholeRead) {
    const std::string texts[] = {
        "1\t2\tFF0000FF\r\n3.5\t-4\t\r\n",                      // the last point's LF is the last byte
        "1\t2\tFF0000FF\r\n3\t4\t00FF00FF\r",                    // a lone CR at the end is not read
        "1\t2\t\r\n  12345.5 \t6\t0000FFFF\r\n7\t8\t\r\n9\t",     // an unended last line
        "1\t2\t\r\n3\tx\t\r\n5\t6\t\r\n",                          // a bad y stops the reading
        "1\t2\t\r\n3\t4\t5\t\r\n",                                  // a third TAB
        "1\t2\t\n3\t4\t\r\n",                                       // an LF alone
    };
    for (const std::string &text : texts) {
        MemorySource whole(text);
        framework::PluginVector<TColorVertex> expected;
        TReadReport expectedReport;
        ReadPoints(whole, 0.5f, expected, &expectedReport);
        for (size_t chunk = 1; chunk <= text.size(); ++chunk) {
            MemorySource source(text);
            framework::PluginVector<TColorVertex> points;
            TReadReport report;
            ReadPoints(source, 0.5f, points, &report, chunk);
            const std::string where = "chunks of " + std::to_string(chunk) + " bytes in " + std::to_string(text.size());
            ASSERT_EQ(points.size(), expected.size()) << where;
            for (size_t i = 0; i < points.size(); ++i) {
                EXPECT_EQ(points[i].X, expected[i].X) << where;
                EXPECT_EQ(points[i].Y, expected[i].Y) << where;
                EXPECT_EQ(points[i].Color, expected[i].Color) << where;
            }
            EXPECT_EQ(report.Stopped, expectedReport.Stopped) << where;
            EXPECT_EQ(report.Reason, expectedReport.Reason) << where;
            EXPECT_EQ(report.LineStart, expectedReport.LineStart) << where;
            EXPECT_EQ(report.UnreadTail, expectedReport.UnreadTail) << where;
        }
    }
}

// A line's x field is read as ParseNumber reads it alone, whatever shortcut the reader takes.
TEST(ReadPoints, FieldsReadAsParseNumberReadsThem) {
    const std::string zeros(1100, '0');
    const std::string fields[] = {"1.5", "-2.25", "+3", " 4 ", "-.5", ".5", "5.", ".", "-", "1e3", "1e", "1e60",
                                  "1e-60", "-1e-60", "inf", "nan", "0x10", "1,5", "1 2", "--1", "1" + zeros, "1." + zeros, "0." + zeros + "1",
                                  "123456789", "7e+2", "1.5.2"};
    for (const std::string &field : fields) {
        MemorySource source(field + "\t1\t\r\n");
        framework::PluginVector<TColorVertex> points;
        ReadPoints(source, 0.5f, points, nullptr);
        float expected = 0;
        const bool number = ParseNumber(field, expected);
        ASSERT_EQ(points.size(), number ? 1u : 0u) << field.substr(0, 20);
        if (number) {
            EXPECT_EQ(points[0].X, expected) << field.substr(0, 20);
            EXPECT_EQ(std::signbit(points[0].X), std::signbit(expected)) << field.substr(0, 20);
        }
    }
}

TEST(ReadPoints, AFileThatGainsLinesAfterItsRestWasCountedStopsWithoutGrowingThePointsAgain) {
    // The guess from the long lines runs out in the second megabyte; the third is read
    // after the rest was counted.
    const std::string lines = PointLines(16384, 64) + PointLines(150000, 14, 16384);
    const std::string extra = PointLines(100, 14, 166384);
    MemorySource source(lines + std::string(extra.size(), ' '), lines + extra);
    framework::PluginVector<TColorVertex> points;
    TReadReport report;
    ReadPoints(source, 0.5f, points, &report);
    EXPECT_TRUE(source.Rewritten);
    ASSERT_EQ(points.size(), 166384u) << "only as many points as the count of the rest found room for";
    EXPECT_EQ(points.capacity(), 166384u) << "Points did not grow a third time";
    EXPECT_TRUE(report.Stopped);
    EXPECT_EQ(report.Reason, TStopReason::Changed);
    EXPECT_EQ(report.LineStart, lines.size());
}

TEST(ParseNumber, UsesTheRegionalSeparatorsOfACommaLocale) {
    REQUIRE_COMMA_LOCALE();
    InLocale german(testing_host::CommaLocale);
    ASSERT_STREQ(Regional().Decimal, ",");
    float v = 0;
    EXPECT_TRUE(ParseNumber("1,5", v));
    EXPECT_EQ(v, 1.5f);
    EXPECT_FALSE(ParseNumber("1.5", v)) << "a '.' is no decimal separator here";
    EXPECT_FALSE(ParseNumber("1.000,5", v)) << "nor is a thousands separator allowed";
}

namespace {

// Numbers spelt with more than a thousand characters, with '.' as the separator, and the
// float each must read as (worked out by hand: 1 + 2^-24 = 1.000000059604644775390625 lies
// halfway between 1 and the next float, 1 + 2^-23 = 1.00000011920928955078125, so it rounds
// to the even 1, and anything above it, however far down, to the next float).
struct TLongNumber {
    std::string Text;
    float Value;
};
std::vector<TLongNumber> LongNumbers() {
    const std::string halfway = "1.000000059604644775390625";
    return {
        {"1." + std::string(1100, '3'), 1.33333337f},
        {"-1." + std::string(1100, '3'), -1.33333337f},
        {"0." + std::string(1100, '0') + "1", 0.0f},
        {std::string(1100, '0') + "42.5", 42.5f},
        {halfway + std::string(1100, '0'), 1.0f},
        {halfway + std::string(1100, '0') + "1", 1.00000012f},
        {"0." + std::string(1100, '9') + "e-1", 0.1f},
    };
}

} // namespace

// A number has no length limit: a long spelling reads as the nearest float, as a short one
// does, with either decimal separator.
TEST(ParseNumber, ANumberOfAnyLengthReadsAsTheNearestFloat) {
    for (const TLongNumber &n : LongNumbers()) {
        float v = -99;
        EXPECT_TRUE(ParseNumber(n.Text, v)) << n.Text.substr(0, 30);
        EXPECT_EQ(v, n.Value) << n.Text.substr(0, 30);
    }
    REQUIRE_COMMA_LOCALE();
    InLocale german(testing_host::CommaLocale);
    for (TLongNumber n : LongNumbers()) {
        std::replace(n.Text.begin(), n.Text.end(), '.', ',');
        float v = -99;
        EXPECT_TRUE(ParseNumber(n.Text, v)) << n.Text.substr(0, 30);
        EXPECT_EQ(v, n.Value) << n.Text.substr(0, 30);
    }
}

// Fields thousands of bytes long (blanks around a number, a number of many digits) read the
// same wherever a chunk of the file ends: before the field, in its blanks, between its blanks
// and its digits, inside its digits, on the TAB after it.
TEST(ReadPoints, ALongFieldReadsTheSameWhereverAChunkEndsInIt) {
    const std::string blanks(6000, ' ');
    const std::string first = "1\t1\tFF0000FF\r\n";
    const std::string text = first + blanks + "42.5\t" + blanks + "-7" + std::string(3000, ' ') + "\t00FF00FF\r\n" +
                             "1." + std::string(9000, '3') + "\t2\t\r\n" + "3\t4\t\r\n";
    const struct {
        float X, Y;
        uint32_t Color;
    } expected[] = {{1, 1, 0xFFFF0000}, {42.5f, -7, 0xFF00FF00}, {1.33333337f, 2, 0}, {3, 4, 0}};
    const size_t intoField[] = {0, 1, 3000, 5999, 6000, 6002, 6004, 6005};
    std::vector<size_t> chunks = {DefaultChunkBytes, 999};
    for (size_t k : intoField) chunks.push_back(first.size() + k);
    for (size_t chunk : chunks) {
        MemorySource source(text);
        framework::PluginVector<TColorVertex> points;
        TReadReport report;
        ReadPoints(source, 0.5f, points, &report, chunk);
        const std::string where = "chunks of " + std::to_string(chunk) + " bytes";
        EXPECT_FALSE(report.Stopped) << where << ": stopped at byte " << report.LineStart;
        ASSERT_EQ(points.size(), 4u) << where;
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(points[i].X, expected[i].X) << where << ", point " << i;
            EXPECT_EQ(points[i].Y, expected[i].Y) << where << ", point " << i;
            EXPECT_EQ(points[i].Color, expected[i].Color) << where << ", point " << i;
        }
    }
}

TEST(FormatLabel, GivesTwoSignificantDigitsFixedOrScientific) {
    struct Case {
        double Value;
        const char *Text;
    } cases[] = {
        {0, "0"},        {0.1, "0.1"},     {0.25, "0.2"},   {-0.25, "-0.2"}, {1, "1"},
        {1.5, "1.5"},    {12, "12"},       {12.5, "12.5"},  {-12, "-1.2E01"}, {100, "1E02"},
        {150, "1.5E02"}, {0.000001, "1E-06"}, {-1, "-1"},   {1e300, "1E300"}, {-0.000002, "-2E-06"},
        {0.1000000015, "0.1"}, {-0.9000000134, "-0.9"},
    };
    for (const Case &c : cases) EXPECT_EQ(Label(c.Value), c.Text) << c.Value;
}

// The user's locale (read from the environment) sets the separator; the process's C locale,
// which a host may switch with setlocale, never does.
TEST(FormatLabel, FollowsTheUsersLocaleAndNotTheProcessLocale) {
    REQUIRE_COMMA_LOCALE();
    struct Case {
        const char *User, *Process, *Separator;
    } cases[] = {
        {"C", testing_host::CommaLocale, "."},
        {testing_host::CommaLocale, "C", ","},
        {testing_host::CommaLocale, testing_host::CommaLocale, ","},
    };
    for (const Case &c : cases) {
        InLocale user(c.User);
        ASSERT_NE(std::setlocale(LC_ALL, c.Process), nullptr);
        const std::string s = c.Separator;
        EXPECT_EQ(Label(1.5), "1" + s + "5") << c.User << " / " << c.Process;
        EXPECT_EQ(Label(-0.9000000134), "-0" + s + "9") << c.User << " / " << c.Process;
        EXPECT_EQ(Label(150), "1" + s + "5E02") << c.User << " / " << c.Process;
        EXPECT_EQ(Label(-12), "-1" + s + "2E01") << c.User << " / " << c.Process;
        EXPECT_EQ(Label(0.000001), "1E-06") << c.User << " / " << c.Process;
        EXPECT_EQ(Label(12), "12") << c.User << " / " << c.Process;
        std::setlocale(LC_ALL, "C");
    }
}
