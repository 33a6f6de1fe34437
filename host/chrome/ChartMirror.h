// What the chart plug-in shows right now, followed from the command blocks stage sends it:
// each chart's ranges and visibility, each line's clip, offset, opacity and visibility.
// Animations follow the plug-in's own tween rule and easing, so that the axes stage draws
// move with the plug-in's lines frame for frame.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Scene.h"

namespace host::chrome {

template <size_t N> struct MirrorTween {
    float From[N] = {}, To[N] = {};
    uint32_t Start = 0, End = 0;
    uint8_t Ease = 0;
    bool Repeat = false;
    bool Running = false;
};

struct MirrorLine {
    std::string Chart;
    float Clip[4] = {0, 1, 0, 1}; // left, right, top, bottom: fractions of the plot
    double Offset[2] = {0, 0};
    float Alpha = 255;
    bool Visible = false;
    MirrorTween<4> ClipTween;
    MirrorTween<2> OffsetTween;
    MirrorTween<1> AlphaTween;
};

struct MirrorChart {
    float Range[4] = {-1, 1, -1, 1}; // xmin, xmax, ymin, ymax shown now
    float Asked[4] = {-1, 1, -1, 1}; // ... as the scene's own range statements alone would have them
    bool Visible = false;
    std::vector<std::string> Lines; // in drawing order
    MirrorTween<4> RangeTween, AskedTween;
};

class ChartMirror {
  public:
    // The plug-in's Go at `now`: every running animation steps.
    void Go(uint32_t now);
    // A block sent at the time of the latest Go. Raw blocks (no names) are not followed.
    void Sent(const SceneEntry &entry);

    const MirrorChart *Chart(const std::string &name) const;
    const MirrorLine *Line(const std::string &name) const;
    // Follows the range a host sends of its own (autoscaling): as a block would.
    void SetRange(const std::string &chart, const float range[4], uint32_t duration, uint8_t ease);

  private:
    std::map<std::string, MirrorChart> Charts;
    std::map<std::string, MirrorLine> Lines;
    uint32_t Now = 0;
    bool PendingRepeat = false;
};

} // namespace host::chrome
