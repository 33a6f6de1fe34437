// One laid-out chart as the painters see it in a frame: its look, where it sits, what it
// shows now, the colours and text sizes, and its lines' keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Layout.h"
#include "Look.h"
#include "Themes.h"
#include "Painter.h"
#include "Ticks.h"

namespace host::chrome {


// Text heights in pixels, for a canvas height and the scene's text scale.
struct TextSizes {
    int Title, Subtitle, Tick, AxisTitle, Legend, Source;
    double Unit; // pixels of one "point" at this size: tick lengths, gaps
};
TextSizes SizesFor(unsigned width, unsigned height, double scale, const TextPoints &theme = ThemeLook{}.Points,
                   const TextPoints &chart = {});

struct KeyLine {
    std::string Line; // its name
    std::string Label;
    uint32_t Color = 0xFFFFFFFF; // ARGB
    float Alpha = 1;             // 0 while hidden
    bool HasHead = false;        // the revealed end of the line, in pixels
    double HeadX = 0, HeadY = 0;
    // In the user's units: the x of the clip's far edge, and where it cuts the line's points.
    double Edge = 0;
    bool HasValue = false;
    double HeadAt = 0, HeadValue = 0;
};

// The steps an axis shows in this frame: To at Mix, From at the rest.
struct AxisFade {
    TickStep From, To;
    float Mix = 1;
    bool Set = false; // without it, the wanted step alone
};

// A label an axis shows in this frame, and the stretch of the axis it covers (pixels).
struct AxisLabel {
    double Value;
    std::string Text;
    float Alpha; // 0..1
    double At, From, To;
};

// The room between two labels' boxes along an axis below which they cannot be read apart.
double LabelGap(const TextSizes &sizes, bool x);

struct ChartView {
    const ChartLook *Look = nullptr;
    PixelRect Cell, Plot;
    double XMin = 0, XMax = 1, YMin = 0, YMax = 1; // shown now
    uint32_t Background = 0;                        // the plot's own, 0 for none
    Theme Colors{};
    TextSizes Sizes{};
    float Alpha = 1; // the chart's visibility
    std::vector<KeyLine> Keys;
    AxisFade XFade, YFade;
    std::vector<Tick> XTicks, YTicks; // this frame's, once ChooseViewTicks has run
    std::vector<AxisLabel> XLabels, YLabels; // ... and the labels of those ticks that are shown
};

// The tick request of an axis of the view as it is now.
TickRequest AxisRequest(Painter &painter, const ChartView &view, bool x);
// Fills the view's ticks of both axes from its ranges and fades, and the labels shown: while
// the range moves and the step fades from one to the next, a label is shown only where it
// keeps LabelGap from every label shown before it, taken the steadiest first (the ticks both
// steps share, then the one fading in, then the one fading out), so that no two labels ever
// overlap or crowd, whatever is fading.
void ChooseViewTicks(Painter &painter, ChartView &view);

// Gridlines and the plot's background: drawn under the plug-in's lines.
void PaintUnder(Painter &painter, const ChartView &view);
// Axes with ticks and labels, axis titles: drawn over the lines.
void PaintAxes(Painter &painter, const ChartView &view);
// Title, subtitle, source, legend or direct labels.
void PaintKeys(Painter &painter, const ChartView &view);

// The room each side of the plot needs inside the cell for what the look shows.
Margins MarginsFor(const ChartLook &look, const TextSizes &sizes, size_t keyCount,
                   double widestYLabel, double widestKey);

// Tick spacing wanted for an axis of `pixels`.
double TickSpacing(Painter &painter, const AxisLook &axis, const TextSizes &sizes, bool x, double min, double max,
                   const TickStep &step);

} // namespace host::chrome
