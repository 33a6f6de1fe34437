#include "ChartAnimation.h"

#include "PluginCore.h"

using namespace framework;

namespace chart {

namespace {

// Steps a running tween onto `fields`, rebuilds what it changed and frees it once finished;
// false when none runs.
template <typename Tween, typename Fields, typename Rebuild>
bool Step(Tween *&tween, uint32_t now, Fields &fields, Rebuild rebuild) {
    if (tween == nullptr) return false;
    const bool finished = StepTween(*tween, now, fields);
    rebuild();
    if (finished) FreeTween(tween);
    return true;
}

} // namespace

void StepCharts(uint32_t now, uint8_t &done) {
    bool moved = false;
    for (size_t slot = 0; slot < Library.ChartSlots.size(); ++slot) {
        TLinova *c = Library.ChartSlots[slot];
        if (c == nullptr) continue;
        moved |= Step(c->MoveTween, now, *c, [c] {
            c->UpdateAxes();
            c->UpdateFrame();
        });
        moved |= Step(c->RangeTween, now, *c, [c] { c->UpdateAxes(); });
        for (size_t i = 0; i < c->Lines.size(); ++i) {
            TLinova_Line &l = *c->Lines[i];
            moved |= Step(l.ClipTween, now, l, [&l] { l.UpdateClip(); });
            moved |= Step(l.OffsetTween, now, l, [&l] { l.UpdateWorld(); });
            moved |= Step(l.AlphaTween, now, l, [] {});
        }
    }
    if (moved) done = 0;
}

void GoCharts(uint32_t time, uint8_t &done) {
    State.CurrentTime = time;
    done = 1;
    StepCharts(time, done);
}

} // namespace chart
