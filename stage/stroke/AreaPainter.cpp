#include "AreaPainter.h"

#include <algorithm>
#include <cmath>

#include "Ticks.h"

namespace host::stroke {

namespace {

struct Point {
    double X, Y;
};
using Polygon = std::vector<Point>;

// A polygon cut by one edge of a rectangle: keeps the side where `inside` holds (Sutherland-Hodgman).
template <typename Inside, typename Cross> Polygon Cut(const Polygon &in, Inside inside, Cross cross) {
    Polygon out;
    for (size_t i = 0; i < in.size(); ++i) {
        const Point &a = in[i], &b = in[(i + 1) % in.size()];
        if (inside(a)) out.push_back(a);
        if (inside(a) != inside(b)) out.push_back(cross(a, b));
    }
    return out;
}

Polygon ClipTo(Polygon p, const chrome::PixelRect &r) {
    auto atX = [](double x) {
        return [x](const Point &a, const Point &b) { return Point{x, a.Y + (b.Y - a.Y) * (x - a.X) / (b.X - a.X)}; };
    };
    auto atY = [](double y) {
        return [y](const Point &a, const Point &b) { return Point{a.X + (b.X - a.X) * (y - a.Y) / (b.Y - a.Y), y}; };
    };
    p = Cut(p, [&](const Point &q) { return q.X >= r.Left; }, atX(r.Left));
    p = Cut(p, [&](const Point &q) { return q.X <= r.Right; }, atX(r.Right));
    p = Cut(p, [&](const Point &q) { return q.Y >= r.Top; }, atY(r.Top));
    return Cut(p, [&](const Point &q) { return q.Y <= r.Bottom; }, atY(r.Bottom));
}

// A line's points in the frame's pixels. A run of points within one quarter pixel of x is
// kept as its first, lowest, highest and last point, in their order: the outline the fill
// shows there, for a series far denser than the frame's pixels.
std::vector<Point> Pixels(const AreaEdge &e, const AreaShape &a) {
    std::vector<Point> out;
    if (e.X == nullptr || e.Y == nullptr) return out;
    const size_t n = std::min(e.X->size(), e.Y->size());
    auto at = [&](size_t i) {
        return Point{chrome::AxisPixel((*e.X)[i] + e.OffsetX, a.XMin, a.XMax, a.Plot.Left, a.Plot.Right),
                     chrome::AxisPixel((*e.Y)[i] + e.OffsetY, a.YMin, a.YMax, a.Plot.Bottom, a.Plot.Top)};
    };
    for (size_t i = 0; i < n;) {
        const Point first = at(i);
        const double bucket = std::floor(first.X * 4);
        size_t low = i, high = i, last = i;
        Point lowest = first, highest = first, end = first;
        for (size_t k = i + 1; k < n; ++k) {
            const Point p = at(k);
            if (std::floor(p.X * 4) != bucket) break;
            last = k, end = p;
            if (p.Y < lowest.Y) lowest = p, low = k;
            if (p.Y > highest.Y) highest = p, high = k;
        }
        out.push_back(first);
        if (std::min(low, high) != i) out.push_back(low < high ? lowest : highest);
        if (std::max(low, high) != i && std::max(low, high) != last && low != high) out.push_back(low < high ? highest : lowest);
        if (last != i) out.push_back(end);
        i = last + 1;
    }
    return out;
}

// The other edge at x, on a polyline whose x rises; false outside it.
bool At(const std::vector<Point> &edge, double x, double &y) {
    if (edge.empty() || x < edge.front().X || x > edge.back().X) return false;
    auto b = std::lower_bound(edge.begin(), edge.end(), x, [](const Point &p, double v) { return p.X < v; });
    if (b == edge.begin()) return y = b->Y, true;
    const Point &p = *(b - 1), &q = *b;
    y = q.X == p.X ? q.Y : p.Y + (q.Y - p.Y) * (x - p.X) / (q.X - p.X);
    return true;
}

// The band between the top edge from a to b and the other edge under it, split where they cross.
void Band(chrome::Painter &painter, const AreaShape &area, Point a, Point b, double baseA, double baseB) {
    const double da = a.Y - baseA, db = b.Y - baseB;
    std::vector<Polygon> parts;
    if (da * db < 0) {
        const double t = da / (da - db);
        const Point c{a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t};
        parts = {{a, c, {a.X, baseA}}, {c, b, {b.X, baseB}}};
    } else {
        parts = {{a, b, {b.X, baseB}, {a.X, baseA}}};
    }
    for (const Polygon &p : parts) {
        const Polygon clipped = ClipTo(p, area.Clip);
        if (clipped.size() < 3) continue;
        std::vector<double> xy;
        for (const Point &q : clipped) xy.push_back(q.X), xy.push_back(q.Y);
        painter.Polygon(xy, area.Fill);
    }
}

} // namespace

void PaintArea(chrome::Painter &painter, const AreaShape &area) {
    if ((area.Fill >> 24) == 0) return;
    const std::vector<Point> line = Pixels(area.Line, area), to = Pixels(area.To, area);
    const bool toZero = area.To.X == nullptr;
    if (!toZero && (to.size() < 2 || !std::is_sorted(to.begin(), to.end(), [](const Point &p, const Point &q) { return p.X < q.X; })))
        return;
    const double zero = chrome::AxisPixel(area.Zero, area.YMin, area.YMax, area.Plot.Bottom, area.Plot.Top);
    const double left = std::min(area.Clip.Left, area.Clip.Right), right = std::max(area.Clip.Left, area.Clip.Right);
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const Point a = line[i], b = line[i + 1];
        if (std::max(a.X, b.X) < left || std::min(a.X, b.X) > right || a.X == b.X) continue;
        // The segment in pieces at the other line's points between its ends, so each piece
        // has straight edges above and below.
        std::vector<double> xs{a.X, b.X};
        if (!toZero)
            for (auto p = std::upper_bound(to.begin(), to.end(), std::min(a.X, b.X), [](double v, const Point &q) { return v < q.X; });
                 p != to.end() && p->X < std::max(a.X, b.X); ++p)
                xs.push_back(p->X);
        std::sort(xs.begin(), xs.end());
        auto onLine = [&](double x) { return Point{x, a.Y + (b.Y - a.Y) * (x - a.X) / (b.X - a.X)}; };
        for (size_t k = 0; k + 1 < xs.size(); ++k) {
            double baseA = zero, baseB = zero;
            if (!toZero && (!At(to, xs[k], baseA) || !At(to, xs[k + 1], baseB))) continue;
            Band(painter, area, onLine(xs[k]), onLine(xs[k + 1]), baseA, baseB);
        }
    }
}

} // namespace host::stroke
