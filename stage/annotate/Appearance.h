// How far an annotation has appeared in a frame: from its time, or from the moment the
// reveal's head passed its x, found between the frames on either side of it so that the fade
// does not depend on the frame rate; then faded in over its time with its easing.
#pragma once

#include <cstdint>

#include "Annotations.h"

namespace host::annotate {

class Appearance {
  public:
    Appearance() = default;
    explicit Appearance(const Appear &show) : Show(show) {}
    // The share shown at `now`, 0..1. `hasEdge`: a head is showing, with its clip's edge at
    // the user's x `edge`; `x` is where the annotation waits for it. Frames come in time order.
    double Update(uint32_t now, bool hasEdge, double edge, double x);

  private:
    Appear Show;
    bool Reached = false;
    double ReachedAt = 0;
    bool HadEdge = false;
    uint32_t Before = 0;
    double EdgeBefore = 0;
};

} // namespace host::annotate
