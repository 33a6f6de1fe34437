/*
 * linova/ChartCommands.h - the command blocks of the chart plug-in (LINOVA).
 *
 * Plain C99, for hosts written in C or C++. A block is packed and little-endian: each
 * field starts right after the one before it. Offsets count bytes from the start of the
 * block. Every block but CreateChart and RepeatNextRange carries the handle of the chart
 * or line it addresses in an 8-byte field at offset 2 (bytes 2..5 hold the handle, 6..9
 * are ignored). Durations are in the host's time unit, the clock given to Go; easing
 * kinds are LINOVA_EK_LINEAR to LINOVA_EK_ELASTIC (HostAbi.h). Texts are zero-terminated
 * 8-bit strings.
 *
 * The encoders write one block into a caller's buffer and return its length. The fixed-
 * size ones need a buffer of the command's ..._LENGTH bytes; the two with a text take the
 * buffer's capacity and write nothing when the block does not fit (the returned length
 * then says how much is needed).
 *
 * Names: prefixed as in HostAbi.h (LINOVA_CHART_CMD_CREATE_CHART, linova_encode_move_chart);
 * the chart's command codes are LINOVA_CHART_CMD_*, the camera's LINOVA_CAMERA_CMD_*. The
 * short names (ccCreateChart, EncodeMoveChart) are aliases, defined only under
 * LINOVA_SHORT_NAMES; the 1.0 codes' names (LINOVA_CC_CREATE_CHART) only under
 * LINOVA_LEGACY_NAMES.
 */
#ifndef LINOVA_CHARTCOMMANDS_H
#define LINOVA_CHARTCOMMANDS_H

#include "HostAbi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Command codes ----------------------------------------------------------------- */

typedef enum linova_chart_command {
    LINOVA_CHART_CMD_CREATE_CHART = 1,      /* creates a hidden chart; answers its handle */
    LINOVA_CHART_CMD_DESTROY_CHART = 2,     /* destroys a chart with its lines */
    LINOVA_CHART_CMD_MOVE_CHART = 3,        /* glides the plot rectangle and its z */
    LINOVA_CHART_CMD_SET_CHART_RANGE = 4,   /* glides the data ranges */
    LINOVA_CHART_CMD_SET_CHART_STYLE = 5,   /* axes on or off, background colour */
    LINOVA_CHART_CMD_SET_CHART_AXES = 6,    /* axis width, colours, tick steps, tick and axis modes */
    LINOVA_CHART_CMD_SET_CHART_FONT = 7,    /* label font: size, weight, face, italic */
    LINOVA_CHART_CMD_CREATE_LINE = 8,       /* creates a hidden, empty line after a chart's lines; answers its handle */
    LINOVA_CHART_CMD_DESTROY_LINE = 9,      /* destroys a line */
    LINOVA_CHART_CMD_LOAD_LINE = 10,        /* appends the points of a point file found against the host's base path */
    LINOVA_CHART_CMD_SET_LINE_CLIP = 11,    /* glides the visible part of a line */
    LINOVA_CHART_CMD_SET_LINE_OFFSET = 12,  /* glides a line's shift in data units */
    LINOVA_CHART_CMD_SET_LINE_ALPHA = 13,   /* glides a line's opacity */
    LINOVA_CHART_CMD_SHOW_LINE = 14,        /* shows or hides a line */
    LINOVA_CHART_CMD_SHOW_CHART = 15,       /* shows or hides a chart with its lines */
    LINOVA_CHART_CMD_REPEAT_NEXT_RANGE = 16 /* makes the next SetChartRange, of any chart, repeat its period */
} linova_chart_command;

/* ---- Framing ----------------------------------------------------------------------- */

typedef enum linova_chart_framing {
    LINOVA_CHART_HANDLE_AT = 2,    /* u32 handle of the chart or line, then 4 ignored bytes */
    LINOVA_CHART_HANDLE_REACH = 6, /* a handle-only block is read up to here */
    LINOVA_CHART_PARAMS_AT = 10,   /* the first parameter of every command that has one */
    LINOVA_HANDLE_REPLY_LENGTH = 8 /* CreateChart and CreateLine answer 8 bytes: u32 handle, 4 undefined */
} linova_chart_framing;

