// The point-file reader on arbitrary contents, read from memory through the same reader
// the plug-in uses on files: no crash, no hang, never more points than the contents have
// CR bytes, and a report that stays inside the contents.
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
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
    return 0;
}
