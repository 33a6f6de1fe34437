// The point-file reader on arbitrary file contents under a temporary folder: no crash, no
// hang, and never more points than the file has CR bytes.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "PointFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = [] {
        char pattern[] = "/tmp/point-fuzz-XXXXXX";
        return std::string(mkdtemp(pattern)) + "/points.txt";
    }();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    framework::PluginVector<chart::TColorVertex> points;
    chart::TReadReport report;
    chart::ReadPointFile(framework::PluginString(path.c_str()), 0.5f, points, &report);
    const size_t crs = static_cast<size_t>(std::count(data, data + size, '\r'));
    if (points.size() > crs) {
        std::fprintf(stderr, "finding: %zu points from %zu line ends\n", points.size(), crs);
        std::abort();
    }
    if (report.LineStart > size) std::abort();
    for (const chart::TColorVertex &p : points)
        if (p.Z != 0.5f) std::abort();
    return 0;
}