/* ---- Block layouts ------------------------------------------------------------------- */

typedef enum linova_chart_layout {
    LINOVA_CREATE_CHART_LENGTH = 2,             /* code only */
    LINOVA_REPEAT_NEXT_RANGE_LENGTH = 2,        /* code only */
    LINOVA_HANDLE_ONLY_LENGTH = 10,             /* DestroyChart, CreateLine (a chart) and DestroyLine (a line) */

    LINOVA_MOVE_CHART_DURATION_AT = 10,         /* u32 duration of the move */
    LINOVA_MOVE_CHART_EASE_AT = 14,             /* u8 easing kind */
    LINOVA_MOVE_CHART_TOP_AT = 15,              /* f32 new top edge, scene units */
    LINOVA_MOVE_CHART_LEFT_AT = 19,             /* f32 new left edge */
    LINOVA_MOVE_CHART_WIDTH_AT = 23,            /* f32 new width (right = left + width) */
    LINOVA_MOVE_CHART_HEIGHT_AT = 27,           /* f32 new height (bottom = top - height) */
    LINOVA_MOVE_CHART_Z_AT = 31,                /* f32 new z of the chart's plane */
    LINOVA_MOVE_CHART_LENGTH = 35,

    LINOVA_SET_CHART_RANGE_DURATION_AT = 10,    /* u32 duration of the change */
    LINOVA_SET_CHART_RANGE_EASE_AT = 14,        /* u8 easing kind */
    LINOVA_SET_CHART_RANGE_X_MIN_AT = 15,       /* f32 data value at the plot's left edge */
    LINOVA_SET_CHART_RANGE_Y_MIN_AT = 19,       /* f32 data value at the plot's bottom edge */
    LINOVA_SET_CHART_RANGE_X_MAX_AT = 23,       /* f32 data value at the plot's right edge */
    LINOVA_SET_CHART_RANGE_Y_MAX_AT = 27,       /* f32 data value at the plot's top edge */
    LINOVA_SET_CHART_RANGE_LENGTH = 31,

    LINOVA_SET_CHART_STYLE_AXES_AT = 10,        /* u8 flag: axes drawn (0 no, else yes) */
    LINOVA_SET_CHART_STYLE_BACK_COLOR_AT = 11,  /* u32 ARGB background colour, 0 for none */
    LINOVA_SET_CHART_STYLE_LENGTH = 15,

    LINOVA_SET_CHART_AXES_WIDTH_AT = 10,        /* f32 axis band width, scene units */
    LINOVA_SET_CHART_AXES_X_COLOR_AT = 14,      /* u32 ARGB colour of the x axis, its ticks and labels */
    LINOVA_SET_CHART_AXES_Y_COLOR_AT = 18,      /* u32 ARGB colour of the y axis */
    LINOVA_SET_CHART_AXES_X_STEP_AT = 22,       /* f64 data units between x ticks (kept as a float) */
    LINOVA_SET_CHART_AXES_Y_STEP_AT = 30,       /* f64 data units between y ticks */
    LINOVA_SET_CHART_AXES_HIDE_X_TICKS_AT = 38, /* u8 flag: no x ticks */
    LINOVA_SET_CHART_AXES_HIDE_Y_TICKS_AT = 39, /* u8 flag: no y ticks */
    LINOVA_SET_CHART_AXES_X_MODE_AT = 40,       /* u8 x axis mode, LINOVA_AM_NONE to LINOVA_AM_LABELS_ABOVE */
    LINOVA_SET_CHART_AXES_Y_MODE_AT = 41,       /* u8 y axis mode, LINOVA_AM_NONE to LINOVA_AM_LABELS_RIGHT */
    LINOVA_SET_CHART_AXES_RESERVED_AT = 42,     /* 2 bytes, ignored */
    LINOVA_SET_CHART_AXES_LENGTH = 44,

    LINOVA_SET_CHART_FONT_SIZE_AT = 10,         /* f32 label height, fraction of the 2-unit view height */
    LINOVA_SET_CHART_FONT_WEIGHT_AT = 14,       /* u8 weight, handed to the font unchanged */
    LINOVA_SET_CHART_FONT_FACE_AT = 15,         /* text: face name; the u8 italic flag follows its zero */
    LINOVA_SET_CHART_FONT_MIN_LENGTH = 17,      /* with an empty face; add the face's length */

    LINOVA_LOAD_LINE_UNUSED_AT = 10,            /* f32 without effect */
    LINOVA_LOAD_LINE_FILE_AT = 14,              /* text: point file name, resolved against the base path */
    LINOVA_LOAD_LINE_MIN_LENGTH = 15,           /* with an empty name; add the name's length */

    LINOVA_SET_LINE_CLIP_LEFT_AT = 10,          /* f32 left edge, fraction of the plot width from its left */
    LINOVA_SET_LINE_CLIP_TOP_AT = 14,           /* f32 top edge, fraction of the plot height from its top */
    LINOVA_SET_LINE_CLIP_RIGHT_AT = 18,         /* f32 right edge, fraction of the plot width */
    LINOVA_SET_LINE_CLIP_BOTTOM_AT = 22,        /* f32 bottom edge, fraction of the plot height */
    LINOVA_SET_LINE_CLIP_DURATION_AT = 26,      /* u32 duration of the change */
    LINOVA_SET_LINE_CLIP_EASE_AT = 30,          /* u8 easing kind */
    LINOVA_SET_LINE_CLIP_LENGTH = 31,

    LINOVA_SET_LINE_OFFSET_X_AT = 10,           /* f64 shift along x, data units */
    LINOVA_SET_LINE_OFFSET_Y_AT = 18,           /* f64 shift along y, data units */
    LINOVA_SET_LINE_OFFSET_DURATION_AT = 26,    /* u32 duration of the change */
    LINOVA_SET_LINE_OFFSET_EASE_AT = 30,        /* u8 easing kind */
    LINOVA_SET_LINE_OFFSET_LENGTH = 31,

    LINOVA_SET_LINE_ALPHA_AT = 10,              /* u8 opacity, 0 transparent to 255 opaque */
    LINOVA_SET_LINE_ALPHA_DURATION_AT = 11,     /* u32 duration of the change */
    LINOVA_SET_LINE_ALPHA_EASE_AT = 15,         /* u8 easing kind */
    LINOVA_SET_LINE_ALPHA_LENGTH = 16,

    LINOVA_SHOW_VISIBLE_AT = 10,                /* ShowLine and ShowChart: u8 flag, 0 hides, else shows */
    LINOVA_SHOW_LENGTH = 11
} linova_chart_layout;

