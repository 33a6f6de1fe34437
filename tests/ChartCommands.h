// Chart command blocks built field by field, and small helpers shared by the chart tests
// and benchmarks (no test framework needed).
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <stdlib.h>

#include <linova/ChartCommands.h>

#include "TempFolder.h"
#include "TestHost.h"

namespace testing_host {

struct Vertex {
    float X, Y, Z;
    uint32_t Color;
    bool operator==(const Vertex &o) const { return X == o.X && Y == o.Y && Z == o.Z && Color == o.Color; }
};
inline std::ostream &operator<<(std::ostream &os, const Vertex &v) {
    return os << "(" << v.X << ", " << v.Y << ", " << v.Z << ", 0x" << std::hex << v.Color << std::dec << ")";
}

// ---- command blocks ----
namespace cmd {
inline Bytes CreateChart() { return Block(ccCreateChart); }
inline Bytes DestroyChart(uint32_t h) { return Block(ccDestroyChart).Handle(h); }
inline Bytes MoveChart(uint32_t h, uint32_t duration, uint8_t ease, float top, float left, float width, float height,
                       float z = 0) {
    return Block(ccMoveChart).Handle(h).U32(duration).U8(ease).F32(top).F32(left).F32(width).F32(height).F32(z);
}
inline Bytes SetChartRange(uint32_t h, uint32_t duration, uint8_t ease, float xmin, float ymin, float xmax, float ymax) {
    return Block(ccSetChartRange).Handle(h).U32(duration).U8(ease).F32(xmin).F32(ymin).F32(xmax).F32(ymax);
}
inline Bytes SetChartStyle(uint32_t h, uint8_t axes, uint32_t back) { return Block(ccSetChartStyle).Handle(h).U8(axes).U32(back); }
struct Axes {
    float Width = 0.005f;
    uint32_t XColor = 0xFFFF0000, YColor = 0xFF00FF00;
    double XStep = 0.1, YStep = 0.2;
    uint8_t HideX = 0, HideY = 0, XMode = 2, YMode = 2;
};
inline Bytes SetChartAxes(uint32_t h, const Axes &a) {
    return Block(ccSetChartAxes).Handle(h).F32(a.Width).U32(a.XColor).U32(a.YColor).F64(a.XStep).F64(a.YStep).U8(a.HideX).U8(a.HideY)
        .U8(a.XMode).U8(a.YMode).U8(0xEE).U8(0xEE);
}
inline Bytes SetChartFont(uint32_t h, float size, uint8_t weight, const std::string &face, uint8_t italic) {
    return Block(ccSetChartFont).Handle(h).F32(size).U8(weight).Text(face).U8(italic);
}
inline Bytes CreateLine(uint32_t chart) { return Block(ccCreateLine).Handle(chart); }
inline Bytes DestroyLine(uint32_t h) { return Block(ccDestroyLine).Handle(h); }
inline Bytes LoadLine(uint32_t h, const std::string &name, float ignored = 0) { return Block(ccLoadLine).Handle(h).F32(ignored).Text(name); }
inline Bytes SetLineClip(uint32_t h, float l, float t, float r, float b, uint32_t duration = 0, uint8_t ease = 0) {
    return Block(ccSetLineClip).Handle(h).F32(l).F32(t).F32(r).F32(b).U32(duration).U8(ease);
}
inline Bytes SetLineOffset(uint32_t h, double x, double y, uint32_t duration = 0, uint8_t ease = 0) {
    return Block(ccSetLineOffset).Handle(h).F64(x).F64(y).U32(duration).U8(ease);
}
inline Bytes SetLineAlpha(uint32_t h, uint8_t alpha, uint32_t duration = 0, uint8_t ease = 0) {
    return Block(ccSetLineAlpha).Handle(h).U8(alpha).U32(duration).U8(ease);
}
inline Bytes ShowLine(uint32_t h, uint8_t visible) { return Block(ccShowLine).Handle(h).U8(visible); }
inline Bytes ShowChart(uint32_t h, uint8_t visible) { return Block(ccShowChart).Handle(h).U8(visible); }
inline Bytes RepeatNextRange() { return Block(ccRepeatNextRange); }
} // namespace cmd

inline std::vector<Vertex> Quad(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3, float z,
                                uint32_t color) {
    return {{x0, y0, z, color}, {x1, y1, z, color}, {x2, y2, z, color}, {x3, y3, z, color}};
}

} // namespace testing_host

namespace testing_host {

// The 16 floats of a recorded "SetTransform(state,[...])" call.
inline std::array<float, 16> MatrixOf(const std::string &call) {
    std::array<float, 16> m{};
    const size_t open = call.find('[');
    size_t at = open + 1;
    for (int i = 0; i < 16; ++i) {
        size_t end = call.find_first_of(",]", at);
        m[i] = std::stof(call.substr(at, end - at));
        at = end + 1;
    }
    return m;
}

// A folder of point files that the host names as its base path.
class PointFolder {
  public:
    std::string Write(const std::string &name, const std::string &content) const {
        FILE *f = std::fopen((Path + name).c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
        return Path + name;
    }
    testing_files::TempFolder Temp{"linova-points"};
    std::string Path = Temp.Path;
};

} // namespace testing_host
