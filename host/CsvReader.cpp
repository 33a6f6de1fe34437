/*
 * Splits delimited text into a header and data rows in one forward pass. ReadCsv calls
 * CsvParser::Next once a row, and Next hands quoted fields to ReadQuoted; both advance the same
 * read position and line counter. Next returns false at the end of the text as well as on an
 * error, so the error's message tells the two apart.
 */
#include "CsvReader.h"

namespace host {

namespace {

class CsvParser {
  public:
    CsvParser(const std::string &bytes, char separator) : Bytes(bytes), Separator(separator) {
        // Left in, the mark would become part of the first header name, and a lookup by that name
        // would fail.
        if (Bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) At = 3;
    }

    // The next row into `row`; false at the end of the text or on an error.
    bool Next(CsvRow &row, CsvError &error) {
        while (At < Bytes.size() && IsLineEnd(Bytes[At])) SkipLineEnd(); // blank lines
        if (At >= Bytes.size()) return false;
        row.Line = Line;
        // A row starts with one empty field and each separator adds another, so "a,,b" gives three
        // fields. The assign also refills the vector that ReadCsv has moved from.
        row.Fields.assign(1, std::string());
        while (At < Bytes.size()) {
            const char c = Bytes[At];
            if (IsLineEnd(c)) {
                SkipLineEnd();
                return true;
            }
            if (c == Separator) {
                row.Fields.emplace_back();
                ++At;
            } else if (c == '"' && row.Fields.back().find_first_not_of(" \t") == std::string::npos) {
                row.Fields.back().clear(); // blanks before an opening quote do not count
                if (!ReadQuoted(row, error)) return false;
            } else {
                row.Fields.back() += c;
                ++At;
            }
        }
        return true;
    }

  private:
    static bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

    void SkipLineEnd() {
        if (Bytes[At] == '\r' && At + 1 < Bytes.size() && Bytes[At + 1] == '\n') ++At;
        ++At;
        ++Line;
    }

    // A quoted field from its opening quote; then only blanks up to the separator or line end.
    bool ReadQuoted(CsvRow &row, CsvError &error) {
        // Line moves on with line ends inside the quotes, so the opening line is kept for the
        // error.
        const int startLine = Line;
        const int column = static_cast<int>(row.Fields.size());
        std::string &field = row.Fields.back();
        ++At;
        for (;;) {
            if (At >= Bytes.size()) {
                error = {startLine, column, "the quote opened here is never closed"};
                return false;
            }
            const char c = Bytes[At];
            // Has to be tested before the single quote, which ends the field: "a""b" gives a"b.
            if (c == '"' && At + 1 < Bytes.size() && Bytes[At + 1] == '"') {
                field += '"';
                At += 2;
            } else if (c == '"') {
                ++At;
                break;
            } else {
                // In a CR LF pair the CR does the counting, so the pair adds one line.
                if (c == '\n' && !(At > 0 && Bytes[At - 1] == '\r')) ++Line;
                if (c == '\r') ++Line;
                field += c;
                ++At;
            }
        }
        while (At < Bytes.size() && (Bytes[At] == ' ' || Bytes[At] == '\t') && Bytes[At] != Separator) ++At;
        if (At < Bytes.size() && Bytes[At] != Separator && !IsLineEnd(Bytes[At])) {
            error = {Line, column, "text after the closing quote of a field"};
            return false;
        }
        return true;
    }

    const std::string &Bytes;
    const char Separator;
    size_t At = 0;
    int Line = 1;
};

} // namespace

bool ReadCsv(const std::string &bytes, char separator, CsvTable &table, CsvError &error) {
    table = {};
    CsvParser parser(bytes, separator);
    CsvRow row;
    error = {};
    if (!parser.Next(row, error)) {
        if (error.Message.empty()) error = {1, 1, "the file holds no header row"};
        return false;
    }
    table.Header = std::move(row.Fields);
    while (parser.Next(row, error)) table.Rows.push_back(std::move(row));
    // Rows read before an error stay in the table.
    return error.Message.empty();
}

} // namespace host
