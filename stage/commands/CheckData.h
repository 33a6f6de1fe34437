// stage check-data: reads a point file with the plug-in's own reader and says how many
// points load and, where loading stops early, at which line and why.
#pragma once

#include <cstddef>
#include <string>

#include "Scene.h"

namespace host {

// What reading a point file with the plug-in's reader finds.
struct PointFileFindings {
    std::string OpenError; // why the file cannot be read ("no such file", ...); "" when it was read
    size_t Points = 0;     // the points that load
    size_t Line = 0;       // the editor's line of the problem
    std::string Problem;   // why loading stops early or leaves the last line; "" when the whole file loads
};
PointFileFindings CheckPointFile(const std::string &path);

// Reads every point file the parsed scene loads (tables already converted) as its plug-in
// will; gives a "scene:line:column: file: why" line for each that does not load whole.
std::string CheckSceneLoads(const Scene &scene);

// Prints the findings for `path`; gives stage's exit code (0 the whole file loads, 1 it
// stops early or cannot be read).
int CheckData(const std::string &path);

} // namespace host
