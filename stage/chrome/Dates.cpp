#include "Dates.h"

#include <cstdio>

namespace host::chrome {

namespace {

const char *const MonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};

std::string Padded(int value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", width, value);
    return text;
}

} // namespace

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
        case 'j': out += Padded(DaysBefore(t.Year, t.Month) + t.Day, 3); break;
        case 'q': out += std::to_string((t.Month - 1) / 3 + 1); break;
        case '%': out += '%'; break;
        default: out += '%', out += field; break;
        }
    }
    return out;
}

} // namespace host::chrome
