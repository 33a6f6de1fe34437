/*
 * Reads a table of parameters and puts its values into texts with {{FIELD}} marks. The table is
 * read and checked first, then a text's fields are checked against its columns, then the text is
 * filled once per row by the caller. Checking and filling share one scanner, so they agree on what
 * a field is. Faults are appended to the caller's list instead of ending at the first, and success
 * means that the list did not grow.
 */
#include "SceneTemplate.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "CsvReader.h"
#include "PointFiles.h"

namespace host::batch {

namespace {

// Calls `take(field, offset, length)` for every {{FIELD}} of `text`; an opening "{{" with no
// closing "}}" on its line calls `unclosed(offset)`.
template <typename Take, typename Unclosed> void ForEachField(const std::string &text, Take take, Unclosed unclosed) {
    size_t at = 0;
    while ((at = text.find("{{", at)) != std::string::npos) {
        // In "{{ a }}" at offset 0, close is 5, the field is "a" after trimming and the length
        // passed on is 7, braces included.
        const size_t close = text.find("}}", at + 2), lineEnd = text.find('\n', at);
        if (close == std::string::npos || (lineEnd != std::string::npos && close > lineEnd)) {
            unclosed(at);
            // Steps over the two braces alone, so fields on later lines are still found.
            at += 2;
            continue;
        }
        std::string field = text.substr(at + 2, close - at - 2);
        const size_t a = field.find_first_not_of(' '), b = field.find_last_not_of(' ');
        // A field of nothing but spaces has no first character to cut from, so it becomes the
        // empty name.
        field = a == std::string::npos ? "" : field.substr(a, b - a + 1);
        take(field, at, close + 2 - at);
        at = close + 2;
    }
}

// Line and column count from 1, the column in bytes. For "ab\ncd{{x" and offset 5, one line break
// comes before, so the line is 2; the line starts at 3, so the column is 3.
std::string Place(const std::string &text, const std::string &where, size_t offset) {
    if (text.find('\n') == std::string::npos) return where + ": ";
    const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n'));
    // The search starts just before the offset; at offset 0 there is nothing before it, and the
    // subtraction would wrap round.
    const size_t start = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    const size_t column = offset - (start == std::string::npos || offset == 0 ? 0 : start + 1) + 1;
    return where + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
}

std::string Joined(const std::vector<std::string> &names) {
    std::string out;
    for (const std::string &n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

void CheckHeader(const ParameterTable &table, std::vector<std::string> &errors) {
    for (size_t i = 0; i < table.Columns.size(); ++i) {
        const std::string &name = table.Columns[i];
        if (name.empty()) errors.push_back(table.Path + ":1: column " + std::to_string(i + 1) + " has no name");
        else if (std::find(table.Columns.begin(), table.Columns.begin() + static_cast<long>(i), name) !=
                 table.Columns.begin() + static_cast<long>(i))
            errors.push_back(table.Path + ":1: the column name '" + name + "' is given twice");
    }
}

void CheckRow(const ParameterTable &table, const ParameterTable::Row &row, std::vector<std::string> &errors) {
    const std::string at = table.Path + ":" + std::to_string(row.Line) + ": ";
    if (row.Values.size() != table.Columns.size()) {
        errors.push_back(at + "the row has " + std::to_string(row.Values.size()) + " fields, the header " +
                         std::to_string(table.Columns.size()));
        // Values pair with columns by position, so with unequal counts the loop below could index
        // past the header.
        return;
    }
    for (size_t i = 0; i < row.Values.size(); ++i)
        if (row.Values[i].find_first_of("\r\n") != std::string::npos)
            errors.push_back(at + "the value of '" + table.Columns[i] + "' holds a line break, which no scene line can");
}

} // namespace

// Faulty rows stay in the table beside their messages, so use the table after true alone.
bool ReadParameterTable(const std::string &path, ParameterTable &table, std::vector<std::string> &errors) {
    table = ParameterTable{};
    table.Path = path;
    std::string why;
    if (!ReadableFile(path, why)) {
        errors.push_back(path + ": cannot read the table: " + why);
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    // The ending is compared exactly: "a.tsv" is read with tabs, "a.TSV" with commas.
    const bool tabs = path.size() > 4 && path.compare(path.size() - 4, 4, ".tsv") == 0;
    CsvTable csv;
    CsvError error;
    if (!ReadCsv(bytes.str(), tabs ? '\t' : ',', csv, error)) {
        errors.push_back(path + ":" + std::to_string(error.Line) + ": " + error.Message);
        return false;
    }
    // Header names are trimmed because the scanner trims field names too; without this " country"
    // in the header would never match {{country}}. The row values are kept as read.
    for (const std::string &name : csv.Header) table.Columns.push_back(std::string(TrimBlanks(name)));
    // The list may already hold messages from earlier checks, so success is judged by growth, not
    // by emptiness.
    const size_t before = errors.size();
    CheckHeader(table, errors);
    for (CsvRow &r : csv.Rows) {
        table.Rows.push_back({r.Line, std::move(r.Fields)});
        CheckRow(table, table.Rows.back(), errors);
    }
    if (table.Rows.empty()) errors.push_back(path + ": the table has a header and no rows");
    return errors.size() == before;
}

bool CheckFields(const std::string &text, const std::string &where, const std::vector<std::string> &columns,
                 std::vector<std::string> &errors) {
    // Counted for the same reason as in ReadParameterTable: earlier messages do not make this text
    // fail.
    const size_t before = errors.size();
    ForEachField(
        text,
        [&](const std::string &field, size_t offset, size_t) {
            if (std::find(columns.begin(), columns.end(), field) == columns.end())
                errors.push_back(Place(text, where, offset) + "unknown field '{{" + field + "}}' (the table has " +
                                 Joined(columns) + ")");
        },
        [&](size_t offset) { errors.push_back(Place(text, where, offset) + "'{{' without its closing '}}'"); });
    return errors.size() == before;
}

std::string FillFields(const std::string &text, const std::vector<std::string> &columns,
                       const std::vector<std::string> &values) {
    std::string out;
    // Marks how far `text` has been copied out. For "posters/{{c}}.png" with c = "fr", "posters/"
    // and "fr" are appended, `copied` becomes 13, and the last line adds ".png".
    size_t copied = 0;
    ForEachField(
        text,
        [&](const std::string &field, size_t offset, size_t length) {
            const auto it = std::find(columns.begin(), columns.end(), field);
            // `copied` stays put, so an unknown field comes out unchanged with the text after it.
            if (it == columns.end()) return;
            out += text.substr(copied, offset - copied);
            // at() throws when the row is shorter than the columns. The value goes straight to the
            // output and is not scanned, so a "{{" inside it stays as it is.
            out += values.at(static_cast<size_t>(it - columns.begin()));
            copied = offset + length;
        },
        [](size_t) {});
    return out + text.substr(copied);
}

// An unclosed "{{" counts too, since the closing braces are not looked for.
bool HasFields(const std::string &text) { return text.find("{{") != std::string::npos; }

} // namespace host::batch
