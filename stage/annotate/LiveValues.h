// Live values: where the reveal's head is on a line (the clip's edge, and the line's value
// there, read between its points), and values written as the chart's axes write their labels,
// or with a format of their own: the {value} of a line's label and the big counter.
#pragma once

#include <string>

#include "ChartModel.h"
#include "chrome/ChartView.h"
#include "chrome/LineData.h"
#include "Scene.h"

namespace host::annotate {

struct LineHead {
    bool Has = false; // the clip shows some of the line's points
    double Edge = 0;  // the user's x where the clip's edge stands
    double X = 0, Y = 0; // the head: the edge within the line's points, and the line's value there
};

// The head of a line's reveal (the far edge of its clip), in the user's units.
LineHead HeadOf(const chart::TModelChart &chart, const chart::TModelLine &line, const chrome::LineData &data,
                const ChartFrame &frame);

// A value written as `axis` writes a label of `step`, but for what `own` gives.
std::string FormatValue(double value, const chrome::TickStep &step, const chrome::AxisLook &axis,
                        const chrome::ValueLook &own);

// The step an axis of the view shows in this frame (the one fading in): the precision its live
// values are written at.
chrome::TickStep ShownStep(const chrome::ChartView &view, bool x);

constexpr const char *ValueField = "{value}";
bool HasValueField(const std::string &label);

// Each key's label with {value} replaced by the head's value, written as the y axis writes its
// labels in this frame (or as the line's label statement says). Before the line shows, "–".
void FillLiveLabels(chrome::ChartView &view, const chrome::Looks &looks);

// The label as wide as it gets over values from `lo` to `hi` (for the room it needs).
std::string WidestLiveLabel(const std::string &label, double lo, double hi, const chrome::AxisLook &axis,
                            const chrome::ValueLook &own);

} // namespace host::annotate
