/*
 * Turns the place of a line's head into the text of live labels. HeadOf finds that place in the
 * user's units; FormatValue writes a value in the axis' look with a label's own settings laid over
 * it; FillLiveLabels puts the result where the label holds ValueField. WidestLiveLabel formats the
 * ends of a range the same way to find how long such a label may get.
 */
#include "LiveValues.h"

#include <algorithm>
#include <cmath>

#include "chrome/Labels.h"

namespace host::annotate {

namespace {

std::string Replaced(std::string label, const std::string &value) {
    const std::string field = ValueField;
    // Moving past the inserted value keeps the search from finding it again.
    for (size_t at = 0; (at = label.find(field, at)) != std::string::npos; at += value.size())
        label.replace(at, field.size(), value);
    return label;
}

chrome::AxisLook Merged(const chrome::AxisLook &axis, const chrome::ValueLook &own) {
    chrome::AxisLook a = axis;
    if (own.HasKind) a.Kind = own.Kind, a.DateFormat = own.DateFormat;
    if (own.Decimals >= 0) a.Decimals = own.Decimals;
    if (own.HasPrefix) a.Prefix = own.Prefix;
    if (own.HasSuffix) a.Suffix = own.Suffix;
    return a;
}

} // namespace

LineHead HeadOf(const chart::TModelChart &m, const chart::TModelLine &l, const chrome::LineData &data,
                const ChartFrame &frame) {
    LineHead h;
    const chrome::Extent &xs = data.XExtent();
    if (xs.Empty) return h;
    // The clip's edge in the line's own x: on an axis from 0 to 100 with a clip at 0.4 and OffsetX
    // 10 it is 30, and Edge is taken from 40.
    const double edge = m.XMin + std::max(l.ClipLeft, l.ClipRight) * (m.XMax - m.XMin) - l.OffsetX;
    h.Edge = FrameUser(frame.X, edge + l.OffsetX);
    // Written as a negation so that a NaN edge leaves here too.
    if (!(edge >= xs.Min)) return h;
    const double x = std::min(edge, xs.Max);
    double y = 0;
    if (!data.YAt(x, y)) return h;
    h.Has = true;
    h.X = FrameUser(frame.X, x + l.OffsetX);
    h.Y = FrameUser(frame.Y, y + l.OffsetY);
    return h;
}

std::string FormatValue(double value, const chrome::TickStep &step, const chrome::AxisLook &axis,
                        const chrome::ValueLook &own) {
    if (step.Log == chrome::LogTicks::None) return chrome::FormatLabel(value, step, Merged(axis, own));
    // A log axis holds log10 of the user's values: the value itself, to three figures or
    // the decimals asked for, in the axis' format.
    chrome::TickStep figures;
    // For 3.5, about 3162, the step is 10, the third figure.
    figures.Number = std::pow(10.0, std::floor(value) - 2);
    return chrome::FormatLabel(std::pow(10.0, value), figures, Merged(axis, own));
}

chrome::TickStep ShownStep(const chrome::ChartView &v, bool x) {
    const chrome::AxisFade &fade = x ? v.XFade : v.YFade;
    if (fade.Set) return fade.To;
    const std::vector<chrome::Tick> &ticks = x ? v.XTicks : v.YTicks;
    return ticks.empty() ? chrome::TickStep{1} : ticks.front().Step;
}

bool HasValueField(const std::string &label) { return label.find(ValueField) != std::string::npos; }

void FillLiveLabels(chrome::ChartView &v, const chrome::Looks &looks) {
    if (v.Look == nullptr) return;
    const chrome::TickStep step = ShownStep(v, false);
    for (chrome::KeyLine &k : v.Keys) {
        if (!HasValueField(k.Label)) continue;
        auto look = looks.Lines.find(k.Line);
        const chrome::ValueLook own = look != looks.Lines.end() ? look->second.Value : chrome::ValueLook{};
        // The field is gone once filled, so the view must bring the label afresh each frame.
        k.Label = Replaced(k.Label, k.HasValue ? FormatValue(k.HeadValue, step, v.Look->Y, own) : "\u2013");
    }
}

std::string WidestLiveLabel(const std::string &label, double lo, double hi, const chrome::AxisLook &axis,
                            const chrome::ValueLook &own) {
    if (!HasValueField(label)) return label;
    // The step of a tenth of the span: about the finest the axis shows.
    chrome::TickStep step;
    // The second term keeps the step above 0 when lo equals a hi other than 0.
    step.Number = chrome::NiceStepAbove(std::max(std::fabs(hi - lo), std::fabs(hi) * 1e-6) / 10);
    std::string widest;
    // The third value tries a minus sign on the larger size; it is skipped when the range holds
    // nothing below 0.
    for (double v : {lo, hi, -std::max(std::fabs(lo), std::fabs(hi))}) {
        if (v < 0 && lo >= 0) continue;
        const std::string text = Replaced(label, FormatValue(v, step, axis, own));
        if (text.size() > widest.size()) widest = text;
    }
    return widest;
}

} // namespace host::annotate
