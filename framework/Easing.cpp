/*
 * Turns a time within an animation into a blend factor: the mode gives a linear position t, then
 * the kind bends t along a curve.
 */
#include "Easing.h"

#include <cmath>

namespace framework {

namespace {
constexpr long double Pi = 3.141592653589793238462643383279502884L;
} // namespace

float EaseFactor(uint32_t kind, uint32_t start, uint32_t now, uint32_t end, uint8_t mode) {
    float t;
    switch (mode) {
    case emForward:
    case emBackward: {
        // Signed 64-bit differences keep a now before start negative instead of wrapping to a huge
        // value. Nothing clamps q, so a now past end goes beyond 1 under emForward.
        const int64_t done = static_cast<int64_t>(now) - static_cast<int64_t>(start);
        const int64_t span = static_cast<int64_t>(end) - static_cast<int64_t>(start);
        long double q = span == 0 ? 1.0L : static_cast<long double>(done) / static_cast<long double>(span);
        if (mode == emBackward) q = 1.0L - q;
        t = static_cast<float>(q);
        break;
    }
    case emEnd: t = 1.0f; break;
    default: t = 0.0f; break; // emStart; modes above 3 are never passed
    }

    const long double x = t;
    switch (kind) {
    case ekQuadIn: return static_cast<float>(x * x);
    case ekQuadOut: return static_cast<float>(1.0L - (1.0L - x) * (1.0L - x));
    case ekSmooth: return static_cast<float>((x * static_cast<long double>(-2.0f) + static_cast<long double>(3.0f)) * x * x);
    case ekPulse: return static_cast<float>(0.5L - std::cos(Pi * 2.0L * x) / 2.0L);
    // Starts at 0 and ends at 1 but overshoots between: x = 0.7 gives about 1.03.
    case ekElastic: return static_cast<float>(1.0L + (x - 1.0L) * std::cos(Pi * 3.0L * x * x));
    default: return t;
    }
}

} // namespace framework
