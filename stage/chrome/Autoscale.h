// Ranges chosen from the data: the whole data's (nice bounds with a little room), or one
// that follows the part of the lines revealed so far and eases towards it.
#pragma once

#include <cstdint>
#include <functional>

#include "LineData.h"
#include "Ticks.h"

namespace host::chrome {

struct Bounds {
    double Min = 0, Max = 1;
};

// The step of ticks an axis shows over bounds lo..hi.
using StepRule = std::function<TickStep(double lo, double hi)>;

// The 1-2-5 step of about ten intervals over lo..hi (the rule of a bare axis of no size).
TickStep TenIntervals(double lo, double hi);

// The extent with `padding` (a fraction of its span) on each side, never across zero when
// the data does not cross it; with a `step` rule, widened to the ticks of the step the axis
// shows over the widened bounds, so that the range ends on ticks. An empty or flat extent
// gets a span around its value. On a log axis (values log10 of the user's) zero is no
// baseline: the bounds are the padded extent, on the log axis' ticks.
Bounds NiceBounds(Extent extent, double padding, bool includeZero, const StepRule &step = nullptr, bool logAxis = false);

// A range that follows a target: each frame each bound goes the share of the way an
// exponential ease of time constant `ms` gives, but no further than twice that share of the
// span shown (a range that must grow twentyfold grows by a steady factor a frame), and at
// least a small pace, so that it lands on the target exactly; and it always holds `must` (the
// data revealed now), so a line being revealed never leaves the plot.
class Follower {
  public:
    Bounds Next(const Bounds &target, const Extent &must, uint32_t now, uint32_t ms);

  private:
    Bounds Current;
    uint32_t Last = 0;
    bool Started = false;
};

} // namespace host::chrome
