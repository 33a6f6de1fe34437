// Ranges chosen from the data: the whole data's (nice bounds with a little room), or one
// that follows the part of the lines revealed so far and eases towards it.
#pragma once

#include <cstdint>

#include "LineData.h"

namespace host::chrome {

struct Bounds {
    double Min = 0, Max = 1;
};

// The extent with `padding` (a fraction of its span) on each side, never across zero when
// the data does not cross it, widened to whole steps of the 1-2-5 steps of about ten
// intervals when `round` (a y range; an x range is the data's own). An empty or
// flat extent gets a span around its value.
Bounds NiceBounds(Extent extent, double padding, bool includeZero, bool round);

// A range that follows a target: each frame it moves towards the target by the share an
// exponential ease of time constant `ms` gives, and always holds `must` (the data revealed
// now), so a line being revealed never leaves the plot.
class Follower {
  public:
    Bounds Next(const Bounds &target, const Extent &must, uint32_t now, uint32_t ms);

  private:
    Bounds Current;
    uint32_t Last = 0;
    bool Started = false;
};

} // namespace host::chrome
