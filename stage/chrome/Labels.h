// Tick labels: numbers with as many decimals as the step needs, thousands separated from
// 10,000 up (years stay 1990), a minus sign, SI suffixes (1.2k, 3M), percent, a prefix or
// suffix, and dates from fractional years at the precision of the step (years, quarters,
// months, days, hours) or in a format the scene gives.
#pragma once

#include <string>

#include "Look.h"
#include "Ticks.h"

namespace host::chrome {

std::string FormatLabel(double value, const TickStep &step, const AxisLook &axis);

// The label of a value that is no tick (a legend's or a line end's), with `decimals`.
std::string FormatNumber(double value, int decimals, bool separateThousands);

} // namespace host::chrome
