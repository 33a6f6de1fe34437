// The axes of a chart: bands along data 0, tick marks at multiples of the steps, and
// numeric labels beside the ticks, placed on the screen through the host's view.
#pragma once

#include <cstddef>

#include "Linova.h"

namespace chart {

// Most ticks one axis draws in a frame: a tiny step never stalls the host.
constexpr int MaxTicksPerAxis = 10000;

void DrawAxes(TLinova &c);

// The label text of a tick value: two significant digits, fixed or scientific, with the
// user's decimal separator. Writes a zero-terminated text into `out`.
void FormatLabel(double v, char *out, size_t size);

} // namespace chart
