// Lines broken where their data have gaps: a row of a table with a missing value (unless the
// load says gaps=bridge), or neighbouring points further apart along x than the load's gap=.
// The plug-in draws one strip a line, so a line broken into runs becomes several plug-in
// lines, one a run: the scene's line carries the first, and parts named "LINE#2", "LINE#3"...
// (no name a script can write) carry the others. The parts are made with the line, and every
// statement on the line goes to each of them at the same time (clip, offset, alpha, show, hide,
// destroy), so they move as one; the chart layer shows them as the one line (Scene::LineParts).
// A load appends to the line's last run, and each break in its points starts the next part.
#pragma once

#include <string>

#include "Scene.h"

namespace host {

// Reads gap=: a number in x's units, or between dates a duration, 12h, 20d or 2w (`days`
// set, the gap given in days). False with `why` for anything else, for a duration when x
// holds no dates and for a gap that is no number above 0.
bool ParseGap(const std::string &text, bool dates, double &gap, bool &days, std::string &why);

// Splits each load whose points break into its runs' point files (in the private data folder,
// written line by line as the file is read, so memory stays small for a table of any size) and
// gives the broken lines their parts; a file that cannot be read or written is an error of its
// load statement.
void BreakAtGaps(Scene &scene);

} // namespace host
