#include "CsvReader.h"

namespace host {

CsvParser::CsvParser(std::string_view bytes, const CsvLayout &layout) : Bytes(bytes), Layout(layout) {
    for (char c : {'\r', '\n', '"', Layout.Separator}) Special[static_cast<unsigned char>(c)] = true;
    if (Bytes.substr(0, 3) == "\xEF\xBB\xBF") At = 3;
    for (int i = 0; i < Layout.Skip && At < Bytes.size(); ++i) SkipLine();
}

void CsvParser::SkipLineEnd() {
    if (Bytes[At] == '\r' && At + 1 < Bytes.size() && Bytes[At + 1] == '\n') ++At;
    ++At;
    ++Line;
}

// Passes over one line, quotes and all.
void CsvParser::SkipLine() {
    while (At < Bytes.size() && !IsLineEnd(Bytes[At])) ++At;
    if (At < Bytes.size()) SkipLineEnd();
}

bool CsvParser::Next(CsvRow &row, CsvError &error) {
    for (;;) { // blank lines and comments
        while (At < Bytes.size() && IsLineEnd(Bytes[At])) SkipLineEnd();
        if (At >= Bytes.size() || Layout.Comment == 0 || Bytes[At] != Layout.Comment) break;
        SkipLine();
    }
    if (At >= Bytes.size()) return false;
    row.Line = Line;
    row.Fields.resize(1);
    row.Fields[0].clear();
    while (At < Bytes.size()) {
        const char c = Bytes[At];
        if (IsLineEnd(c)) {
            SkipLineEnd();
            return true;
        }
        if (c == Layout.Separator) {
            row.Fields.emplace_back();
            ++At;
        } else if (c == '"' && row.Fields.back().find_first_not_of(" \t") == std::string::npos) {
            row.Fields.back().clear(); // blanks before an opening quote do not count
            if (!ReadQuoted(row, error)) return false;
        } else {
            // The run of plain bytes up to the next special one, at once.
            size_t end = At;
            while (end < Bytes.size() && !Special[static_cast<unsigned char>(Bytes[end])]) ++end;
            if (end == At) ++end; // a quote inside a field stands for itself
            row.Fields.back().append(Bytes.data() + At, end - At);
            At = end;
        }
    }
    return true;
}

// A quoted field from its opening quote; then only blanks up to the separator or line end.
bool CsvParser::ReadQuoted(CsvRow &row, CsvError &error) {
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
        if (c == '"' && At + 1 < Bytes.size() && Bytes[At + 1] == '"') {
            field += '"';
            At += 2;
        } else if (c == '"') {
            ++At;
            break;
        } else {
            if (c == '\n' && !(At > 0 && Bytes[At - 1] == '\r')) ++Line;
            if (c == '\r') ++Line;
            field += c;
            ++At;
        }
    }
    while (At < Bytes.size() && (Bytes[At] == ' ' || Bytes[At] == '\t') && Bytes[At] != Layout.Separator) ++At;
    if (At < Bytes.size() && Bytes[At] != Layout.Separator && !IsLineEnd(Bytes[At])) {
        error = {Line, column, "text after the closing quote of a field"};
        return false;
    }
    return true;
}

bool ReadCsv(std::string_view bytes, char separator, CsvTable &table, CsvError &error) {
    table = {};
    CsvLayout layout;
    layout.Separator = separator;
    layout.Comment = 0;
    CsvParser parser(bytes, layout);
    CsvRow row;
    error = {};
    if (!parser.Next(row, error)) {
        if (error.Message.empty()) error = {1, 1, "the file holds no header row"};
        return false;
    }
    table.Header = std::move(row.Fields);
    while (parser.Next(row, error)) table.Rows.push_back(std::move(row));
    return error.Message.empty();
}

} // namespace host
