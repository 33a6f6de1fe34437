#include "Autoscale.h"

#include <algorithm>
#include <cmath>

#include "Ticks.h"

namespace host::chrome {

TickStep TenIntervals(double lo, double hi) {
    TickStep s;
    s.Number = NiceStepAbove((hi - lo) / 10);
    return s;
}

Bounds NiceBounds(Extent e, double padding, bool includeZero, const StepRule &step, bool logAxis) {
    if (e.Empty) return {0, 1};
    if (includeZero && !logAxis) e.Add(0.0);
    double lo = e.Min, hi = e.Max;
    if (!(hi > lo)) { // one value: a span around it
        const double half = lo != 0 ? std::fabs(lo) * 0.1 : 1;
        return {lo - half, hi + half};
    }
    const double pad = (hi - lo) * padding;
    lo = e.Min >= 0 && !logAxis ? std::max(0.0, lo - pad) : lo - pad;
    hi = e.Max <= 0 && !logAxis ? std::min(0.0, hi + pad) : hi + pad;
    if (!step) return {lo, hi};
    // Widening may call for a coarser step, whose ends widen again: a few rounds settle it.
    Bounds b{lo, hi};
    for (int round = 0; round < 4; ++round) {
        const TickStep s = step(b.Min, b.Max);
        if (!(s.Nominal() > 0) || !std::isfinite(s.Nominal())) break;
        const Bounds wider{SnapToTick(s, lo, true), SnapToTick(s, hi, false)};
        const bool settled = wider.Min == b.Min && wider.Max == b.Max;
        b = wider;
        if (settled) break;
    }
    return b;
}

Bounds Follower::Next(const Bounds &target, const Extent &must, uint32_t now, uint32_t ms) {
    if (!Started || ms == 0) {
        Current = target;
        Started = true;
    } else {
        const double dt = static_cast<uint32_t>(now - Last), k = 1 - std::exp(-dt / ms);
        // Each bound goes its share of the way, but no further than twice that share of the
        // span shown (a range that must grow twentyfold grows by a steady factor each frame
        // instead of flinging its gridlines off at the start), and at least a small pace, so
        // that it arrives: a thousandth of the span each 10 ms, two pixels a frame on a plot of 600.
        const double span = Current.Max - Current.Min, most = 2 * k * span, least = span * 1e-4 * dt;
        auto move = [&](double from, double to) {
            const double step = std::clamp((to - from) * k, -most, most);
            if (std::fabs(to - from) <= least) return to;
            return from + (std::fabs(step) < least ? std::copysign(least, step) : step);
        };
        Current.Min = move(Current.Min, target.Min);
        Current.Max = move(Current.Max, target.Max);
    }
    Last = now;
    if (!must.Empty) {
        Current.Min = std::min(Current.Min, must.Min);
        Current.Max = std::max(Current.Max, must.Max);
    }
    return Current;
}

} // namespace host::chrome
