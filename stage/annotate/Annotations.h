// What a scene says about the annotations of its laid-out charts: notes at data points, event
// markers, shaded bands, reference lines and a big counter. Plain records filled by the scene
// reader (AnnotateStatements.cpp) and drawn by the chart layer (ChartNotes.h) in the chart's
// data coordinates, so they follow the ranges as the axes do.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "chrome/Look.h"

namespace host::annotate {

// When an annotation shows: from a time, or from the moment the reveal's head passes its x
// (the head of `Line`, or the furthest head of the chart's lines); it fades in over `Over`.
struct Appear {
    uint32_t At = 0;
    uint32_t Over = 0;
    uint8_t Ease = 0;
    bool WhenReached = false;
    std::string Line; // "" any line of the chart
};

enum class Kind : uint8_t { Note, Marker, Band, RefLine };

// Where a note's text stands from its point; Auto chooses the place that crosses the least
// ink of the chart's lines and other notes.
enum class NotePlace : uint8_t { Auto, Above, AboveRight, Right, BelowRight, Below, BelowLeft, Left, AboveLeft };

struct Annotation {
    Kind What = Kind::Note;
    int Line = 0, Column = 0; // the statement, for messages
    Appear Show;
    std::string Text;
    double X = 0, Y = 0;      // a note's point, a marker's x, a reference line's y (the user's units)
    bool HasY = false;        // a note without y takes its line's value at x
    std::string OfLine;       // a note's line
    double From = 0, To = 0;  // a band's
    bool AlongY = false;      // a band between y values
    bool HasColor = false;
    uint32_t Color = 0;       // ARGB: text and rule; a band's fill
    bool Dashed = true;       // a reference line's rule
    NotePlace Place = NotePlace::Auto;
};

enum class Corner : uint8_t { TopLeft, TopRight, BottomLeft, BottomRight };

// A big number or date in a corner of the plot: the x at the reveal's head, or a number eased
// from From to To over a time.
struct Counter {
    int Line = 0, Column = 0;
    uint32_t At = 0, Over = 0;
    uint8_t Ease = 0;
    bool Between = false; // From..To; otherwise the head's x
    double From = 0, To = 0;
    std::string OfLine;   // whose head; "" the furthest
    Corner Place = Corner::TopLeft;
    double Size = 0;      // points of a 720-pixel frame; 0 the default
    bool HasColor = false;
    uint32_t Color = 0;
    chrome::ValueLook Value;
};

struct ChartAnnotations {
    std::vector<Annotation> Items; // in the script's order
    std::vector<Counter> Counters; // in the order of their times
};

// By chart name.
using Annotations = std::map<std::string, ChartAnnotations>;

} // namespace host::annotate
