// The chart plug-in's charts and lines as a host can follow them: the blocks the plug-in ran
// (with the handles it answered) and its Go calls, applied to plain records by the plug-in's
// own tween rule (ChartState.h). What the plug-in shows and what the model holds agree in
// every frame; stage's chart layer reads its ranges, plot rectangles, clips, offsets and
// opacities from here. Only the shown state is kept: no points, no buffers, no font.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "ChartState.h"

namespace chart {

template <typename Tween> struct TTweenSlot {
    Tween Record{};
    bool Running = false;
};

struct TModelLine : TLineFields {
    uint32_t Chart = 0;
    TTweenSlot<TLineClipTween> Clip;
    TTweenSlot<TLineOffsetTween> Offset;
    TTweenSlot<TLineAlphaTween> Fade;
};

struct TModelChart : TChartFields {
    std::vector<uint32_t> Lines; // handles, in drawing order
    TTweenSlot<TChartMoveTween> Move;
    TTweenSlot<TChartRangeTween> Range;
};

class TChartModel {
  public:
    // The plug-in's Go at `now`: every running tween steps.
    void Go(uint32_t now);
    // A block the plug-in ran at the time of the latest Go, with the handle it answered
    // (CreateChart, CreateLine; 0 when it answered none). Blocks the plug-in passes over
    // (too short, a handle of nothing) are passed over here too.
    void Apply(const uint8_t *block, uint32_t size, uint32_t reply);

    const TModelChart *Chart(uint32_t handle) const;
    const TModelLine *Line(uint32_t handle) const;
    uint32_t Now() const { return Time; }

  private:
    void Step(uint32_t now);
    void Destroy(uint32_t chart);

    std::map<uint32_t, TModelChart> Charts;
    std::map<uint32_t, TModelLine> Lines;
    uint32_t Time = 0;
    bool PendingRepeat = false;
};

} // namespace chart
