#include "PointReader.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "Regional.h"

using namespace framework;

namespace chart {

namespace {

constexpr size_t ColorDigits = 8;
// Number texts up to this length are rewritten for from_chars on the stack; longer ones
// (any length reads) in a block from the host's table.
constexpr size_t StackNumberText = 1024;

bool Blank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// One field of the line being read. While the field lies inside the chunk in hand it
// only points there; a field that runs on past the chunk's end is copied into its own
// buffer before the chunk is overwritten, so that what it reads as never depends on where
// a chunk ends. A number field's copy drops leading blanks and keeps one blank of each
// run (numbers are read trimmed, and a blank inside makes no number however long its run),
// so a field of blanks costs no memory; the colour field keeps only as much as its length
// matters (one byte more than the digits it needs).
struct TField {
    const char *Ptr = nullptr;
    size_t Length = 0; // bytes of the field in the file
    bool Owned = false;
    bool IsNumber = true;
    PluginVector<char> Text;

    void Take(const char *from, size_t count) {
        if (Length == 0 && !Owned) {
            Ptr = from;
            Length = count;
            return;
        }
        Own();
        Append(from, count);
        Length += count;
    }
    // Copies a field that points into the chunk before the chunk is overwritten.
    void Own() {
        if (Owned) return;
        Owned = true;
        Text.clear();
        Append(Ptr, Length);
    }
    void Append(const char *from, size_t count) {
        if (!IsNumber) {
            const size_t room = ColorDigits + 1 - std::min(Text.size(), ColorDigits + 1);
            Text.insert(Text.end(), from, from + std::min(count, room));
            return;
        }
        for (size_t i = 0; i < count; ++i)
            if (!Blank(from[i]) || (!Text.empty() && !Blank(Text.back()))) Text.push_back(from[i]);
    }
    std::string_view View() const { return Owned ? std::string_view(Text.data(), Text.size()) : std::string_view(Ptr, Length); }
    void Clear() {
        Ptr = nullptr;
        Length = 0;
        Owned = false;
        Text.clear();
    }
};

// Counts CR bytes eight at a time: a byte equal to CR turns to zero under XOR, the zero-byte
// test marks it with its high bit, and a multiply sums the marks into the top byte.
size_t CountLineEnds(const char *data, size_t n) {
    constexpr uint64_t Highs = 0x8080808080808080ull, CRs = 0x0D0D0D0D0D0D0D0Dull, Ones = 0x0101010101010101ull;
    size_t count = 0, i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, 8);
        const uint64_t x = word ^ CRs;
        // Exact per-byte zero test (no borrow between bytes): high bit set where x byte is 0.
        const uint64_t zero = ~(((x & ~Highs) + ~Highs) | x | ~Highs);
        count += static_cast<size_t>(((zero >> 7) * Ones) >> 56);
    }
    for (; i < n; ++i) count += data[i] == '\r';
    return count;
}

// CR bytes from `at` up to `end` of the source, read in pieces of `buffer`.
size_t CountLineEnds(TPointSource &source, int64_t at, int64_t end, PluginVector<char> &buffer) {
    size_t count = 0;
    while (at < end) {
        const size_t got = source.Read(at, buffer.data(), static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(buffer.size()), end - at)));
        if (got == 0) break;
        count += CountLineEnds(buffer.data(), got);
        at += static_cast<int64_t>(got);
    }
    return count;
}

// How many points to make room for after the first chunk: all of them when the chunk holds
// the whole file, otherwise the chunk's lines scaled to the file's size with a little to
// spare. Every point line has at least five bytes (x TAB y TAB CR), which bounds a guess
// from a chunk of short lines.
size_t FirstRoom(const char *chunk, size_t got, int64_t limit) {
    const size_t seen = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(got), limit));
    const size_t lineEnds = CountLineEnds(chunk, seen);
    if (static_cast<int64_t>(seen) >= limit) return lineEnds;
    const double scaled = static_cast<double>(lineEnds) * (static_cast<double>(limit) / static_cast<double>(seen));
    const double most = static_cast<double>(limit / 5 + 1);
    return static_cast<size_t>(std::min(most, scaled * 1.02 + 64));
}

