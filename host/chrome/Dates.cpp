#include "Dates.h"

#include <cmath>
#include <cstdio>

namespace host::chrome {

namespace {

const char *const MonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};

int DayOfYear(int year, int month, int day) {
    int days = day - 1;
    for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
    return days;
}

std::string Padded(int value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", width, value);
    return text;
}

} // namespace

bool LeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 30;
    return month == 2 && LeapYear(year) ? 29 : days[month - 1];
}

double FractionalYear(const CivilTime &t) {
    const double seconds = DayOfYear(t.Year, t.Month, t.Day) * 86400.0 + t.Hour * 3600.0 + t.Minute * 60.0 + t.Second;
    return t.Year + seconds / ((LeapYear(t.Year) ? 366 : 365) * 86400.0);
}

CivilTime CivilFromFractionalYear(double value) {
    CivilTime t;
    if (!std::isfinite(value) || std::fabs(value) > 1e6) return t;
    t.Year = static_cast<int>(std::floor(value));
    const long yearSeconds = (LeapYear(t.Year) ? 366L : 365L) * 86400L;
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

std::string FormatCivil(const CivilTime &t, const std::string &format) {
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        const char field = format[++i];
        const char *month = MonthNames[(t.Month - 1 + 12) % 12];
        switch (field) {
        case 'Y': out += std::to_string(t.Year); break;
        case 'y': out += Padded(((t.Year % 100) + 100) % 100, 2); break;
        case 'm': out += Padded(t.Month, 2); break;
        case 'b': out.append(month, 3); break;
        case 'B': out += month; break;
        case 'd': out += Padded(t.Day, 2); break;
        case 'e': out += std::to_string(t.Day); break;
        case 'H': out += Padded(t.Hour, 2); break;
        case 'M': out += Padded(t.Minute, 2); break;
        case 'S': out += Padded(t.Second, 2); break;
        case 'j': out += Padded(DayOfYear(t.Year, t.Month, t.Day) + 1, 3); break;
        case 'q': out += std::to_string((t.Month - 1) / 3 + 1); break;
        case '%': out += '%'; break;
        default: out += '%', out += field; break;
        }
    }
    return out;
}

} // namespace host::chrome
