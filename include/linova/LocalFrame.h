/*
 * linova/LocalFrame.h - data the chart plug-in can place exactly, at any magnitude.
 *
 * Plain C99, for hosts written in C or C++. The plug-in holds a line's points and a chart's
 * ranges as 32-bit floats and maps them onto the plot with a world matrix whose scale is
 * the difference of two mapped scene coordinates. Near zero that is exact to far below a
 * pixel; far from zero it is not: with x in years near 2004 and 270 pixels a year, both
 * mapped coordinates are about -535,000, where a float's step is 0.06, so the scale is off
 * by up to 2e-4 and a point lands up to 125 pixels from its place. Unix seconds (1.7e9) do
 * not even fit a float's 24 bits: neighbouring values 128 seconds apart read the same.
 *
 * The scale's error is a float's step at the mapped coordinates, which grow with the
 * values' distance from zero in spans; a point's error is that times its value. So a point
 * of value v on an axis of span s lands within 1.2e-7 * (v / s + 1) * v * P pixels of its
 * place on a plot P pixels long: nothing for values of a few units, a hundredth of a pixel
 * at 4096 pixels for v * (v / s + 1) = 16, and no line at all for hundreds of millions (the
 * scale is then below a float's step and comes out as 0).
 *
 * A host therefore hands the plug-in numbers in a local frame per axis: an origin and a
 * unit, chosen once from all the data and ranges a chart will show, so that what the plug-in
 * sees lies between 0 and 1. Points, ranges and line offsets go in as linova_frame_local();
 * the axes the host draws, its labels and anything the user reads are computed back with
 * linova_frame_user(). Data already small (v * (v / s + 1) at most 16) keep the identity
 * frame, so their numbers pass unchanged.
 *
 * A float holds a local number to 6e-8 of its size, so a point lands best near the origin.
 * Where a range narrows (a zoom from a billion wide to a thousand), the origin goes to the
 * middle of the narrowest range shown: there the points are small numbers; where the range
 * is wide, the larger numbers' steps are far below a pixel of it.
 *
 * Names: prefixed as in HostAbi.h; the short names (LocalFrameFor, FrameLocal, FrameUser)
 * are aliases, defined only under LINOVA_SHORT_NAMES.
 */
#ifndef LINOVA_LOCALFRAME_H
#define LINOVA_LOCALFRAME_H

#include "HostAbi.h" /* memcpy, uint64_t */

#ifdef __cplusplus
extern "C" {
#endif

/* local = (user - origin) / unit; user = origin + local * unit. */
typedef struct linova_axis_frame {
    double origin;
    double unit; /* a power of two: the division and the multiplication are exact */
} linova_axis_frame;

/* The largest v * (v / s + 1) that keeps the identity frame: every point within a hundredth
   of a pixel on a 4096-pixel plot. */
#define LINOVA_FRAME_NEAR_ZERO 16.0

/* Whether v is a number (not infinite, not NaN): without <math.h>, so no libm to link. */
static inline int linova_frame_finite(double v) { return v == v && v - v == 0; }

/* The power of two at or above v (> 0 and finite). */
static inline double linova_frame_power_of_two_above(double v) {
    uint64_t bits;
    double power;
    memcpy(&bits, &v, 8);
    bits = (bits >> 52 & 0x7FF) + ((bits & 0xFFFFFFFFFFFFFull) != 0 ? 1 : 0); /* the exponent, up when not exact */
    if (bits == 0) bits = 1;                                                  /* below the normal numbers */
    if (bits > 0x7FE) bits = 0x7FE;                                           /* beyond them */
    bits <<= 52;
    memcpy(&power, &bits, 8);
    return power;
}

/* The frame of an axis whose data and ranges, over the whole animation, lie in [lo, hi], and
   whose narrowest range shown is [near_lo, near_hi] (the data's extent when no range is
   narrower). */
static inline linova_axis_frame linova_local_frame_for(double lo, double hi, double near_lo, double near_hi) {
    linova_axis_frame frame = {0.0, 1.0};
    double span, reach;
    if (!linova_frame_finite(lo) || !linova_frame_finite(hi) || hi < lo) return frame;
    span = hi - lo;
    reach = (lo < 0 ? -lo : lo) > (hi < 0 ? -hi : hi) ? (lo < 0 ? -lo : lo) : (hi < 0 ? -hi : hi);
    if (span > 0 && reach * (reach / span + 1) <= LINOVA_FRAME_NEAR_ZERO && reach >= 1e-30) return frame;
    frame.origin = linova_frame_finite(near_lo) && linova_frame_finite(near_hi) ? near_lo / 2 + near_hi / 2 : lo;
    frame.unit = linova_frame_power_of_two_above(span > 0 ? span : (reach > 0 ? reach : 1.0));
    return frame;
}

static inline double linova_frame_local(linova_axis_frame frame, double user) {
    return (user - frame.origin) / frame.unit;
}

static inline double linova_frame_user(linova_axis_frame frame, double local) {
    return frame.origin + local * frame.unit;
}

/* A distance (a line's offset) in the frame: no origin. */
static inline double linova_frame_local_distance(linova_axis_frame frame, double user) { return user / frame.unit; }
static inline double linova_frame_user_distance(linova_axis_frame frame, double local) { return local * frame.unit; }

static inline int linova_frame_is_identity(linova_axis_frame frame) { return frame.origin == 0.0 && frame.unit == 1.0; }

#ifdef __cplusplus
}
#endif

#if defined(LINOVA_SHORT_NAMES) && !defined(LINOVA_PREFIXED_ONLY)
#define LocalFrameFor linova_local_frame_for
#define FrameLocal linova_frame_local
#define FrameUser linova_frame_user
#endif

#endif /* LINOVA_LOCALFRAME_H */