// The parser's state across chunks: fields, field index, and a CR waiting for its LF.
struct TLineReader {
    TLineReader() { Fields[2].IsNumber = false; }
    TField Fields[3];
    int K = 0;
    bool AfterCR = false;
};

} // namespace

namespace {
struct THexTable {
    uint8_t Value[256] = {};
    constexpr THexTable() {
        for (int c = '0'; c <= '9'; ++c) Value[c] = static_cast<uint8_t>(c - '0');
        for (int c = 'A'; c <= 'F'; ++c) Value[c] = static_cast<uint8_t>(c - 'A' + 10);
        for (int c = 'a'; c <= 'f'; ++c) Value[c] = static_cast<uint8_t>(c - 'a' + 10);
    }
};
constexpr THexTable Hex;
} // namespace

uint8_t HexDigit(char c) { return Hex.Value[static_cast<unsigned char>(c)]; }

uint32_t HexToColor(std::string_view t) {
    if (t.size() != ColorDigits) return 0;
    auto byte = [&](size_t i) { return static_cast<uint32_t>(HexDigit(t[i]) * 16 + HexDigit(t[i + 1])); };
    return (byte(6) << 24) | (byte(0) << 16) | (byte(2) << 8) | byte(4);
}

namespace {

// Whether a decimal text (from_chars' syntax, '.' as separator) has a magnitude below 1:
// the power of ten of its first non-zero digit plus its exponent is negative. Judged from
// the text alone, so "1e-5000" and "0.000...0001" read alike however long the zeros run.
bool BelowOne(const char *p, const char *last) {
    if (p < last && (*p == '-' || *p == '+')) ++p;
    int64_t index = 0, integerDigits = -1, firstNonZero = -1;
    for (; p < last && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            integerDigits = index;
            continue;
        }
        if (firstNonZero < 0 && *p != '0') firstNonZero = index;
        ++index;
    }
    if (integerDigits < 0) integerDigits = index;
    if (firstNonZero < 0) return true; // all zeros
    const int64_t power = integerDigits - 1 - firstNonZero;
    if (p == last) return power < 0;
    ++p; // the exponent's letter
    bool negative = false;
    if (p < last && (*p == '-' || *p == '+')) negative = *p++ == '-';
    constexpr int64_t Huge = 1000000000000;
    int64_t exponent = 0;
    for (; p < last && exponent < Huge; ++p) exponent = exponent * 10 + (*p - '0');
    if (exponent >= Huge) return negative; // beyond any digit count, only its sign matters
    return power + (negative ? -exponent : exponent) < 0;
}

// Converts text that uses '.' as its decimal separator. from_chars reads the decimal
// syntax itself; what it would also take (a leading '+' aside, "inf", "nan") is refused
// here, and so is anything it leaves unread.
template <typename Number> bool Convert(const char *first, const char *last, Number &value) {
    const char *p = first;
    if (p < last && *p == '+') {
        ++p;
        if (p < last && *p == '-') return false;
    }
    const char *digits = p < last && *p == '-' ? p + 1 : p;
    if (digits == last || !((*digits >= '0' && *digits <= '9') || *digits == '.')) return false;
    Number parsed = 0;
    const auto r = std::from_chars(p, last, parsed, std::chars_format::general);
    if (r.ptr != last) return false;
    if (r.ec == std::errc::result_out_of_range) {
        // Too small for the type is zero; too large is no number it can hold.
        if (!BelowOne(p, last)) return false;
        parsed = *p == '-' ? -Number(0) : Number(0);
    } else if (r.ec != std::errc()) {
        return false;
    }
    value = parsed;
    return true;
}

