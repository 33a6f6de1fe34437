#include "TableDates.h"

#include <cctype>
#include <cmath>
#include <cstdint>

#include "Calendar.h"

namespace host {

namespace {

// A moment of the civil calendar with a zone offset (seconds east of UTC).
struct Moment {
    int64_t Year = 0;
    int Month = 1, Day = 1, Hour = 0, Minute = 0;
    double Second = 0;
    int Offset = 0;
    int DayOfYear = 0; // 1..366 from %j, instead of month and day

    bool Valid() const {
        if (Month < 1 || Month > 12 || Day < 1 || Day > DaysInMonth(Year, Month)) return false;
        if (DayOfYear != 0 && DayOfYear > DaysInYear(Year)) return false;
        return Hour <= 23 && Minute <= 59 && Second < 61;
    }
    double FractionalYear() const {
        const int64_t day = DayOfYear != 0 ? DayOfYear - 1 : DaysBefore(Year, Month) + Day - 1;
        double seconds = static_cast<double>(Hour * 3600 + Minute * 60) + Second - Offset;
        if (seconds >= 0 && seconds < 86400) return host::FractionalYear(Year, day, seconds); // the same day in UTC
        // Another day in UTC, perhaps of another year.
        const int64_t utcDay = DaysFromCivil(Year, 1, 1) + day + static_cast<int64_t>(std::floor(seconds / 86400));
        seconds -= std::floor(seconds / 86400) * 86400;
        const int64_t y = YearOfDay(utcDay);
        return host::FractionalYear(y, utcDay - DaysFromCivil(y, 1, 1), seconds);
    }
};

// Reads exactly `count` digits (or, with `atMost`, 1 to `count`) at `at`.
bool Digits(std::string_view s, size_t &at, size_t count, int64_t &value, bool atMost = false) {
    size_t n = 0;
    value = 0;
    while (n < count && at + n < s.size() && std::isdigit(static_cast<unsigned char>(s[at + n])))
        value = value * 10 + (s[at + n++] - '0');
    if (n == 0 || (!atMost && n != count)) return false;
    at += n;
    return true;
}

template <typename T> bool DigitsInto(std::string_view s, size_t &at, size_t count, T &out, bool atMost = false) {
    int64_t v;
    if (!Digits(s, at, count, v, atMost)) return false;
    out = static_cast<T>(v);
    return true;
}

// Seconds, with an optional fraction after '.' or ','.
bool Seconds(std::string_view s, size_t &at, double &seconds) {
    int whole;
    if (!DigitsInto(s, at, 2, whole)) return false;
    seconds = whole;
    if (at < s.size() && (s[at] == '.' || s[at] == ',')) {
        double scale = 0.1;
        size_t n = 0;
        for (++at; at < s.size() && std::isdigit(static_cast<unsigned char>(s[at])); ++at, ++n, scale /= 10)
            seconds += (s[at] - '0') * scale;
        if (n == 0) return false;
    }
    return true;
}

// Z, +HH, +HHMM or +HH:MM (or -), into seconds east of UTC.
bool Zone(std::string_view s, size_t &at, int &offset) {
    if (at < s.size() && s[at] == 'Z') return ++at, offset = 0, true;
    if (at >= s.size() || (s[at] != '+' && s[at] != '-')) return false;
    const int sign = s[at++] == '-' ? -1 : 1;
    int hours, minutes = 0;
    if (!DigitsInto(s, at, 2, hours) || hours > 23) return false;
    if (at < s.size() && s[at] == ':') ++at;
    if (at < s.size() && !DigitsInto(s, at, 2, minutes)) return false;
    if (minutes > 59) return false;
    offset = sign * (hours * 3600 + minutes * 60);
    return true;
}

const char *const MonthNames[] = {"january", "february", "march",     "april",   "may",      "june",
                                  "july",    "august",   "september", "october", "november", "december"};

// An English month name at `at`, in full (`full`) or its first three letters, any case.
bool MonthName(std::string_view s, size_t &at, bool full, int &month) {
    for (int m = 0; m < 12; ++m) {
        const std::string_view name = MonthNames[m];
        const size_t n = full ? name.size() : 3;
        if (at + n > s.size()) continue;
        bool same = true;
        for (size_t i = 0; i < n && same; ++i) same = std::tolower(static_cast<unsigned char>(s[at + i])) == name[i];
        if (same) return at += n, month = m + 1, true;
    }
    return false;
}

// One field of a format into the moment; false when the text does not match it.
bool Field(char field, std::string_view s, size_t &at, Moment &t, bool &hasYear) {
    switch (field) {
    case 'Y': hasYear = true; return DigitsInto(s, at, 4, t.Year);
    case 'y': {
        int y;
        if (!DigitsInto(s, at, 2, y)) return false;
        hasYear = true;
        t.Year = y < 69 ? 2000 + y : 1900 + y;
        return true;
    }
    case 'm': return DigitsInto(s, at, 2, t.Month, true);
    case 'd':
    case 'e': return DigitsInto(s, at, 2, t.Day, true);
    case 'b':
    case 'h': return MonthName(s, at, false, t.Month);
    case 'B': return MonthName(s, at, true, t.Month);
    case 'H': return DigitsInto(s, at, 2, t.Hour, true);
    case 'M': return DigitsInto(s, at, 2, t.Minute);
    case 'S': return Seconds(s, at, t.Second);
    case 'j': return DigitsInto(s, at, 3, t.DayOfYear, true) && t.DayOfYear >= 1;
    case 'z': return Zone(s, at, t.Offset);
    case '%': return at < s.size() && s[at++] == '%';
    default: return false;
    }
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

// YYYY-MM-DD, the form most tables use, without the general parser's steps.
bool PlainIsoDate(std::string_view s, Moment &t) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!Digit(s[i])) return false;
    t.Year = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
    t.Month = (s[5] - '0') * 10 + (s[6] - '0');
    t.Day = (s[8] - '0') * 10 + (s[9] - '0');
    return true;
}

// day / 365 and day / 366 for every day of the year, as the division gives them (the very
// part of the year FractionalYear adds at 00:00): the division's latency was most of the time
// a plain date took to read; a table read is cheap.
struct YearParts {
    double Of[2][366];
    YearParts() {
        for (int day = 0; day < 366; ++day) Of[0][day] = day / 365.0, Of[1][day] = day / 366.0;
    }
};
const YearParts Parts;

} // namespace

