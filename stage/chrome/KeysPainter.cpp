// Titles, the source line, the legend (a row above the plot, a box in a corner or a column
// at the right) and direct labels at the revealed end of each line; and the room they take.
#include <algorithm>
#include <cmath>

#include "ChartView.h"

namespace host::chrome {

namespace {

uint32_t Faded(uint32_t argb, float alpha) {
    const auto a = static_cast<uint32_t>(std::lround(std::clamp(alpha, 0.0f, 1.0f) * static_cast<float>(argb >> 24)));
    return (argb & 0xFFFFFF) | a << 24;
}

LegendPlace EffectivePlace(const ChartLook &look, size_t keys) {
    if (look.Legend != LegendPlace::Auto) return look.Legend;
    return keys >= 2 ? LegendPlace::Auto : LegendPlace::None; // a row above the plot for two lines or more
}

double TitleBlock(const ChartLook &look, const TextSizes &s) {
    return (look.Title.empty() ? 0 : s.Title * 1.35) + (look.Subtitle.empty() ? 0 : s.Subtitle * 1.45);
}

double SwatchWidth(const TextSizes &s) { return 18 * s.Unit; }

void PaintSwatch(Painter &p, double left, double middle, const KeyLine &k, const TextSizes &s, float alpha) {
    const double thick = std::max(2.0, std::round(3 * s.Unit));
    p.Fill(left, std::round(middle - thick / 2), left + SwatchWidth(s), std::round(middle - thick / 2) + thick,
           Faded(k.Color | 0xFF000000, k.Alpha * alpha));
}

void PaintLegendRow(Painter &p, const ChartView &v, double top) {
    const TextSizes &s = v.Sizes;
    double x = v.Cell.Left;
    const double middle = top + s.Legend * 0.7;
    for (const KeyLine &k : v.Keys) {
        PaintSwatch(p, x, middle, k, s, v.Alpha);
        x += SwatchWidth(s) + 6 * s.Unit;
        p.Text(k.Label, s.Legend, Weight::Regular, x, middle - s.Legend, x + 1000, middle + s.Legend, DT_LEFT | DT_VCENTER,
               Faded(v.Colors.Text, k.Alpha * v.Alpha));
        x += p.Measure(k.Label, s.Legend, Weight::Regular) + 18 * s.Unit;
    }
}

// A box of keys stacked in a corner of the plot, or a column right of it.
void PaintLegendBox(Painter &p, const ChartView &v, LegendPlace place) {
    const TextSizes &s = v.Sizes;
    double widest = 0;
    for (const KeyLine &k : v.Keys) widest = std::max(widest, p.Measure(k.Label, s.Legend, Weight::Regular));
    const double pad = 8 * s.Unit, row = s.Legend * 1.5;
    const double w = pad * 2 + SwatchWidth(s) + 6 * s.Unit + widest, h = pad * 2 + row * static_cast<double>(v.Keys.size());
    const double inset = 10 * s.Unit;
    double left = v.Plot.Left + inset, top = v.Plot.Top + inset;
    if (place == LegendPlace::TopRight || place == LegendPlace::BottomRight) left = v.Plot.Right - inset - w;
    if (place == LegendPlace::BottomLeft || place == LegendPlace::BottomRight) top = v.Plot.Bottom - inset - h;
    if (place == LegendPlace::Right) left = v.Plot.Right + 14 * s.Unit, top = v.Plot.Top;
    else {
        const double border = std::max(1.0, std::round(s.Unit));
        p.Fill(left, top, left + w, top + h, Faded(v.Colors.Box, v.Alpha));
        p.Fill(left, top, left + w, top + border, Faded(v.Colors.Grid, v.Alpha));
        p.Fill(left, top + h - border, left + w, top + h, Faded(v.Colors.Grid, v.Alpha));
        p.Fill(left, top, left + border, top + h, Faded(v.Colors.Grid, v.Alpha));
        p.Fill(left + w - border, top, left + w, top + h, Faded(v.Colors.Grid, v.Alpha));
    }
    double y = top + pad + row / 2;
    for (const KeyLine &k : v.Keys) {
        PaintSwatch(p, left + pad, y, k, s, v.Alpha);
        const double x = left + pad + SwatchWidth(s) + 6 * s.Unit;
        p.Text(k.Label, s.Legend, Weight::Regular, x, y - s.Legend, x + 1000, y + s.Legend, DT_LEFT | DT_VCENTER,
               Faded(v.Colors.Text, k.Alpha * v.Alpha));
        y += row;
    }
}

// Each line's name just right of its revealed end, in its colour, nudged apart so that
// no two overlap.
void PaintDirectLabels(Painter &p, const ChartView &v) {
    const TextSizes &s = v.Sizes;
    std::vector<std::pair<double, const KeyLine *>> heads;
    for (const KeyLine &k : v.Keys)
        if (k.HasHead && k.Alpha > 0) heads.emplace_back(k.HeadY, &k);
    std::sort(heads.begin(), heads.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    const double row = s.Legend * 1.25;
    for (size_t i = 1; i < heads.size(); ++i) heads[i].first = std::max(heads[i].first, heads[i - 1].first + row);
    const double overflow = heads.empty() ? 0 : heads.back().first - (v.Plot.Bottom + row);
    for (size_t i = heads.size(); overflow > 0 && i-- > 0;) // pushed past the bottom: move the stack up
        heads[i].first -= overflow;
    for (const auto &[y, k] : heads) {
        const double x = k->HeadX + 7 * s.Unit;
        p.Text(k->Label, s.Legend, Weight::Bold, x, y - s.Legend, x + 1000, y + s.Legend, DT_LEFT | DT_VCENTER,
               Faded(k->Color | 0xFF000000, k->Alpha * v.Alpha));
    }
}

} // namespace

Margins MarginsFor(const ChartLook &look, const TextSizes &s, size_t keyCount, double widestYLabel,
                   double widestKey) {
    Margins m;
    const double tickBand = 5 * s.Unit + 3 * s.Unit + s.Tick * 1.2; // tick, gap, label
    const LegendPlace legend = EffectivePlace(look, keyCount);
    m.Top = TitleBlock(look, s) + (legend == LegendPlace::Auto ? s.Legend * 1.9 : 0) +
            (look.Y.Title.empty() ? 0 : s.AxisTitle * 1.7) + s.Tick * 0.8;
    const bool xNear = look.X.Place == AxisPlace::Near || look.X.Place == AxisPlace::Both || look.X.Place == AxisPlace::Zero;
    const bool xFar = look.X.Place == AxisPlace::Far || look.X.Place == AxisPlace::Both;
    m.Bottom = (xNear ? tickBand : s.Tick * 0.6) + (look.X.Title.empty() ? 0 : s.AxisTitle * 1.8) +
               (look.Source.empty() ? 0 : s.Source * 2.0) + 2 * s.Unit;
    if (xFar) m.Top += tickBand;
    const double yBand = 5 * s.Unit + 6 * s.Unit + widestYLabel;
    const bool yNear = look.Y.Place == AxisPlace::Near || look.Y.Place == AxisPlace::Both || look.Y.Place == AxisPlace::Zero;
    const bool yFar = look.Y.Place == AxisPlace::Far || look.Y.Place == AxisPlace::Both;
    m.Left = std::max(yNear ? yBand : 0.0, 2.2 * s.Tick); // room for the first x label's left half
    m.Right = std::max(yFar ? yBand : 0.0, 2.2 * s.Tick);
    if (legend == LegendPlace::Direct) m.Right = std::max(m.Right, widestKey + 12 * s.Unit);
    if (legend == LegendPlace::Right) m.Right += widestKey + SwatchWidth(s) + 28 * s.Unit;
    return m;
}

void PaintKeys(Painter &p, const ChartView &v) {
    const ChartLook &look = *v.Look;
    const TextSizes &s = v.Sizes;
    double top = v.Cell.Top;
    if (!look.Title.empty()) {
        p.Text(look.Title, s.Title, Weight::Bold, v.Cell.Left, top, v.Cell.Right, top + s.Title * 1.35, DT_LEFT | DT_TOP,
               Faded(v.Colors.Title, v.Alpha));
        top += s.Title * 1.35;
    }
    if (!look.Subtitle.empty()) {
        p.Text(look.Subtitle, s.Subtitle, Weight::Regular, v.Cell.Left, top, v.Cell.Right, top + s.Subtitle * 1.45,
               DT_LEFT | DT_TOP, Faded(v.Colors.Muted, v.Alpha));
        top += s.Subtitle * 1.45;
    }
    if (!look.Source.empty())
        p.Text(look.Source, s.Source, Weight::Regular, v.Cell.Left, v.Cell.Bottom - s.Source * 1.6, v.Cell.Right,
               v.Cell.Bottom, DT_LEFT | DT_BOTTOM, Faded(v.Colors.Muted, v.Alpha));
    const LegendPlace legend = EffectivePlace(look, v.Keys.size());
    if (legend == LegendPlace::Auto) PaintLegendRow(p, v, top + 0.2 * s.Legend);
    else if (legend == LegendPlace::Direct) PaintDirectLabels(p, v);
    else if (legend != LegendPlace::None) PaintLegendBox(p, v, legend);
}

} // namespace host::chrome
