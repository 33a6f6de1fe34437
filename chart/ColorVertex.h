// The 16-byte vertex of every chart buffer and line point: position and an ARGB colour word.
#pragma once

#include <cstdint>

namespace chart {

struct TColorVertex {
    float X, Y, Z;
    uint32_t Color;
};
static_assert(sizeof(TColorVertex) == 16, "TColorVertex is the 16-byte XYZ|DIFFUSE vertex");

} // namespace chart