bool ParseIsoDate(std::string_view s, double &year) {
    Moment t;
    if (PlainIsoDate(s, t)) {
        if (t.Month < 1 || t.Month > 12 || t.Day < 1 || t.Day > DaysInMonth(t.Year, t.Month)) return false;
        const int day = DaysBefore(t.Year, t.Month) + t.Day - 1;
        year = static_cast<double>(t.Year) + Parts.Of[LeapYear(t.Year)][day]; // as at 00:00 UTC
        return true;
    }
    size_t at = 0;
    if (!DigitsInto(s, at, 4, t.Year) || at >= s.size() || s[at++] != '-' || !DigitsInto(s, at, 2, t.Month)) return false;
    if (at < s.size() && (s[at++] != '-' || !DigitsInto(s, at, 2, t.Day))) return false;
    if (at < s.size()) {
        if ((s[at] != 'T' && s[at] != ' ') || !DigitsInto(s, ++at, 2, t.Hour) || at >= s.size() || s[at++] != ':' ||
            !DigitsInto(s, at, 2, t.Minute))
            return false;
        if (at < s.size() && s[at] == ':' && !Seconds(s, ++at, t.Second)) return false;
        if (at < s.size() && !Zone(s, at, t.Offset)) return false;
    }
    if (at != s.size() || !t.Valid()) return false;
    year = t.FractionalYear();
    return true;
}

bool ParseCompactDate(std::string_view s, double &year) {
    Moment t;
    size_t at = 0;
    if (s.size() != 8 || !DigitsInto(s, at, 4, t.Year) || !DigitsInto(s, at, 2, t.Month) || !DigitsInto(s, at, 2, t.Day))
        return false;
    if (t.Year < 1000 || t.Year > 2999 || !t.Valid()) return false;
    year = t.FractionalYear();
    return true;
}

bool ParseFormattedDate(std::string_view s, std::string_view format, double &year) {
    Moment t;
    size_t at = 0;
    bool hasYear = false;
    for (size_t f = 0; f < format.size(); ++f) {
        if (format[f] == '%' && f + 1 < format.size()) {
            if (!Field(format[++f], s, at, t, hasYear)) return false;
        } else if (at >= s.size() || s[at++] != format[f]) {
            return false;
        }
    }
    if (at != s.size() || !hasYear || !t.Valid()) return false;
    year = t.FractionalYear();
    return true;
}

std::string CheckDateFormat(std::string_view format) {
    bool year = false;
    for (size_t f = 0; f < format.size(); ++f) {
        if (format[f] != '%') continue;
        if (f + 1 >= format.size()) return "a '%' ends the format";
        const char c = format[++f];
        if (std::string_view("YymdebhBHMSjz%").find(c) == std::string_view::npos)
            return std::string("%") + c + " is no field stage reads (it reads %Y %y %m %d %e %b %B %H %M %S %j %z)";
        year |= c == 'Y' || c == 'y';
    }
    return year ? "" : "the format has no year (%Y or %y)";
}

} // namespace host
