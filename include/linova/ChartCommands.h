/*
 * linova/ChartCommands.h - the command blocks of the chart plug-in (LINOVA).
 *
 * Plain C99, for hosts written in C or C++. A block is packed and little-endian: each
 * field starts right after the one before it. Offsets count bytes from the start of the
 * block. Every block but CreateChart and RepeatNextRange carries the handle of the chart
 * or line it addresses in an 8-byte field at offset 2 (bytes 2..5 hold the handle, 6..9
 * are ignored). Durations are in the host's time unit, the clock given to Go; easing
 * kinds are ekLinear to ekElastic (HostAbi.h). Texts are zero-terminated 8-bit strings.
 *
 * The encoders write one block into a caller's buffer and return its length. The fixed-
 * size ones need a buffer of the command's ...Length bytes; the two with a text take the
 * buffer's capacity and write nothing when the block does not fit (the returned length
 * then says how much is needed).
 */
#ifndef LINOVA_CHARTCOMMANDS_H
#define LINOVA_CHARTCOMMANDS_H

#include "HostAbi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Command codes ----------------------------------------------------------------- */

enum {
    ccCreateChart = 1,     /* creates a hidden chart; answers its handle */
    ccDestroyChart = 2,    /* destroys a chart with its lines */
    ccMoveChart = 3,       /* glides the plot rectangle and its z */
    ccSetChartRange = 4,   /* glides the data ranges */
    ccSetChartStyle = 5,   /* axes on or off, background colour */
    ccSetChartAxes = 6,    /* axis width, colours, tick steps, tick and axis modes */
    ccSetChartFont = 7,    /* label font: size, weight, face, italic */
    ccCreateLine = 8,      /* creates a hidden, empty line at the end of a chart's lines; answers its handle */
    ccDestroyLine = 9,     /* destroys a line */
    ccLoadLine = 10,       /* appends the points of a point file found against the host's base path */
    ccSetLineClip = 11,    /* glides the visible part of a line */
    ccSetLineOffset = 12,  /* glides a line's shift in data units */
    ccSetLineAlpha = 13,   /* glides a line's opacity */
    ccShowLine = 14,       /* shows or hides a line */
    ccShowChart = 15,      /* shows or hides a chart with its lines */
    ccRepeatNextRange = 16 /* makes the next SetChartRange, of any chart, repeat its period */
};

/* ---- Framing ----------------------------------------------------------------------- */

enum {
    ChartHandleAt = 2,      /* u32 handle of the chart or line, then 4 ignored bytes */
    ChartHandleReach = 6,   /* a handle-only block is read up to here */
    ChartParamsAt = 10,     /* the first parameter of every command that has one */
    HandleReplyLength = 8   /* CreateChart and CreateLine answer 8 bytes: u32 handle, 4 undefined */
};

/* ---- Block layouts ------------------------------------------------------------------- */

enum {
    CreateChartLength = 2,      /* code only */
    RepeatNextRangeLength = 2,  /* code only */
    HandleOnlyLength = 10,      /* DestroyChart, CreateLine (a chart) and DestroyLine (a line) */

    MoveChartDurationAt = 10,   /* u32 duration of the move */
    MoveChartEaseAt = 14,       /* u8 easing kind */
    MoveChartTopAt = 15,        /* f32 new top edge, scene units */
    MoveChartLeftAt = 19,       /* f32 new left edge */
    MoveChartWidthAt = 23,      /* f32 new width (right = left + width) */
    MoveChartHeightAt = 27,     /* f32 new height (bottom = top - height) */
    MoveChartZAt = 31,          /* f32 new z of the chart's plane */
    MoveChartLength = 35,

    SetChartRangeDurationAt = 10, /* u32 duration of the change */
    SetChartRangeEaseAt = 14,     /* u8 easing kind */
    SetChartRangeXMinAt = 15,     /* f32 data value at the plot's left edge */
    SetChartRangeYMinAt = 19,     /* f32 data value at the plot's bottom edge */
    SetChartRangeXMaxAt = 23,     /* f32 data value at the plot's right edge */
    SetChartRangeYMaxAt = 27,     /* f32 data value at the plot's top edge */
    SetChartRangeLength = 31,

