/*
 * Works out, for each frame, where a chart's annotations stand in pixels and how strongly they
 * show. Start copies the records and finds the points of notes without y; Update then lays out the
 * counter, the other items and last the notes. That order matters: the earlier steps leave their
 * text in Taken and their rules in Rules, and a note, which has a choice of places, goes by what
 * is there already. Fades and glides are kept in the items from frame to frame, and Start begins
 * them anew.
 */
#include "ChartNotes.h"

#include <algorithm>
#include <cmath>

#include "Easing.h"
#include "LiveValues.h"
#include "Strokes.h"

namespace host::annotate {

namespace {

double XPixel(const chrome::ChartView &v, double x) { return chrome::AxisPixel(x, v.XMin, v.XMax, v.Plot.Left, v.Plot.Right); }
// Bottom comes before Top because pixels grow downwards while values grow upwards.
double YPixel(const chrome::ChartView &v, double y) { return chrome::AxisPixel(y, v.YMin, v.YMax, v.Plot.Bottom, v.Plot.Top); }

bool Inside(const chrome::ChartView &v, double x, double y) {
    return x >= v.Plot.Left - 0.5 && x <= v.Plot.Right + 0.5 && y >= v.Plot.Top - 0.5 && y <= v.Plot.Bottom + 0.5;
}

// Text height of a line at `pixels`.
double LineHeight(int pixels) { return std::ceil(pixels * 1.25); }

} // namespace

// Converts a copy: a band from 10 to 1000 along a log axis becomes 1 to 3. The counters pass
// through as they are.
ChartAnnotations OnLogAxes(ChartAnnotations annotations, bool logX, bool logY) {
    if (!logX && !logY) return annotations;
    std::vector<Annotation> kept;
    for (Annotation a : annotations.Items) {
        const bool alongX = a.What == Kind::Note || a.What == Kind::Marker || (a.What == Kind::Band && !a.AlongY);
        const bool alongY = (a.What == Kind::Note && a.HasY) || a.What == Kind::RefLine || (a.What == Kind::Band && a.AlongY);
        bool placed = true;
        auto toLog = [&](double &value) {
            // Once false it stays false, so a band with one end at 0 or below is dropped whole.
            placed = placed && value > 0;
            value = value > 0 ? std::log10(value) : 0;
        };
        if (alongX && logX) a.What == Kind::Band ? (toLog(a.From), toLog(a.To)) : toLog(a.X);
        if (alongY && logY) a.What == Kind::Band ? (toLog(a.From), toLog(a.To)) : toLog(a.Y);
        if (placed) kept.push_back(std::move(a));
    }
    annotations.Items = std::move(kept);
    return annotations;
}

void ChartNotes::Start(const ChartAnnotations &annotations, std::vector<ChartLine> lines, const ChartFrame &frame) {
    Items.clear();
    // Each ChartLine holds a bare pointer that InkIn follows in later frames, so the data must
    // outlive this chart's use of it.
    Lines = std::move(lines);
    Frame = frame;
    Counters = annotations.Counters;
    // Stable, so of two counters with the same time the later statement stays last, and
    // UpdateCounter picks the last.
    std::stable_sort(Counters.begin(), Counters.end(), [](const Counter &a, const Counter &b) { return a.At < b.At; });
    for (const Annotation &a : annotations.Items) {
        Item item;
        item.A = a;
        item.Seen = Appearance(a.Show);
        if (a.What == Kind::Note && !a.HasY) { // the line's value at x
            item.Anchored = false;
            for (const ChartLine &l : Lines) {
                double y = 0;
                // The line's data has its own units: x goes in through FrameLocal and y comes back
                // through FrameUser. If no line answers, the note stays unanchored and UpdateItem
                // hides it.
                if (l.Name == a.OfLine && l.Data->YAt(FrameLocal(frame.X, a.X), y)) {
                    item.A.Y = FrameUser(frame.Y, y);
                    item.Anchored = true;
                }
            }
        }
        // The alpha bits are forced on; with no such line Dot stays 0, which means the text's
        // colour.
        for (const ChartLine &l : Lines)
            if (l.Name == a.OfLine) item.Dot = l.Data->FirstColor() | 0xFF000000u;
        Items.push_back(std::move(item));
    }
}

// The x of the clip's edge of `line` (or the furthest of the chart's shown lines).
bool ChartNotes::EdgeOf(const chrome::ChartView &v, const std::string &line, double &edge) const {
    bool found = false;
    for (const chrome::KeyLine &k : v.Keys) {
        if (k.Alpha <= 0 || (!line.empty() && k.Line != line)) continue;
        // The first shown line sets the edge by itself: a head at -5 would lose to the caller's
        // starting 0.
        edge = found ? std::max(edge, k.Edge) : k.Edge;
        found = true;
    }
    return found;
}

// Pixels of the columns of `box` through which a shown line of the chart passes: a line
// crosses a column between its values at the column's two sides and its points within it.
double ChartNotes::InkIn(const chrome::ChartView &v, const Box &box) const {
    const double left = std::max(box.Left, v.Plot.Left), right = std::min(box.Right, v.Plot.Right);
    double ink = 0;
    for (const Box &r : Rules) ink += box.Overlap(r) / 2; // two pixels thick: the length crossed
    for (const ChartLine &l : Lines) {
        const auto key = std::find_if(v.Keys.begin(), v.Keys.end(), [&](const chrome::KeyLine &k) { return k.Line == l.Name; });
        if (key == v.Keys.end() || key->Alpha <= 0) continue;
        const auto local = [&](double px) {
            return FrameLocal(Frame.X, v.XMin + (px - v.Plot.Left) / v.Plot.Width() * (v.XMax - v.XMin));
        };
        const double step = 2;
        for (double c = left; c < right; c += step) {
            const double a = local(c), b = local(std::min(c + step, right));
            // A long straight segment may have no point inside the column, hence the values at
            // both sides; min and max put the two in order for YBetween.
            chrome::Extent ys = l.Data->YBetween(std::min(a, b), std::max(a, b));
            double y = 0;
            if (l.Data->YAt(a, y)) ys.Add(y);
            if (l.Data->YAt(b, y)) ys.Add(y);
            if (ys.Empty) continue;
            const double p0 = YPixel(v, FrameUser(Frame.Y, ys.Min)), p1 = YPixel(v, FrameUser(Frame.Y, ys.Max));
            if (std::max(p0, p1) >= box.Top && std::min(p0, p1) <= box.Bottom) ink += step;
        }
    }
    return ink;
}

void ChartNotes::UpdateItem(chrome::Painter &p, const chrome::ChartView &v, Item &item, uint32_t now) {
    const Annotation &a = item.A;
    const chrome::TextSizes &s = v.Sizes;
    double edge = 0;
    const bool hasEdge = EdgeOf(v, a.Show.Line, edge);
    const double waitsAt = a.What == Kind::Band ? std::min(a.From, a.To) : a.X;
    // A reference line and a band across y have no x, so with -INFINITY the first head that shows
    // counts as having passed. The chart's own fade is multiplied in afterwards, so it does not
    // alter when the annotation starts.
    item.Alpha = item.Seen.Update(now, hasEdge, edge, a.What == Kind::RefLine || (a.What == Kind::Band && a.AlongY) ? -INFINITY : waitsAt) * v.Alpha;
    item.HasNote = false;
    // A hidden item leaves here, before it can add a rule or a label for others to avoid.
    if (item.Alpha <= 0) return;
    const double h = LineHeight(s.Tick), unit = s.Unit;
    switch (a.What) {
    case Kind::Note:
        item.AnchorX = XPixel(v, a.X), item.AnchorY = YPixel(v, a.Y);
        if (!item.Anchored || !Inside(v, item.AnchorX, item.AnchorY)) item.Alpha = 0;
        break;
    case Kind::Marker: {
        item.Along = XPixel(v, a.X);
        if (item.Along < v.Plot.Left - 0.5 || item.Along > v.Plot.Right + 0.5) item.Alpha = 0;
        const double w = p.Measure(a.Text, s.Tick, chrome::Weight::Regular);
        // With a unit of 1, a rule at 780, text 100 wide and the plot ending at 800, 885 is too
        // far, so the text runs from 675 to 775.
        const bool flip = item.Along + 5 * unit + w > v.Plot.Right; // no room right of it: left
        const double x0 = flip ? item.Along - 5 * unit - w : item.Along + 5 * unit;
        item.Label = {x0, v.Plot.Top + 2 * unit, x0 + w, v.Plot.Top + 2 * unit + h};
        break;
    }
    case Kind::Band: {
        double from = a.AlongY ? YPixel(v, a.From) : XPixel(v, a.From), to = a.AlongY ? YPixel(v, a.To) : XPixel(v, a.To);
        if (from > to) std::swap(from, to);
        const double lo = a.AlongY ? v.Plot.Top : v.Plot.Left, hi = a.AlongY ? v.Plot.Bottom : v.Plot.Right;
        // Waiting for the reveal, a band across x grows with the head as it passes through.
        if (a.Show.WhenReached && !a.AlongY && hasEdge) to = std::min(to, XPixel(v, edge));
        item.Across0 = std::max(from, lo - 0.5), item.Across1 = std::min(to, hi + 0.5);
        // Empty when the band is outside the plot or the head has not yet passed into it.
        if (item.Across1 <= item.Across0) item.Alpha = 0;
        const double w = p.Measure(a.Text, s.Tick, chrome::Weight::Regular);
        const double x0 = a.AlongY ? v.Plot.Left + 5 * unit : item.Across0 + 5 * unit;
        const double y0 = a.AlongY ? item.Across0 + 2 * unit : v.Plot.Top + 2 * unit;
        item.Label = {x0, y0, x0 + w, y0 + h};
        break;
    }
    case Kind::RefLine: {
        item.Along = YPixel(v, a.Y);
        if (item.Along < v.Plot.Top - 0.5 || item.Along > v.Plot.Bottom + 0.5) item.Alpha = 0;
        const double w = p.Measure(a.Text, s.Tick, chrome::Weight::Regular);
        // The shift moves the text from 3 units above the rule to 3 below it: with a unit of 1, h
        // 15 and a rule at 10 in a plot from 0, the top would be -8, and adding 21 makes it 13.
        const double below = item.Along - h - 3 * unit < v.Plot.Top ? h + 6 * unit : 0; // no room above: below
        item.Label = {v.Plot.Right - 5 * unit - w, item.Along - 3 * unit - h + below, v.Plot.Right - 5 * unit,
                      item.Along - 3 * unit + below};
        break;
    }
    }
    if (item.Alpha <= 0) return;
    if (a.What == Kind::Marker) Rules.push_back({item.Along - 1, v.Plot.Top, item.Along + 1, v.Plot.Bottom});
    if (a.What == Kind::RefLine) Rules.push_back({v.Plot.Left, item.Along - 1, v.Plot.Right, item.Along + 1});
    if (a.What == Kind::Note || a.Text.empty()) return;
    // Labels along the plot's top edge (markers', bands') stack below those before them.
    const auto crowded = [&] {
        return std::any_of(Taken.begin(), Taken.end(), [&](const Box &t) { return t.Overlap(item.Label) > 0; });
    };
    // At most four moves down, after which the text stays where it is even if crowded. The
    // counter's box counts as well, since it was taken first.
    for (int row = 0; row < 4 && a.What != Kind::RefLine && crowded(); ++row) item.Label.Top += h, item.Label.Bottom += h;
    Taken.push_back(item.Label);
}

namespace {

constexpr uint32_t GlideMs = 400; // a note that moves to a better place glides there

// A note's geometry taken relative to its point (x, y), or back again.
NoteGeometry Moved(NoteGeometry g, double dx, double dy) {
    g.Text = {g.Text.Left + dx, g.Text.Top + dy, g.Text.Right + dx, g.Text.Bottom + dy};
    g.EndX += dx, g.EndY += dy;
    return g;
}

// From `from` to `to` (both relative to the point) by `f`.
NoteGeometry Between(const NoteGeometry &from, const NoteGeometry &to, double f) {
    const auto mix = [f](double a, double b) { return a + (b - a) * f; };
    // What is not mixed below, such as the place, switches to the new one at once.
    NoteGeometry g = to;
    g.Text = {mix(from.Text.Left, to.Text.Left), mix(from.Text.Top, to.Text.Top), mix(from.Text.Right, to.Text.Right),
              mix(from.Text.Bottom, to.Text.Bottom)};
    g.EndX = mix(from.EndX, to.EndX), g.EndY = mix(from.EndY, to.EndY);
    return g;
}

} // namespace

void ChartNotes::PlaceNotes(chrome::Painter &p, const chrome::ChartView &v, uint32_t now) {
    const chrome::TextSizes &s = v.Sizes;
    for (Item &item : Items) {
        if (item.A.What != Kind::Note || item.Alpha <= 0) continue;
        PlacementRequest r;
        r.X = item.AnchorX, r.Y = item.AnchorY;
        r.Width = p.Measure(item.A.Text, s.Legend, chrome::Weight::Regular);
        r.Height = LineHeight(s.Legend);
        r.Distance = 26 * s.Unit;
        r.Plot = {v.Plot.Left, v.Plot.Top, v.Plot.Right, v.Plot.Bottom};
        r.Taken = Taken;
        r.Ink = [this, &v](const Box &b) { return InkIn(v, b); };
        r.Fixed = item.A.Place;
        r.Before = item.Placed ? item.Note.Place : NotePlace::Auto;
        const NoteGeometry target = PlaceNote(r);
        // Kept relative to the point, so that a note follows at once when the ranges move and only
        // a change of place is eased.
        const NoteGeometry relative = Moved(target, -r.X, -r.Y);
        if (!item.Placed) item.From = relative; // nothing to glide from
        if (item.Placed && target.Place != item.Note.Place) { // from where it shows now
            item.From = Moved(item.Shown, -r.X, -r.Y);
            item.GlideStart = now;
        }
        // The unsigned difference needs frames in time order.
        const bool gliding = item.Placed && now - item.GlideStart < GlideMs;
        const double f = gliding ? framework::EaseFactor(ekSmooth, item.GlideStart, now, item.GlideStart + GlideMs,
                                                         framework::emForward)
                                 : 1;
        item.Shown = Moved(Between(item.From, relative, f), r.X, r.Y);
        item.Note = target;
        item.Placed = item.HasNote = true;
        // The box at the end of the glide, not the moving one, so that later notes do not dodge a
        // text in passing.
        Taken.push_back(target.Text);
    }
}

void ChartNotes::UpdateCounter(chrome::Painter &p, const chrome::ChartView &v, uint32_t now) {
    CounterShown.clear();
    const Counter *c = nullptr;
    // Sorted by time, so the last one that has begun is shown and replaces those before it.
    for (const Counter &k : Counters)
        if (k.At <= now) c = &k;
    if (c == nullptr || v.Alpha <= 0) return;
    std::string text;
    if (c->Between) {
        const float f = c->Over == 0 || now >= c->At + c->Over
                            ? framework::EndFactor(c->Ease)
                            : framework::EaseFactor(c->Ease, c->At, now, c->At + c->Over, framework::emForward);
        chrome::TickStep whole;
        // No axis stands behind this number, so it gets a step of 1 and a plain look under the
        // counter's own settings.
        whole.Number = 1;
        text = FormatValue(static_cast<double>(framework::Blend(c->From, c->To, f)), whole, chrome::AxisLook{}, c->Value);
    } else {
        // The head furthest along x among the shown lines, or that of the named line; without one
        // the text stays empty.
        const chrome::KeyLine *head = nullptr;
        for (const chrome::KeyLine &k : v.Keys)
            if (k.Alpha > 0 && k.HasValue && (c->OfLine.empty() || k.Line == c->OfLine) &&
                (head == nullptr || k.HeadAt > head->HeadAt))
                head = &k;
        if (head == nullptr) return;
        text = FormatValue(head->HeadAt, ShownStep(v, true), v.Look->X, c->Value);
    }
    CounterShown = text;
    // Size 0 gives 56: at a unit of 1.5 that is 84 pixels, and small frames stop at 8.
    CounterPixels = std::max(8, static_cast<int>(std::lround((c->Size > 0 ? c->Size : 56) * v.Sizes.Unit)));
    CounterColor = c->HasColor ? c->Color : Faded(v.Colors.Muted, 0.6);
    const double w = p.Measure(text, CounterPixels, chrome::Weight::Bold), h = LineHeight(CounterPixels);
    const double inset = 12 * v.Sizes.Unit;
    const bool right = c->Place == Corner::TopRight || c->Place == Corner::BottomRight;
    const bool bottom = c->Place == Corner::BottomLeft || c->Place == Corner::BottomRight;
    const double left = right ? v.Plot.Right - inset - w : v.Plot.Left + inset;
    const double top = bottom ? v.Plot.Bottom - inset - h : v.Plot.Top + inset;
    CounterBox = {left, top, left + w, top + h};
    Taken.push_back(CounterBox);
}

void ChartNotes::Update(chrome::Painter &p, const chrome::ChartView &v, uint32_t now) {
    Taken.clear();
    Rules.clear();
    if (v.Look == nullptr) return;
    UpdateCounter(p, v, now);
    for (Item &item : Items) UpdateItem(p, v, item, now);
    PlaceNotes(p, v, now);
}

} // namespace host::annotate
