// Antialiased strokes for the chart layer's annotations, from the painter's triangles: a
// straight segment of any direction and a round dot, each with an edge that fades out over
// about a pixel, so they read smooth without multisampling.
#pragma once

#include <cstdint>

#include "chrome/Painter.h"

namespace host::annotate {

// A segment from (x0, y0) to (x1, y1), `width` pixels across, in pixel coordinates.
void Segment(chrome::Painter &p, double x0, double y0, double x1, double y1, double width, uint32_t argb);

// A filled circle of `radius` pixels.
void Dot(chrome::Painter &p, double x, double y, double radius, uint32_t argb);

// ARGB with its alpha times `alpha` (0..1).
uint32_t Faded(uint32_t argb, double alpha);

} // namespace host::annotate
