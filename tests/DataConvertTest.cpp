// Tables (CSV) into point files: the reader, the values, the places of bad rows, and the
// scene's load from a table.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include <linova/ChartCommands.h>
#include "CsvReader.h"
#include "DataConvert.h"
#include "Scene.h"
#include "TempFolder.h"

using namespace host;

namespace {

// Daily prices as a data portal writes them: a quoted header name with a comma in it,
// quoted dates, a missing close on the holiday.
const char *Prices = "Date,Open,\"Close, adj\",Volume\r\n"
                     "2004-08-19,100.01,\"100.34\",44659000\r\n"
                     "\"2004-08-20\",101.01,,22834300\r\n"
                     "2004-08-23,104.76,104.96,18256100\r\n";

// What the plug-in reads for it: the fractional year, the close, the colour; CR LF. The
// numbers are the shortest texts of the floats the plug-in keeps (2004 + 231/366 =
// 2004.63114754... lies within half a float step, 6.1e-5, of 2004.6311).
const char *PricePoints = "2004.6311\t100.34\tFF8000C0\r\n"
                          "2004.6421\t104.96\tFF8000C0\r\n";

std::string Replace(std::string s, const std::string &from, const std::string &to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
    return s;
}

ConvertOptions PriceOptions() {
    ConvertOptions o;
    o.X = "Date";
    o.Y = "Close, adj";
    o.Color = 0xC0FF8000;
    return o;
}

std::string Slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(CsvReader, QuotedFieldsHoldSeparatorsQuotesAndLineEnds) {
    CsvTable t;
    CsvError e;
    ASSERT_TRUE(ReadCsv("\xEF\xBB\xBF" "a,b\n\n1,\"x, \"\"y\"\"\"\r\n2,\"two\nlines\"\n3, \"z\" \n", ',', t, e)) << e.Message;
    EXPECT_EQ(t.Header, (std::vector<std::string>{"a", "b"})) << "the byte-order mark is no part of the first name";
    ASSERT_EQ(t.Rows.size(), 3u);
    EXPECT_EQ(t.Rows[0].Line, 3) << "the blank line counts";
    EXPECT_EQ(t.Rows[0].Fields[1], "x, \"y\"");
    EXPECT_EQ(t.Rows[1].Fields[1], "two\nlines");
    EXPECT_EQ(t.Rows[2].Line, 6) << "a line end inside quotes counts";
    EXPECT_EQ(t.Rows[2].Fields[1], "z");

    ASSERT_FALSE(ReadCsv("a,b\n1,2\n3,\"open\n4,5\n", ',', t, e));
    EXPECT_EQ(e.Line, 3);
    EXPECT_EQ(e.Column, 2);
    ASSERT_FALSE(ReadCsv("a,b\n1,\"2\"x\n", ',', t, e));
    EXPECT_EQ(e.Line, 2);
    ASSERT_FALSE(ReadCsv("\r\n\n", ',', t, e)) << "no header";
}

TEST(CsvReader, FieldsWithAndWithoutQuotesInOneRow) {
    CsvTable t;
    CsvError e;
    ASSERT_TRUE(ReadCsv("a,b,c,d\n\"q\",a\"b,\"x\"\"y\", \"\"\n", ',', t, e)) << e.Message;
    ASSERT_EQ(t.Rows.size(), 1u);
    EXPECT_EQ(t.Rows[0].Fields, (std::vector<std::string>{"q", "a\"b", "x\"y", ""}))
        << "a quote after other text stands for itself; doubled quotes are one";
}

// A table of a hundred thousand rows with every ISO form and numbers of every size gives
// the very bytes the converter has always written for it (their FNV-1a digest).
TEST(DataConvert, ALargeTableConvertsToTheSameBytesAsEver) {
    std::string csv = "When,Value\n";
    uint64_t x = 12345;
    char line[96];
    for (int i = 0; i < 100000; ++i) {
        x = x * 6364136223846793005u + 1442695040888963407u;
        const uint64_t r = x >> 33;
        int n = std::snprintf(line, sizeof line, "%04d-%02d-%02d", 1900 + i * 7 % 200, 1 + i % 12, 1 + i % 28);
        if (i % 3 == 1) n += std::snprintf(line + n, sizeof line - n, "T%02d:%02d:%02d", i % 24, i * 7 % 60, i * 13 % 60);
        if (i % 3 == 2) n += std::snprintf(line + n, sizeof line - n, " %02d:%02dZ", i % 24, i * 7 % 60);
        const char *sign = r & 1 ? "-" : "";
        if (i % 7 == 0)
            std::snprintf(line + n, sizeof line - n, ",%s%de%d\n", sign, static_cast<int>(r >> 1 & 0x7FFFFFFF) % 1000,
                          static_cast<int>(r >> 11 & 0xFFFFF) % 60 - 30);
        else
            std::snprintf(line + n, sizeof line - n, ",%s%d.%03d\n", sign, static_cast<int>(r >> 1 & 0x7FFFFFFF) % 100000,
                          static_cast<int>(r >> 18 & 0xFFFF) % 1000);
        csv += line;
    }
    ConvertOptions o;
    o.X = "When";
    o.Y = "Value";
    ConvertResult result;
    ConvertFailure failure;
    ASSERT_TRUE(ConvertTable(csv, o, result, failure)) << failure.Message;
    EXPECT_EQ(result.Points, 100000u);
    EXPECT_EQ(result.PointFile.substr(0, 55), "1900\t1.32e-27\tFFFFFFFF\r\n1907.0878\t-55291.176\tFFFFFFFF\r\n");
    uint64_t digest = 0xcbf29ce484222325u;
    for (unsigned char c : result.PointFile) digest = (digest ^ c) * 0x100000001b3u;
    EXPECT_EQ(digest, 0x4af010727ae4598au);
}

// A table of some megabytes is converted in pieces at once; what a reading from start to end
// finds must not change: the lines in order, the line numbers of skipped and bad rows (after
// comments, blank lines, CR LF ends and a quoted field that holds a line end), and a column
// of numbers that meets a date late (the pieces after it began as numbers and read again).
TEST(DataConvert, ABigTableReadsAsFromStartToEnd) {
    const int rows = 300000; // about 5 MB
    // Row i is on line i + 3 (after the header and a comment); x = 2i + 1 (odd: no 1e+05),
    // y = i % 1000 + 0.25.
    auto table = [&](int quotedAt, int dateAt, int badAt) {
        std::string csv = "x,y,note\r\n# prices\r\n";
        char line[64];
        for (int i = 0; i < rows; ++i) {
            if (i == dateAt) std::snprintf(line, sizeof line, "2004-01-01,%d.25,\r\n", i % 1000);
            else if (i == badAt) std::snprintf(line, sizeof line, "%d,bad,\r\n", i);
            else if (i % 50000 == 49999) std::snprintf(line, sizeof line, "%d,NA,\r\n", i);
            else std::snprintf(line, sizeof line, "%d,%d.25,%s\r\n", 2 * i + 1, i % 1000, i == quotedAt ? "\"a\nb\"" : "");
            csv += line;
        }
        return csv;
    };
    ConvertOptions o;
    o.X = "x", o.Y = "y";
    ConvertResult r;
    ConvertFailure f;
    // A quoted line end late in the table: the rows after it are a line further down.
    ASSERT_TRUE(ConvertTable(table(200000, -1, -1), o, r, f)) << f.Line << ": " << f.Message;
    EXPECT_EQ(r.Points, static_cast<size_t>(rows - 6));
    EXPECT_EQ(r.Skipped, (std::vector<int>{50002, 100002, 150002, 200002, 250002 + 1, 300002 + 1}));
    std::string expected;
    char line[64];
    for (int i = 0; i < rows; ++i)
        if (i % 50000 != 49999) {
            std::snprintf(line, sizeof line, "%d\t%d.25\tFFFFFFFF\r\n", 2 * i + 1, i % 1000);
            expected += line;
        }
    const size_t differ = std::mismatch(expected.begin(), expected.end(), r.PointFile.begin(), r.PointFile.end()).first -
                          expected.begin();
    EXPECT_EQ(r.PointFile.substr(differ, 40), expected.substr(differ, 40)) << "the points in the table's order";

    ASSERT_FALSE(ConvertTable(table(-1, -1, 280000), o, r, f));
    EXPECT_EQ(f.Line, 280003);
    EXPECT_EQ(f.Column, 2);

    ASSERT_FALSE(ConvertTable(table(-1, 150000, -1), o, r, f)) << "a date, then numbers again";
    EXPECT_EQ(f.Line, 150004);
    EXPECT_EQ(f.Column, 1);
    EXPECT_NE(f.Message.find("'300003' is no date like the column's first ones"), std::string::npos) << f.Message;
}

TEST(DataConvert, ARealShapedTableGivesThePointFileInEverySpelling) {
    ConvertOptions comma = PriceOptions();
    ConvertOptions semicolon = comma;
    semicolon.Y = "Close; adj";
    semicolon.Decimal = ','; // and the separator ';' follows from it
    std::string europe = Replace(Replace(Prices, ",", ";"), ".", ",");
    const std::vector<std::pair<std::string, ConvertOptions>> spellings = {
        {Prices, comma},
        {Replace(Prices, "\r\n", "\n"), comma},
        {europe, semicolon},
    };
    for (const auto &[table, options] : spellings) {
        ConvertResult r;
        ConvertFailure f;
        ASSERT_TRUE(ConvertTable(table, options, r, f)) << f.Line << ":" << f.Column << " " << f.Message << "\n" << table;
        EXPECT_EQ(r.PointFile, PricePoints) << table;
        EXPECT_EQ(r.Points, 2u);
        EXPECT_EQ(r.Skipped, (std::vector<int>{3})) << "the holiday's missing close is skipped";
    }
    ConvertOptions byNumber = comma;
    byNumber.X = "1", byNumber.Y = "3", byNumber.PointDecimal = ',';
    ConvertResult r;
    ConvertFailure f;
    ASSERT_TRUE(ConvertTable(Prices, byNumber, r, f)) << f.Message;
    EXPECT_EQ(r.PointFile, Replace(PricePoints, ".", ",")) << "columns by number; the plug-in's decimal comma";
}

TEST(DataConvert, DatesBecomeTheFractionalYear) {
    const std::vector<std::pair<const char *, double>> dates = {
        {"2004-01-01", 2004.0},
        {"2004-08-19", 2004 + 231 / 366.0},
        {"2003-12-31T12:00", 2003 + 364.5 / 365},
        {"2000-02-29 06:00:00", 2000 + (59 + 0.25) / 366},
    };
    for (const auto &[date, year] : dates) {
        ConvertOptions o;
        o.X = "d", o.Y = "v";
        ConvertResult r;
        ConvertFailure f;
        ASSERT_TRUE(ConvertTable(std::string("d,v\n") + date + ",1\n", o, r, f)) << date << ": " << f.Message;
        EXPECT_NEAR(std::stod(r.PointFile), year, 1.25e-4) << date << ": within a float step at 2000";
    }
}

TEST(DataConvert, BadValuesStopAtTheirLineAndColumn) {
    struct Case {
        const char *Table;
        int Line, Column;
        const char *Says;
    };
    const std::vector<Case> cases = {
        {"x,y\n1,2\n3,abc\n", 3, 2, "'abc' is not a number"},
        {"x,y\n1,2\n2001-02-29,1\n", 3, 1, "'2001-02-29' is no date"},
        {"x,y\n1,2\n3\n", 3, 2, "the row has 1 fields"},
        {"x,y\n1,\"2,5\"\n", 2, 2, "give decimal=,"},
        {"a,b\n1,2\n", 1, 0, "no column 'x'; the header has 'a', 'b'"},
        {"x,y\n1,2\n1,\"2\n", 3, 2, "never closed"},
        {"x,y\n1,inf\n", 2, 2, "not a number"},
    };
    for (const Case &c : cases) {
        ConvertOptions o;
        o.X = "x", o.Y = "y";
        ConvertResult r;
        ConvertFailure f;
        ASSERT_FALSE(ConvertTable(c.Table, o, r, f)) << c.Table;
        EXPECT_EQ(f.Line, c.Line) << c.Table;
        EXPECT_EQ(f.Column, c.Column) << c.Table;
        EXPECT_NE(f.Message.find(c.Says), std::string::npos) << f.Message;
    }
}

// A table that holds no rows is an error naming the file, never an empty chart: a header
// alone (whatever blank and comment lines follow it), and a file with not even a header.
TEST(DataConvert, ATableWithNoRowsIsAnErrorThatNamesTheFile) {
    struct Case {
        const char *Table;
        bool Header;
        const char *Says; // FailureText for the table "prices.csv"
    } cases[] = {
        {"x,y\n", true, "prices.csv: the table has a header and no rows"},
        {"x,y", true, "prices.csv: the table has a header and no rows"},
        {"x,y\r\n\r\n\r\n", true, "prices.csv: the table has a header and no rows"},
        {"# exported\nx,y\n# no data today\n", true, "prices.csv: the table has a header and no rows"},
        {"", true, "prices.csv:1:1: the file holds no rows"},
        {"\n\n", true, "prices.csv:1:1: the file holds no rows"},
        {"", false, "prices.csv:1:1: the file holds no rows"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.Table)));
        ConvertOptions o;
        o.X = c.Header ? "x" : "1", o.Y = c.Header ? "y" : "2";
        o.Header = c.Header;
        ConvertResult r;
        ConvertFailure f;
        ASSERT_FALSE(ConvertTable(c.Table, o, r, f));
        EXPECT_FALSE(f.Io);
        EXPECT_EQ(FailureText("prices.csv", f), c.Says);
        EXPECT_EQ(r.PointFile, "");
    }
    // Rows that are there but miss a value are skipped rows, not an empty table.
    ConvertOptions o;
    o.X = "x", o.Y = "y";
    ConvertResult r;
    ConvertFailure f;
    ASSERT_TRUE(ConvertTable("x,y\n1,2\n3,NA\n", o, r, f)) << f.Message;
    EXPECT_EQ(r.Points, 1u);
    EXPECT_EQ(r.Skipped, std::vector<int>{3});
}