/* Axis modes (SetChartAxes): what an axis shows; 3 and above act as 3. */
typedef enum linova_axis_mode {
    LINOVA_AM_NONE = 0,         /* no axis */
    LINOVA_AM_TICKS = 1,        /* band and ticks, no labels */
    LINOVA_AM_LABELS_BELOW = 2, /* x: labels below the axis */
    LINOVA_AM_LABELS_LEFT = 2,  /* y: labels left of the axis */
    LINOVA_AM_LABELS_ABOVE = 3, /* x: labels above the axis */
    LINOVA_AM_LABELS_RIGHT = 3  /* y: labels right of the axis */
} linova_axis_mode;

/* There is no repeat field: RepeatNextRange arms a flag that the next SetChartRange of any
   chart takes over, and that range tween then repeats its period until it is replaced. */

/* ---- Encoders ---------------------------------------------------------------------- */

static inline uint32_t linova_chart_block_start(uint8_t *out, uint16_t code, uint32_t handle) {
    linova_block_put_u16(out + LINOVA_COMMAND_CODE_AT, code);
    linova_block_put_u32(out + LINOVA_CHART_HANDLE_AT, handle);
    linova_block_put_u32(out + LINOVA_CHART_HANDLE_AT + 4, 0);
    return LINOVA_CHART_PARAMS_AT;
}

static inline uint32_t linova_encode_create_chart(uint8_t *out) {
    linova_block_put_u16(out + LINOVA_COMMAND_CODE_AT, LINOVA_CHART_CMD_CREATE_CHART);
    return LINOVA_CREATE_CHART_LENGTH;
}

