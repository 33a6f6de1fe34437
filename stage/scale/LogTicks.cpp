#include "LogTicks.h"

#include <algorithm>
#include <cmath>

namespace host::chrome {

namespace {

// Levels from fine to coarse: steps within each decade (q = ... 0.5, 1, 2 times its power of
// ten) below 0, 1-2-5 at 0, every 1, 2, 5, 10 ... decades above.
TickStep LogStepAt(int level) {
    TickStep s;
    if (level > 0) s.Log = LogTicks::Decades, s.Number = NiceNumber(level - 1);
    else if (level == 0) s.Log = LogTicks::OneTwoFive;
    else s.Log = LogTicks::Within, s.Number = NiceNumber(level + 2);
    return s;
}

// The mantissas of a step's ticks within a decade, from 1 up to below 10.
std::vector<double> Mantissas(const TickStep &s) {
    if (s.Log == LogTicks::OneTwoFive) return {1, 2, 5};
    std::vector<double> m{1};
    const double q = s.Number;
    if (!(q > 0) || q >= 10) return m;
    for (double j = std::floor(1 / q + 1e-9) + 1; j * q < 10 - q * 1e-6 && m.size() < 1000; ++j) m.push_back(j * q);
    return m;
}

} // namespace

double LogNominal(const TickStep &s) {
    switch (s.Log) {
    case LogTicks::Decades: return s.Number;
    case LogTicks::OneTwoFive: return std::log10(2.0);
    case LogTicks::Within: return s.Number > 0 && s.Number < 10 ? std::log10(10 / (10 - s.Number)) : 1;
    case LogTicks::None: break;
    }
    return 1;
}

// The shortest distance between neighbouring ticks of the step inside [lo, hi], in decades:
// within a decade the ticks crowd towards its top, so a range low in its decade has room for
// a finer step than the step's nominal distance says.
double ShortestGap(const TickStep &s, double lo, double hi) {
    if (s.Log == LogTicks::Decades) return LogNominal(s);
    std::vector<double> ticks;
    LogTickValues(s, lo, hi, 400, ticks);
    if (ticks.size() < 2) return LogNominal(s);
    double shortest = ticks[1] - ticks[0];
    for (size_t i = 2; i < ticks.size(); ++i) shortest = std::min(shortest, ticks[i] - ticks[i - 1]);
    return shortest;
}

// The longest distance between neighbouring ticks of the step, in decades (at the bottom of a
// decade): a step whose longest is too short is passed over without looking at its ticks.
double LongestGap(const TickStep &s) {
    switch (s.Log) {
    case LogTicks::Decades: return s.Number;
    case LogTicks::OneTwoFive: return std::log10(2.5);
    case LogTicks::Within: return std::log10(1 + s.Number);
    case LogTicks::None: break;
    }
    return 1;
}

TickStep LogWantedStep(const TickRequest &r) {
    if (r.FixedStep > 0) {
        TickStep fixed;
        fixed.Log = LogTicks::Decades;
        fixed.Number = std::max(1.0, std::round(r.FixedStep));
        return fixed;
    }
    const double lo = std::min(r.Min, r.Max), hi = std::max(r.Min, r.Max), span = hi - lo;
    if (!std::isfinite(span) || !(span > 0) || !(r.Pixels > 1)) return LogStepAt(1);
    const double perDecade = r.Pixels / span;
    int level = -30;
    while (LongestGap(LogStepAt(level)) * perDecade < 20 && level < 3000) ++level;
    while (ShortestGap(LogStepAt(level), lo, hi) * perDecade < 20 && level < 3000) ++level;
    while (ShortestGap(LogStepAt(level), lo, hi) * perDecade < r.Spacing(LogStepAt(level)) && level < 3000) ++level;
    return LogStepAt(level);
}

void LogTickValues(const TickStep &s, double lo, double hi, size_t most, std::vector<double> &out) {
    if (!std::isfinite(lo) || !std::isfinite(hi) || hi - lo > static_cast<double>(most)) return;
    if (s.Log == LogTicks::Decades) {
        const double d = s.Number > 0 ? s.Number : 1;
        for (double k = std::ceil(lo / d - 1e-9); k * d <= hi + 1e-9 && out.size() < most; ++k) out.push_back(k * d);
        return;
    }
    const std::vector<double> mantissas = Mantissas(s);
    for (double e = std::floor(lo); e <= hi && out.size() < most; ++e)
        for (double m : mantissas) {
            const double v = e + std::log10(m);
            if (v > hi + 1e-9 || out.size() >= most) break;
            if (v >= lo - 1e-9) out.push_back(v);
        }
}

// The values a range's ends snap to: a grid finer than the ticks, since a log step's ticks
// stand unevenly (1 to 2 is 0.3 of a decade, 9 to 10 a twentieth) and an end snapped to the
// next tick could leap by a third of a decade: round values one level finer instead, every
// power of ten when the ticks skip some, 1-2-5 when they are every power, 1, 2, 3 ... 9 times
// a power of ten under 1-2-5 ticks, and a tenth of the step within a decade.
TickStep SnapGrid(const TickStep &s) {
    TickStep grid;
    switch (s.Log) {
    case LogTicks::Decades:
        if (s.Number > 1) grid.Log = LogTicks::Decades, grid.Number = 1;
        else grid.Log = LogTicks::OneTwoFive;
        break;
    case LogTicks::OneTwoFive: grid.Log = LogTicks::Within, grid.Number = 1; break;
    default: grid.Log = LogTicks::Within, grid.Number = s.Number / 10; break;
    }
    return grid;
}

double LogSnap(const TickStep &s, double value, bool down) {
    if (!std::isfinite(value)) return value;
    const TickStep grid = SnapGrid(s);
    if (grid.Log == LogTicks::Decades) return down ? std::floor(value + 1e-9) : std::ceil(value - 1e-9);
    std::vector<double> ticks;
    LogTickValues(grid, std::floor(value) - 1, std::floor(value) + 2, 4000, ticks);
    double best = value;
    for (double t : ticks)
        if (down ? t <= value + 1e-9 : t >= value - 1e-9) {
            best = t;
            if (!down) break;
        }
    return best;
}

double LogTickUser(double value, const TickStep &s, double &precision) {
    if (s.Log == LogTicks::Decades) {
        const double user = std::pow(10.0, std::round(value));
        precision = user;
        return user;
    }
    const double e = std::floor(value + 1e-9), power = std::pow(10.0, e);
    const double q = s.Log == LogTicks::Within && s.Number > 0 ? s.Number : 1;
    const double mantissa = std::round(std::pow(10.0, value - e) / q) * q;
    precision = q * power;
    return mantissa * power;
}

} // namespace host::chrome
