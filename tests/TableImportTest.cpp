// Tables as users bring them: every date form, the table's layout (lines to skip, comments,
// no header, separators found from the table) and the warnings for dates read as numbers.
#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DataConvert.h"
#include "Scene.h"
#include "TableValues.h"
#include "TempFolder.h"

using namespace host;

namespace {

struct Converted {
    bool Ok;
    ConvertResult Result;
    ConvertFailure Failure;
};

Converted Convert(const std::string &table, const std::vector<std::pair<std::string, std::string>> &given = {}) {
    ConvertOptions o;
    o.X = "1", o.Y = "2";
    for (const auto &[key, value] : given) {
        if (key == "x") o.X = value;
        else if (key == "y") o.Y = value;
        else EXPECT_EQ(ApplyTableOption(o, key, value), "") << key;
    }
    Converted c;
    c.Ok = ConvertTable(table, o, c.Result, c.Failure);
    return c;
}

// The x values of the point file.
std::vector<double> Xs(const std::string &points) {
    std::vector<double> xs;
    for (size_t at = 0; at < points.size(); at = points.find('\n', at) + 1) xs.push_back(std::stod(points.substr(at)));
    return xs;
}

} // namespace

// One small table for each form; the expectations count the days by hand (2004 is a leap
// year: January 31 + February 29 = day 60 begins March; 2003 is not: September 19 is day
// 262, 261 days after January 1).
TEST(TableDates, EachFormGivesTheFractionalYearOfItsMoment) {
    struct Case {
        const char *Table, *Date;
        double Year;
    } cases[] = {
        {"Date,v\n2004-08-19,1\n", "", 2004 + 231 / 366.0},
        {"Month,v\n2004-03,1\n", "", 2004 + 60 / 366.0},
        {"t,v\n2004-01-02 10:00,1\n", "", 2004 + (1 + 10 / 24.0) / 366},
        {"t,v\n2004-01-02T10:00:00Z,1\n", "", 2004 + (1 + 10 / 24.0) / 366},
        {"t,v\n2004-01-02T10:00:00.5+02:00,1\n", "", 2004 + (1 + (8 * 3600 + 0.5) / 86400) / 366},
        {"t,v\n2003-12-31T23:30:00-0100,1\n", "", 2004 + (0.5 / 24) / 366}, // 00:30 UTC on New Year's Day
        {"Date,v\n19580329,1\n19580330,2\n", "", 1958 + 87 / 365.0},        // 31 + 28 + 28 days before
        {"Date,v\n19-Sep-03,1\n", "%d-%b-%y", 2003 + 261 / 365.0},
        {"Date,v\n19.09.2003,1\n", "%d.%m.%Y", 2003 + 261 / 365.0},
        {"Date,v\n\"September 19, 2003\",1\n", "%B %d, %Y", 2003 + 261 / 365.0},
        {"Date,v\n2003262,1\n", "%Y%j", 2003 + 261 / 365.0},
        {"Date,v\n19/09/2003 12:00,1\n", "%d/%m/%Y %H:%M", 2003 + 261.5 / 365},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Table);
        // The value itself, before the point file rounds it to the plug-in's float.
        const std::string field = std::string(c.Table).substr(std::string(c.Table).find('\n') + 1);
        const std::string value = field[0] == '"' ? field.substr(1, field.find('"', 1) - 1) : field.substr(0, field.find(','));
        ColumnReader reader('.', c.Date, true);
        double year = 0;
        std::string why;
        ASSERT_TRUE(reader.Read(value, year, why)) << why;
        EXPECT_NEAR(year, c.Year, 1e-9);
        EXPECT_TRUE(reader.HoldsDates());
        const Converted r = *c.Date != 0 ? Convert(c.Table, {{"date", c.Date}}) : Convert(c.Table);
        ASSERT_TRUE(r.Ok) << r.Failure.Message;
        EXPECT_NEAR(Xs(r.Result.PointFile)[0], c.Year, 1.25e-4) << "the point file holds the float the plug-in keeps (a step is 1.22e-4 at 2000)";
        EXPECT_TRUE(r.Result.XDates);
    }
}

