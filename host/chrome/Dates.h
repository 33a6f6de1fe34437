// Dates as the data carries them: fractional years, 2004-01-01 00:00 being 2004.0 and
// each year divided evenly by its own length (365 or 366 days).
#pragma once

#include <string>

namespace host::chrome {

struct CivilTime {
    int Year = 1970, Month = 1, Day = 1; // proleptic Gregorian
    int Hour = 0, Minute = 0, Second = 0;
};

bool LeapYear(int year);
int DaysInMonth(int year, int month);
double FractionalYear(const CivilTime &t);
// The civil time of a fractional year, rounded to the second.
CivilTime CivilFromFractionalYear(double value);

// strftime-style fields: %Y %y %m %b %B %d %e %H %M %S %j %q (quarter) and %%; month
// names in English, whatever the locale, so that a frame is the same on every machine.
std::string FormatCivil(const CivilTime &t, const std::string &format);

} // namespace host::chrome
