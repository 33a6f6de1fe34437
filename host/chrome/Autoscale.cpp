#include "Autoscale.h"

#include <algorithm>
#include <cmath>

namespace host::chrome {

namespace {

// The 1-2-5 step nearest above span / intervals.
double NiceStep(double span, double intervals) {
    const double raw = span / intervals;
    const double decade = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * decade >= raw * 0.999) return m * decade;
    return 10 * decade;
}

} // namespace

Bounds NiceBounds(Extent e, double padding, bool includeZero, bool round) {
    if (e.Empty) return {0, 1};
    if (includeZero) e.Add(0.0);
    double lo = e.Min, hi = e.Max;
    if (!(hi > lo)) { // one value: a span around it
        const double half = lo != 0 ? std::fabs(lo) * 0.1 : 1;
        return {lo - half, hi + half};
    }
    const double pad = (hi - lo) * padding;
    lo = e.Min >= 0 ? std::max(0.0, lo - pad) : lo - pad;
    hi = e.Max <= 0 ? std::min(0.0, hi + pad) : hi + pad;
    if (round) {
        const double step = NiceStep(hi - lo, 10);
        lo = std::floor(lo / step + 1e-9) * step;
        hi = std::ceil(hi / step - 1e-9) * step;
    }
    return {lo, hi};
}

Bounds Follower::Next(const Bounds &target, const Extent &must, uint32_t now, uint32_t ms) {
    if (!Started || ms == 0) {
        Current = target;
        Started = true;
    } else {
        const double dt = static_cast<uint32_t>(now - Last);
        const double share = 1 - std::exp(-dt / ms);
        Current.Min += (target.Min - Current.Min) * share;
        Current.Max += (target.Max - Current.Max) * share;
    }
    Last = now;
    if (!must.Empty) {
        Current.Min = std::min(Current.Min, must.Min);
        Current.Max = std::max(Current.Max, must.Max);
    }
    return Current;
}

} // namespace host::chrome
