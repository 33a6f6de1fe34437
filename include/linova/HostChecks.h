/*
 * linova/HostChecks.h - what a host can check before it hands the plug-ins something they would
 * pass over without a word.
 *
 * Plain C99, header only. The plug-ins answer a block they cannot use, a missing call-back and a
 * base path that names another folder with nothing: no error, no message, a frame without the
 * chart. These checks say beforehand, in words, what is wrong:
 *
 *   linova_check_chart_block, linova_check_camera_block   a block before Eval: its command code,
 *       its length for that code (a block the encoder did not write because the buffer was too
 *       small, a stale one, a truncated one), the zero that ends its text, a handle of 0
 *   linova_check_host_link      the link before Create: a call-back and a UserData other than 0
 *   linova_check_base_path      the answer to LINOVA_HOST_MSG_GET_BASE_PATH: absolute, ending in
 *       a folder delimiter
 *
 * Each returns NULL when all is well, otherwise `why`, filled with one line that names the fault
 * and its effect (cut to `why_size` bytes, always terminated). `why` may be NULL when only the
 * verdict is wanted; the result is then a fixed text. The checks read only what they are given.
 */
#ifndef LINOVA_HOSTCHECKS_H
#define LINOVA_HOSTCHECKS_H

#include <stdarg.h>
#include <stdio.h>

#include "CameraCommands.h"
#include "ChartCommands.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Helpers ------------------------------------------------------------------------ */

#if defined(__GNUC__)
__attribute__((format(printf, 3, 4)))
#endif
static inline const char *linova_check_say(char *why, size_t why_size, const char *format, ...) {
    va_list args;
    if (why == NULL || why_size == 0) return "the check failed (no room to say why)";
    va_start(args, format);
    vsnprintf(why, why_size, format, args);
    va_end(args);
    return why;
}

/* The name of a chart command, or NULL for a code that names none. */
static inline const char *linova_chart_command_name(uint16_t code) {
    static const char *const names[] = {NULL,          "CreateChart",   "DestroyChart",   "MoveChart",       "SetChartRange",
                                        "SetChartStyle", "SetChartAxes", "SetChartFont",  "CreateLine",      "DestroyLine",
                                        "LoadLine",      "SetLineClip",  "SetLineOffset", "SetLineAlpha",    "ShowLine",
                                        "ShowChart",     "RepeatNextRange"};
    return code < sizeof names / sizeof names[0] ? names[code] : NULL;
}

static inline const char *linova_camera_command_name(uint16_t code) {
    static const char *const names[] = {NULL, "MoveCamera", "AnnounceCamera", "WithdrawCamera"};
    return code < sizeof names / sizeof names[0] ? names[code] : NULL;
}

/* The length of the zero-terminated text at `at`, or -1 when no zero lies inside `length`. */
static inline long linova_check_text_length(const uint8_t *block, uint32_t length, uint32_t at) {
    const void *zero;
    if (at >= length) return -1;
    zero = memchr(block + at, 0, length - at);
    return zero == NULL ? -1 : (long)((const uint8_t *)zero - (block + at));
}

/* What every block shares: a buffer that held it, a command code of the plug-in (named by
   `name_of`, codes `first` to `last`), whose name goes to `*name`. */
static inline const char *linova_check_framing(const uint8_t *block, uint32_t length, uint32_t capacity,
                                               const char *(*name_of)(uint16_t), const char *plugin, int first,
                                               int last, const char **name, char *why, size_t why_size) {
    uint16_t code;
    if (block == NULL) return linova_check_say(why, why_size, "no block");
    if (length > capacity)
        return linova_check_say(why, why_size,
                                "the block needs %lu bytes but the buffer holds %lu: the encoder wrote nothing, and "
                                "sending the buffer would run the block still in it again (use a larger buffer)",
                                (unsigned long)length, (unsigned long)capacity);
    if (length < 2)
        return linova_check_say(why, why_size, "a block of %lu bytes holds no command code (2 bytes): it is ignored",
                                (unsigned long)length);
    code = linova_block_get_u16(block + LINOVA_COMMAND_CODE_AT);
    *name = name_of(code);
    if (*name == NULL)
        return linova_check_say(why, why_size, "%u is no %s command (the %s's codes are %d to %d): it is ignored",
                                (unsigned)code, plugin, plugin, first, last);
    return NULL;
}

