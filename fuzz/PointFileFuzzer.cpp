// The point-file reader on arbitrary contents, read from memory through the same reader
// the plug-in uses on files: no crash, no hang, never more points than the contents have
// CR bytes, a report that stays inside the contents, and little more room than the points
// need. The first byte picks a chunk size of 1 to 64 bytes for a second read of the rest,
// which must give the same points and report as reading it whole: chunk boundaries fall
// inside fields, between CR and LF and before the last byte, and the room guessed from the
// first chunk runs short or long.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "PointReader.h"

namespace {

class MemorySource : public chart::TPointSource {
  public:
    MemorySource(const uint8_t *data, size_t size) : Data(data) { Size = static_cast<int64_t>(size); }
    size_t Read(int64_t at, char *to, size_t count) override {
        const size_t from = static_cast<size_t>(at), size = static_cast<size_t>(Size);
        const size_t n = from < size ? std::min(count, size - from) : 0;
        if (n > 0) std::memcpy(to, Data + from, n);
        return n;
    }

  private:
    const uint8_t *Data;
};

[[noreturn]] void Finding(const char *what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

bool SamePoints(const chart::TColorVertex &a, const chart::TColorVertex &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameReport(const chart::TReadReport &a, const chart::TReadReport &b) {
    return a.FileSize == b.FileSize && a.Stopped == b.Stopped && a.Reason == b.Reason && a.LineStart == b.LineStart &&
           a.UnreadTail == b.UnreadTail;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const size_t smallChunk = 1 + data[0] % 64;
    ++data, --size;
    MemorySource source(data, size);
    framework::PluginVector<chart::TColorVertex> points;
    chart::TReadReport report;
    chart::ReadPoints(source, 0.5f, points, &report);
    const size_t crs = static_cast<size_t>(std::count(data, data + size, '\r'));
    if (points.size() > crs) Finding("more points than line ends");
    if (report.LineStart > size || report.FileSize != size) Finding("a report outside the contents");
    if (report.Stopped == (report.Reason == chart::TStopReason::None)) Finding("a stop without a reason");
    if (report.Reason == chart::TStopReason::Changed) Finding("contents in memory cannot change");
    for (const chart::TColorVertex &p : points)
        if (p.Z != 0.5f) Finding("a point without the chart's depth");

    MemorySource again(data, size);
    framework::PluginVector<chart::TColorVertex> chunked;
    chart::TReadReport chunkedReport;
    chart::ReadPoints(again, 0.5f, chunked, &chunkedReport, smallChunk);
    if (chunked.size() != points.size() || !std::equal(points.begin(), points.end(), chunked.begin(), SamePoints))
        Finding("small chunks read other points");
    if (!SameReport(report, chunkedReport)) Finding("small chunks end the reading elsewhere");
    if (chunked.capacity() > chunked.size() + chunked.size() / 8 + 4096) Finding("room well beyond the points");
    return 0;
}
