/*
 * Turns the time and the reveal's head into a share from 0 to 1, remembering the last frame's
 * edge; call Update every frame, even for a hidden annotation.
 */
#include "Appearance.h"

#include <algorithm>
#include <cmath>

#include "Easing.h"

namespace host::annotate {

double Appearance::Update(uint32_t now, bool hasEdge, double edge, double x) {
    if (Show.WhenReached && !Reached && hasEdge && edge >= x) {
        Reached = true;
        // Stands when no earlier edge is known; else edges 10 at 1000 and 20 at 1040 with x 15
        // give 1020.
        ReachedAt = now;
        // Passed between the frame before and this one: when, by the head's speed between them.
        if (HadEdge && EdgeBefore < x && edge > EdgeBefore && now >= Before)
            ReachedAt = Before + (static_cast<double>(now) - Before) * (x - EdgeBefore) / (edge - EdgeBefore);
    }
    HadEdge = hasEdge, Before = now, EdgeBefore = edge;
    if (Show.WhenReached && !Reached) return 0;
    // A head that comes before at= still waits for it.
    const double start = Show.WhenReached ? std::max<double>(ReachedAt, Show.At) : Show.At;
    if (now < start) return 0;
    if (Show.Over == 0 || now >= start + Show.Over) return 1;
    const auto from = static_cast<uint32_t>(std::lround(start));
    return std::clamp<double>(framework::EaseFactor(Show.Ease, from, now, from + Show.Over, framework::emForward), 0, 1);
}

} // namespace host::annotate
