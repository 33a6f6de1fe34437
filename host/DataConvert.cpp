/*
 * Turns table text into point-file text and manages the files that carry it. ConvertTable parses
 * the text with ReadCsv, finds both columns with FindColumn, then passes each row's trimmed cells
 * through ReadValue and FormatNumber, stopping at the first bad value. ConvertForScene wraps this
 * for a table on disk: it converts, takes a fresh path from NewDataFile and stores the bytes with
 * WriteWhole. One static Folder holds the temporary folder's path for DataFolder, NewDataFile and
 * RemoveDataFolder.
 */
#include "DataConvert.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "CsvReader.h"
#include "PointFiles.h"

namespace host {

namespace {

// Text of only blanks and tabs becomes empty, which IsMissing then counts as a missing value.
std::string Trim(const std::string &s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Expects trimmed text and compares exactly: "n/a" is not on the list, so it goes on to ReadValue
// and stops the conversion.
bool IsMissing(const std::string &v) {
    return v.empty() || v == "NA" || v == "N/A" || v == "NaN" || v == "nan" || v == "null" || v == "NULL";
}

// Takes exactly `count` digits, with no sign or blank. After a failure `value` may hold a partial
// result.
bool Digits(const std::string &s, size_t from, size_t count, int &value) {
    if (from + count > s.size()) return false;
    value = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// YYYY-MM-DD, then optionally T or a blank and HH:MM or HH:MM:SS: the fractional year.
bool ParseDate(const std::string &s, double &year) {
    int y, m, d, hh = 0, mm = 0, ss = 0;
    // The length test comes first because it keeps s[4] and s[7] in range.
    if (s.size() < 10 || s[4] != '-' || s[7] != '-' || !Digits(s, 0, 4, y) || !Digits(s, 5, 2, m) ||
        !Digits(s, 8, 2, d))
        return false;
    static const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The comparison adds 1 to February's 28 in a leap year: 2024-02-29 passes, 2023-02-29 does
    // not.
    if (m < 1 || m > 12 || d < 1 || d > monthDays[m - 1] + (m == 2 && LeapYear(y))) return false;
    if (s.size() > 10) {
        const bool seconds = s.size() == 19;
        // Only two lengths pass, 16 for HH:MM and 19 for HH:MM:SS, which keeps the fixed positions
        // tested after them in range.
        if ((s.size() != 16 && !seconds) || (s[10] != 'T' && s[10] != ' ') || s[13] != ':' ||
            !Digits(s, 11, 2, hh) || !Digits(s, 14, 2, mm) || (seconds && (s[16] != ':' || !Digits(s, 17, 2, ss))) ||
            hh > 23 || mm > 59 || ss > 59)
            return false;
    }
    // Counts the full days gone by, so 1 January adds 0. For 2004-08-19 it is 18 plus 213 for
    // January to July, with 29 days in February: 231.
    int dayOfYear = d - 1;
    for (int i = 0; i < m - 1; ++i) dayOfYear += monthDays[i] + (i == 1 && LeapYear(y));
    const double days = LeapYear(y) ? 366 : 365;
    // 2023-07-02T12:00 has 182 days and 43200 seconds behind it: 182.5 / 365 gives 2023.5.
    year = y + (dayOfYear + (hh * 3600 + mm * 60 + ss) / 86400.0) / days;
    return true;
}

bool ParseNumber(const std::string &s, char decimal, double &value) {
    std::string t = s;
    if (decimal != '.') {
        if (t.find('.') != std::string::npos) return false; // a thousands separator, or the wrong decimal
        for (char &c : t)
            if (c == decimal) c = '.';
    }
    // std::from_chars does not accept a leading plus sign, so it is stepped over here.
    size_t from = !t.empty() && t[0] == '+' ? 1 : 0;
    const char *end = t.data() + t.size();
    auto [ptr, ec] = std::from_chars(t.data() + from, end, value);
    // The whole text must be used up, so "12abc" fails. from_chars also reads "inf" and "nan",
    // which isfinite turns away.
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

// A value of the table: a number or a date. Fails with the reason.
bool ReadValue(const std::string &field, char decimal, double &value, std::string &why) {
    // Trying the number first does not swallow dates: in 2004-08-19 the number ends at the first
    // dash, short of the end of the text, and ParseDate takes over.
    if (ParseNumber(field, decimal, value) || ParseDate(field, value)) return true;
    // Only picks the wording: 2004-13-01 is reported as a bad date, 2004/01/01 as not a number.
    if (field.size() >= 5 && field[4] == '-' && field.find_first_not_of("0123456789-") == std::string::npos)
        why = "'" + field + "' is no date (dates are YYYY-MM-DD)";
    else
        why = "'" + field + "' is not a number" +
              (decimal == '.' && field.find(',') != std::string::npos ? " (for a decimal comma, give decimal=,)" : "");
    return false;
}

// The index of a column by header name, or by number from 1.
bool FindColumn(const std::vector<std::string> &header, const std::string &name, size_t &index, std::string &why) {
    // Names go before numbers, so a header called "2" wins over the second column. Of two equal
    // names the first is taken.
    for (size_t i = 0; i < header.size(); ++i)
        if (Trim(header[i]) == name) return index = i, true;
    // At most 8 digits get through, so std::stoul cannot overflow and throw.
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos && name.size() < 9) {
        const size_t n = std::stoul(name);
        if (n >= 1 && n <= header.size()) return index = n - 1, true;
    }
    why = "no column '" + name + "'; the header has";
    for (size_t i = 0; i < header.size(); ++i) why += (i ? ", '" : " '") + Trim(header[i]) + "'";
    why += " (or give a column's number, counted from 1)";
    return false;
}

std::string FormatNumber(double v, char decimal) {
    // Without a precision, std::to_chars writes the shortest text that reads back as the same
    // double, which fits well within 40 characters.
    char text[40];
    auto [ptr, ec] = std::to_chars(text, text + sizeof text, v);
    std::string s(text, ec == std::errc() ? ptr : text);
    for (char &c : s)
        if (c == '.') c = decimal;
    return s;
}

// Moves alpha from the front to the end: 0x80FF0000 becomes FF000080.
std::string ColorText(uint32_t argb) {
    char text[9];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF,
                  argb >> 24);
    return text;
}

// Owns the folder on disk: while Path is set, the destructor deletes it with its contents. Pass it
// by reference, since a copy going out of scope would delete the folder too.
struct Folder {
    std::string Path;
    ~Folder() { Remove(); }
    void Remove() {
        if (Path.empty()) return;
        // The error_code overload reports file system errors without throwing, which matters
        // because the destructor runs this.
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
        // Makes a second Remove do nothing and lets DataFolder make a new folder later.
        Path.clear();
    }
};

Folder &TheDataFolder() {
    static Folder folder;
    return folder;
}

} // namespace

bool ConvertTable(const std::string &csv, const ConvertOptions &options, ConvertResult &result, ConvertFailure &failure) {
    result = {};
    const char separator = options.Separator != 0 ? options.Separator : options.Decimal == ',' ? ';' : ',';
    // With ',' for both, 1,5 would be split into two fields before it could be read as a number.
    if (separator == options.Decimal) {
        failure = {0, 0, "the separator and the decimal separator must differ"};
        return false;
    }
    CsvTable table;
    CsvError error;
    if (!ReadCsv(csv, separator, table, error)) {
        failure = {error.Line, error.Column, error.Message};
        return false;
    }
    size_t columns[2];
    std::string why;
    for (int k = 0; k < 2; ++k)
        if (!FindColumn(table.Header, k == 0 ? options.X : options.Y, columns[k], why)) {
            failure = {1, 0, (k == 0 ? "x: " : "y: ") + why};
            return false;
        }
    std::string hint;
    if (table.Header.size() == 1 && csv.find(separator == ',' ? ';' : ',') != std::string::npos)
        hint = " (the header is one column: is the separator another? give sep=)";
    const std::string tail = "\t" + ColorText(options.Color) + "\r\n";
    std::string &out = result.PointFile;
    for (const CsvRow &row : table.Rows) {
        double xy[2];
        bool missing = false;
        // Stops at the first missing value: when x is empty, y is not looked at, so a bad y in
        // that row raises no error.
        for (int k = 0; k < 2 && !missing; ++k) {
            const size_t c = columns[k];
            // Only the two chosen columns have to exist; a row may otherwise be shorter or longer
            // than the header.
            if (c >= row.Fields.size()) {
                failure = {row.Line, static_cast<int>(c + 1),
                           "the row has " + std::to_string(row.Fields.size()) + " fields, column " +
                               std::to_string(c + 1) + " is missing" + hint};
                return false;
            }
            const std::string v = Trim(row.Fields[c]);
            if (IsMissing(v)) {
                missing = true;
            } else if (!ReadValue(v, options.Decimal, xy[k], why)) {
                failure = {row.Line, static_cast<int>(c + 1), why};
                // The result still holds the points converted before this row, so callers must go
                // by the return value.
                return false;
            }
        }
        if (missing) {
            result.Skipped.push_back(row.Line);
            continue;
        }
        out += FormatNumber(xy[0], options.PointDecimal) + "\t" + FormatNumber(xy[1], options.PointDecimal) + tail;
        ++result.Points;
    }
    return true;
}

bool ParseSeparator(const std::string &text, char &separator) {
    static const std::pair<const char *, char> names[] = {{"comma", ','}, {"semicolon", ';'}, {"tab", '\t'},
                                                          {"space", ' '}, {"pipe", '|'},      {"dot", '.'}};
    for (const auto &[name, c] : names)
        if (text == name) return separator = c, true;
    // The two characters backslash and t, for shells that pass them on unchanged.
    if (text == "\\t") return separator = '\t', true;
    // Quotes and line ends have a fixed meaning in CsvParser and cannot separate fields. The size
    // counts bytes, so a character of several UTF-8 bytes is refused as well.
    if (text.size() != 1 || text[0] == '"' || text[0] == '\r' || text[0] == '\n') return false;
    separator = text[0];
    return true;
}

bool WriteWhole(const std::string &path, const std::string &bytes, std::string &error) {
    // Placed in the target's own folder because a rename does not work across file systems.
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so a full disk may show only now; the test has to follow it.
        // A failed open is caught by the same test.
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            error = "cannot write " + path;
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::remove(temporary.c_str());
        error = "cannot write " + path + ": " + ec.message();
        return false;
    }
    return true;
}

std::string DataFolder(std::string &error) {
    Folder &folder = TheDataFolder();
    if (!folder.Path.empty()) return folder.Path;
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
#if defined(_WIN32)
    for (int i = 0; i < 100 && folder.Path.empty(); ++i) {
        const auto candidate = base / ("stage-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(i));
        // create_directory gives false for a folder that already exists, so one left by an earlier
        // process with the same id is passed over, not reused.
        if (std::filesystem::create_directory(candidate, ec)) folder.Path = candidate.string();
    }
#else
    std::string pattern = (base / "stage-XXXXXX").string(); // mkdtemp makes it mode 700
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer.
    if (mkdtemp(pattern.data()) != nullptr) folder.Path = pattern;
#endif
    if (folder.Path.empty()) error = "cannot make a temporary folder in " + base.string();
    return folder.Path;
}

void RemoveDataFolder() { TheDataFolder().Remove(); }

std::string NewDataFile(const std::string &name, std::string &error) {
    const std::string data = DataFolder(error);
    if (data.empty()) return {};
    // The counter keeps paths apart when the same table is converted twice: 1-data.txt, then
    // 2-data.txt.
    static unsigned made = 0;
    return (std::filesystem::path(data) / (std::to_string(++made) + "-" + name)).string();
}

bool ConvertForScene(const std::string &folder, const std::string &table, const ConvertOptions &options,
                     std::string &pointPath, std::string &failure) {
    const std::string tablePath = ScenePath(folder, table);
    std::ifstream in(tablePath, std::ios::binary);
    if (!in) {
        failure = "cannot read the table " + tablePath;
        return false;
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    ConvertResult result;
    ConvertFailure bad;
    if (!ConvertTable(bytes.str(), options, result, bad)) {
        // Names the table as the scene wrote it, not by its resolved path.
        failure = table + (bad.Line > 0 ? ":" + std::to_string(bad.Line) : "") +
                  (bad.Column > 0 ? ":" + std::to_string(bad.Column) : "") + ": " + bad.Message;
        return false;
    }
    std::string error;
    pointPath = NewDataFile(std::filesystem::path(tablePath).stem().string() + ".txt", error);
    // An empty path ends the test early, which keeps the reason NewDataFile left in `error`.
    if (pointPath.empty() || !WriteWhole(pointPath, result.PointFile, error)) {
        failure = error;
        return false;
    }
    return true;
}

} // namespace host
