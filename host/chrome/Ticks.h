// Tick marks at nice steps for the range an axis shows right now. Steps are 1, 2 and 5
// times a power of ten, or, on an axis of dates (fractional years), whole hours, days,
// weeks, months, quarters, half-years and 1-2-5 years; the finest step whose ticks stand at
// least the wanted number of pixels apart is shown. As a range glides the step changes by
// a cross-fade: the next finer step's ticks fade in over the last 12 % before their spacing
// reaches the wanted one,
// so no tick appears or leaves at once. Ticks just outside the range fade out over a few
// pixels instead of vanishing at the edge.
#pragma once

#include <functional>
#include <vector>

namespace host::chrome {

// One step of ticks: numbers (Months, Days and Hours 0) or a calendar step.
struct TickStep {
    double Number = 0; // a numeric step, or the years of a yearly step on a date axis
    int Months = 0, Days = 0, Hours = 0;
    bool Calendar() const { return Months != 0 || Days != 0 || Hours != 0; }
    double Nominal() const; // its length in axis units (years for a calendar step)
};

struct Tick {
    double Value;
    float Alpha;    // 0..1
    TickStep Step;  // the coarsest shown step the tick belongs to: its label's precision
};

struct TickRequest {
    double Min = 0, Max = 1;  // the range shown now (Min > Max shows it reversed)
    double Pixels = 0;        // the axis' length on the screen
    bool Dates = false;       // values are fractional years
    double FixedStep = 0;     // a step the scene gives; 0 chooses one
    double OutsideFade = 8;   // pixels over which a tick outside the range fades
    // The spacing, in pixels, that the labels of a step need.
    std::function<double(const TickStep &)> Spacing = [](const TickStep &) { return 50.0; };
};

// The ticks to draw, in increasing value, at most a few hundred.
std::vector<Tick> ChooseTicks(const TickRequest &request);

// Pixel of `value` on an axis from `from` (the pixel of Min) to `to` (the pixel of Max).
inline double AxisPixel(double value, double min, double max, double from, double to) {
    return max == min ? from : from + (value - min) / (max - min) * (to - from);
}

} // namespace host::chrome
