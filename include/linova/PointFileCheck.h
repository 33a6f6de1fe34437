/*
 * linova/PointFileCheck.h - a point file read as the chart plug-in reads it, to say beforehand
 * what its LoadLine will load and, where it will not load everything, why.
 *
 * Plain C99, header only. The format (the hosting guide's "Point files"): one point a line,
 * x TAB y TAB RRGGBBAA, each line ended by CR (an LF right after the CR belongs to it); x and y
 * in the decimal syntax with the user's decimal separator and no thousands separator, blanks
 * around them ignored. The chart stops loading at the first line that is not a point and keeps
 * the points before it; a last line without its CR, or whose CR is the file's last byte, is not
 * loaded. These are the faults the check names, with their line, and also the points that load
 * but show nothing: a colour field that is not eight hex digits (the colour is then 0,
 * transparent).
 *
 *   linova_check_point_text(bytes, size, decimal, &points, why, why_size)
 *   linova_check_point_file(path, decimal, &points, why, why_size)
 *
 * One difference stays: a number beyond a float's range (about 3.4e38), which the chart refuses,
 * passes the check's syntax.
 *
 * `decimal` is the decimal separator of the user the plug-in runs for (NULL: "."); `points`
 * (may be NULL) receives the number of points the chart loads. The result is NULL when the file
 * loads whole and every colour is one, otherwise `why` (see HostChecks.h).
 */
#ifndef LINOVA_POINTFILECHECK_H
#define LINOVA_POINTFILECHECK_H

#include <stdio.h>
#include <stdlib.h>

#include "HostChecks.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Whether field [first, last) is a number: blanks (up to code 32) around it ignored, then an
   optional sign, digits with at most one decimal separator, an optional exponent. */
static inline int linova_point_number(const char *first, const char *last, const char *decimal) {
    const size_t separator = strlen(decimal);
    int digits = 0, point = 0;
    while (first < last && (unsigned char)*first <= ' ') ++first;
    while (last > first && (unsigned char)last[-1] <= ' ') --last;
    if (first < last && (*first == '-' || *first == '+')) ++first;
    for (; first < last; ++first) {
        if (*first >= '0' && *first <= '9') {
            ++digits;
        } else if (!point && separator > 0 && (size_t)(last - first) >= separator &&
                   memcmp(first, decimal, separator) == 0) {
            point = 1;
            first += separator - 1;
        } else {
            break;
        }
    }
    if (digits == 0) return 0;
    if (first < last && (*first == 'e' || *first == 'E')) {
        ++first;
        if (first < last && (*first == '-' || *first == '+')) ++first;
        if (first == last) return 0;
        while (first < last && *first >= '0' && *first <= '9') ++first;
    }
    return first == last;
}

static inline int linova_point_colour(const char *first, const char *last) {
    if (last - first != 8) return 0;
    for (; first < last; ++first)
        if (!((*first >= '0' && *first <= '9') || (*first >= 'A' && *first <= 'F') || (*first >= 'a' && *first <= 'f')))
            return 0;
    return 1;
}

/* The line `text` (its CR excluded) as a point: NULL, or why it is none (`*stops` 1) or shows
   nothing (`*stops` 0). */
