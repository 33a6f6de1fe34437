#include "CsvReader.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host {

CsvParser::CsvParser(std::string_view bytes, const CsvLayout &layout) : Bytes(bytes), Layout(layout) {
    for (char c : {'\r', '\n', Layout.Separator}) Special[static_cast<unsigned char>(c)] = true;
    if (Bytes.substr(0, 3) == "\xEF\xBB\xBF") At = 3;
    for (int i = 0; i < Layout.Skip && At < Bytes.size(); ++i) SkipLine();
}

namespace {

constexpr uint64_t Ones = 0x0101010101010101u;

// The bytes of `word` equal to `c` have their high bit set (and bytes after the first such
// one may too: only the first counts).
uint64_t Equal(uint64_t word, unsigned char c) {
    const uint64_t x = word ^ (Ones * c);
    return (x - Ones) & ~x & (Ones << 7);
}

} // namespace

// Where the field without quotes that starts at `from` ends: the next separator, line end
// or the end of the text. Sixteen bytes at a time with SSE2, eight otherwise, where that
// many are left.
size_t CsvParser::PlainEnd(size_t from) const {
    const size_t size = Bytes.size();
#if defined(__SSE2__)
    const __m128i separator = _mm_set1_epi8(Layout.Separator), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    for (; from + 16 <= size; from += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Bytes.data() + from));
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, separator),
                                          _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (mask != 0) return from + static_cast<size_t>(std::countr_zero(mask));
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        for (; from + 8 <= size; from += 8) {
            uint64_t word;
            std::memcpy(&word, Bytes.data() + from, sizeof word);
            const uint64_t hits = Equal(word, static_cast<unsigned char>(Layout.Separator)) | Equal(word, '\n') |
                                  Equal(word, '\r');
            if (hits != 0) return from + static_cast<size_t>(std::countr_zero(hits)) / 8;
        }
    }
    while (from < size && !Special[static_cast<unsigned char>(Bytes[from])]) ++from;
    return from;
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

bool CsvParser::SkipIgnoredLinesSlowly() {
    for (;;) {
        while (At < Bytes.size() && IsLineEnd(Bytes[At])) SkipLineEnd();
        if (At >= Bytes.size()) return false;
        if (Layout.Comment == 0 || Bytes[At] != Layout.Comment) return true;
        SkipLine();
    }
}

bool CsvParser::Next(CsvFields &row, CsvError &error) {
    if (!SkipIgnoredLines()) return false;
    row.Line = Line;
    row.Fields.clear();
    Unquoted.clear();
    Quoted.clear();
    const size_t size = Bytes.size();
    for (;;) { // a field a round
        size_t end = At;
        while (end < size && (Bytes[end] == ' ' || Bytes[end] == '\t') && Bytes[end] != Layout.Separator) ++end;
        if (end < size && Bytes[end] == '"') { // blanks before an opening quote do not count
            At = end;
            if (!ReadQuoted(row, error)) return false;
        } else { // a quote after other text stands for itself
            end = PlainEnd(end);
            row.Fields.push_back(Bytes.substr(At, end - At));
            At = end;
        }
        if (At >= size) break;
        if (Bytes[At] != Layout.Separator) {
            SkipLineEnd();
            break;
        }
        ++At;
    }
    for (const QuotedField &q : Quoted) row.Fields[q.Field] = std::string_view(Unquoted).substr(q.Begin, q.Size);
    return true;
}

bool CsvParser::Next(CsvRow &row, CsvError &error) {
    if (!Next(Copied, error)) return false;
    row.Line = Copied.Line;
    row.Fields.assign(Copied.Fields.begin(), Copied.Fields.end());
    return true;
}

// A quoted field from its opening quote; then only blanks up to the separator or line end.
// The field is a view of the text between the quotes unless it holds doubled quotes.
bool CsvParser::ReadQuoted(CsvFields &row, CsvError &error) {
    const int startLine = Line;
    const int column = static_cast<int>(row.Fields.size()) + 1;
    const size_t open = At++;
    bool doubled = false;
    for (;;) {
        if (At >= Bytes.size()) {
            error = {startLine, column, "the quote opened here is never closed"};
            return false;
        }
        const char c = Bytes[At];
        if (c == '"' && At + 1 < Bytes.size() && Bytes[At + 1] == '"') {
            doubled = true;
            At += 2;
            continue;
        }
        if (c == '"') break;
        if (c == '\n' && !(At > 0 && Bytes[At - 1] == '\r')) ++Line;
        if (c == '\r') ++Line;
        ++At;
    }
    const std::string_view inner = Bytes.substr(open + 1, At - open - 1);
    ++At;
    if (doubled) {
        const size_t begin = Unquoted.size();
        for (size_t i = 0; i < inner.size(); ++i) {
            Unquoted += inner[i];
            if (inner[i] == '"') ++i; // the second of a pair
        }
        Quoted.push_back({row.Fields.size(), begin, Unquoted.size() - begin});
    }
    row.Fields.push_back(doubled ? std::string_view() : inner);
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