    SetChartStyleAxesAt = 10,      /* u8 flag: axes drawn (0 no, else yes) */
    SetChartStyleBackColorAt = 11, /* u32 ARGB background colour, 0 for none */
    SetChartStyleLength = 15,

    SetChartAxesWidthAt = 10,      /* f32 axis band width, scene units */
    SetChartAxesXColorAt = 14,     /* u32 ARGB colour of the x axis, its ticks and labels */
    SetChartAxesYColorAt = 18,     /* u32 ARGB colour of the y axis */
    SetChartAxesXStepAt = 22,      /* f64 data units between x ticks (kept as a float) */
    SetChartAxesYStepAt = 30,      /* f64 data units between y ticks */
    SetChartAxesHideXTicksAt = 38, /* u8 flag: no x ticks */
    SetChartAxesHideYTicksAt = 39, /* u8 flag: no y ticks */
    SetChartAxesXModeAt = 40,      /* u8 x axis mode, amNone to amLabelsAbove */
    SetChartAxesYModeAt = 41,      /* u8 y axis mode, amNone to amLabelsRight */
    SetChartAxesReservedAt = 42,   /* 2 bytes, ignored */
    SetChartAxesLength = 44,

    SetChartFontSizeAt = 10,   /* f32 label height, fraction of the 2-unit view height */
    SetChartFontWeightAt = 14, /* u8 weight, handed to the font unchanged */
    SetChartFontFaceAt = 15,   /* text: face name; the u8 italic flag follows its zero */
    SetChartFontMinLength = 17, /* with an empty face; add the face's length */

    LoadLineUnusedAt = 10,   /* f32 without effect */
    LoadLineFileAt = 14,     /* text: point file name, resolved against the base path */
    LoadLineMinLength = 15,  /* with an empty name; add the name's length */

    SetLineClipLeftAt = 10,     /* f32 left edge, fraction of the plot width from its left */
    SetLineClipTopAt = 14,      /* f32 top edge, fraction of the plot height from its top */
    SetLineClipRightAt = 18,    /* f32 right edge, fraction of the plot width */
    SetLineClipBottomAt = 22,   /* f32 bottom edge, fraction of the plot height */
    SetLineClipDurationAt = 26, /* u32 duration of the change */
    SetLineClipEaseAt = 30,     /* u8 easing kind */
    SetLineClipLength = 31,

    SetLineOffsetXAt = 10,        /* f64 shift along x, data units */
    SetLineOffsetYAt = 18,        /* f64 shift along y, data units */
    SetLineOffsetDurationAt = 26, /* u32 duration of the change */
    SetLineOffsetEaseAt = 30,     /* u8 easing kind */
    SetLineOffsetLength = 31,

    SetLineAlphaAt = 10,         /* u8 opacity, 0 transparent to 255 opaque */
    SetLineAlphaDurationAt = 11, /* u32 duration of the change */
    SetLineAlphaEaseAt = 15,     /* u8 easing kind */
    SetLineAlphaLength = 16,

    ShowVisibleAt = 10, /* ShowLine and ShowChart: u8 flag, 0 hides, else shows */
    ShowLength = 11
};

/* Axis modes (SetChartAxes): what an axis shows; 3 and above act as 3. */
enum {
    amNone = 0,         /* no axis */
    amTicks = 1,        /* band and ticks, no labels */
    amLabelsBelow = 2,  /* x: labels below the axis */
    amLabelsLeft = 2,   /* y: labels left of the axis */
    amLabelsAbove = 3,  /* x: labels above the axis */
    amLabelsRight = 3   /* y: labels right of the axis */
};

/* There is no repeat field: RepeatNextRange arms a flag that the next SetChartRange of any
   chart takes over, and that range tween then repeats its period until it is replaced. */

