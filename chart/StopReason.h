// Why the point reader stopped, in words: the chart plug-in's LastError and stage's
// check-data say the same.
#pragma once

#include "PointReader.h"

namespace chart {

// A short phrase, for example "x is not a number".
const char *StopReasonText(TStopReason reason);

} // namespace chart
