#include "FloatText.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace host {

namespace {

// The decimal digits of a float: Digits times ten to the power of -Places.
struct Decimal {
    uint64_t Digits;
    int Places;
};

// The shortest decimal in the float m * 2^-s's rounding interval (its bounds count when m
// is even), the one closest to the value where several are as short. Only for m from 2^23
// (exclusive: the interval is lopsided there) to 2^24 and s from 1 to 33, and while the
// products fit in 64 bits; false otherwise.
bool ShortestDecimal(uint64_t m, int s, Decimal &out) {
    const bool inclusive = m % 2 == 0;
    const int shift = s + 1; // the interval is (2m - 1, 2m + 1) in units of 2^-(s+1)
    const uint64_t below = (uint64_t{1} << shift) - 1;
    uint64_t power = 1;
    for (int places = 0; places <= 11; ++places, power *= 10) {
        const uint64_t lo = (2 * m - 1) * power, hi = (2 * m + 1) * power;
        uint64_t first = (lo >> shift) + 1, last = hi >> shift;
        if (inclusive && (lo & below) == 0) --first;
        if (!inclusive && (hi & below) == 0) --last;
        if (first > last) continue;
        const uint64_t scaled = m * power, half = uint64_t{1} << (s - 1);
        uint64_t digits = scaled >> s;
        const uint64_t rest = scaled & ((uint64_t{1} << s) - 1);
        if (rest > half || (rest == half && digits % 2 == 1)) ++digits; // to the nearest, ties to even
        if (digits < first || digits > last) return false;
        out = {digits, places};
        return true;
    }
    return false;
}

// The digits of `d` (not 0) as text, with their decimal exponent `e`: the first digit
// stands for ten to the power of e. Trailing zeros are dropped.
struct DigitText {
    char Text[56] = {}; // the digits end at Text + 20; after them, room for fixed 16-byte copies
    const char *Digits;
    int Count, Exponent;
    explicit DigitText(const Decimal &d) {
        static const char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                    "8081828384858687888990919293949596979899";
        char *const end = Text + 20;
        char *at = end;
        uint64_t v = d.Digits;
        for (; v >= 10; v /= 100) {
            const char *pair = pairs + 2 * (v % 100);
            *--at = pair[1], *--at = pair[0];
        }
        if (v != 0) *--at = static_cast<char>('0' + v);
        if (*at == '0') ++at; // the leading zero of the first pair
        Digits = at;
        Count = static_cast<int>(end - at);
        Exponent = Count - 1 - d.Places;
        while (Digits[Count - 1] == '0') --Count;
    }
    DigitText(const DigitText &) = delete;
    DigitText &operator=(const DigitText &) = delete;
};

// Fixed notation when it is no longer than scientific, as std::to_chars chooses.
char *WriteDecimal(char *to, const DigitText &d) {
    const int n = d.Count, e = d.Exponent;
    const char *text = d.Digits;
    const int scientific = n + (n > 1) + 4; // d.ddde+XX: floats' exponents have two digits
    const int fixed = e >= 0 ? (n <= e + 1 ? e + 1 : n + 1) : n + 1 - e;
    if (fixed <= scientific) {
        if (e < 0) {
            *to++ = '0', *to++ = '.';
            for (int i = 0; i < -e - 1; ++i) *to++ = '0';
            std::memcpy(to, text, 16); // at most 9 digits count; the rest is overwritten or past the end
            return to + n;
        }
        for (int i = 0; i <= e; ++i) *to++ = i < n ? text[i] : '0';
        if (n > e + 1) {
            *to++ = '.';
            std::memcpy(to, text + e + 1, 16);
            to += n - e - 1;
        }
        return to;
    }
    *to++ = text[0];
    if (n > 1) {
        *to++ = '.';
        std::memcpy(to, text + 1, 16);
        to += n - 1;
    }
    const int a = e < 0 ? -e : e;
    *to++ = 'e', *to++ = e < 0 ? '-' : '+';
    *to++ = static_cast<char>('0' + a / 10), *to++ = static_cast<char>('0' + a % 10);
    return to;
}

} // namespace

char *WriteShortest(char *to, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int exponent = static_cast<int>(bits >> 23 & 0xFF);
    const uint64_t m = (bits & 0x7FFFFF) | 0x800000;
    const int s = 150 - exponent; // v = m * 2^-s for a normal float
    Decimal d;
    if (exponent == 0 || (bits & 0x7FFFFF) == 0 || s < 1 || s > 33 || !ShortestDecimal(m, s, d))
        return std::to_chars(to, to + 48, v).ptr;
    if (bits >> 31) *to++ = '-';
    return WriteDecimal(to, DigitText(d));
}

} // namespace host