static inline const char *linova_check_length(const char *name, uint32_t length, uint32_t expected, char *why,
                                              size_t why_size) {
    if (length == expected) return NULL;
    return linova_check_say(why, why_size,
                            "%s is %lu bytes long, not %lu: %s", name, (unsigned long)length, (unsigned long)expected,
                            length < expected ? "the plug-in ignores a block too short for its command"
                                              : "a longer block is a stale or mixed-up buffer (send the length the "
                                                "encoder returned)");
}

/* A command with a text at `at`: its zero inside the block, the block as long as the text makes it. */
static inline const char *linova_check_text_block(const char *name, const uint8_t *block, uint32_t length,
                                                  uint32_t at, uint32_t min_length, char *why, size_t why_size) {
    const long n = linova_check_text_length(block, length, at);
    if (n < 0)
        return linova_check_say(why, why_size,
                                "%s: the text at byte %lu has no terminating zero inside the block's %lu bytes: the "
                                "plug-in ignores the block",
                                name, (unsigned long)at, (unsigned long)length);
    return linova_check_length(name, length, (uint32_t)(min_length + n), why, why_size);
}

/* ---- Blocks ------------------------------------------------------------------------- */

/* A chart block of `length` bytes, written into a buffer of `capacity` bytes (pass the
   encoder's capacity argument, or the buffer's size). */
static inline const char *linova_check_chart_block(const uint8_t *block, uint32_t length, uint32_t capacity,
                                                   char *why, size_t why_size) {
    const char *name = NULL;
    const char *fault = linova_check_framing(block, length, capacity, linova_chart_command_name, "chart",
                                             LINOVA_CHART_CMD_CREATE_CHART, LINOVA_CHART_CMD_REPEAT_NEXT_RANGE, &name,
                                             why, why_size);
    uint16_t code;
    if (fault != NULL) return fault;
    code = linova_block_get_u16(block + LINOVA_COMMAND_CODE_AT);
    switch (code) {
    case LINOVA_CHART_CMD_CREATE_CHART: return linova_check_length(name, length, LINOVA_CREATE_CHART_LENGTH, why, why_size);
    case LINOVA_CHART_CMD_REPEAT_NEXT_RANGE:
        return linova_check_length(name, length, LINOVA_REPEAT_NEXT_RANGE_LENGTH, why, why_size);
    default: break;
    }
    if (length >= LINOVA_CHART_HANDLE_REACH && linova_block_get_u32(block + LINOVA_CHART_HANDLE_AT) == 0)
        return linova_check_say(why, why_size,
                                "%s names handle 0, which no chart or line has (did CreateChart or CreateLine answer "
                                "no handle?): it is ignored",
                                name);
    switch (code) {
    case LINOVA_CHART_CMD_MOVE_CHART: return linova_check_length(name, length, LINOVA_MOVE_CHART_LENGTH, why, why_size);
    case LINOVA_CHART_CMD_SET_CHART_RANGE:
        return linova_check_length(name, length, LINOVA_SET_CHART_RANGE_LENGTH, why, why_size);
    case LINOVA_CHART_CMD_SET_CHART_STYLE:
        return linova_check_length(name, length, LINOVA_SET_CHART_STYLE_LENGTH, why, why_size);
    case LINOVA_CHART_CMD_SET_CHART_AXES: return linova_check_length(name, length, LINOVA_SET_CHART_AXES_LENGTH, why, why_size);
    case LINOVA_CHART_CMD_SET_CHART_FONT:
        return linova_check_text_block(name, block, length, LINOVA_SET_CHART_FONT_FACE_AT, LINOVA_SET_CHART_FONT_MIN_LENGTH,
                                       why, why_size);
    case LINOVA_CHART_CMD_LOAD_LINE:
        fault = linova_check_text_block(name, block, length, LINOVA_LOAD_LINE_FILE_AT, LINOVA_LOAD_LINE_MIN_LENGTH, why,
                                        why_size);
        if (fault == NULL && length == LINOVA_LOAD_LINE_MIN_LENGTH)
            return linova_check_say(why, why_size, "LoadLine names no file: it would look for the base folder itself");
#if !defined(_WIN32)
        if (fault == NULL && memchr(block + LINOVA_LOAD_LINE_FILE_AT, '\\', length - LINOVA_LOAD_LINE_FILE_AT) != NULL)
            return linova_check_say(why, why_size,
                                    "LoadLine's file name \"%s\" holds a '\\', which is no folder delimiter on this "
                                    "system: use '/'",
                                    (const char *)(block + LINOVA_LOAD_LINE_FILE_AT));
#endif
        return fault;
    case LINOVA_CHART_CMD_SET_LINE_CLIP: return linova_check_length(name, length, LINOVA_SET_LINE_CLIP_LENGTH, why, why_size);
    case LINOVA_CHART_CMD_SET_LINE_OFFSET:
        return linova_check_length(name, length, LINOVA_SET_LINE_OFFSET_LENGTH, why, why_size);
    case LINOVA_CHART_CMD_SET_LINE_ALPHA: return linova_check_length(name, length, LINOVA_SET_LINE_ALPHA_LENGTH, why, why_size);
    case LINOVA_CHART_CMD_SHOW_LINE:
    case LINOVA_CHART_CMD_SHOW_CHART: return linova_check_length(name, length, LINOVA_SHOW_LENGTH, why, why_size);
    default: /* DestroyChart, CreateLine, DestroyLine */
        return linova_check_length(name, length, LINOVA_HANDLE_ONLY_LENGTH, why, why_size);
    }
}