static inline uint32_t linova_encode_repeat_next_range(uint8_t *out) {
    linova_block_put_u16(out + LINOVA_COMMAND_CODE_AT, LINOVA_CHART_CMD_REPEAT_NEXT_RANGE);
    return LINOVA_REPEAT_NEXT_RANGE_LENGTH;
}

/* DestroyChart and CreateLine (handle: a chart) or DestroyLine (handle: a line). */
static inline uint32_t linova_encode_handle_only(uint8_t *out, uint16_t code, uint32_t handle) {
    return linova_chart_block_start(out, code, handle);
}

static inline uint32_t linova_encode_move_chart(uint8_t *out, uint32_t chart, uint32_t duration, uint8_t ease,
                                                float top, float left, float width, float height, float z) {
    linova_chart_block_start(out, LINOVA_CHART_CMD_MOVE_CHART, chart);
    linova_block_put_u32(out + LINOVA_MOVE_CHART_DURATION_AT, duration);
    linova_block_put_u8(out + LINOVA_MOVE_CHART_EASE_AT, ease);
    linova_block_put_f32(out + LINOVA_MOVE_CHART_TOP_AT, top);
    linova_block_put_f32(out + LINOVA_MOVE_CHART_LEFT_AT, left);
    linova_block_put_f32(out + LINOVA_MOVE_CHART_WIDTH_AT, width);
    linova_block_put_f32(out + LINOVA_MOVE_CHART_HEIGHT_AT, height);
    linova_block_put_f32(out + LINOVA_MOVE_CHART_Z_AT, z);
    return LINOVA_MOVE_CHART_LENGTH;
}

static inline uint32_t linova_encode_set_chart_range(uint8_t *out, uint32_t chart, uint32_t duration, uint8_t ease,
                                                     float xMin, float yMin, float xMax, float yMax) {
    linova_chart_block_start(out, LINOVA_CHART_CMD_SET_CHART_RANGE, chart);
    linova_block_put_u32(out + LINOVA_SET_CHART_RANGE_DURATION_AT, duration);
    linova_block_put_u8(out + LINOVA_SET_CHART_RANGE_EASE_AT, ease);
    linova_block_put_f32(out + LINOVA_SET_CHART_RANGE_X_MIN_AT, xMin);
    linova_block_put_f32(out + LINOVA_SET_CHART_RANGE_Y_MIN_AT, yMin);
    linova_block_put_f32(out + LINOVA_SET_CHART_RANGE_X_MAX_AT, xMax);
    linova_block_put_f32(out + LINOVA_SET_CHART_RANGE_Y_MAX_AT, yMax);
    return LINOVA_SET_CHART_RANGE_LENGTH;
}

static inline uint32_t linova_encode_set_chart_style(uint8_t *out, uint32_t chart, uint8_t axes, uint32_t backColor) {
    linova_chart_block_start(out, LINOVA_CHART_CMD_SET_CHART_STYLE, chart);
    linova_block_put_u8(out + LINOVA_SET_CHART_STYLE_AXES_AT, axes);
    linova_block_put_u32(out + LINOVA_SET_CHART_STYLE_BACK_COLOR_AT, backColor);
    return LINOVA_SET_CHART_STYLE_LENGTH;
}

static inline uint32_t linova_encode_set_chart_axes(uint8_t *out, uint32_t chart, float width, uint32_t xColor,
                                                    uint32_t yColor, double xStep, double yStep, uint8_t hideXTicks,
                                                    uint8_t hideYTicks, uint8_t xMode, uint8_t yMode) {
    linova_chart_block_start(out, LINOVA_CHART_CMD_SET_CHART_AXES, chart);
    linova_block_put_f32(out + LINOVA_SET_CHART_AXES_WIDTH_AT, width);
    linova_block_put_u32(out + LINOVA_SET_CHART_AXES_X_COLOR_AT, xColor);
    linova_block_put_u32(out + LINOVA_SET_CHART_AXES_Y_COLOR_AT, yColor);
    linova_block_put_f64(out + LINOVA_SET_CHART_AXES_X_STEP_AT, xStep);
    linova_block_put_f64(out + LINOVA_SET_CHART_AXES_Y_STEP_AT, yStep);
    linova_block_put_u8(out + LINOVA_SET_CHART_AXES_HIDE_X_TICKS_AT, hideXTicks);
    linova_block_put_u8(out + LINOVA_SET_CHART_AXES_HIDE_Y_TICKS_AT, hideYTicks);
    linova_block_put_u8(out + LINOVA_SET_CHART_AXES_X_MODE_AT, xMode);
    linova_block_put_u8(out + LINOVA_SET_CHART_AXES_Y_MODE_AT, yMode);
    linova_block_put_u16(out + LINOVA_SET_CHART_AXES_RESERVED_AT, 0);
    return LINOVA_SET_CHART_AXES_LENGTH;
}

