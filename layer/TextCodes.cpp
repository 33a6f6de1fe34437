/*
 * Converts between the text encodings handed to fonts and plain code points. The two decoders fill
 * a caller's vector, which lets a font reuse one buffer across draws, and EncodeUtf8 turns such a
 * vector into text. Input that has no valid code point becomes U+FFFD instead of an error.
 */
#include "TextCodes.h"

#include <cstring>

namespace layer {

namespace {

// Windows-1252 bytes 0x80..0x9F; the rest are Latin-1.
const uint16_t Cp1252High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

constexpr uint32_t Replacement = 0xFFFD;

bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u < 0xDC00; }
bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u < 0xE000; }

// Counts 16-bit units, not characters, and needs a terminating zero unit.
size_t Utf16Length(LPCWSTR text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

} // namespace

// Only 0x80 to 0x9F go through the table: 0x93 reads entry 19, U+201C. Other bytes equal their
// code point.
uint32_t Cp1252Codepoint(unsigned char c) { return c >= 0x80 && c < 0xA0 ? Cp1252High[c - 0x80] : c; }

void DecodeCp1252(LPCSTR text, INT count, std::vector<uint32_t> &out) {
    out.clear();
    if (text == nullptr) return;
    const size_t length = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
    // Goes through unsigned char because plain char may be signed, which would make bytes from
    // 0x80 up negative. Zeros inside counted text are kept.
    for (size_t i = 0; i < length; ++i) out.push_back(Cp1252Codepoint(static_cast<unsigned char>(text[i])));
}

void DecodeUtf16(LPCWSTR text, INT count, std::vector<uint32_t> &out) {
    out.clear();
    if (text == nullptr) return;
    const size_t length = count < 0 ? Utf16Length(text) : static_cast<size_t>(count);
    for (size_t i = 0; i < length; ++i) {
        const uint32_t u = static_cast<uint16_t>(text[i]);
        // The bound on i + 1 keeps the look-ahead inside the count, so a pair cut in half by the
        // count gives U+FFFD.
        if (IsHighSurrogate(u) && i + 1 < length && IsLowSurrogate(static_cast<uint16_t>(text[i + 1]))) {
            const uint32_t low = static_cast<uint16_t>(text[++i]);
            // Each half carries ten bits: 0xD83D, 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            // The ++i above has already consumed the low half.
            out.push_back(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        } else {
            out.push_back(IsHighSurrogate(u) || IsLowSurrogate(u) ? Replacement : u);
        }
    }
}

std::string EncodeUtf8(const std::vector<uint32_t> &codepoints) {
    std::string s;
    for (uint32_t c : codepoints) {
        // UTF-8 has no form for surrogates or values above 0x10FFFF, so they are replaced before
        // the length is chosen.
        if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = Replacement;
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes: 0x20AC becomes E2 82 AC, with the top four bits in the lead byte and
            // six in each of the others.
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (c >> 18));
            s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s;
}

} // namespace layer
