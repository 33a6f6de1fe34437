// The area under a line (`area LINE to=`): the band between the line and the y axis' zero,
// or between two lines, filled in the frame's pixels through the chart layer's painter,
// clipped to the line's clip rectangle so that it is revealed with the line.
#pragma once

#include <cstdint>
#include <vector>

#include "Layout.h"
#include "Painter.h"

namespace host::stroke {

// A line as the plug-in draws it: its points (the plug-in's numbers) and its shift.
struct AreaEdge {
    const std::vector<float> *X = nullptr, *Y = nullptr;
    double OffsetX = 0, OffsetY = 0;
};

struct AreaShape {
    AreaEdge Line;
    AreaEdge To;              // the other line; no points: the y axis' zero
    double Zero = 0;          // y = 0 in the plug-in's numbers
    double XMin = 0, XMax = 1, YMin = 0, YMax = 1; // the chart's ranges, the plug-in's numbers
    chrome::PixelRect Plot;   // the plot in the frame's pixels
    chrome::PixelRect Clip;   // the line's clip rectangle, likewise
    uint32_t Fill = 0;        // ARGB, its alpha with the line's opacity in it
};

// Fills the area; nothing where the other line has no points, or when its x does not rise.
void PaintArea(chrome::Painter &painter, const AreaShape &area);

} // namespace host::stroke
