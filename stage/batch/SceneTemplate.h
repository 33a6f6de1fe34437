// Scene templates: a scene script with {{FIELD}} where a table's value goes, filled once for
// every row of a table of parameters (a CSV file with a header row), so that one template and
// one table make a chart per row. Output names are patterns of the same kind
// (posters/{{country}}.png).
#pragma once

#include <string>
#include <vector>

namespace host::batch {

struct ParameterTable {
    std::string Path;
    std::vector<std::string> Columns;
    struct Row {
        int Line = 0; // where it stands in the file
        std::vector<std::string> Values;
    };
    std::vector<Row> Rows;
};

// Reads a table of parameters (comma-separated, or tab-separated for a .tsv); false with one
// message per fault: the file cannot be read, no header, an empty or repeated column name, a
// row with more or fewer fields than the header, a value with a line break, no rows at all.
bool ReadParameterTable(const std::string &path, ParameterTable &table, std::vector<std::string> &errors);

// Checks that every {{FIELD}} of `text` names a column; one message per unknown field or
// unclosed "{{", placed as `where:line:column:` (the line only when `text` has several).
bool CheckFields(const std::string &text, const std::string &where, const std::vector<std::string> &columns,
                 std::vector<std::string> &errors);

// `text` with every {{FIELD}} replaced by the row's value (the fields checked before).
std::string FillFields(const std::string &text, const std::vector<std::string> &columns,
                       const std::vector<std::string> &values);

// True when `text` holds a {{FIELD}}.
bool HasFields(const std::string &text);

} // namespace host::batch