// The missing close breaks the line: the plug-in gets a line for each run, the second a part
// of the scene's line that every statement on the line reaches too.
TEST(DataConvert, AMissingValueBreaksTheLineIntoPartsThatMoveAsOne) {
    testing_files::TempFolder folder("scene-gap");
    std::ofstream(folder.Path + "prices.csv", std::ios::binary) << Prices;
    std::ofstream(folder.Path + "t.scene", std::ios::binary)
        << "layout none\nchart c\nline l chart=c\nload l file=prices.csv x=Date y=\"Close, adj\"\n"
           "clip l right=0.5\nshow l\n";
    const Scene s = LoadScene(folder.Path + "t.scene");
    ASSERT_TRUE(s.Ok()) << s.ErrorText();
    EXPECT_EQ(s.LineParts, (std::map<std::string, std::string>{{"l#2", "l"}}));
    std::vector<std::string> loads, lines, clips;
    for (const SceneEntry &e : s.Entries) {
        const uint16_t code = BlockGetU16(e.Block.data());
        if (code == ccCreateLine) lines.push_back(e.Defines);
        if (code == ccSetLineClip) clips.push_back(e.HandleOf);
        if (code == ccLoadLine)
            loads.push_back(e.HandleOf + ": " + Slurp(reinterpret_cast<const char *>(e.Block.data()) + LoadLineFileAt));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"l", "l#2"}));
    EXPECT_EQ(loads, (std::vector<std::string>{"l: 2004.6311475409836\t100.34\tFFFFFFFF\r\n",
                                               "l#2: 2004.6420765027322\t104.96\tFFFFFFFF\r\n"}));
    EXPECT_EQ(clips, (std::vector<std::string>{"l", "l#2"}));
}

