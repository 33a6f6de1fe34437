// Dates and times in table fields, as the fractional year a chart's x axis takes: the year
// plus the part of it gone by at that moment (UTC when a zone is given), so 2004-01-01 is
// 2004.0 and 2004-08-19 is 2004 + 231/366. The calendar is Calendar.h's, the one the axes
// turn the values back into dates with.
#pragma once

#include <string>
#include <string_view>

namespace host {

// ISO 8601 as tables write it: YYYY-MM-DD, YYYY-MM, and YYYY-MM-DD then T or a blank and
// HH:MM, HH:MM:SS or HH:MM:SS.fff, then optionally Z, +HH:MM, +HHMM or +HH (or -).
bool ParseIsoDate(std::string_view text, double &year);

// YYYYMMDD with a year from 1000 to 2999 and a real month and day.
bool ParseCompactDate(std::string_view text, double &year);

// A date in `format`, strftime's fields: %Y (4 digits), %y (2: 69-99 are 19xx, 00-68 20xx),
// %m, %d, %e (1 or 2 digits), %b or %h (Jan...), %B (January...), %H, %M, %S (with an
// optional fraction), %j (day of the year), %z (+HHMM, +HH:MM or Z), %%; any other
// character stands for itself. Month names are English, in any case.
bool ParseFormattedDate(std::string_view text, std::string_view format, double &year);

// "" when `format` is one ParseFormattedDate reads (it needs a year); otherwise why not.
std::string CheckDateFormat(std::string_view format);

} // namespace host