/* A camera block, as linova_check_chart_block. */
static inline const char *linova_check_camera_block(const uint8_t *block, uint32_t length, uint32_t capacity,
                                                    char *why, size_t why_size) {
    const char *name = NULL;
    const char *fault = linova_check_framing(block, length, capacity, linova_camera_command_name, "camera",
                                             LINOVA_CAMERA_CMD_MOVE_CAMERA, LINOVA_CAMERA_CMD_WITHDRAW_CAMERA, &name, why,
                                             why_size);
    if (fault != NULL) return fault;
    if (linova_block_get_u16(block + LINOVA_COMMAND_CODE_AT) != LINOVA_CAMERA_CMD_MOVE_CAMERA) return linova_check_length(name, length, LINOVA_CAMERA_SLOT_LENGTH, why, why_size);
    if (length == LINOVA_MOVE_CAMERA_LENGTH || length == LINOVA_MOVE_CAMERA_WITH_SLOT_LENGTH) return NULL;
    return linova_check_say(why, why_size, "MoveCamera is %lu bytes long, not %d (slot 0) or %d (with a slot)%s",
                            (unsigned long)length, LINOVA_MOVE_CAMERA_LENGTH, LINOVA_MOVE_CAMERA_WITH_SLOT_LENGTH,
                            length < LINOVA_MOVE_CAMERA_LENGTH ? ": it is ignored" : "");
}

/* ---- Set-up ------------------------------------------------------------------------- */

/* The link given to Create. */
static inline const char *linova_check_host_link(const linova_host_link *link, char *why, size_t why_size) {
    if (link == NULL || link->Proc == NULL)
        return linova_check_say(why, why_size, "the link has no call-back: the plug-in cannot get the host's view");
    if (link->UserData == 0)
        return linova_check_say(why, why_size,
                                "the link's UserData is 0: the plug-ins then announce no slot (nothing is drawn) and "
                                "the chart asks for no base path; pass your host record's address");
    return NULL;
}

/* Whether a path names its root: a drive colon anywhere, or on POSIX systems a leading '/'. */
static inline int linova_path_is_rooted(const char *path, size_t count) {
#if !defined(_WIN32)
    if (count > 0 && path[0] == '/') return 1;
#endif
    return memchr(path, ':', count) != NULL;
}

/* The base path as the host answers LINOVA_HOST_MSG_GET_BASE_PATH: `count` characters at `path`. */
static inline const char *linova_check_base_path(const char *path, int32_t count, char *why, size_t why_size) {
    char last;
    if (path == NULL || count <= 0)
        return linova_check_say(why, why_size,
                                "the base path is empty: point files are looked for in the host executable's folder");
    if (!linova_path_is_rooted(path, (size_t)count))
        return linova_check_say(why, why_size,
                                "the base path \"%.*s\" is relative: the chart takes it from the host executable's "
                                "folder, not from the working directory; give an absolute path",
                                (int)count, path);
    last = path[count - 1];
    if (last != '/' && last != '\\')
        return linova_check_say(why, why_size,
                                "the base path \"%.*s\" does not end in a folder delimiter: the chart takes its last "
                                "part for a file name and looks in the folder that holds it; end it in '/'",
                                (int)count, path);
    return NULL;
}

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* LINOVA_HOSTCHECKS_H */
