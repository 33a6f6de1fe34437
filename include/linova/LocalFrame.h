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
 * A host therefore hands the plug-in numbers in a local frame per axis: an origin and a
 * unit, chosen once from all the data and ranges a chart will show, so that what the plug-in
 * sees lies between about 0 and 1. Points, ranges and line offsets go in as
 * linova_frame_local(); the axes the host draws, its labels and anything the user reads are
 * computed back with linova_frame_user(). Data already near zero (within 16 spans of it) keep
 * the identity frame, so their numbers pass unchanged.
 *
 * Names: prefixed as in HostAbi.h; the short names (LocalFrameFor, FrameLocal, FrameUser)
 * are aliases, left out under LINOVA_PREFIXED_ONLY.
 */
#ifndef LINOVA_LOCALFRAME_H
#define LINOVA_LOCALFRAME_H

#include <math.h>

#ifdef __cplusplus
extern "C" {
#endif

/* local = (user - origin) / unit; user = origin + local * unit. */
typedef struct linova_axis_frame {
    double origin;
    double unit; /* a power of two: the division and the multiplication are exact */
} linova_axis_frame;

/* How far from zero, in spans, the identity frame still places every point within a
   hundredth of a pixel on a 4096-pixel plot. */
#define LINOVA_FRAME_NEAR_ZERO 16.0

/* The frame of an axis whose data and ranges, over the whole animation, lie in [lo, hi]. */
static inline linova_axis_frame linova_local_frame_for(double lo, double hi) {
    linova_axis_frame frame = {0.0, 1.0};
    if (!isfinite(lo) || !isfinite(hi) || hi < lo) return frame;
    const double span = hi - lo;
    const double reach = fabs(lo) > fabs(hi) ? fabs(lo) : fabs(hi);
    if (span > 0 && reach <= LINOVA_FRAME_NEAR_ZERO * span && reach >= 1e-30 && reach <= 1e30) return frame;
    int exponent = 0;
    frexp(span > 0 ? span : (reach > 0 ? reach : 1.0), &exponent);
    frame.origin = lo;
    frame.unit = ldexp(1.0, exponent); /* the power of two at or above the span */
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

#if !defined(LINOVA_PREFIXED_ONLY)
#define LocalFrameFor linova_local_frame_for
#define FrameLocal linova_frame_local
#define FrameUser linova_frame_user
#endif

#endif /* LINOVA_LOCALFRAME_H */
