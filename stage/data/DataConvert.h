// DataConvert: two columns of a table file (CSV) into a point file, the chart plug-in's own
// format (x TAB y TAB RRGGBBAA, lines ended by CR LF), for `stage convert` and for the
// scene's `load LINE file=data.csv x=... y=...`. The table is read a row at a time and the
// points written as they come.
//
// Values (TableValues.h): numbers with the table's decimal separator (and no thousands
// separators), or dates, which become the fractional year: the year plus the part of it gone
// by at that moment, so 2004-01-01 is 2004.0 and 2004-08-19 is 2004 + 231/366 = 2004.631. A
// row whose x or y is empty (or NA, N/A, NaN, null) is a missing value and is skipped; any
// other text is an error at its line and column.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct ConvertOptions {
    std::string X, Y;         // columns: a header name, or a number counted from 1
    uint32_t Color = 0xFFFFFFFF; // ARGB, written as RRGGBBAA on every point
    char Separator = 0;       // 0: found from the table (';' rather than ',' when Decimal is ',')
    char Decimal = 0;         // of the table's numbers; 0: found from the table
    char PointDecimal = '.';  // of the point file's numbers: stage gives the plug-in '.'; another host's may differ
    std::string Date;         // of the x column: "" ISO 8601 and YYYYMMDD, "number", or a format (%d-%b-%y)
    int Skip = 0;             // lines passed over before the header
    char Comment = '#';       // lines that start with it are passed over; 0: none
    bool Header = true;       // false: the first row is data, and columns go by number
    bool Exact = false;       // numbers written with a double's digits, not a float's (stage moves
                              // them into the chart's local frame before the plug-in reads them)
};

// A place in the table: its line and column, 0 for none.
struct PlaceInTable {
    int Line = 0, Column = 0;
};

struct ConvertResult {
    std::string PointFile;     // the bytes of the point file, when not written to a file
    size_t Points = 0;
    std::vector<int> Skipped;  // lines of rows with a missing value
    std::vector<size_t> Breaks; // the points (counted from 0) that a row with a missing value
                                // stood before: where the line breaks, unless it bridges gaps
    PlaceInTable Below[2];      // the first x and y at or below 0, which a log axis cannot show
    bool XDates = false;       // the x values were dates, written as fractional years
    std::vector<std::string> Notes;    // what was found rather than given (separators, date form)
    std::vector<std::string> Warnings; // a column of numbers that looks like dates
};

struct ConvertFailure {
    int Line = 0, Column = 0;  // in the table file; 0 when the failure has no place
    std::string Message;
    bool Io = false;           // a file that cannot be read or written, not a bad value
};

// Converts the table `csv` (its bytes); the points go to `out` when given, otherwise into
// result.PointFile. False, with `failure`, at the first bad value.
// `progress`, when given, is called with the bytes read so far, about every megabyte.
bool ConvertTable(std::string_view csv, const ConvertOptions &options, ConvertResult &result, ConvertFailure &failure,
                  std::FILE *out = nullptr, const std::function<void(size_t)> &progress = nullptr);

// Sets one table option by its key: sep, decimal, comment (a character or none), date
// (number or a format), header (yes or no), skip (lines). "" when done, otherwise why not
// (an unknown key says so).
std::string ApplyTableOption(ConvertOptions &options, const std::string &key, const std::string &value);

// Parses sep= and decimal= values: one character, or the names comma, semicolon, tab,
// space, pipe, dot. False when the text names none.
bool ParseSeparator(const std::string &text, char &separator);

// Writes `bytes` to `path` whole or not at all (a temporary file beside it, then a rename).
bool WriteWhole(const std::string &path, const std::string &bytes, std::string &error);

// A private folder (mode 700) for converted files, made on first use and removed with its
// contents when the process ends normally (or by RemoveDataFolder). "" with `error` when it
// cannot be made.
std::string DataFolder(std::string &error);
void RemoveDataFolder();
// A new path in DataFolder for a file named after `name`; "" with `error` when there is no
// data folder.
std::string NewDataFile(const std::string &name, std::string &error);

// The scene's side: converts `table` (a path relative to `folder` unless absolute) into a
// new point file in DataFolder and gives that file's absolute path. False with `failure`
// (its message names the table file and place) when the table cannot be read or converted.
// Called with the bytes read and the table's size, about every megabyte.
using TableProgress = std::function<void(size_t done, size_t size)>;

// Converts the table file into the point file, written whole or not at all (a temporary
// file beside it, then a rename). False with `failure`.
bool ConvertFile(const std::string &tablePath, const std::string &pointPath, const ConvertOptions &options,
                 ConvertResult &result, ConvertFailure &failure, const TableProgress &progress = nullptr);
// "TABLE:LINE:COLUMN: message", or the message of a file that cannot be read or written.
std::string FailureText(const std::string &table, const ConvertFailure &failure);

// `result` says what was found (its PointFile stays empty: the points are in the file).
bool ConvertForScene(const std::string &folder, const std::string &table, const ConvertOptions &options,
                     std::string &pointPath, ConvertResult &result, std::string &failure,
                     const TableProgress &progress = nullptr);

} // namespace host