TEST(DataConvert, ASceneLoadsATableThroughAConvertedPointFile) {
    testing_files::TempFolder folder("scene-table");
    std::ofstream(folder.Path + "prices.csv", std::ios::binary) << Prices;
    const std::string head = "chart c\nline l chart=c\n";
    auto load = [&](const std::string &text) {
        std::ofstream(folder.Path + "t.scene", std::ios::binary) << text;
        return LoadScene(folder.Path + "t.scene");
    };
    // Bridged: the missing close would break the line, and its two runs load apart.
    const std::string good = "load l file=prices.csv x=Date y=\"Close, adj\" color=#FF8000C0 gaps=bridge\n";
    const Scene parsed = ParseScene(head + good, folder.Path + "t.scene");
    ASSERT_TRUE(parsed.Ok()) << parsed.ErrorText();
    EXPECT_STREQ(reinterpret_cast<const char *>(parsed.Entries.back().Block.data()) + LoadLineFileAt, "prices.csv")
        << "text alone reads no file";
    const Scene s = load(head + good);
    ASSERT_TRUE(s.Ok()) << s.ErrorText();
    const std::vector<uint8_t> &block = s.Entries.back().Block;
    const std::string path(reinterpret_cast<const char *>(block.data()) + LoadLineFileAt);
    ASSERT_EQ(path.front(), '/') << "an absolute path, outside the scene's folder: " << path;
    // The laid-out chart's numbers reach the plug-in in its local frame: x around the middle of
    // the data, 2004 + 233/366, in units of 2^-6 years (the power of two above the span of
    // 4/366), so the days are -+(2/366) / 2^-6 = -+0.34972677; y around 102.65 in units of 8
    // (above 4.62), -+2.31 / 8 = -+0.28875. The dates were converted with a double's digits.
    EXPECT_EQ(Slurp(path), "-0.34972677\t-0.28875\tFF8000C0\r\n0.34972677\t0.28875\tFF8000C0\r\n");
    ASSERT_EQ(s.Frames.count("c"), 1u);
    EXPECT_DOUBLE_EQ(s.Frames.at("c").X.origin, 2004 + 233.0 / 366);
    EXPECT_EQ(s.Frames.at("c").X.unit, 1.0 / 64);
    EXPECT_DOUBLE_EQ(s.Frames.at("c").Y.origin, 102.65);
    EXPECT_EQ(s.Frames.at("c").Y.unit, 8.0);
    const Scene flat = load("layout none\n" + head + good);
    ASSERT_TRUE(flat.Ok()) << flat.ErrorText();
    EXPECT_EQ(Slurp(reinterpret_cast<const char *>(flat.Entries.back().Block.data()) + LoadLineFileAt),
              "2004.6311475409836\t100.34\tFF8000C0\r\n2004.6420765027322\t104.96\tFF8000C0\r\n")
        << "a chart whose axes the plug-in draws gets the user's numbers, with a double's digits";
    EXPECT_EQ(s.DataFiles, (std::vector<std::string>{folder.Path + "prices.csv"}));
    RemoveDataFolder();
    EXPECT_FALSE(std::ifstream(path).good()) << "the data folder goes with the process";

    std::ofstream(folder.Path + "bad.csv", std::ios::binary) << "Date,Close\n2004-08-19,1\n2004-08-20,n/a?\n";
    std::ofstream(folder.Path + "headed.csv", std::ios::binary) << "Date,Close\n";
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"load l file=bad.csv x=Date y=Close", "t.scene:3:1: bad.csv:3:2: 'n/a?' is not a number"},
        {"load l file=headed.csv x=Date y=Close", "t.scene:3:1: headed.csv: the table has a header and no rows"},
        {"load l file=prices.csv", "t.scene:3:1: a table needs its columns"},
        {"load l file=prices.csv x=Date", "needs both x=COLUMN and y=COLUMN"},
        {"load l file=missing.csv x=a y=b", "t.scene:3:1: cannot read " + folder.Path + "missing.csv: no such file"},
        {"load l file=prices.csv x=Date y=Open sep=ab", "sep needs one character"},
    };
    for (const auto &[statement, says] : refused) {
        const Scene bad = load(head + statement + "\n");
        EXPECT_FALSE(bad.Ok()) << statement;
        EXPECT_NE(bad.ErrorText().find(says), std::string::npos) << bad.ErrorText();
    }
}
