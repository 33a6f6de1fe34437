// The chart layer's colours and sizes, the plot's background and gridlines, and the axes
// with their ticks, labels and titles.
#include <algorithm>
#include <cmath>

#include "ChartView.h"
#include "Labels.h"
#include "Ticks.h"

namespace host::chrome {

namespace {

uint32_t WithAlpha(uint32_t argb, float alpha) {
    const auto a = static_cast<uint32_t>(std::lround(std::clamp(alpha, 0.0f, 1.0f) * static_cast<float>(argb >> 24)));
    return (argb & 0xFFFFFF) | a << 24;
}

struct AxisGeometry {
    bool X;             // the x axis (horizontal), else y
    double From, To;    // pixels of the range's min and max along the axis
    double Min, Max;    // the range
};

// The first pixel of a mark `width` pixels wide centred on pixel coordinate `at` (the centre
// of pixel i is i, as for the lines the device draws): gridlines, tick marks and labels stand
// on whole pixels.
double MarkAt(double at, double width) { return std::round(at - (width - 1) / 2); }

AxisGeometry Geometry(const ChartView &v, bool x) {
    if (x) return {true, v.Plot.Left, v.Plot.Right, v.XMin, v.XMax};
    return {false, v.Plot.Bottom, v.Plot.Top, v.YMin, v.YMax};
}

// The pixel row (x axis) or column (y axis) where the axis line stands, and the direction
// its ticks and labels go (+1 down or right, -1 up or left).
struct Placement {
    double At;
    int Outward;
};

std::vector<Placement> Placements(const ChartView &v, bool x) {
    const AxisLook &axis = x ? v.Look->X : v.Look->Y;
    const double nearEdge = x ? v.Plot.Bottom : v.Plot.Left, farEdge = x ? v.Plot.Top : v.Plot.Right;
    const int nearOut = x ? 1 : -1;
    switch (axis.Place) {
    case AxisPlace::Near: return {{nearEdge, nearOut}};
    case AxisPlace::Far: return {{farEdge, -nearOut}};
    case AxisPlace::Both: return {{nearEdge, nearOut}, {farEdge, -nearOut}};
    case AxisPlace::Zero: {
        // At the other axis' zero when it is inside the range, else on the near edge.
        const AxisGeometry other = Geometry(v, !x);
        const double lo = std::min(other.Min, other.Max), hi = std::max(other.Min, other.Max);
        if (lo < 0 && hi > 0) return {{std::round(AxisPixel(0, other.Min, other.Max, other.From, other.To)), nearOut}};
        return {{nearEdge, nearOut}};
    }
    case AxisPlace::None: break;
    }
    return {};
}

void PaintAxis(Painter &p, const ChartView &v, bool x) {
    const AxisLook &axis = x ? v.Look->X : v.Look->Y;
    const std::vector<Placement> places = Placements(v, x);
    if (places.empty()) return;
    const AxisGeometry g = Geometry(v, x);
    const TextSizes &s = v.Sizes;
    const double width = std::max(1.0, std::round(s.Unit)), tick = std::round(5 * s.Unit), gap = 3 * s.Unit;
    const std::vector<Tick> &ticks = x ? v.XTicks : v.YTicks;
    for (const Placement &place : places) {
        // The line lies just outside the plot on its edge, so it covers no data.
        const double line0 = place.Outward > 0 ? place.At : place.At - width;
        if (axis.Line) {
            const uint32_t c = WithAlpha(v.Colors.Axis, v.Alpha);
            if (x) p.Fill(v.Plot.Left - (v.Look->Y.Place == AxisPlace::None ? 0 : width), line0, v.Plot.Right, line0 + width, c);
            else p.Fill(line0, v.Plot.Top, line0 + width, v.Plot.Bottom, c);
        }
        const double outer = place.Outward > 0 ? line0 + width : line0;
        const double t0 = place.Outward > 0 ? outer : outer - tick, t1 = t0 + tick;
        const double labelAt = place.Outward > 0 ? t1 + gap : t0 - gap;
        for (const Tick &t : ticks) {
            const double at = MarkAt(AxisPixel(t.Value, g.Min, g.Max, g.From, g.To), width);
            const uint32_t mark = WithAlpha(v.Colors.Axis, t.Alpha * v.Alpha);
            if (x) p.Fill(at, t0, at + width, t1, mark);
            else p.Fill(t0, at, t1, at + width, mark);
        }
        for (const AxisLabel &l : x ? v.XLabels : v.YLabels) {
            const uint32_t text = WithAlpha(v.Colors.Text, l.Alpha * v.Alpha);
            if (x)
                p.Text(l.Text, s.Tick, Weight::Regular, l.At - 200, labelAt - (place.Outward > 0 ? 0 : s.Tick * 1.3),
                       l.At + 200, labelAt + (place.Outward > 0 ? s.Tick * 1.3 : 0),
                       DT_CENTER | (place.Outward > 0 ? DT_TOP : DT_BOTTOM), text);
            else
                p.Text(l.Text, s.Tick, Weight::Regular, place.Outward > 0 ? labelAt : labelAt - 400, l.At - s.Tick,
                       place.Outward > 0 ? labelAt + 400 : labelAt, l.At + s.Tick,
                       (place.Outward > 0 ? DT_LEFT : DT_RIGHT) | DT_VCENTER, text);
        }
    }
}

void PaintAxisTitles(Painter &p, const ChartView &v) {
    const TextSizes &s = v.Sizes;
    const uint32_t color = WithAlpha(v.Colors.Text, v.Alpha);
    if (!v.Look->X.Title.empty()) {
        const double top = v.Plot.Bottom + 9 * s.Unit + s.Tick * 1.35;
        p.Text(v.Look->X.Title, s.AxisTitle, Weight::Bold, v.Plot.Left, top, v.Plot.Right, top + s.AxisTitle * 1.4,
               DT_CENTER | DT_TOP, color);
    }
    if (!v.Look->Y.Title.empty()) {
        // Above the plot, over the y labels, read across: no turned text to tilt one's head at.
        // Above the top axis' labels when the x axis stands on the top edge too.
        const bool xTop = v.Look->X.Place == AxisPlace::Far || v.Look->X.Place == AxisPlace::Both;
        const double bottom = v.Plot.Top - 0.9 * s.Tick - (xTop ? 8 * s.Unit + s.Tick * 1.2 : 0);
        const double left = v.Look->Y.Place == AxisPlace::Far ? v.Plot.Right - 400 : v.Cell.Left;
        p.Text(v.Look->Y.Title, s.AxisTitle, Weight::Bold, left, bottom - s.AxisTitle * 1.4,
               v.Look->Y.Place == AxisPlace::Far ? v.Plot.Right + 8 * s.Unit : left + 800, bottom,
               (v.Look->Y.Place == AxisPlace::Far ? DT_RIGHT : DT_LEFT) | DT_BOTTOM, color);
    }
}

} // namespace

TickRequest AxisRequest(Painter &painter, const ChartView &v, bool x) {
    const AxisLook &axis = x ? v.Look->X : v.Look->Y;
    const AxisGeometry g = Geometry(v, x);
    TickRequest r;
    r.Min = g.Min, r.Max = g.Max;
    r.Pixels = std::fabs(g.To - g.From);
    r.Dates = axis.Dates && (axis.Kind == LabelKind::Auto || axis.Kind == LabelKind::Date);
    r.Log = axis.Log;
    r.FixedStep = axis.Step;
    r.OutsideFade = 8 * v.Sizes.Unit;
    const TextSizes sizes = v.Sizes;
    r.Spacing = [&painter, &axis, sizes, x, g](const TickStep &step) {
        return TickSpacing(painter, axis, sizes, x, g.Min, g.Max, step);
    };
    return r;
}

double LabelGap(const TextSizes &sizes, bool x) { return x ? 0.8 * sizes.Tick : 0.6 * sizes.Tick; }

namespace {

std::vector<AxisLabel> PlaceLabels(Painter &p, const ChartView &v, bool x) {
    const AxisLook &axis = x ? v.Look->X : v.Look->Y;
    const AxisGeometry g = Geometry(v, x);
    const std::vector<Tick> &ticks = x ? v.XTicks : v.YTicks;
    const double width = std::max(1.0, std::round(v.Sizes.Unit)), gap = LabelGap(v.Sizes, x);
    std::vector<const Tick *> order;
    for (const Tick &t : ticks) order.push_back(&t);
    std::stable_sort(order.begin(), order.end(), [](const Tick *a, const Tick *b) { return a->Alpha > b->Alpha; });
    std::vector<AxisLabel> shown;
    for (const Tick *t : order) {
        AxisLabel l{t->Value, FormatLabel(t->Value, t->Step, axis), t->Alpha, 0, 0, 0};
        l.At = MarkAt(AxisPixel(t->Value, g.Min, g.Max, g.From, g.To), width) + (width - 1) / 2;
        const double half = x ? p.Measure(l.Text, v.Sizes.Tick, Weight::Regular) / 2 : 0.6 * v.Sizes.Tick;
        l.From = l.At - half, l.To = l.At + half;
        const bool crowds = std::any_of(shown.begin(), shown.end(), [&](const AxisLabel &o) {
            return l.From < o.To + gap && o.From < l.To + gap;
        });
        if (!crowds) shown.push_back(std::move(l));
    }
    std::sort(shown.begin(), shown.end(), [](const AxisLabel &a, const AxisLabel &b) { return a.At < b.At; });
    return shown;
}

} // namespace

void ChooseViewTicks(Painter &painter, ChartView &v) {
    for (bool x : {true, false}) {
        const TickRequest r = AxisRequest(painter, v, x);
        const AxisFade &fade = x ? v.XFade : v.YFade;
        (x ? v.XTicks : v.YTicks) = fade.Set ? BlendTicks(r, fade.From, fade.To, fade.Mix) : ChooseTicks(r);
        (x ? v.XLabels : v.YLabels) = PlaceLabels(painter, v, x);
    }
}

TextSizes SizesFor(unsigned width, unsigned height, double scale, const TextPoints &theme, const TextPoints &chart) {
    const double unit = std::min(height / 720.0, width / 960.0) * scale;
    const auto px = [&](double own, double base) {
        return std::max(8, static_cast<int>(std::lround((own > 0 ? own : base) * unit)));
    };
    return {px(chart.Title, theme.Title),         px(chart.Subtitle, theme.Subtitle), px(chart.Tick, theme.Tick),
            px(chart.AxisTitle, theme.AxisTitle), px(chart.Legend, theme.Legend),     px(chart.Source, theme.Source),
            std::max(0.5, unit)};
}


double TickSpacing(Painter &painter, const AxisLook &axis, const TextSizes &sizes, bool x, double min, double max,
                   const TickStep &step) {
    if (!x) return 3.2 * sizes.Tick; // rows of labels with a line of room between them
    // The wider label of the range's two ends, and room for a gap between neighbours.
    double widest = 0;
    for (double v : {min, max, (min + max) / 2})
        widest = std::max(widest, painter.Measure(FormatLabel(v, step, axis), sizes.Tick, Weight::Regular));
    return std::max(widest + 2.2 * sizes.Tick, 5.0 * sizes.Tick);
}

void PaintUnder(Painter &p, const ChartView &v) {
    if (v.Background >> 24 != 0) p.Fill(v.Plot.Left, v.Plot.Top, v.Plot.Right, v.Plot.Bottom, WithAlpha(v.Background, v.Alpha));
    const double width = std::max(1.0, std::round(v.Sizes.Unit));
    for (bool x : {true, false}) {
        const AxisLook &axis = x ? v.Look->X : v.Look->Y;
        if (!axis.Grid) continue;
        const AxisGeometry g = Geometry(v, x);
        // Gridlines stay inside the plot; one on its edge stays, though the edge came back
        // from the plug-in's floats a hair inside it.
        const double lo = std::min(g.Min, g.Max), hi = std::max(g.Min, g.Max);
        const double edge = 0.5 * (hi - lo) / std::max(1.0, std::fabs(g.To - g.From));
        for (const Tick &t : x ? v.XTicks : v.YTicks) {
            if (t.Value < lo - edge || t.Value > hi + edge) continue;
            const double at = MarkAt(AxisPixel(t.Value, g.Min, g.Max, g.From, g.To), width);
            const uint32_t c = WithAlpha(v.Colors.Grid, t.Alpha * v.Alpha);
            if (x) p.Fill(at, v.Plot.Top, at + width, v.Plot.Bottom, c);
            else p.Fill(v.Plot.Left, at, v.Plot.Right, at + width, c);
        }
    }
}

void PaintAxes(Painter &p, const ChartView &v) {
    PaintAxis(p, v, true);
    PaintAxis(p, v, false);
    PaintAxisTitles(p, v);
}

} // namespace host::chrome