/* ---- Encoders ---------------------------------------------------------------------- */

static inline uint32_t ChartBlockStart(uint8_t *out, uint16_t code, uint32_t handle) {
    BlockPutU16(out + CommandCodeAt, code);
    BlockPutU32(out + ChartHandleAt, handle);
    BlockPutU32(out + ChartHandleAt + 4, 0);
    return ChartParamsAt;
}

static inline uint32_t EncodeCreateChart(uint8_t *out) {
    BlockPutU16(out + CommandCodeAt, ccCreateChart);
    return CreateChartLength;
}

static inline uint32_t EncodeRepeatNextRange(uint8_t *out) {
    BlockPutU16(out + CommandCodeAt, ccRepeatNextRange);
    return RepeatNextRangeLength;
}

/* DestroyChart and CreateLine (handle: a chart) or DestroyLine (handle: a line). */
static inline uint32_t EncodeHandleOnly(uint8_t *out, uint16_t code, uint32_t handle) {
    return ChartBlockStart(out, code, handle);
}

static inline uint32_t EncodeMoveChart(uint8_t *out, uint32_t chart, uint32_t duration, uint8_t ease, float top,
                                       float left, float width, float height, float z) {
    ChartBlockStart(out, ccMoveChart, chart);
    BlockPutU32(out + MoveChartDurationAt, duration);
    BlockPutU8(out + MoveChartEaseAt, ease);
    BlockPutF32(out + MoveChartTopAt, top);
    BlockPutF32(out + MoveChartLeftAt, left);
    BlockPutF32(out + MoveChartWidthAt, width);
    BlockPutF32(out + MoveChartHeightAt, height);
    BlockPutF32(out + MoveChartZAt, z);
    return MoveChartLength;
}

static inline uint32_t EncodeSetChartRange(uint8_t *out, uint32_t chart, uint32_t duration, uint8_t ease,
                                           float xMin, float yMin, float xMax, float yMax) {
    ChartBlockStart(out, ccSetChartRange, chart);
    BlockPutU32(out + SetChartRangeDurationAt, duration);
    BlockPutU8(out + SetChartRangeEaseAt, ease);
    BlockPutF32(out + SetChartRangeXMinAt, xMin);
    BlockPutF32(out + SetChartRangeYMinAt, yMin);
    BlockPutF32(out + SetChartRangeXMaxAt, xMax);
    BlockPutF32(out + SetChartRangeYMaxAt, yMax);
    return SetChartRangeLength;
}

static inline uint32_t EncodeSetChartStyle(uint8_t *out, uint32_t chart, uint8_t axes, uint32_t backColor) {
    ChartBlockStart(out, ccSetChartStyle, chart);
    BlockPutU8(out + SetChartStyleAxesAt, axes);
    BlockPutU32(out + SetChartStyleBackColorAt, backColor);
    return SetChartStyleLength;
}

static inline uint32_t EncodeSetChartAxes(uint8_t *out, uint32_t chart, float width, uint32_t xColor,
                                          uint32_t yColor, double xStep, double yStep, uint8_t hideXTicks,
                                          uint8_t hideYTicks, uint8_t xMode, uint8_t yMode) {
    ChartBlockStart(out, ccSetChartAxes, chart);
    BlockPutF32(out + SetChartAxesWidthAt, width);
    BlockPutU32(out + SetChartAxesXColorAt, xColor);
    BlockPutU32(out + SetChartAxesYColorAt, yColor);
    BlockPutF64(out + SetChartAxesXStepAt, xStep);
    BlockPutF64(out + SetChartAxesYStepAt, yStep);
    BlockPutU8(out + SetChartAxesHideXTicksAt, hideXTicks);
    BlockPutU8(out + SetChartAxesHideYTicksAt, hideYTicks);
    BlockPutU8(out + SetChartAxesXModeAt, xMode);
    BlockPutU8(out + SetChartAxesYModeAt, yMode);
    BlockPutU16(out + SetChartAxesReservedAt, 0);
    return SetChartAxesLength;
}

