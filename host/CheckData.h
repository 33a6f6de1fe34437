// stage check-data: reads a point file with the plug-in's own reader and says how many
// points load and, where loading stops early, at which line and why.
#pragma once

#include <string>

namespace host {

// Prints the findings for `path`; gives stage's exit code (0 the whole file loads, 1 it
// stops early or cannot be read).
int CheckData(const std::string &path);

} // namespace host
