// Where laid-out charts sit in the frame: each chart's cell (where a place statement puts
// it, or in a grid), the plot rectangle left inside it once room is kept for titles, tick
// labels and keys, and that rectangle in the scene units of stage's flat camera.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Look.h"

namespace host::chrome {

struct PixelRect {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    double Width() const { return Right - Left; }
    double Height() const { return Bottom - Top; }
};

struct Margins {
    double Top = 0, Bottom = 0, Left = 0, Right = 0;
};

// The cells of `charts` (in creation order) on a canvas of width x height.
std::map<std::string, PixelRect> ArrangeCells(const Looks &looks, const std::vector<std::string> &charts,
                                              unsigned width, unsigned height);

// The plot rectangle of a cell, at least a few pixels each way.
PixelRect PlotInside(const PixelRect &cell, const Margins &margins);

// The plug-in's plot rectangle (top, left, width, height in scene units) that shows at
// `plot` through stage's flat camera: the eye at (0, 0, -1) with a 90-degree vertical field
// of view, so the plane z = 0 shows y from -1 (bottom) to 1 (top) and one unit is half the
// canvas' height in pixels.
struct SceneRect {
    float Top, Left, Width, Height;
};
SceneRect SceneRectOf(const PixelRect &plot, unsigned width, unsigned height);

} // namespace host::chrome
