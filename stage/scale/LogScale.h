// Log axes (xaxis or yaxis CHART scale=log). A log axis is linear in log10 of the user's
// values, so stage hands the plug-in log10 of them: a laid-out chart's point files are written
// again with log10 of that axis' values, and its range blocks carry log10 of the ranges, so the
// plug-in places points and glides ranges linearly in log space (a glide from 10 to 1000 passes
// 100 halfway). The chart layer holds the same log10 numbers (after the chart's local frame) and
// shows the user's values in ticks and labels (LogTicks.h). A value at or below 0 has no place
// on a log axis: it is an error that names where it stands (the table's line and column, the
// point file's line, the range's parameter). Offsets along a log axis are refused too: a shift
// by data units has no one size there.
#pragma once

#include "Scene.h"

namespace host {

// Rewrites the blocks of the laid-out charts with a log axis; runs before the local frames
// are chosen (LocalFrames.h), which then see the log10 numbers.
void PutOnLogAxes(Scene &scene);

} // namespace host