static inline const char *linova_point_line(const char *text, const char *end, unsigned long line, const char *decimal,
                                            int *stops, char *why, size_t why_size) {
    const char *tab1 = (const char *)memchr(text, '\t', (size_t)(end - text)), *tab2;
    *stops = 1;
    if (text == end) return linova_check_say(why, why_size, "line %lu is empty: the load stops there", line);
    if (tab1 == NULL)
        return linova_check_say(why, why_size, "line %lu has no TAB (a point is x TAB y TAB colour): the load stops there",
                                line);
    tab2 = (const char *)memchr(tab1 + 1, '\t', (size_t)(end - tab1 - 1));
    if (tab2 == NULL)
        return linova_check_say(why, why_size, "line %lu has one TAB only (a point is x TAB y TAB colour): the load stops there",
                                line);
    if (memchr(tab2 + 1, '\t', (size_t)(end - tab2 - 1)) != NULL)
        return linova_check_say(why, why_size, "line %lu has a third TAB (a point is x TAB y TAB colour): the load stops there",
                                line);
    if (!linova_point_number(text, tab1, decimal))
        return linova_check_say(why, why_size, "line %lu: x \"%.*s\" is not a number (decimal separator \"%s\"): the load "
                                "stops there", line, (int)(tab1 - text), text, decimal);
    if (!linova_point_number(tab1 + 1, tab2, decimal))
        return linova_check_say(why, why_size, "line %lu: y \"%.*s\" is not a number (decimal separator \"%s\"): the load "
                                "stops there", line, (int)(tab2 - tab1 - 1), tab1 + 1, decimal);
    *stops = 0;
    if (!linova_point_colour(tab2 + 1, end))
        return linova_check_say(why, why_size, "line %lu: the colour \"%.*s\" is not 8 hex digits RRGGBBAA: the point "
                                "loads with colour 0 (transparent)", line, (int)(end - tab2 - 1), tab2 + 1);
    return NULL;
}

static inline const char *linova_check_point_text(const char *bytes, size_t size, const char *decimal,
                                                  unsigned long *points, char *why, size_t why_size) {
    const char *at = bytes, *end = bytes + size, *pale = NULL, *pale_end = NULL;
    unsigned long line = 1, loaded = 0, pale_line = 0;
    int stops;
    if (decimal == NULL) decimal = ".";
    if (points != NULL) *points = 0;
    if (size == 0) return linova_check_say(why, why_size, "the file is empty: the chart loads no point");
    while (at < end) {
        const char *cr = (const char *)memchr(at, '\r', (size_t)(end - at));
        const char *lf = (const char *)memchr(at, '\n', (size_t)((cr != NULL ? cr : end) - at));
        const char *fault;
        if (lf != NULL)
            return linova_check_say(why, why_size, "line %lu ends in LF alone: the chart ends lines at CR, so it joins "
                                    "the next line to this one (end every line in CR LF)", line);
        if (cr == NULL)
            return linova_check_say(why, why_size, "the last line (%lu) has no line end: the chart does not load it (end "
                                    "it in CR LF)", line);
        if (cr + 1 == end)
            return linova_check_say(why, why_size, "the last line (%lu) ends in CR as the file's last byte: the chart does "
                                    "not load it (end it in CR LF)", line);
        fault = linova_point_line(at, cr, line, decimal, &stops, why, why_size);
        if (fault != NULL && stops) return fault;
        if (fault != NULL && pale == NULL) {
            pale = at;
            pale_end = cr;
            pale_line = line;
        }
        if (points != NULL) *points = ++loaded;
        at = cr + 1;
        if (at < end && *at == '\n') ++at;
        ++line;
    }
    if (pale == NULL) return NULL;
    return linova_point_line(pale, pale_end, pale_line, decimal, &stops, why, why_size);
}

static inline const char *linova_check_point_file(const char *path, const char *decimal, unsigned long *points,
                                                  char *why, size_t why_size) {
    FILE *file = fopen(path, "rb");
    char *bytes = NULL;
    size_t size = 0, capacity = 0, got;
    const char *fault;
    if (points != NULL) *points = 0;
    if (file == NULL)
        return linova_check_say(why, why_size, "no point file can be read at \"%s\": the chart loads nothing", path);
    do {
        if (size == capacity) {
            char *grown = (char *)realloc(bytes, capacity = capacity * 2 + 65536);
            if (grown == NULL) {
                free(bytes);
                fclose(file);
                return linova_check_say(why, why_size, "out of memory reading \"%s\"", path);
            }
            bytes = grown;
        }
        got = fread(bytes + size, 1, capacity - size, file);
        size += got;
    } while (got > 0);
    fclose(file);
    fault = linova_check_point_text(bytes, size, decimal, points, why, why_size);
    free(bytes);
    return fault;
}

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* LINOVA_POINTFILECHECK_H */