/* Writes nothing when the block (LINOVA_SET_CHART_FONT_MIN_LENGTH + strlen(face)) exceeds `capacity`. */
static inline uint32_t linova_encode_set_chart_font(uint8_t *out, uint32_t capacity, uint32_t chart, float size,
                                                    uint8_t weight, const char *face, uint8_t italic) {
    const size_t n = strlen(face);
    const uint32_t length = (uint32_t)(LINOVA_SET_CHART_FONT_MIN_LENGTH + n);
    if (length > capacity) return length;
    linova_chart_block_start(out, LINOVA_CHART_CMD_SET_CHART_FONT, chart);
    linova_block_put_f32(out + LINOVA_SET_CHART_FONT_SIZE_AT, size);
    linova_block_put_u8(out + LINOVA_SET_CHART_FONT_WEIGHT_AT, weight);
    memcpy(out + LINOVA_SET_CHART_FONT_FACE_AT, face, n + 1);
    linova_block_put_u8(out + LINOVA_SET_CHART_FONT_FACE_AT + n + 1, italic);
    return length;
}

/* Writes nothing when the block (LINOVA_LOAD_LINE_MIN_LENGTH + strlen(file)) exceeds `capacity`. */
static inline uint32_t linova_encode_load_line(uint8_t *out, uint32_t capacity, uint32_t line, const char *file) {
    const size_t n = strlen(file);
    const uint32_t length = (uint32_t)(LINOVA_LOAD_LINE_MIN_LENGTH + n);
    if (length > capacity) return length;
    linova_chart_block_start(out, LINOVA_CHART_CMD_LOAD_LINE, line);
    linova_block_put_f32(out + LINOVA_LOAD_LINE_UNUSED_AT, 0.0f);
    memcpy(out + LINOVA_LOAD_LINE_FILE_AT, file, n + 1);
    return length;
}

static inline uint32_t linova_encode_set_line_clip(uint8_t *out, uint32_t line, float left, float top, float right,
                                                   float bottom, uint32_t duration, uint8_t ease) {
    linova_chart_block_start(out, LINOVA_CHART_CMD_SET_LINE_CLIP, line);
    linova_block_put_f32(out + LINOVA_SET_LINE_CLIP_LEFT_AT, left);
    linova_block_put_f32(out + LINOVA_SET_LINE_CLIP_TOP_AT, top);
    linova_block_put_f32(out + LINOVA_SET_LINE_CLIP_RIGHT_AT, right);
    linova_block_put_f32(out + LINOVA_SET_LINE_CLIP_BOTTOM_AT, bottom);
    linova_block_put_u32(out + LINOVA_SET_LINE_CLIP_DURATION_AT, duration);
    linova_block_put_u8(out + LINOVA_SET_LINE_CLIP_EASE_AT, ease);
    return LINOVA_SET_LINE_CLIP_LENGTH;
}

static inline uint32_t linova_encode_set_line_offset(uint8_t *out, uint32_t line, double x, double y,
                                                     uint32_t duration, uint8_t ease) {
    linova_chart_block_start(out, LINOVA_CHART_CMD_SET_LINE_OFFSET, line);
    linova_block_put_f64(out + LINOVA_SET_LINE_OFFSET_X_AT, x);
    linova_block_put_f64(out + LINOVA_SET_LINE_OFFSET_Y_AT, y);
    linova_block_put_u32(out + LINOVA_SET_LINE_OFFSET_DURATION_AT, duration);
    linova_block_put_u8(out + LINOVA_SET_LINE_OFFSET_EASE_AT, ease);
    return LINOVA_SET_LINE_OFFSET_LENGTH;
}

