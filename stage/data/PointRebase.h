// A point file's numbers in the user's units, read by the plug-in's rule with a double's precision, and the same
// file written again in a chart's local frame (LocalFrame.h) for the plug-in: x and y become
// (value - origin) / unit, written as the float the plug-in will hold, and everything else
// stays as it stands. The reading follows the plug-in's lines (x TAB y TAB colour, ended by
// CR LF): at the first line the plug-in would stop at, the scan stops, and the rewrite copies
// that line and the rest unchanged, so the plug-in stops at the same line number.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "LocalFrame.h"

namespace host {

struct PointExtent {
    double XMin = 0, XMax = 0, YMin = 0, YMax = 0;
    bool Empty = true;
    void Add(double x, double y);
};

// One point line as the plug-in reads it: x and y, `Rest` the TAB and colour after y (without
// the line end), `Whole` the line with its CR LF.
struct PointLine {
    double X = 0, Y = 0;
    std::string_view Rest, Whole;
};

// Calls `each` with every point line of `text` in order; gives the offset of the first byte
// not taken (the line that stops the plug-in, or bytes no CR LF ends).
size_t WalkPointLines(std::string_view text, const std::function<void(const PointLine &)> &each);

// The extent of the points before the first line that stops the plug-in; false with `error`
// when the file cannot be read.
bool ScanPointExtent(const std::string &path, PointExtent &extent, std::string &error);

// Writes `path` in the frames into a new file of the private data folder; gives its path.
bool RebasePointFile(const std::string &path, linova_axis_frame x, linova_axis_frame y, std::string &written,
                     std::string &error);

// Writes `path` into a new file of the private data folder named after it with `suffix`, each
// point's x and y given by `x` and `y` (written as the float the plug-in will hold when
// `floats`, otherwise with a double's digits for a later pass), and the rest as it stands;
// gives its path.
using ValueMap = std::function<double(double)>;
bool MapPointFile(const std::string &path, const std::string &suffix, const ValueMap &x, const ValueMap &y, bool floats,
                  std::string &written, std::string &error);

} // namespace host
