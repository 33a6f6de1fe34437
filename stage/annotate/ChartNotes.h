// The annotations of one laid-out chart, frame by frame: notes at data points with their
// leaders, event markers, shaded bands, reference lines and the big counter, placed in the
// chart's data coordinates as this frame's view shows them (so they follow the ranges as the
// axes do), each faded in from its time or from the moment the reveal reaches it.
#pragma once

#include <string>
#include <vector>

#include "Annotations.h"
#include "Appearance.h"
#include "NotePlacement.h"
#include "Scene.h"
#include "chrome/ChartView.h"
#include "chrome/LineData.h"

namespace host::annotate {

struct ChartLine {
    std::string Name;
    const chrome::LineData *Data; // the plug-in's numbers
};

// The annotations of a chart with a log axis hold, along it, log10 of the user's values, as
// the chart layer does; one at a value of 0 or below has no place on it and is left out.
ChartAnnotations OnLogAxes(ChartAnnotations annotations, bool logX, bool logY);

class ChartNotes {
  public:
    void Start(const ChartAnnotations &annotations, std::vector<ChartLine> lines, const ChartFrame &frame);
    bool Empty() const { return Items.empty() && Counters.empty(); }
    // Lays the annotations out for this frame's view of the chart (its ticks chosen).
    void Update(chrome::Painter &painter, const chrome::ChartView &view, uint32_t now);
    // Under the chart's lines (bands and rules) or over them (text, leaders, the counter).
    void Paint(chrome::Painter &painter, const chrome::ChartView &view, bool over) const;

    // This frame's counter text ("" none), for tests.
    const std::string &CounterText() const { return CounterShown; }

  private:
    struct Item {
        Annotation A;
        Appearance Seen;
        bool Anchored = true;    // a note's point is known
        uint32_t Dot = 0;        // a note's point colour (its line's), 0 the text's
        double Alpha = 0;
        double AnchorX = 0, AnchorY = 0; // pixels
        double Along = 0, Across0 = 0, Across1 = 0; // a rule's pixel; a band's pixels
        NoteGeometry Note;       // where a note's text goes
        bool Placed = false;     // ... once it has been placed
        NoteGeometry Shown;      // where it is drawn in this frame: gliding to Note
        bool HasNote = false;
        NoteGeometry From;       // when the place changed: the text's box from the point then
        uint32_t GlideStart = 0;
        Box Label;               // a marker's, band's or reference line's text
    };
    void UpdateItem(chrome::Painter &p, const chrome::ChartView &v, Item &item, uint32_t now);
    void PlaceNotes(chrome::Painter &p, const chrome::ChartView &v, uint32_t now);
    void UpdateCounter(chrome::Painter &p, const chrome::ChartView &v, uint32_t now);
    bool EdgeOf(const chrome::ChartView &v, const std::string &line, double &edge) const;
    double InkIn(const chrome::ChartView &v, const Box &box) const;

    std::vector<Item> Items;
    std::vector<Counter> Counters; // by time
    std::vector<ChartLine> Lines;
    ChartFrame Frame;
    std::vector<Box> Taken; // this frame's text, notes avoid it
    std::vector<Box> Rules; // this frame's markers and reference lines: ink as the lines are
    std::string CounterShown;
    Box CounterBox;
    int CounterPixels = 0;
    uint32_t CounterColor = 0;
};

} // namespace host::annotate
