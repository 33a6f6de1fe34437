#include "NotePlacement.h"

#include <algorithm>
#include <cmath>

namespace host::annotate {

namespace {

// Directions of the places, clockwise from above (y grows down).
struct Direction {
    NotePlace Place;
    double Dx, Dy;
};
const Direction Directions[] = {
    {NotePlace::Above, 0, -1},      {NotePlace::AboveRight, 0.7, -0.7}, {NotePlace::Right, 1, 0},
    {NotePlace::BelowRight, 0.7, 0.7}, {NotePlace::Below, 0, 1},       {NotePlace::BelowLeft, -0.7, 0.7},
    {NotePlace::Left, -1, 0},       {NotePlace::AboveLeft, -0.7, -0.7},
};

// How far a box stands outside the plot, in pixels along each side.
double Outside(const Box &b, const Box &plot) {
    return std::max(0.0, plot.Left - b.Left) + std::max(0.0, b.Right - plot.Right) + std::max(0.0, plot.Top - b.Top) +
           std::max(0.0, b.Bottom - plot.Bottom);
}

double Cost(const PlacementRequest &r, const NoteGeometry &g) {
    const double pad = 3;
    const Box padded{g.Text.Left - pad, g.Text.Top - pad, g.Text.Right + pad, g.Text.Bottom + pad};
    double cost = r.Ink ? r.Ink(padded) : 0;
    for (const Box &t : r.Taken) cost += padded.Overlap(t) / std::max(1.0, r.Height) * 3;
    return cost + 40 * Outside(g.Text, r.Plot);
}

} // namespace

double Box::Overlap(const Box &o) const {
    const double w = std::min(Right, o.Right) - std::max(Left, o.Left), h = std::min(Bottom, o.Bottom) - std::max(Top, o.Top);
    return w > 0 && h > 0 ? w * h : 0;
}

NoteGeometry GeometryAt(NotePlace place, double x, double y, double width, double height, double distance) {
    Direction d = Directions[0];
    for (const Direction &c : Directions)
        if (c.Place == place) d = c;
    NoteGeometry g;
    g.Place = d.Place;
    // The box's near corner or edge middle stands `distance` out along the direction.
    const double nx = x + d.Dx * distance, ny = y + d.Dy * distance;
    const double left = d.Dx > 0 ? nx : d.Dx < 0 ? nx - width : nx - width / 2;
    const double top = d.Dy > 0 ? ny : d.Dy < 0 ? ny - height : ny - height / 2;
    g.Text = {left, top, left + width, top + height};
    g.EndX = std::clamp(x, g.Text.Left, g.Text.Right);
    g.EndY = std::clamp(y, g.Text.Top, g.Text.Bottom);
    return g;
}

NoteGeometry PlaceNote(const PlacementRequest &r) {
    if (r.Fixed != NotePlace::Auto) return GeometryAt(r.Fixed, r.X, r.Y, r.Width, r.Height, r.Distance);
    NoteGeometry best, before;
    double bestCost = INFINITY, beforeCost = INFINITY;
    int order = 0;
    for (const Direction &d : Directions) {
        const NoteGeometry g = GeometryAt(d.Place, r.X, r.Y, r.Width, r.Height, r.Distance);
        const double cost = Cost(r, g) + 0.1 * order++; // among equals, the earlier place
        if (cost < bestCost) best = g, bestCost = cost;
        if (d.Place == r.Before) before = g, beforeCost = cost;
    }
    // The place of the frame before stays unless another crosses clearly less.
    return beforeCost <= bestCost + 6 ? before : best;
}

} // namespace host::annotate
