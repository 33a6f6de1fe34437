// Drawing the annotations laid out for a frame: bands and rules under the chart's lines, text,
// leaders and the counter over them.
#include <algorithm>
#include <cmath>

#include "ChartNotes.h"
#include "Strokes.h"

namespace host::annotate {

namespace {

// Columns (or rows) from `from` to `to` (pixel coordinates, whole numbers the centres) filled
// across [lo, hi): the pixels at either end take the share of them the span covers, so the
// band's edges stand where its values are, finer than a pixel.
void Span(chrome::Painter &p, bool alongX, double from, double to, double lo, double hi, uint32_t argb) {
    const auto fill = [&](double a, double b, uint32_t c) {
        if (alongX) p.Fill(a, lo, b, hi, c);
        else p.Fill(lo, a, hi, b, c);
    };
    const double first = std::floor(from + 0.5), last = std::floor(to + 0.5); // the pixels holding the ends
    if (first == last) return fill(first, first + 1, Faded(argb, to - from));
    fill(first, first + 1, Faded(argb, first + 0.5 - from));
    fill(first + 1, last, argb);
    fill(last, last + 1, Faded(argb, to - (last - 0.5)));
}

// A rule across the plot at pixel `at` (a row, or a column for a vertical one), dashed or not.
void Rule(chrome::Painter &p, const chrome::ChartView &v, bool vertical, double at, bool dashed, uint32_t argb) {
    const double width = std::max(1.0, std::round(v.Sizes.Unit));
    const double first = std::round(at - (width - 1) / 2);
    const double from = vertical ? v.Plot.Top : v.Plot.Left, to = vertical ? v.Plot.Bottom : v.Plot.Right;
    const double dash = dashed ? 6 * v.Sizes.Unit : to - from, gap = dashed ? 4 * v.Sizes.Unit : 0;
    for (double a = from; a < to; a += dash + gap) {
        const double b = std::min(to, a + dash);
        if (vertical) p.Fill(first, a, first + width, b, argb);
        else p.Fill(a, first, b, first + width, argb);
    }
}

void Label(chrome::Painter &p, const std::string &text, int pixels, const Box &b, uint32_t argb) {
    p.Text(text, pixels, chrome::Weight::Regular, b.Left, b.Top, b.Right + 2, b.Bottom, DT_LEFT | DT_VCENTER, argb);
}

} // namespace

void ChartNotes::Paint(chrome::Painter &p, const chrome::ChartView &v, bool over) const {
    if (v.Look == nullptr) return;
    const chrome::TextSizes &s = v.Sizes;
    for (const Item &item : Items) {
        if (item.Alpha <= 0) continue;
        const Annotation &a = item.A;
        const uint32_t ink = a.HasColor && a.What != Kind::Band ? a.Color : v.Colors.Muted;
        if (!over) {
            if (a.What == Kind::Band) {
                const uint32_t fill = a.HasColor ? a.Color : Faded(v.Colors.Muted, 0.16);
                Span(p, !a.AlongY, item.Across0, item.Across1, a.AlongY ? v.Plot.Left : v.Plot.Top,
                     a.AlongY ? v.Plot.Right : v.Plot.Bottom, Faded(fill, item.Alpha));
            } else if (a.What == Kind::Marker || a.What == Kind::RefLine) {
                Rule(p, v, a.What == Kind::Marker, item.Along, a.What == Kind::RefLine && a.Dashed,
                     Faded(ink, 0.85 * item.Alpha));
            }
            continue;
        }
        if (a.What != Kind::Note) {
            Label(p, a.Text, s.Tick, item.Label, Faded(a.What == Kind::Band ? v.Colors.Muted : ink, item.Alpha));
            continue;
        }
        if (!item.HasNote) continue;
        const uint32_t text = a.HasColor ? a.Color : v.Colors.Title;
        const NoteGeometry &g = item.Shown;
        // The leader runs from just off the point to just off the text.
        const double dx = g.EndX - item.AnchorX, dy = g.EndY - item.AnchorY, length = std::hypot(dx, dy);
        const double start = 6 * s.Unit, end = length - 3 * s.Unit;
        if (end > start)
            Segment(p, item.AnchorX + dx / length * start, item.AnchorY + dy / length * start,
                    item.AnchorX + dx / length * end, item.AnchorY + dy / length * end, std::max(1.0, s.Unit),
                    Faded(text, 0.7 * item.Alpha));
        Dot(p, item.AnchorX, item.AnchorY, 3.5 * s.Unit, Faded(item.Dot != 0 ? item.Dot : text, item.Alpha));
        Label(p, a.Text, s.Legend, g.Text, Faded(text, item.Alpha));
    }
    if (over && !CounterShown.empty())
        p.Text(CounterShown, CounterPixels, chrome::Weight::Bold, CounterBox.Left, CounterBox.Top, CounterBox.Right + 4,
               CounterBox.Bottom, DT_LEFT | DT_VCENTER, Faded(CounterColor, v.Alpha));
}

} // namespace host::annotate
