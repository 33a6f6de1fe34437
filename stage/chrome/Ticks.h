// Tick marks at nice steps for the range an axis shows right now. Steps are 1, 2 and 5
// times a power of ten, or, on an axis of dates (fractional years), whole hours, days,
// weeks, months, quarters, half-years and 1-2-5 years; the finest step whose ticks stand at
// least the wanted number of pixels apart is the one wanted. When the wanted step changes
// (a range glides), the new step's ticks fade in while the old one's fade out over a short
// time (StepFade), so no tick appears or leaves at once and a range at rest shows one step.
// Ticks just outside the range fade out over a few pixels instead of vanishing at the edge.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace host::chrome {

// The steps of a log axis, whose values are log10 of the user's (scale/LogTicks.h): ticks at
// multiples of Number times each power of ten (Within: 1, 1.5, 2 ... for 0.5), at 1, 2 and 5
// times each power of ten (OneTwoFive), or at every Number-th power of ten (Decades).
enum class LogTicks : uint8_t { None, Within, OneTwoFive, Decades };

// One step of ticks: numbers (Months, Days and Hours 0), a calendar step, or a log axis' step.
struct TickStep {
    double Number = 0; // a numeric step, or the years of a yearly step on a date axis
    int Months = 0, Days = 0, Hours = 0;
    LogTicks Log = LogTicks::None;
    bool Calendar() const { return Months != 0 || Days != 0 || Hours != 0; }
    bool operator==(const TickStep &o) const {
        return Number == o.Number && Months == o.Months && Days == o.Days && Hours == o.Hours && Log == o.Log;
    }
    double Nominal() const; // its length in axis units (years for a calendar step; on a log axis
                            // the shortest distance between its ticks, in decades)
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
    bool Log = false;         // values are log10 of the user's (a log axis)
    double FixedStep = 0;     // a step the scene gives; 0 chooses one
    double OutsideFade = 8;   // pixels over which a tick outside the range fades
    // The spacing, in pixels, that the labels of a step need.
    std::function<double(const TickStep &)> Spacing = [](const TickStep &) { return 50.0; };
};

// The one nice-number rule of ticks and autoscaled bounds: the smallest 1, 2 or 5 times a
// power of ten at or above `raw` (1 for a raw step that is no positive number).
double NiceStepAbove(double raw);
// Level i of the 1-2-5 sequence: 1, 2, 5 times 10^(i / 3) (level 0 is 1).
double NiceNumber(int level);

// The tick of the step at or below `value` (`down`) or at or above it; on a log axis the round
// value a grid one level finer than the ticks has there (LogTicks.h).
double SnapToTick(const TickStep &step, double value, bool down);

// The step the axis wants at this range and size (the scene's own step when it gives one).
TickStep WantedStep(const TickRequest &request);
// The ticks of two steps, `to` at `toAlpha` and `from` at the rest, a tick of both at full
// alpha; in increasing value, at most a few hundred of each step.
std::vector<Tick> BlendTicks(const TickRequest &request, const TickStep &from, const TickStep &to, float toAlpha);
// The ticks of the wanted step alone.
std::vector<Tick> ChooseTicks(const TickRequest &request);

// The step an axis shows over time: when the wanted step changes, the new one fades in
// and the old one out over `ms`; a change during a fade starts from the step that shows more.
class StepFade {
  public:
    void Update(const TickStep &wanted, uint32_t now, uint32_t ms = 300);
    const TickStep &From() const { return Old; }
    const TickStep &To() const { return New; }
    float Mix(uint32_t now) const; // the share of To, 0..1
    bool Started() const { return Begun; }

  private:
    TickStep Old, New;
    uint32_t Start = 0, Ms = 300;
    bool Begun = false;
};

// Pixel of `value` on an axis from `from` (the pixel of Min) to `to` (the pixel of Max).
inline double AxisPixel(double value, double min, double max, double from, double to) {
    return max == min ? from : from + (value - min) / (max - min) * (to - from);
}

} // namespace host::chrome
