#include "Ticks.h"

#include <algorithm>
#include <cmath>

#include "Dates.h"
#include "scale/LogTicks.h"

namespace host::chrome {

namespace {

constexpr size_t MostTicks = 400;  // of one step, whatever the range and size
constexpr int FinestDateLevel = -10;

// The steps in order of length. On a date axis levels from 0 up are 1-2-5 years and those
// below are calendar steps, down to an hour.
TickStep StepAt(int level, bool dates) {
    TickStep s;
    if (!dates || level >= 0) {
        s.Number = NiceNumber(level);
        return s;
    }
    static const TickStep calendar[] = {{0, 6, 0, 0}, {0, 3, 0, 0}, {0, 1, 0, 0}, {0, 0, 7, 0}, {0, 0, 2, 0},
                                        {0, 0, 1, 0}, {0, 0, 0, 12}, {0, 0, 0, 6}, {0, 0, 0, 3}, {0, 0, 0, 1}};
    return calendar[std::min(-level, -FinestDateLevel) - 1];
}

void NumberTicks(double step, double lo, double hi, std::vector<double> &out) {
    const double first = std::ceil(lo / step), last = std::floor(hi / step);
    if (!(last - first < MostTicks)) return;
    for (double k = first; k <= last; ++k) out.push_back(k * step);
}

// Calendar ticks from the start of the month or day before `lo` until past `hi`.
void CalendarTicks(const TickStep &s, double lo, double hi, std::vector<double> &out) {
    CivilTime t = CivilFromFractionalYear(lo);
    t.Day = 1, t.Hour = t.Minute = t.Second = 0;
    if (s.Months != 0) t.Month = 1;
    while (out.size() < MostTicks) {
        if (s.Months != 0) {
            if ((t.Month - 1) % s.Months == 0 && FractionalYear(t) >= lo) out.push_back(FractionalYear(t));
            if (++t.Month > 12) t.Month = 1, ++t.Year;
        } else {
            const bool dayOn = (t.Day - 1) % (s.Days != 0 ? s.Days : 1) == 0;
            if (dayOn && t.Hour % (s.Hours != 0 ? s.Hours : 24) == 0 && FractionalYear(t) >= lo)
                out.push_back(FractionalYear(t));
            t.Hour += s.Hours != 0 ? 1 : 24;
            if (t.Hour >= 24) {
                t.Hour = 0;
                if (++t.Day > DaysInMonth(t.Year, t.Month)) {
                    t.Day = 1;
                    if (++t.Month > 12) t.Month = 1, ++t.Year;
                }
            }
        }
        if (FractionalYear(t) > hi) break;
    }
}

std::vector<double> TickValues(const TickStep &s, double lo, double hi) {
    std::vector<double> values;
    if (s.Log != LogTicks::None) LogTickValues(s, lo, hi, MostTicks, values);
    else if (s.Calendar()) CalendarTicks(s, lo, hi, values);
    else NumberTicks(s.Number, lo, hi, values);
    return values;
}

bool Holds(const std::vector<double> &sorted, double value, double tolerance) {
    auto it = std::lower_bound(sorted.begin(), sorted.end(), value - tolerance);
    return it != sorted.end() && *it <= value + tolerance;
}

} // namespace

double NiceNumber(int i) {
    static const double mantissa[3] = {1, 2, 5};
    const int decade = static_cast<int>(std::floor(i / 3.0));
    return mantissa[i - decade * 3] * std::pow(10.0, decade);
}

double SnapToTick(const TickStep &step, double value, bool down) {
    if (step.Log != LogTicks::None) return LogSnap(step, value, down);
    const double s = step.Nominal();
    if (!(s > 0) || !std::isfinite(s)) return value;
    return down ? std::floor(value / s + 1e-9) * s : std::ceil(value / s - 1e-9) * s;
}

double NiceStepAbove(double raw) {
    if (!(raw > 0) || !std::isfinite(raw)) return 1;
    int level = static_cast<int>(std::floor(3 * std::log10(raw))) - 1;
    while (NiceNumber(level) < raw * (1 - 1e-9)) ++level;
    return NiceNumber(level);
}

double TickStep::Nominal() const {
    if (Log != LogTicks::None) return LogNominal(*this);
    if (Months != 0) return Months / 12.0;
    if (Days != 0) return Days / 365.2425;
    if (Hours != 0) return Hours / 8765.82;
    return Number;
}

TickStep WantedStep(const TickRequest &r) {
    if (r.Log) return LogWantedStep(r);
    TickStep step;
    step.Number = r.FixedStep > 0 ? r.FixedStep : 1;
    const double span = std::fabs(r.Max - r.Min);
    if (r.FixedStep > 0 || !std::isfinite(span) || !(span > 0) || !(r.Pixels > 1)) return step;
    const double perUnit = r.Pixels / span;
    int level = static_cast<int>(std::floor(3 * std::log10(std::max(1e-300, 20.0 / perUnit)))) - 3;
    if (r.Dates) level = std::max(level, FinestDateLevel);
    while (StepAt(level, r.Dates).Nominal() * perUnit < r.Spacing(StepAt(level, r.Dates)) && level < 3000) ++level;
    return StepAt(level, r.Dates);
}

std::vector<Tick> BlendTicks(const TickRequest &r, const TickStep &from, const TickStep &to, float toAlpha) {
    std::vector<Tick> ticks;
    const double lo = std::min(r.Min, r.Max), hi = std::max(r.Min, r.Max);
    const double span = hi - lo;
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(span > 0) || !(r.Pixels > 1)) return ticks;
    const double perUnit = r.Pixels / span;
    const double margin = r.OutsideFade / perUnit;
    const bool both = !(from == to) && toAlpha < 1;
    const std::vector<double> toValues = toAlpha > 0 || !both ? TickValues(to, lo - margin, hi + margin) : std::vector<double>{};
    const std::vector<double> fromValues = both ? TickValues(from, lo - margin, hi + margin) : std::vector<double>{};
    const double tolerance = std::min(from.Nominal(), to.Nominal()) * 1e-6;
    for (double v : toValues) {
        const bool shared = both && Holds(fromValues, v, tolerance);
        ticks.push_back({v, shared || !both ? 1.0f : toAlpha, to});
    }
    for (double v : fromValues)
        if (!Holds(toValues, v, tolerance)) ticks.push_back({v, 1 - toAlpha, from});
    // Outside the range by more than half a pixel, a tick fades out over OutsideFade pixels.
    for (Tick &t : ticks) {
        const double outside = std::max({0.0, lo - t.Value, t.Value - hi}) * perUnit;
        if (outside > 0.5) t.Alpha *= static_cast<float>(std::max(0.0, 1 - outside / std::max(1.0, r.OutsideFade)));
    }
    ticks.erase(std::remove_if(ticks.begin(), ticks.end(), [](const Tick &t) { return t.Alpha <= 0.004f; }), ticks.end());
    std::sort(ticks.begin(), ticks.end(), [](const Tick &a, const Tick &b) { return a.Value < b.Value; });
    return ticks;
}

std::vector<Tick> ChooseTicks(const TickRequest &r) {
    const TickStep step = WantedStep(r);
    return BlendTicks(r, step, step, 1);
}

void StepFade::Update(const TickStep &wanted, uint32_t now, uint32_t ms) {
    if (!Begun) {
        Old = New = wanted;
        Begun = true;
    } else if (!(wanted == New)) {
        if (!(Mix(now) < 0.5f)) Old = New;
        New = wanted;
        Start = now;
    }
    Ms = ms;
}

float StepFade::Mix(uint32_t now) const {
    if (Old == New || Ms == 0) return 1;
    const double f = static_cast<uint32_t>(now - Start) / static_cast<double>(Ms);
    return static_cast<float>(std::clamp(f, 0.0, 1.0));
}

} // namespace host::chrome
