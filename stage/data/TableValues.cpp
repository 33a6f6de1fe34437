#include "TableValues.h"

#include <cctype>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "TableDates.h"

namespace host {

bool IsMissing(std::string_view v) {
    if (v.size() > 4) return false;
    return v.empty() || v == "NA" || v == "N/A" || v == "NaN" || v == "nan" || v == "null" || v == "NULL";
}

char *WriteNumber(char *to, double v, char decimal, bool exact) {
    // The shortest text that reads back as the same float (the plug-in holds floats), or the
    // same double for a host that moves the values into a frame of its own first.
    char *const end = exact ? std::to_chars(to, to + 48, v).ptr : std::to_chars(to, to + 48, static_cast<float>(v)).ptr;
    if (decimal != '.')
        for (char *c = to; c < end; ++c)
            if (*c == '.') *c = decimal;
    return end;
}

namespace {

// Whether a plain decimal (its digits as one integer, its places, its sign and length, as
// ParsePlainDecimal read them) is the text std::to_chars gives for the float nearest to it:
// no leading zero but a lone one, no trailing zero in a fraction of at most 8 places, at most
// six significant digits, a whole number under 2^24, and no longer than the same value in
// scientific form (to_chars writes the shorter, the fixed one on a tie: 100000 is 1e+05).
// Six digits and a float: every such decimal reads as a float of its own (FLT_DIG), so its
// shortest text is its own digits. Through a double first: a decimal of up to 8 places is
// further from a midpoint between floats than the double's rounding moves it, so the float
// is the one the text reads as directly; a whole number under 2^53 is an exact double. A
// whole number is written with all its digits (786257000 as the float's 786257024): only
// those under 2^24, which a float holds exactly, are their own text.
[[maybe_unused]] bool IsFloatText(uint64_t digits, int places, bool leadingZero, bool trailingZero, bool negative,
                                  size_t length) {
    if (leadingZero || (places > 0 && trailingZero) || places > 8) return false;
    if (digits == 0) return places == 0; // 0 and -0
    if (places == 0) {
        if (digits >= (uint64_t{1} << 24)) return false;
        while (digits % 10 == 0) digits /= 10; // 123000: three significant digits
    }
    size_t significant = 1;
    while (digits >= 10) digits /= 10, ++significant;
    // d.ddde+XX (the exponent has two digits between 1e-8 and 2^24)
    return significant <= 6 && length <= negative + significant + (significant > 1) + 4;
}

// -?D+(.D+)? (`point` the decimal separator) with at most 15 digits: their integer and ten
// to the power of the places are both exact doubles, so one division rounds as
// std::from_chars does. `asWritten` says whether the text is the float writer's for the
// value. False for any other form (exponents, more digits), which std::from_chars reads, and
// on processors that divide in a wider precision and round twice (x87 without SSE
// arithmetic, as a 32-bit x86 build has it), where the quotient can miss by one unit in the
// last place.
bool ParsePlainDecimal(std::string_view s, char point, double &value, bool &asWritten) {
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
    (void)s, (void)point, (void)value, (void)asWritten;
    return false;
#else
    static const double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = !s.empty() && s[0] == '-';
    const char *at = s.data() + negative, *const end = s.data() + s.size();
    if (end - at > 16) return false; // more than 15 digits and the point
    uint64_t digits = 0;
    const char *const first = at;
    for (; at < end && *at >= '0' && *at <= '9'; ++at) digits = digits * 10 + static_cast<uint64_t>(*at - '0');
    if (at == first) return false;
    const bool leadingZero = at - first > 1 && *first == '0';
    int places = 0;
    if (at < end && *at == point) {
        const char *const dot = at++;
        for (; at < end && *at >= '0' && *at <= '9'; ++at) digits = digits * 10 + static_cast<uint64_t>(*at - '0');
        places = static_cast<int>(at - dot - 1);
        if (places == 0 || at - first > 16) return false;
    } else if (at - first > 15) {
        return false;
    }
    if (at != end) return false;
    value = static_cast<double>(digits) / powers[places];
    if (negative) value = -value;
    asWritten = IsFloatText(digits, places, leadingZero, end[-1] == '0', negative, s.size());
    return true;
#endif
}

// A number, with `decimal` its decimal separator (and no thousands separators); `asWritten`
// as ParsePlainDecimal says (false for other forms).
bool ParseNumber(std::string_view s, char decimal, double &value, bool &asWritten) {
    asWritten = false;
    if (decimal != '.' && s.find('.') != std::string_view::npos) return false; // a thousands separator, or the wrong decimal
    const bool plus = !s.empty() && s[0] == '+';
    if (plus) s.remove_prefix(1);
    if (ParsePlainDecimal(s, decimal, value, asWritten)) {
        asWritten &= !plus;
        return true;
    }
    std::string copy;
    if (decimal != '.') {
        copy.assign(s);
        for (char &c : copy)
            if (c == decimal) c = '.';
        s = copy;
    }
    const char *end = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(s.data(), end, value);
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

bool AllDigits(const std::string &s) {
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return !s.empty();
}

} // namespace

char *WriteFieldText(char *to, std::string_view field, char fieldDecimal, char decimal) {
    std::memcpy(to, field.data(), field.size());
    if (fieldDecimal != decimal)
        for (char *c = to; c < to + field.size(); ++c)
            if (*c == fieldDecimal) *c = decimal;
    return to + field.size();
}

ColumnReader::ColumnReader(char decimal, std::string dates, bool compact)
    : Decimal(decimal), Format(std::move(dates)), Compact(compact), NumbersOnly(Format == "number"),
      Formatted(!Format.empty() && !NumbersOnly) {}

bool ColumnReader::ReadDate(std::string_view field, double &value) {
    if (Formatted) {
        if (!ParseFormattedDate(field, Format, value)) return false;
        Form = Format;
        return true;
    }
    if (ParseIsoDate(field, value)) {
        if (Form.empty()) Form = "ISO 8601";
        return true;
    }
    // YYYYMMDD: a date in a column that began with one.
    if (Compact && Kind != Holds::Numbers && ParseCompactDate(field, value)) {
        if (Form.empty()) Form = "YYYYMMDD";
        return true;
    }
    return false;
}

bool ColumnReader::ReadNumber(std::string_view field, double &value) {
    if (!ParseNumber(field, Decimal, value, AsWritten)) return false;
    Kind = Holds::Numbers;
    double ignored;
    if (DateLikeNumber.empty() && !NumbersOnly && Compact && ParseCompactDate(field, ignored)) DateLikeNumber = field;
    return true;
}

bool ColumnReader::Read(std::string_view field, double &value, std::string &why) {
    AsWritten = false;
    // In a column of numbers a number is tried first: no number is a date that ReadDate
    // reads there (ISO dates have a '-' after four digits; YYYYMMDD is not tried there).
    if (Kind == Holds::Numbers && ReadNumber(field, value)) return true;
    if (!NumbersOnly && ReadDate(field, value)) {
        Kind = Holds::Dates;
        return true;
    }
    if (!Formatted && Kind != Holds::Dates && ReadNumber(field, value)) return true;
    why = Hint(std::string(field));
    return false;
}

std::string ColumnReader::Hint(const std::string &field) const {
    const std::string quoted = "'" + field + "'";
    if (Formatted) return quoted + " is no date of the form date=" + Format;
    if (Kind == Holds::Dates)
        return quoted + " is no date like the column's first ones (" + Form +
               (Form == "YYYYMMDD" ? "; date=number reads the column as numbers)" : ")");
    const std::string guess = GuessDateFormat(field);
    if (!guess.empty()) return quoted + " is not a number, nor a date stage reads unaided: give date=" + guess;
    if (field.size() >= 5 && field[4] == '-' && field.find_first_not_of("0123456789-") == std::string::npos)
        return quoted + " is no date (dates are YYYY-MM-DD)";
    return quoted + " is not a number" +
           (Decimal == '.' && field.find(',') != std::string::npos ? " (for a decimal comma, give decimal=,)" : "");
}

// Only the values count: a header is a person's words ("Google 50-day average" is a column of
// prices), and a word in it says nothing about what the column holds.
std::string ColumnReader::Warning(const std::string &name) const {
    if (Kind != Holds::Numbers || DateLikeNumber.empty()) return "";
    return "column '" + name + "' is read as numbers, though " + DateLikeNumber +
           " looks like a date YYYYMMDD: give date=%Y%m%d to read its dates";
}

std::string GuessDateFormat(const std::string &field) {
    // Runs of digits and letters become fields, in the order tables write them; the rest
    // stands for itself.
    std::string format;
    bool year = false, month = false, day = false;
    int times = 0; // hours, minutes, seconds taken
    for (size_t i = 0; i < field.size();) {
        size_t j = i;
        if (std::isdigit(static_cast<unsigned char>(field[i]))) {
            while (j < field.size() && std::isdigit(static_cast<unsigned char>(field[j]))) ++j;
            const size_t n = j - i;
            if (n == 4 && !year) format += "%Y", year = true;
            else if (n > 2 || times == 3) return "";
            else if (!year && !day) format += "%d", day = true; // 19-Sep-03, 19.09.2003
            else if (!month) format += "%m", month = true;
            else if (!day) format += "%d", day = true;
            else if (!year) format += "%y", year = true;
            else format += times == 0 ? "%H" : times == 1 ? "%M" : "%S", ++times;
        } else if (std::isalpha(static_cast<unsigned char>(field[i]))) {
            while (j < field.size() && std::isalpha(static_cast<unsigned char>(field[j]))) ++j;
            if (month) return "";
            format += j - i == 3 ? "%b" : "%B";
            month = true;
        } else {
            format += field[i] == '%' ? "%%" : std::string(1, field[i]);
            ++j;
        }
        i = j;
    }
    double ignored;
    if (!year || AllDigits(field)) return "";
    if (ParseFormattedDate(field, format, ignored)) return format;
    const size_t d = format.find("%d"), m = format.find("%m"); // 09/19/2003: the month first
    if (d == std::string::npos || m == std::string::npos) return "";
    format[d + 1] = 'm', format[m + 1] = 'd';
    return ParseFormattedDate(field, format, ignored) ? format : "";
}

} // namespace host