/* Writes nothing when the block (SetChartFontMinLength + strlen(face)) exceeds `capacity`. */
static inline uint32_t EncodeSetChartFont(uint8_t *out, uint32_t capacity, uint32_t chart, float size,
                                          uint8_t weight, const char *face, uint8_t italic) {
    const size_t n = strlen(face);
    const uint32_t length = (uint32_t)(SetChartFontMinLength + n);
    if (length > capacity) return length;
    ChartBlockStart(out, ccSetChartFont, chart);
    BlockPutF32(out + SetChartFontSizeAt, size);
    BlockPutU8(out + SetChartFontWeightAt, weight);
    memcpy(out + SetChartFontFaceAt, face, n + 1);
    BlockPutU8(out + SetChartFontFaceAt + n + 1, italic);
    return length;
}

/* Writes nothing when the block (LoadLineMinLength + strlen(file)) exceeds `capacity`. */
static inline uint32_t EncodeLoadLine(uint8_t *out, uint32_t capacity, uint32_t line, const char *file) {
    const size_t n = strlen(file);
    const uint32_t length = (uint32_t)(LoadLineMinLength + n);
    if (length > capacity) return length;
    ChartBlockStart(out, ccLoadLine, line);
    BlockPutF32(out + LoadLineUnusedAt, 0.0f);
    memcpy(out + LoadLineFileAt, file, n + 1);
    return length;
}

static inline uint32_t EncodeSetLineClip(uint8_t *out, uint32_t line, float left, float top, float right,
                                         float bottom, uint32_t duration, uint8_t ease) {
    ChartBlockStart(out, ccSetLineClip, line);
    BlockPutF32(out + SetLineClipLeftAt, left);
    BlockPutF32(out + SetLineClipTopAt, top);
    BlockPutF32(out + SetLineClipRightAt, right);
    BlockPutF32(out + SetLineClipBottomAt, bottom);
    BlockPutU32(out + SetLineClipDurationAt, duration);
    BlockPutU8(out + SetLineClipEaseAt, ease);
    return SetLineClipLength;
}

static inline uint32_t EncodeSetLineOffset(uint8_t *out, uint32_t line, double x, double y, uint32_t duration,
                                           uint8_t ease) {
    ChartBlockStart(out, ccSetLineOffset, line);
    BlockPutF64(out + SetLineOffsetXAt, x);
    BlockPutF64(out + SetLineOffsetYAt, y);
    BlockPutU32(out + SetLineOffsetDurationAt, duration);
    BlockPutU8(out + SetLineOffsetEaseAt, ease);
    return SetLineOffsetLength;
}

static inline uint32_t EncodeSetLineAlpha(uint8_t *out, uint32_t line, uint8_t alpha, uint32_t duration,
                                          uint8_t ease) {
    ChartBlockStart(out, ccSetLineAlpha, line);
    BlockPutU8(out + SetLineAlphaAt, alpha);
    BlockPutU32(out + SetLineAlphaDurationAt, duration);
    BlockPutU8(out + SetLineAlphaEaseAt, ease);
    return SetLineAlphaLength;
}

/* ShowChart (handle: a chart) or ShowLine (handle: a line). */
static inline uint32_t EncodeShow(uint8_t *out, uint16_t code, uint32_t handle, uint8_t visible) {
    ChartBlockStart(out, code, handle);
    BlockPutU8(out + ShowVisibleAt, visible);
    return ShowLength;
}

/* ---- Reply ------------------------------------------------------------------------- */

/* The handle in the reply of CreateChart or CreateLine (EvalResult Data and Count); 0 when
   there is no reply, which happens when the command named no live chart. */
static inline uint32_t DecodeHandleReply(const void *data, int32_t count) {
    if (data == NULL || count < 4) return 0;
    return BlockGetU32((const uint8_t *)data);
}

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* LINOVA_CHARTCOMMANDS_H */
