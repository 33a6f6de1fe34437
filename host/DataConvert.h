// DataConvert: two columns of a table file (CSV) into a point file, the chart plug-in's own
// format (x TAB y TAB RRGGBBAA, lines ended by CR LF), for `stage convert` and for the
// scene's `load LINE file=data.csv x=... y=...`.
//
// Values: numbers with the table's decimal separator (and no thousands separators), or
// dates YYYY-MM-DD (optionally followed by THH:MM[:SS] or a blank and HH:MM[:SS]), which
// become the fractional year: the year plus the part of it gone by at that moment, so
// 2004-01-01 is 2004.0 and 2004-08-19 is 2004 + 231/366 = 2004.631. A row whose x or y is
// empty (or NA, N/A, NaN, null) is a missing value and is skipped; any other text is an
// error at its line and column.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct ConvertOptions {
    std::string X, Y;         // columns: a header name, or a number counted from 1
    uint32_t Color = 0xFFFFFFFF; // ARGB, written as RRGGBBAA on every point
    char Separator = 0;       // 0: ';' when Decimal is ',', otherwise ','
    char Decimal = '.';       // of the table's numbers
    char PointDecimal = '.';  // of the point file's numbers: stage gives the plug-in '.'; another host's may differ
};

struct ConvertResult {
    std::string PointFile;     // the bytes of the point file
    size_t Points = 0;
    std::vector<int> Skipped;  // lines of rows with a missing value
};

struct ConvertFailure {
    int Line = 0, Column = 0;  // in the table file; 0 when the failure has no place
    std::string Message;
};

// Converts the table `csv` (its bytes). False, with `failure`, at the first bad value.
bool ConvertTable(const std::string &csv, const ConvertOptions &options, ConvertResult &result, ConvertFailure &failure);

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
bool ConvertForScene(const std::string &folder, const std::string &table, const ConvertOptions &options,
                     std::string &pointPath, std::string &failure);

} // namespace host
