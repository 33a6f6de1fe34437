#include "Calendar.h"

#include <cmath>

namespace host {

double FractionalYear(const CivilTime &t) {
    const double seconds = t.Hour * 3600.0 + t.Minute * 60.0 + t.Second;
    return FractionalYear(t.Year, DaysBefore(t.Year, t.Month) + t.Day - 1, seconds);
}

CivilTime CivilFromFractionalYear(double value) {
    CivilTime t;
    if (!std::isfinite(value) || std::fabs(value) > 1e6) return t;
    t.Year = static_cast<int>(std::floor(value));
    const long yearSeconds = DaysInYear(t.Year) * 86400L;
    long second = std::lround((value - t.Year) * static_cast<double>(yearSeconds));
    if (second >= yearSeconds) { // rounded up into the next year
        ++t.Year;
        second = 0;
    }
    long day = second / 86400;
    second %= 86400;
    t.Month = 1;
    while (day >= DaysInMonth(t.Year, t.Month)) day -= DaysInMonth(t.Year, t.Month++);
    t.Day = static_cast<int>(day) + 1;
    t.Hour = static_cast<int>(second / 3600);
    t.Minute = static_cast<int>(second / 60 % 60);
    t.Second = static_cast<int>(second % 60);
    return t;
}

int64_t DaysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int64_t YearOfDay(int64_t days) {
    int64_t y = 1970 + days / 366;
    while (DaysFromCivil(y + 1, 1, 1) <= days) ++y;
    while (DaysFromCivil(y, 1, 1) > days) --y;
    return y;
}

} // namespace host
