// The one calendar of dates in the data: the proleptic Gregorian calendar and the fractional
// year, the year plus the part of it gone by, each year divided evenly by its own length (365
// or 366 days): 2004-01-01 00:00 is 2004.0 and 2004-08-19 is 2004 + 231/366. The table reader
// turns dates into fractional years with it (TableDates.h) and the axes turn them back into
// dates for ticks and labels (chrome/Dates.h), so a date read from a table is labelled as
// that very date. Point files already written hold these values: the arithmetic of
// FractionalYear is fixed.
//
// The small parts are inline: the table reader calls them for every row.
#pragma once

#include <cstdint>

namespace host {

struct CivilTime {
    int Year = 1970, Month = 1, Day = 1; // proleptic Gregorian
    int Hour = 0, Minute = 0, Second = 0;
};

inline bool LeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

inline int DaysInYear(int64_t year) { return LeapYear(year) ? 366 : 365; }

// 30 for a month outside 1..12.
inline int DaysInMonth(int64_t year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 30;
    return month == 2 && LeapYear(year) ? 29 : days[month - 1];
}

// Days of the year before the first of `month`: 0 for January, 59 or 60 for March (a month
// outside 1..12 is taken as the nearest).
inline int DaysBefore(int64_t year, int month) {
    static const int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    month = month < 1 ? 1 : month > 12 ? 12 : month;
    return before[month - 1] + (month > 2 && LeapYear(year));
}

// The fractional year `seconds` (0 up to 86400) into day `day` of `year`, counted from 0 on
// 1 January. A whole day is exactly day / 365 or day / 366 past the year.
inline double FractionalYear(int64_t year, int64_t day, double seconds) {
    return static_cast<double>(year) + (static_cast<double>(day) + seconds / 86400) / DaysInYear(year);
}

// Of a civil time.
double FractionalYear(const CivilTime &t);

// The civil time of a fractional year, rounded to the second: the inverse of FractionalYear
// for every time in whole seconds. 1970-01-01 for a value that is not finite or beyond a
// million years.
CivilTime CivilFromFractionalYear(double value);

// Days from 1970-01-01 to year-month-day.
int64_t DaysFromCivil(int64_t year, int month, int day);

// The year of a day counted from 1970-01-01.
int64_t YearOfDay(int64_t days);

} // namespace host