static inline uint32_t linova_encode_set_line_alpha(uint8_t *out, uint32_t line, uint8_t alpha, uint32_t duration,
                                                    uint8_t ease) {
    linova_chart_block_start(out, LINOVA_CHART_CMD_SET_LINE_ALPHA, line);
    linova_block_put_u8(out + LINOVA_SET_LINE_ALPHA_AT, alpha);
    linova_block_put_u32(out + LINOVA_SET_LINE_ALPHA_DURATION_AT, duration);
    linova_block_put_u8(out + LINOVA_SET_LINE_ALPHA_EASE_AT, ease);
    return LINOVA_SET_LINE_ALPHA_LENGTH;
}

/* ShowChart (handle: a chart) or ShowLine (handle: a line). */
static inline uint32_t linova_encode_show(uint8_t *out, uint16_t code, uint32_t handle, uint8_t visible) {
    linova_chart_block_start(out, code, handle);
    linova_block_put_u8(out + LINOVA_SHOW_VISIBLE_AT, visible);
    return LINOVA_SHOW_LENGTH;
}

/* ---- Reply ------------------------------------------------------------------------- */

/* The handle in the reply of CreateChart or CreateLine (linova_eval_result Data and Count); 0 when
   there is no reply, which happens when the command named no live chart. */
static inline uint32_t linova_decode_handle_reply(const void *data, int32_t count) {
    if (data == NULL || count < 4) return 0;
    return linova_block_get_u32((const uint8_t *)data);
}

#ifdef __cplusplus
} /* extern "C" */
#endif

/* The 1.0 spelling of the command codes, which the camera's codes shared: only under
   LINOVA_LEGACY_NAMES, and gone in the next release. */
#ifdef LINOVA_LEGACY_NAMES
#define LINOVA_CC_CREATE_CHART LINOVA_CHART_CMD_CREATE_CHART
#define LINOVA_CC_DESTROY_CHART LINOVA_CHART_CMD_DESTROY_CHART
#define LINOVA_CC_MOVE_CHART LINOVA_CHART_CMD_MOVE_CHART
#define LINOVA_CC_SET_CHART_RANGE LINOVA_CHART_CMD_SET_CHART_RANGE
#define LINOVA_CC_SET_CHART_STYLE LINOVA_CHART_CMD_SET_CHART_STYLE
#define LINOVA_CC_SET_CHART_AXES LINOVA_CHART_CMD_SET_CHART_AXES
#define LINOVA_CC_SET_CHART_FONT LINOVA_CHART_CMD_SET_CHART_FONT
#define LINOVA_CC_CREATE_LINE LINOVA_CHART_CMD_CREATE_LINE
#define LINOVA_CC_DESTROY_LINE LINOVA_CHART_CMD_DESTROY_LINE
#define LINOVA_CC_LOAD_LINE LINOVA_CHART_CMD_LOAD_LINE
#define LINOVA_CC_SET_LINE_CLIP LINOVA_CHART_CMD_SET_LINE_CLIP
#define LINOVA_CC_SET_LINE_OFFSET LINOVA_CHART_CMD_SET_LINE_OFFSET
#define LINOVA_CC_SET_LINE_ALPHA LINOVA_CHART_CMD_SET_LINE_ALPHA
#define LINOVA_CC_SHOW_LINE LINOVA_CHART_CMD_SHOW_LINE
#define LINOVA_CC_SHOW_CHART LINOVA_CHART_CMD_SHOW_CHART
#define LINOVA_CC_REPEAT_NEXT_RANGE LINOVA_CHART_CMD_REPEAT_NEXT_RANGE
#endif

/* ---- The short names ------------------------------------------------------------------ */

/* Aliases of the prefixed names above, only under LINOVA_SHORT_NAMES (see HostAbi.h). */
#if defined(LINOVA_SHORT_NAMES) && !defined(LINOVA_PREFIXED_ONLY)

