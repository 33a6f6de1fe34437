// TextCodes - the character codes a D3DX font is handed, read as Unicode code points.
//
// DrawTextA's text is Windows-1252 (as the platform's default code page for the fonts' charset);
// DrawTextW's is UTF-16, where a surrogate without its partner reads as U+FFFD. A count below
// zero means the text ends at its first zero, as D3DX takes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "d3d9.h"

namespace layer {

// The code point of one Windows-1252 byte (U+FFFD for the five bytes the code page leaves out).
uint32_t Cp1252Codepoint(unsigned char c);
// Replaces `out` with the code points of counted or zero-terminated text.
void DecodeCp1252(LPCSTR text, INT count, std::vector<uint32_t> &out);
void DecodeUtf16(LPCWSTR text, INT count, std::vector<uint32_t> &out);
// UTF-8 of code points, for records and messages.
std::string EncodeUtf8(const std::vector<uint32_t> &codepoints);

} // namespace layer
