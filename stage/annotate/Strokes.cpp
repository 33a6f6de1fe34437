/*
 * Draws straight segments and round dots out of the painter's triangles, with no curve or line
 * call of its own. Each shape is a core in full colour with a rim around it whose outer corners
 * keep the same red, green and blue but have zero alpha, so the blend across the rim gives the
 * soft edge. Both shapes build the rim from four-cornered pieces.
 */
#include "Strokes.h"

#include <algorithm>
#include <cmath>

namespace host::annotate {

namespace {

constexpr double Pi = 3.14159265358979323846;

// Two triangles of the quad a, b, c, d (in order round it), with the corners' colours.
void Quad(chrome::Painter &p, const double (&x)[4], const double (&y)[4], const uint32_t (&c)[4]) {
    p.Triangle({x[0], x[1], x[2]}, {y[0], y[1], y[2]}, {c[0], c[1], c[2]});
    p.Triangle({x[0], x[2], x[3]}, {y[0], y[2], y[3]}, {c[0], c[2], c[3]});
}

} // namespace

// Scales only the top byte and keeps the colour bits: 0x80FF0000 at 0.5 turns 128 into 64 and
// gives 0x40FF0000. A factor outside 0..1 is clamped, so the alpha can't spill over.
uint32_t Faded(uint32_t argb, double alpha) {
    const auto a = static_cast<uint32_t>(std::lround(std::clamp(alpha, 0.0, 1.0) * static_cast<double>(argb >> 24)));
    return (argb & 0xFFFFFF) | a << 24;
}

void Segment(chrome::Painter &p, double x0, double y0, double x1, double y1, double width, uint32_t argb) {
    const double length = std::hypot(x1 - x0, y1 - y0);
    // Written as a negation so that a NaN length leaves here too, before the divisions below.
    if (!(length > 0)) return;
    // Across the segment: a core of full colour and a pixel each side fading to nothing.
    const double nx = -(y1 - y0) / length, ny = (x1 - x0) / length;
    // A width of 3 gives a core to 1 and a rim to 2 on each side; a width of 1 or less has no
    // core, only the two rims meeting at the centre line.
    const double core = std::max(0.0, width / 2 - 0.5), outer = width / 2 + 0.5;
    const uint32_t clear = argb & 0xFFFFFF;
    // A stroke thinner than a pixel is a faint one.
    const uint32_t full = width < 1 ? Faded(argb, width) : argb;
    for (double side : {-1.0, 1.0}) {
        const double ci = side * core, co = side * outer;
        Quad(p, {x0 + nx * ci, x1 + nx * ci, x1 + nx * co, x0 + nx * co},
             {y0 + ny * ci, y1 + ny * ci, y1 + ny * co, y0 + ny * co}, {full, full, clear, clear});
    }
    if (core > 0)
        Quad(p, {x0 - nx * core, x1 - nx * core, x1 + nx * core, x0 + nx * core},
             {y0 - ny * core, y1 - ny * core, y1 + ny * core, y0 + ny * core}, {full, full, full, full});
}

void Dot(chrome::Painter &p, double x, double y, double radius, uint32_t argb) {
    if (!(radius > 0)) return;
    // The side count grows with the radius: 3.5 gives 14 sides, while tiny dots still get 12.
    const int sides = std::clamp(static_cast<int>(radius * 4), 12, 64);
    const double inner = std::max(0.0, radius - 0.5), outer = radius + 0.5;
    const uint32_t clear = argb & 0xFFFFFF;
    for (int k = 0; k < sides; ++k) {
        const double a0 = 2 * Pi * k / sides, a1 = 2 * Pi * (k + 1) / sides;
        const double c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
        p.Triangle({x, x + c0 * inner, x + c1 * inner}, {y, y + s0 * inner, y + s1 * inner}, {argb, argb, argb});
        Quad(p, {x + c0 * inner, x + c1 * inner, x + c1 * outer, x + c0 * outer},
             {y + s0 * inner, y + s1 * inner, y + s1 * outer, y + s0 * outer}, {argb, argb, clear, clear});
    }
}

} // namespace host::annotate
