#include "TableSniff.h"

#include <cctype>
#include <string>
#include <vector>

namespace host {

namespace {

constexpr int SniffRows = 20;

// The first rows as the parser sees them with `separator`; fewer on a quote error.
std::vector<CsvRow> FirstRows(std::string_view bytes, CsvLayout layout, char separator) {
    layout.Separator = separator;
    CsvParser parser(bytes, layout);
    std::vector<CsvRow> rows;
    CsvRow row;
    CsvError error;
    while (static_cast<int>(rows.size()) < SniffRows && parser.Next(row, error)) rows.push_back(row);
    return rows;
}

// -?digits, one `decimal`, digits.
bool DecimalNumber(const std::string &field, char decimal) {
    const size_t at = field.find(decimal);
    if (at == std::string::npos || at == 0 || at + 1 >= field.size()) return false;
    for (size_t i = 0; i < field.size(); ++i)
        if (i != at && !std::isdigit(static_cast<unsigned char>(field[i])) && !(i == 0 && field[i] == '-')) return false;
    return true;
}

} // namespace

char SniffSeparator(std::string_view bytes, const CsvLayout &layout) {
    char best = ',';
    size_t bestFields = 1;
    for (char candidate : {',', ';', '\t', '|'}) {
        const std::vector<CsvRow> rows = FirstRows(bytes, layout, candidate);
        if (rows.empty()) continue;
        const size_t fields = rows[0].Fields.size();
        bool even = true;
        for (const CsvRow &row : rows) even &= row.Fields.size() == fields;
        if (even && fields > bestFields) best = candidate, bestFields = fields;
    }
    return best;
}

char SniffDecimal(std::string_view bytes, const CsvLayout &layout) {
    if (layout.Separator == ',') return '.';
    int commas = 0, dots = 0;
    const std::vector<CsvRow> rows = FirstRows(bytes, layout, layout.Separator);
    for (size_t r = 1; r < rows.size(); ++r)
        for (const std::string &field : rows[r].Fields) {
            commas += DecimalNumber(field, ',');
            dots += DecimalNumber(field, '.');
        }
    return commas > 0 && dots == 0 ? ',' : '.';
}

} // namespace host
