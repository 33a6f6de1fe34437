// CsvReader: tables of delimited text as spreadsheets and data portals write them (RFC 4180
// and its usual relatives). Fields are separated by one character; a field in double quotes
// may hold the separator, line ends and doubled quotes (""); lines end in CR LF, LF or CR; a
// UTF-8 byte-order mark at the start is passed over; blank lines are skipped, and so are the
// first `Skip` lines and lines that start with the comment character. The rows are read one
// at a time, so a table of any size needs the memory of one row; a field without quotes is
// not copied (its text is a view into the table's bytes).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

struct CsvRow {
    int Line = 0; // where the row starts in the file, counted from 1
    std::vector<std::string> Fields;
};

// A row as the parser reads it: its fields are views into the table's bytes, or into the
// parser's own copy of the fields it took out of quotes; valid until the next row is read.
struct CsvFields {
    int Line = 0;
    std::vector<std::string_view> Fields;
};

// `field` without the blanks (spaces, tabs) at either end.
inline std::string_view TrimBlanks(std::string_view field) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (field.empty() || (!blank(field.front()) && !blank(field.back()))) return field; // most fields have none
    const size_t a = field.find_first_not_of(" \t");
    if (a == std::string_view::npos) return {};
    return field.substr(a, field.find_last_not_of(" \t") - a + 1);
}

struct CsvError {
    int Line = 0, Column = 0; // column: the field, counted from 1
    std::string Message;
};

struct CsvLayout {
    char Separator = ',';
    char Comment = '#'; // 0: none
    int Skip = 0;       // lines passed over at the start, whatever they hold
};

class CsvParser {
  public:
    CsvParser(std::string_view bytes, const CsvLayout &layout);
    // The next row into `row`; false at the end of the text or on an error (then `error`
    // has a message: a quote that is never closed, text after a closing quote).
    bool Next(CsvFields &row, CsvError &error);
    bool Next(CsvRow &row, CsvError &error); // the same, the fields copied
    // Bytes read so far, from the start of the text.
    size_t Offset() const { return At; }
    // The line the parser is on, counted from 1.
    int LineAt() const { return Line; }

  private:
    bool IsLineEnd(char c) const { return c == '\r' || c == '\n'; }
    void SkipLineEnd();
    void SkipLine();
    // Passes over blank lines and comments; false at the end of the text.
    bool SkipIgnoredLines() {
        if (At < Bytes.size() && !IsLineEnd(Bytes[At]) && Bytes[At] != Layout.Comment) return true; // most rows
        return SkipIgnoredLinesSlowly();
    }
    bool SkipIgnoredLinesSlowly();
    size_t PlainEnd(size_t from) const;
    bool ReadQuoted(CsvFields &row, CsvError &error);

    // A field out of quotes: its place in Unquoted, set into the row when the row is whole.
    struct QuotedField {
        size_t Field, Begin, Size;
    };

    std::string_view Bytes;
    CsvLayout Layout;
    bool Special[256] = {}; // the bytes that end a field without quotes
    std::string Unquoted;   // the text of this row's quoted fields
    std::vector<QuotedField> Quoted;
    CsvFields Copied;       // for the copying Next
    size_t At = 0;
    int Line = 1;
};

// The whole table: the header row, then the rows after it.
struct CsvTable {
    std::vector<std::string> Header;
    std::vector<CsvRow> Rows;
};

// Reads `bytes` with `separator` between fields. False, with `error`, for a quote that is
// never closed, text after a closing quote, or a file with no header row.
bool ReadCsv(std::string_view bytes, char separator, CsvTable &table, CsvError &error);

} // namespace host