TEST(TableDates, AValueNeitherNumberNorKnownDateNamesTheOptionThatReadsIt) {
    struct Case {
        const char *Table, *Says;
    } cases[] = {
        {"Date,v\n19-Sep-03,1\n", "'19-Sep-03' is not a number, nor a date stage reads unaided: give date=%d-%b-%y"},
        {"Date,v\n09/19/2003,1\n", "give date=%m/%d/%Y"},
        {"Date,v\n20040101,1\n12345,2\n", "'12345' is no date like the column's first ones (YYYYMMDD; date=number reads"},
        {"Date,v\n2001-02-29,1\n", "'2001-02-29' is no date (dates are YYYY-MM-DD)"},
    };
    for (const Case &c : cases) {
        const Converted r = Convert(c.Table);
        ASSERT_FALSE(r.Ok) << c.Table;
        EXPECT_NE(r.Failure.Message.find(c.Says), std::string::npos) << r.Failure.Message;
    }
    const Converted wrongFormat = Convert("Date,v\n2003-09-19,1\n", {{"date", "%d-%b-%y"}});
    ASSERT_FALSE(wrongFormat.Ok);
    EXPECT_EQ(wrongFormat.Failure.Message, "'2003-09-19' is no date of the form date=%d-%b-%y");
    ConvertOptions o;
    EXPECT_EQ(ApplyTableOption(o, "date", "%d.%m."), "the format has no year (%Y or %y)");
    EXPECT_NE(ApplyTableOption(o, "date", "%Q"), "");
}

TEST(TableDates, NumbersThatLookLikeDatesWarnAndNameTheOption) {
    const Converted later = Convert("Date,v\n1000,1\n19580329,2\n");
    ASSERT_TRUE(later.Ok);
    EXPECT_EQ(Xs(later.Result.PointFile)[1], 19580328) << "the number, as the plug-in's float holds it (steps of 2 there)";
    ASSERT_EQ(later.Result.Warnings.size(), 1u);
    EXPECT_NE(later.Result.Warnings[0].find("give date=%Y%m%d"), std::string::npos) << later.Result.Warnings[0];
    const Converted chosen = Convert("Date,v\n19580329,2\n", {{"date", "number"}});
    EXPECT_EQ(Xs(chosen.Result.PointFile)[0], 19580328) << "date=number reads the number";
    EXPECT_FALSE(chosen.Result.XDates);
    EXPECT_TRUE(Convert("Year,v\n2004,1\n").Result.Warnings.empty()) << "a year is a fractional year already";
}

// Whether a column of numbers warns is decided by its values alone: a word in its header
// (date, time, day) neither makes nor spares a warning, in x or in y.
TEST(TableDates, AHeaderWordAloneNeverWarnsThatNumbersAreDates) {
    struct Case {
        const char *Table;
        const char *Warns; // "" for no warning
    } cases[] = {
        {"Time,v\n1.5,1\n", ""},
        {"Date,v\n1,1\n2,2\n", ""},
        {"Day of year,v\n32,1\n", ""},
        {"x,Google 50-day average\n1,101.25\n2,102.5\n", ""},
        {"Google 50-day average,v\n101.25,1\n", ""},
        {"x,Updated\n1,20040819\n", ""}, // only x may hold dates YYYYMMDD
        {"Google 50-day average,v\n1000,1\n19580329,2\n",
         "column 'Google 50-day average' is read as numbers, though 19580329 looks like a date YYYYMMDD"},
        {"Value,v\n1000,1\n19580329,2\n", "column 'Value' is read as numbers, though 19580329 looks like a date"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Table);
        const Converted r = Convert(c.Table);
        ASSERT_TRUE(r.Ok) << r.Failure.Message;
        EXPECT_FALSE(r.Result.XDates);
        if (*c.Warns == 0) {
            EXPECT_EQ(r.Result.Warnings, std::vector<std::string>{});
        } else {
            ASSERT_EQ(r.Result.Warnings.size(), 1u);
            EXPECT_EQ(r.Result.Warnings[0].rfind(c.Warns, 0), 0u) << r.Result.Warnings[0];
        }
    }
}

