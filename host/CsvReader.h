// CsvReader: tables of delimited text as spreadsheets and data portals write them. Fields
// are separated by one character; a field in double quotes may hold the separator, line
// ends and doubled quotes (""); lines end in CR LF, LF or CR; a UTF-8 byte-order mark at
// the start is passed over; blank lines are skipped. The first row is the header.
#pragma once

#include <string>
#include <vector>

namespace host {

struct CsvRow {
    int Line = 0; // where the row starts in the file, counted from 1
    std::vector<std::string> Fields;
};

struct CsvTable {
    std::vector<std::string> Header;
    std::vector<CsvRow> Rows; // the rows after the header
};

struct CsvError {
    int Line = 0, Column = 0; // column: the field, counted from 1
    std::string Message;
};

// Reads `bytes` with `separator` between fields. False, with `error`, for a quote that is
// never closed, text after a closing quote, or a file with no header row.
bool ReadCsv(const std::string &bytes, char separator, CsvTable &table, CsvError &error);

} // namespace host
