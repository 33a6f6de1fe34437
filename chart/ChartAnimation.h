// The animation step that Go (and every tween command) runs on the plug-in's charts: the
// tween rule of ChartState.h, then the geometry the stepped fields change.
#pragma once

#include <cstdint>

#include "ChartState.h"
#include "Linova.h"

namespace chart {

template <typename Tween> void FreeTween(Tween *&tween) noexcept {
    delete tween;
    tween = nullptr;
}

// One animation step of every chart and line at `now`; done turns false when any tween
// record existed. Allocates nothing.
void StepCharts(uint32_t now, uint8_t &done);

} // namespace chart
