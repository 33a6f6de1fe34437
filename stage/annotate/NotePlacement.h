// Where a note's text goes: a few candidate places around its point (above, beside, below and
// between), each costed by the ink its text box would cross (the chart's lines, the text of
// other annotations) and by any part of it outside the plot; the cheapest is taken, and a
// note keeps the place it has unless another is clearly better, so it does not jump about.
#pragma once

#include <functional>
#include <vector>

#include "Annotations.h"

namespace host::annotate {

struct Box {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    double Overlap(const Box &o) const; // the area the two share, pixels
};

struct NoteGeometry {
    NotePlace Place = NotePlace::Above;
    Box Text;           // the text's box
    double EndX = 0, EndY = 0; // where the leader from the point meets the box
};

// The note's box in `place`, `distance` pixels out from the point (x, y).
NoteGeometry GeometryAt(NotePlace place, double x, double y, double width, double height, double distance);

struct PlacementRequest {
    double X = 0, Y = 0;             // the point, pixels
    double Width = 0, Height = 0;    // of the text
    double Distance = 0;             // from the point to the box
    Box Plot;
    std::vector<Box> Taken;          // text already placed
    std::function<double(const Box &)> Ink; // pixels of line ink inside a box
    NotePlace Fixed = NotePlace::Auto;
    NotePlace Before = NotePlace::Auto; // its place in the frame before, if any
};

NoteGeometry PlaceNote(const PlacementRequest &request);

} // namespace host::annotate