template <typename Number> bool ParseRegional(std::string_view field, Number &value) {
    size_t first = 0, last = field.size();
    while (first < last && Blank(field[first])) ++first;
    while (last > first && Blank(field[last - 1])) --last;
    const std::string_view s = field.substr(first, last - first);
    if (s.empty()) return false;

    const TRegional &regional = Regional();
    if (regional.Thousands[0] != '\0' && s.find(regional.Thousands) != std::string_view::npos) return false;
    if (regional.Decimal[0] == '.' && regional.Decimal[1] == '\0')
        return Convert(s.data(), s.data() + s.size(), value);

    // Another decimal separator: a '.' makes the field no number; the separator becomes '.'.
    if (s.find('.') != std::string_view::npos) return false;
    const std::string_view decimal(regional.Decimal);
    char onStack[StackNumberText];
    PluginVector<char> onHeap;
    char *text = onStack;
    if (s.size() > StackNumberText) {
        onHeap.resize(s.size());
        text = onHeap.data();
    }
    size_t n = 0;
    for (size_t i = 0; i < s.size();) {
        if (s.compare(i, decimal.size(), decimal) == 0) {
            text[n++] = '.';
            i += decimal.size();
        } else {
            text[n++] = s[i++];
        }
    }
    return Convert(text, text + n, value);
}

} // namespace

bool ParseNumber(std::string_view field, float &value) { return ParseRegional(field, value); }
bool ParseNumber(std::string_view field, double &value) { return ParseRegional(field, value); }

namespace {

// True when the user's separators let a number that from_chars reads whole be taken as it
// reads it: '.' for decimals and a thousands separator that no such number can hold.
bool PlainSeparators() {
    const TRegional &regional = Regional();
    return std::strcmp(regional.Decimal, ".") == 0 && std::strpbrk(regional.Thousands, "0123456789+-.eE") == nullptr;
}

// The common field, a number without blanks around it: what ParseNumber would give, or false
// when only ParseNumber can tell.
bool PlainNumber(const char *first, const char *last, float &value) {
    if (first == last) return false;
    const char lead = *first == '-' && last - first > 1 ? first[1] : *first;
    const char end = last[-1];
    if (!((lead >= '0' && lead <= '9') || lead == '.') || !((end >= '0' && end <= '9') || end == '.')) return false;
    const auto r = std::from_chars(first, last, value, std::chars_format::general);
    return r.ptr == last && r.ec == std::errc();
}

} // namespace

// ---- reading ----