// Numbers read to the very double std::from_chars gives (the bits, not near enough), in the
// plain forms read by the table's own parser and the others it leaves to the library.
TEST(TableValues, NumbersReadToTheDoubleTheStandardLibraryGives) {
    std::vector<std::string> fields = {"0.1", "-0", "-0.0", "123456789012345", "1234567890123456", "0.000000000000001",
                                       "9007199254740993", "00012.3400", "999999999999999.9", "1e5", "-2.5E-3",
                                       "0.30000000000000004", "4503599627370497.5", "1.7976931348623157e308"};
    uint64_t x = 99;
    for (int i = 0; i < 20000; ++i) { // decimals of 1 to 17 digits with the point anywhere
        x = x * 6364136223846793005u + 1442695040888963407u;
        const int count = 1 + static_cast<int>(x >> 59) % 17, places = static_cast<int>(x >> 40) % (count + 1);
        std::string digits = std::to_string(x % 100000000000000000u).substr(0, static_cast<size_t>(count));
        if (places > 0 && places < static_cast<int>(digits.size())) digits.insert(digits.size() - places, 1, '.');
        fields.push_back((x & 1 ? "-" : "") + digits);
    }
    for (const std::string &field : fields) {
        ColumnReader reader('.', "number", false);
        double ours = 0, theirs = 0;
        std::string why;
        ASSERT_TRUE(reader.Read(field, ours, why)) << field << ": " << why;
        std::from_chars(field.data(), field.data() + field.size(), theirs);
        uint64_t a, b;
        std::memcpy(&a, &ours, sizeof a);
        std::memcpy(&b, &theirs, sizeof b);
        ASSERT_EQ(a, b) << field;
    }
}

// A field's own text stands for its number where it is what the float writer writes, and
// only there: trailing zeros, leading zeros, a plus sign, seven digits, 1e+05's shorter form,
// a whole number a float cannot hold and the decimal comma all go through the writer, whose
// text the field's must equal wherever it is written as it stands.
TEST(TableValues, AFieldIsWrittenAsItStandsOnlyWhereTheWriterWritesItSo) {
    const std::vector<std::string> asRead = {"0", "-0", "0.5", "-0.5", "100.34", "1.5", "123456", "12345.6",
                                             "0.001", "10000", "123000", "3.4", "0.12345"};
    const std::vector<std::string> written = {"2.50", "007", "+3", "1234567", "0.0001", "100000", "1e5",
                                              "0.123456789", "16777217", "786257000", "0.00012345678"};
    std::vector<std::string> fields = asRead;
    fields.insert(fields.end(), written.begin(), written.end());
    uint64_t x = 7;
    for (int i = 0; i < 50000; ++i) { // 1 to 9 digits with the point anywhere, some zeros at either end
        x = x * 6364136223846793005u + 1442695040888963407u;
        const int count = 1 + static_cast<int>(x >> 60) % 9, places = static_cast<int>(x >> 40) % (count + 3);
        std::string digits = std::to_string(x % 1000000000u).substr(0, static_cast<size_t>(count));
        if (x >> 20 & 1) digits += "000";
        if (places > 0 && places < static_cast<int>(digits.size())) digits.insert(digits.size() - places, 1, '.');
        else if (places >= static_cast<int>(digits.size())) digits = "0." + std::string(x >> 30 & 3, '0') + digits;
        fields.push_back((x & 1 ? "-" : "") + digits);
    }
    for (char decimal : {'.', ','}) {
        for (std::string field : fields) {
            const std::string original = field;
            for (char &c : field)
                if (c == '.') c = decimal;
            ColumnReader reader(decimal, "number", false);
            double v = 0;
            std::string why;
            ASSERT_TRUE(reader.Read(field, v, why)) << field << ": " << why;
            char ours[64], theirs[64];
            const std::string b(theirs, WriteNumber(theirs, v, '.'));
            if (reader.WritesAsRead()) {
                ASSERT_EQ(std::string(ours, WriteFieldText(ours, field, decimal, '.')), b) << field;
            }
#if FLT_EVAL_METHOD == 0 // where plain decimals have their own path (not on x87)
            if (std::find(asRead.begin(), asRead.end(), original) != asRead.end()) {
                EXPECT_TRUE(reader.WritesAsRead()) << field;
            }
#endif
            if (std::find(written.begin(), written.end(), original) != written.end()) {
                EXPECT_FALSE(reader.WritesAsRead()) << field;
            }
        }
    }
}