#define ccCreateChart LINOVA_CHART_CMD_CREATE_CHART
#define ccDestroyChart LINOVA_CHART_CMD_DESTROY_CHART
#define ccMoveChart LINOVA_CHART_CMD_MOVE_CHART
#define ccSetChartRange LINOVA_CHART_CMD_SET_CHART_RANGE
#define ccSetChartStyle LINOVA_CHART_CMD_SET_CHART_STYLE
#define ccSetChartAxes LINOVA_CHART_CMD_SET_CHART_AXES
#define ccSetChartFont LINOVA_CHART_CMD_SET_CHART_FONT
#define ccCreateLine LINOVA_CHART_CMD_CREATE_LINE
#define ccDestroyLine LINOVA_CHART_CMD_DESTROY_LINE
#define ccLoadLine LINOVA_CHART_CMD_LOAD_LINE
#define ccSetLineClip LINOVA_CHART_CMD_SET_LINE_CLIP
#define ccSetLineOffset LINOVA_CHART_CMD_SET_LINE_OFFSET
#define ccSetLineAlpha LINOVA_CHART_CMD_SET_LINE_ALPHA
#define ccShowLine LINOVA_CHART_CMD_SHOW_LINE
#define ccShowChart LINOVA_CHART_CMD_SHOW_CHART
#define ccRepeatNextRange LINOVA_CHART_CMD_REPEAT_NEXT_RANGE

#define ChartHandleAt LINOVA_CHART_HANDLE_AT
#define ChartHandleReach LINOVA_CHART_HANDLE_REACH
#define ChartParamsAt LINOVA_CHART_PARAMS_AT
#define HandleReplyLength LINOVA_HANDLE_REPLY_LENGTH