void ReadPoints(TPointSource &source, float z, PluginVector<TColorVertex> &points, TReadReport *report, size_t chunkBytes) {
    TReadReport local;
    TReadReport &r = report != nullptr ? *report : local;
    r = TReadReport{};
    r.FileSize = source.Size > 0 ? static_cast<uint64_t>(source.Size) : 0;
    // Reading stops at the file's size minus 1: its last byte counts only as the LF of a CR.
    const int64_t limit = source.Size - 1;
    if (limit <= 0) {
        r.UnreadTail = r.FileSize;
        return;
    }

    // A chunk no larger than the file: small files take little memory.
    chunkBytes = static_cast<size_t>(std::min<uint64_t>(std::max<size_t>(chunkBytes, 1), r.FileSize));
    PluginVector<char> chunk(chunkBytes);
    // One pass. Points grows to a size judged from the first chunk; should the file hold
    // more lines than that, the rest of it is counted once and Points grows once more, to
    // exactly what is left. A file that gains lines after that count stops the load there
    // instead of growing Points again.
    size_t room = 0;
    bool counted = false;
    auto makeRoom = [&](int64_t from) {
        if (counted) return false;
        counted = true;
        PluginVector<char> buffer(std::min<size_t>(chunkBytes, 1 << 16));
        room = points.size() + CountLineEnds(source, from, limit, buffer);
        points.reserve(room);
        return points.size() < room;
    };
    const bool plain = PlainSeparators();
    TLineReader st;
    auto stop = [&](TStopReason reason) {
        r.Stopped = true;
        r.Reason = reason;
    };
    int64_t at = 0;
    while (at < limit && !r.Stopped) {
        // The chunk may hold the byte at `limit`: a CR before it looks at it for its LF.
        const size_t got =
            source.Read(at, chunk.data(), static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(chunkBytes), source.Size - at)));
        if (got == 0) break;
        if (at == 0) {
            room = points.size() + FirstRoom(chunk.data(), got, limit);
            points.reserve(room);
        }
        const char *buf = chunk.data();
        const size_t end = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(got), limit - at));
        size_t i = 0;
        if (st.AfterCR) {
            st.AfterCR = false;
            if (buf[0] == '\n') i = 1;
            r.LineStart = static_cast<uint64_t>(at) + i;
        }
        auto endPoint = [&](size_t afterCR) {
            i = afterCR;
            if (i < got) {
                if (buf[i] == '\n') ++i;
                r.LineStart = static_cast<uint64_t>(at) + i;
            } else {
                st.AfterCR = true;
            }
        };
        while (i < end) {
            // Fast path: a whole well-formed line inside the chunk, read in place.
            if (st.K == 0 && st.Fields[0].Length == 0) {
                const char *p = buf + i, *last = buf + end;
                const char *t1 = p;
                while (t1 < last && *t1 != '\t' && *t1 != '\r') ++t1;
                const char *t2 = t1 + 1;
                while (t2 < last && *t2 != '\t' && *t2 != '\r') ++t2;
                const char *cr = t2 + 1;
                while (cr < last && *cr != '\t' && *cr != '\r') ++cr;
                float x, y;
                if (points.size() < room && cr < last && *t1 == '\t' && *t2 == '\t' && *cr == '\r' &&
                    ((plain && PlainNumber(p, t1, x)) || ParseNumber(std::string_view(p, static_cast<size_t>(t1 - p)), x)) &&
                    ((plain && PlainNumber(t1 + 1, t2, y)) ||
                     ParseNumber(std::string_view(t1 + 1, static_cast<size_t>(t2 - t1 - 1)), y))) {
                    const size_t colorLength = static_cast<size_t>(cr - t2 - 1);
                    points.push_back({x, y, z, colorLength == ColorDigits ? HexToColor(std::string_view(t2 + 1, ColorDigits)) : 0});
                    endPoint(static_cast<size_t>(cr - buf) + 1);
                    continue;
                }
                // Otherwise the general reader below takes the line from its start.
            }
            size_t j = i;
            while (j < end && buf[j] != '\t' && buf[j] != '\r') ++j;
            if (j > i) st.Fields[st.K].Take(buf + i, j - i);
            if (j == end) {
                i = j;
                break;
            }
            i = j + 1;
            if (buf[j] == '\t') {
                if (++st.K == 3) {
                    stop(TStopReason::ThirdTab);
                    break;
                }
                continue;
            }
            // CR: a point, unless the line holds exactly one TAB or a field is no number.
            // The half-read point of a failing line is not kept.
            float x, y;
            if (st.K == 1) {
                stop(TStopReason::OneTab);
                break;
            }
            if (!ParseNumber(st.Fields[0].View(), x)) {
                stop(st.K == 0 && st.Fields[0].Length == 0 ? TStopReason::EmptyLine : TStopReason::BadX);
                break;
            }
            if (!ParseNumber(st.Fields[1].View(), y)) {
                stop(st.K == 0 ? TStopReason::NoTab : TStopReason::BadY);
                break;
            }
            if (points.size() >= room && !makeRoom(at + static_cast<int64_t>(j))) {
                stop(TStopReason::Changed);
                break;
            }
            const TField &color = st.Fields[2];
            points.push_back({x, y, z, color.Length == ColorDigits ? HexToColor(color.View()) : 0});
            for (TField &f : st.Fields) f.Clear();
            st.K = 0;
            endPoint(i);
        }
        at += static_cast<int64_t>(i);
        // The next read overwrites the chunk: fields begun in it keep their own copy.
        for (TField &f : st.Fields)
            if (f.Length > 0) f.Own();
    }
    if (st.AfterCR && !r.Stopped) {
        // The last point's CR ended the last chunk: the line ends after its LF, which can
        // only be the file's last byte.
        char next = 0;
        r.LineStart = static_cast<uint64_t>(at) + (source.Read(at, &next, 1) == 1 && next == '\n' ? 1 : 0);
    }
    if (!r.Stopped) r.UnreadTail = r.FileSize > r.LineStart ? r.FileSize - r.LineStart : 0;
    // A guess well above what the file held gives the spare room back.
    if (points.capacity() - points.size() > points.size() / 8 + 4096) points.shrink_to_fit();
}

} // namespace chart
