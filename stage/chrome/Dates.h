// Dates on the axes: fractional years (Calendar.h, the calendar the table reader uses too)
// written out as dates for tick labels.
#pragma once

#include <string>

#include "Calendar.h"

namespace host::chrome {

// strftime-style fields: %Y %y %m %b %B %d %e %H %M %S %j %q (quarter) and %%; month
// names in English, whatever the locale, so that a frame is the same on every machine.
std::string FormatCivil(const CivilTime &t, const std::string &format);

} // namespace host::chrome