TEST(TableLayout, SkipCommentsHeadersAndSeparatorsFoundFromTheTable) {
    struct Case {
        const char *Name, *Table;
        std::vector<std::pair<std::string, std::string>> Given;
        const char *Points;
    } cases[] = {
        {"a comment line above the header", "# Data source: somewhere\nDate,Close\n2004-01-01,1.5\n", {{"y", "Close"}},
         "2004\t1.5\tFFFFFFFF\r\n"},
        {"lines to skip, whatever they hold", "Exported by a tool\n\"quote, never closed\nx,y\n1,2\n", {{"skip", "2"}},
         "1\t2\tFFFFFFFF\r\n"},
        {"another comment character", "; from a tool\nx,y\n1,2\n", {{"comment", ";"}, {"sep", ","}}, "1\t2\tFFFFFFFF\r\n"},
        {"no header", "1,2\n3,4\n", {{"header", "no"}}, "1\t2\tFFFFFFFF\r\n3\t4\tFFFFFFFF\r\n"},
        {"semicolons and decimal commas found", "Tag;Wert\n1;2,5\n2;-0,25\n", {}, "1\t2.5\tFFFFFFFF\r\n2\t-0.25\tFFFFFFFF\r\n"},
        {"tabs found", "a\tb\n1.5\t2\n", {}, "1.5\t2\tFFFFFFFF\r\n"},
        {"quoted fields per RFC 4180", "a,b\n\"1\",\"2\"\"\"\n", {{"y", "1"}}, "1\t1\tFFFFFFFF\r\n"},
        {"a hash in a field is data", "a,b\n1,#2\n", {{"y", "1"}}, "1\t1\tFFFFFFFF\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const Converted r = Convert(c.Table, c.Given);
        ASSERT_TRUE(r.Ok) << r.Failure.Line << ":" << r.Failure.Column << " " << r.Failure.Message;
        EXPECT_EQ(r.Result.PointFile, c.Points);
    }
    const Converted found = Convert("Tag;Wert\n1;2,5\n");
    EXPECT_EQ(found.Result.Notes, (std::vector<std::string>{"fields separated by ';' (found; sep= chooses)",
                                                            "decimal separator ',' (found; decimal= chooses)"}));
}

TEST(TableDates, TheSceneRecordsWhichLinesHaveDatesAndShowsWarningsInPlace) {
    testing_files::TempFolder folder("scene-dates");
    std::ofstream(folder.Path + "dates.csv", std::ios::binary) << "Date,v\n2004-01-01,1\n2004-07-01,2\n";
    std::ofstream(folder.Path + "numbers.csv", std::ios::binary) << "Date,v\n1000,1\n19580329,2\n";
    std::ofstream(folder.Path + "t.scene", std::ios::binary)
        << "chart c\nline d chart=c\nline n chart=c\nload d file=dates.csv x=Date y=v\n"
           "load n file=numbers.csv x=Date y=v\n";
    const Scene s = LoadScene(folder.Path + "t.scene");
    ASSERT_TRUE(s.Ok()) << s.ErrorText();
    EXPECT_EQ(s.DateLines, (std::set<std::string>{"d"}));
    ASSERT_EQ(s.Warnings.size(), 1u);
    EXPECT_EQ(s.Warnings[0].rfind(folder.Path + "t.scene:5:1: warning: numbers.csv: column 'Date' is read as numbers", 0), 0u)
        << s.Warnings[0];
    RemoveDataFolder();
}
