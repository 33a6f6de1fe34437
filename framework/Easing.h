// EaseFactor and the tween rule shared by every animation of both plug-ins.
#pragma once

#include <cstdint>

#include "HostAbi.h" // the easing kinds ekLinear to ekElastic

namespace framework {

enum TEaseMode : uint8_t {
    emForward = 0,  // t = (now - start) / (end - start)
    emBackward = 1, // t = 1 - (now - start) / (end - start)
    emEnd = 2,      // t = 1
    emStart = 3,    // t = 0
};

// The factor of easing curve `kind` at the time `now` of an animation from `start` to
// `end` (host times, unsigned 32-bit). Computed in extended precision, rounded to single.
// Allocation-free and stateless. With end == start under emForward the result is 1 (the
// animation is over), rather than a division by zero.
float EaseFactor(uint32_t kind, uint32_t start, uint32_t now, uint32_t end, uint8_t mode);

// The factor with which a tween completes: the kind's value at t = 1 (0 for ekPulse).
inline float EndFactor(uint8_t kind) { return EaseFactor(kind, 0, 0, 0, emEnd); }

// The tween blend (1 - f) * from + f * to, in extended precision.
inline long double Blend(long double from, long double to, float f) {
    const long double e = f;
    return (1.0L - e) * from + e * to;
}

// True while a tween ending at `end` still runs at `now` (unsigned comparison).
inline bool TweenRunning(uint32_t end, uint32_t now) { return end > now; }

} // namespace framework
