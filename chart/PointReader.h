// The point-file reader on its own: bytes in, points and the reason the reading stopped
// out. It opens nothing and draws nothing; a TPointSource gives it the bytes (a file in
// the plug-in, anything in tests and tools). Format: one point a line, x TAB y TAB
// RRGGBBAA, lines ended by CR LF; numbers use the user's decimal separator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ColorVertex.h"
#include "PluginAllocator.h"

namespace chart {

// Random access to the bytes of a point file of a known size.
class TPointSource {
  public:
    virtual ~TPointSource() = default;
    // Reads up to `count` bytes at `at`; gives how many it read (0 at the end or on error).
    virtual size_t Read(int64_t at, char *to, size_t count) = 0;
    int64_t Size = 0; // bytes, taken when the source was opened
};

uint8_t HexDigit(char c);
uint32_t HexToColor(std::string_view text);
// A point-file number with the regional separators, of any length, as the nearest float;
// false when the field is not a number. A value too small for a float reads as 0, whatever
// its spelling; one too large is none.
bool ParseNumber(std::string_view field, float &value);
// The same rule with a double's precision, for a host that reads the numbers a point file
// holds before the plug-in does.
bool ParseNumber(std::string_view field, double &value);

// Why a load ended before the end of the file.
enum class TStopReason : uint8_t {
    None,
    ThirdTab,  // a third TAB on a line (also what LF-only line ends lead to)
    OneTab,    // a line with one TAB only
    NoTab,     // a line without TAB
    EmptyLine, // an empty line
    BadX,      // field 1 is no number
    BadY,      // field 2 is no number
    Changed,   // the file gained lines after they were counted
};

struct TReadReport {
    uint64_t FileSize = 0;
    bool Stopped = false; // a malformed line (or a file changing under the reader) ended the load
    TStopReason Reason = TStopReason::None;
    uint64_t LineStart = 0;  // byte offset of the line that ended the load, or after the last point
    uint64_t UnreadTail = 0; // bytes after the last point that no CR ended (not read)
};

// Appends the points of `source` to `points`, each with depth z, by the format's rules:
// the reading stops at the first malformed line and keeps the whole points before it.
// The source is read once (and its rest counted once more when its first chunk
// underestimated its lines), and Points holds little more than the points read.
// `report`, when given, says where and why the reading ended. The source is read
// `chunkBytes` at a time (at least one byte, at most the file); the result does not depend
// on it, and small chunks are for tests.
constexpr size_t DefaultChunkBytes = 1 << 20;
void ReadPoints(TPointSource &source, float z, framework::PluginVector<TColorVertex> &points, TReadReport *report,
                size_t chunkBytes = DefaultChunkBytes);

} // namespace chart
