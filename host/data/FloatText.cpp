#include "FloatText.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace host {

namespace {

constexpr uint64_t Powers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000, 10000000000};

// Whether the rounding interval of the float m * 2^-s, (2m - 1, 2m + 1) in units of
// 2^-(s+1) (its bounds count when m is even), holds a multiple of 1 / `power`.
bool HoldsDecimal(uint64_t m, int s, uint64_t power) {
    const bool inclusive = m % 2 == 0;
    const int shift = s + 1;
    const uint64_t below = (uint64_t{1} << shift) - 1;
    const uint64_t lo = (2 * m - 1) * power, hi = (2 * m + 1) * power;
    const uint64_t first = (lo >> shift) + !(inclusive && (lo & below) == 0);
    const uint64_t last = (hi >> shift) - (!inclusive && (hi & below) == 0);
    return first <= last;
}

// The shortest decimal in that interval, the one closest to the value where several are as
// short (ties to the even one): its digits times ten to the power of -places. For m above
// 2^23 (at 2^23 the interval is lopsided) and s from 1 to 33, where the fewest places are
// at most ten.
uint32_t ShortestDecimal(uint64_t m, int s, int &places) {
    // With 10^places > 2^s the interval, 2^-s wide, surely holds one; fewer may do.
    places = ((s * 78913) >> 18) + 1; // floor(s log10 2) + 1
    while (places > 0 && HoldsDecimal(m, s, Powers[places - 1])) --places;
    const uint64_t scaled = m * Powers[places], half = uint64_t{1} << (s - 1);
    uint64_t digits = scaled >> s;
    const uint64_t rest = scaled & ((uint64_t{1} << s) - 1);
    digits += (rest > half) | ((rest == half) & (digits % 2 == 1)); // the nearest (no branch: it is a coin toss)
    return static_cast<uint32_t>(digits); // at most nine digits: fewer than 2^23 * 10^places / 2^s
}

// The `n` decimal digits of `v` ending at `end`, written from the last one (so no byte is
// read back before it is stored), a '.' before the last `fraction` of them when that is more
// than none and less than all.
void WriteDigits(char *end, uint32_t v, int n, int fraction) {
    for (int i = 0; i < n; ++i, v /= 10) {
        if (i == fraction && i > 0) *--end = '.';
        *--end = static_cast<char>('0' + v % 10);
    }
}

// How many decimal digits `v` (not 0) has.
int DigitCount(uint32_t v) {
    const int bits = 32 - std::countl_zero(v);
    const int n = ((bits * 1233) >> 12) + 1; // about bits * log10 2, one too many at most
    return v < Powers[n - 1] ? n - 1 : n;
}

// The `n` digits of `v` (no trailing zeros), the first standing for ten to the power of `e`:
// fixed notation when it is no longer than scientific, as std::to_chars chooses.
char *WriteDecimal(char *to, uint32_t v, int n, int e) {
    const int scientific = n + (n > 1) + 4; // d.ddde+XX: floats' exponents have two digits
    const int fixed = e >= 0 ? (n <= e + 1 ? e + 1 : n + 1) : n + 1 - e;
    if (fixed <= scientific) {
        if (e < 0) {
            to[0] = '0', to[1] = '.';
            for (int i = 2; i < 1 - e; ++i) to[i] = '0';
            WriteDigits(to + fixed, v, n, 0);
        } else if (n <= e + 1) {
            WriteDigits(to + n, v, n, 0);
            for (int i = n; i <= e; ++i) to[i] = '0';
        } else {
            WriteDigits(to + fixed, v, n, n - e - 1);
        }
        return to + fixed;
    }
    to += n + (n > 1);
    WriteDigits(to, v, n, n - 1);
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
    const int s = 150 - exponent; // v = m * 2^-s for a normal float
    if (exponent == 0 || (bits & 0x7FFFFF) == 0 || s < 1 || s > 33) return std::to_chars(to, to + 48, v).ptr;
    int places;
    uint32_t digits = ShortestDecimal((bits & 0x7FFFFF) | 0x800000, s, places);
    if (places == 0) // only whole numbers end in zeros
        while (digits % 10 == 0) digits /= 10, --places;
    const int n = DigitCount(digits);
    if (bits >> 31) *to++ = '-';
    return WriteDecimal(to, digits, n, n - 1 - places);
}

} // namespace host