#define CreateChartLength LINOVA_CREATE_CHART_LENGTH
#define RepeatNextRangeLength LINOVA_REPEAT_NEXT_RANGE_LENGTH
#define HandleOnlyLength LINOVA_HANDLE_ONLY_LENGTH
#define MoveChartDurationAt LINOVA_MOVE_CHART_DURATION_AT
#define MoveChartEaseAt LINOVA_MOVE_CHART_EASE_AT
#define MoveChartTopAt LINOVA_MOVE_CHART_TOP_AT
#define MoveChartLeftAt LINOVA_MOVE_CHART_LEFT_AT
#define MoveChartWidthAt LINOVA_MOVE_CHART_WIDTH_AT
#define MoveChartHeightAt LINOVA_MOVE_CHART_HEIGHT_AT
#define MoveChartZAt LINOVA_MOVE_CHART_Z_AT
#define MoveChartLength LINOVA_MOVE_CHART_LENGTH
#define SetChartRangeDurationAt LINOVA_SET_CHART_RANGE_DURATION_AT
#define SetChartRangeEaseAt LINOVA_SET_CHART_RANGE_EASE_AT
#define SetChartRangeXMinAt LINOVA_SET_CHART_RANGE_X_MIN_AT
#define SetChartRangeYMinAt LINOVA_SET_CHART_RANGE_Y_MIN_AT
#define SetChartRangeXMaxAt LINOVA_SET_CHART_RANGE_X_MAX_AT
#define SetChartRangeYMaxAt LINOVA_SET_CHART_RANGE_Y_MAX_AT
#define SetChartRangeLength LINOVA_SET_CHART_RANGE_LENGTH
#define SetChartStyleAxesAt LINOVA_SET_CHART_STYLE_AXES_AT
#define SetChartStyleBackColorAt LINOVA_SET_CHART_STYLE_BACK_COLOR_AT
#define SetChartStyleLength LINOVA_SET_CHART_STYLE_LENGTH
#define SetChartAxesWidthAt LINOVA_SET_CHART_AXES_WIDTH_AT
#define SetChartAxesXColorAt LINOVA_SET_CHART_AXES_X_COLOR_AT
#define SetChartAxesYColorAt LINOVA_SET_CHART_AXES_Y_COLOR_AT
#define SetChartAxesXStepAt LINOVA_SET_CHART_AXES_X_STEP_AT
#define SetChartAxesYStepAt LINOVA_SET_CHART_AXES_Y_STEP_AT
#define SetChartAxesHideXTicksAt LINOVA_SET_CHART_AXES_HIDE_X_TICKS_AT
#define SetChartAxesHideYTicksAt LINOVA_SET_CHART_AXES_HIDE_Y_TICKS_AT
#define SetChartAxesXModeAt LINOVA_SET_CHART_AXES_X_MODE_AT
#define SetChartAxesYModeAt LINOVA_SET_CHART_AXES_Y_MODE_AT
#define SetChartAxesReservedAt LINOVA_SET_CHART_AXES_RESERVED_AT
#define SetChartAxesLength LINOVA_SET_CHART_AXES_LENGTH
#define SetChartFontSizeAt LINOVA_SET_CHART_FONT_SIZE_AT
#define SetChartFontWeightAt LINOVA_SET_CHART_FONT_WEIGHT_AT
#define SetChartFontFaceAt LINOVA_SET_CHART_FONT_FACE_AT
#define SetChartFontMinLength LINOVA_SET_CHART_FONT_MIN_LENGTH
#define LoadLineUnusedAt LINOVA_LOAD_LINE_UNUSED_AT
#define LoadLineFileAt LINOVA_LOAD_LINE_FILE_AT
#define LoadLineMinLength LINOVA_LOAD_LINE_MIN_LENGTH
#define SetLineClipLeftAt LINOVA_SET_LINE_CLIP_LEFT_AT
#define SetLineClipTopAt LINOVA_SET_LINE_CLIP_TOP_AT
#define SetLineClipRightAt LINOVA_SET_LINE_CLIP_RIGHT_AT
#define SetLineClipBottomAt LINOVA_SET_LINE_CLIP_BOTTOM_AT
#define SetLineClipDurationAt LINOVA_SET_LINE_CLIP_DURATION_AT
#define SetLineClipEaseAt LINOVA_SET_LINE_CLIP_EASE_AT
#define SetLineClipLength LINOVA_SET_LINE_CLIP_LENGTH
#define SetLineOffsetXAt LINOVA_SET_LINE_OFFSET_X_AT
#define SetLineOffsetYAt LINOVA_SET_LINE_OFFSET_Y_AT
#define SetLineOffsetDurationAt LINOVA_SET_LINE_OFFSET_DURATION_AT
#define SetLineOffsetEaseAt LINOVA_SET_LINE_OFFSET_EASE_AT
#define SetLineOffsetLength LINOVA_SET_LINE_OFFSET_LENGTH
#define SetLineAlphaAt LINOVA_SET_LINE_ALPHA_AT
#define SetLineAlphaDurationAt LINOVA_SET_LINE_ALPHA_DURATION_AT
#define SetLineAlphaEaseAt LINOVA_SET_LINE_ALPHA_EASE_AT
#define SetLineAlphaLength LINOVA_SET_LINE_ALPHA_LENGTH
#define ShowVisibleAt LINOVA_SHOW_VISIBLE_AT
#define ShowLength LINOVA_SHOW_LENGTH

#define amNone LINOVA_AM_NONE
#define amTicks LINOVA_AM_TICKS
#define amLabelsBelow LINOVA_AM_LABELS_BELOW
#define amLabelsLeft LINOVA_AM_LABELS_LEFT
#define amLabelsAbove LINOVA_AM_LABELS_ABOVE
#define amLabelsRight LINOVA_AM_LABELS_RIGHT

#define ChartBlockStart linova_chart_block_start
#define EncodeCreateChart linova_encode_create_chart
#define EncodeRepeatNextRange linova_encode_repeat_next_range
#define EncodeHandleOnly linova_encode_handle_only
#define EncodeMoveChart linova_encode_move_chart
#define EncodeSetChartRange linova_encode_set_chart_range
#define EncodeSetChartStyle linova_encode_set_chart_style
#define EncodeSetChartAxes linova_encode_set_chart_axes
#define EncodeSetChartFont linova_encode_set_chart_font
#define EncodeLoadLine linova_encode_load_line
#define EncodeSetLineClip linova_encode_set_line_clip
#define EncodeSetLineOffset linova_encode_set_line_offset
#define EncodeSetLineAlpha linova_encode_set_line_alpha
#define EncodeShow linova_encode_show
#define DecodeHandleReply linova_decode_handle_reply

#endif /* the short names */

#endif /* LINOVA_CHARTCOMMANDS_H */
