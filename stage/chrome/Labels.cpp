#include "Labels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Dates.h"
#include "scale/LogTicks.h"

namespace host::chrome {

namespace {

// Decimals that show every multiple of `step` exactly (steps are 1, 2 or 5 times 10^k).
int DecimalsFor(double step) {
    if (!(step > 0) || !std::isfinite(step)) return 0;
    return std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
}

void TrimZeros(std::string &text) {
    if (text.find('.') == std::string::npos) return;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
}

std::string DateLabel(double value, const TickStep &step, const AxisLook &axis) {
    const CivilTime t = CivilFromFractionalYear(value);
    if (!axis.DateFormat.empty()) return FormatCivil(t, axis.DateFormat);
    if (step.Hours != 0) return FormatCivil(t, "%H:%M");
    if (step.Days != 0) return FormatCivil(t, "%e %b");
    if (step.Months == 3) return FormatCivil(t, "Q%q %Y");
    if (step.Months != 0) return FormatCivil(t, "%b %Y");
    return FormatCivil(t, "%Y");
}

std::string SILabel(double value, double step, int decimals) {
    static const char *const suffixes[] = {"", "k", "M", "G", "T"};
    const double magnitude = std::fabs(value);
    int k = magnitude >= 1 ? static_cast<int>(std::floor(std::log10(magnitude) / 3 + 1e-9)) : 0;
    k = std::clamp(k, 0, 4);
    const double scale = std::pow(1000.0, k);
    std::string text = FormatNumber(value / scale, decimals >= 0 ? decimals : DecimalsFor(step / scale), false);
    if (decimals < 0) TrimZeros(text);
    return text + suffixes[k];
}

} // namespace

std::string FormatNumber(double value, int decimals, bool separateThousands) {
    decimals = std::clamp(decimals, 0, 12);
    char digits[400];
    std::snprintf(digits, sizeof digits, "%.*f", decimals, std::fabs(value) < 1e300 ? value : 0.0);
    std::string text = digits;
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1); // no "-0"
    if (!separateThousands) return text;
    const size_t begin = text[0] == '-' ? 1 : 0;
    size_t end = text.find('.');
    if (end == std::string::npos) end = text.size();
    if (end - begin <= 4) return text; // 1990 stays as it is; 10,000 is separated
    std::string out = text.substr(0, begin);
    for (size_t i = begin; i < end; ++i) {
        if (i > begin && (end - i) % 3 == 0) out += ',';
        out += text[i];
    }
    return out + text.substr(end);
}

std::string FormatLabel(double value, const TickStep &step, const AxisLook &axis) {
    if (step.Log != LogTicks::None) { // a log axis' tick: the user's value, 1k rather than 1,000 unless a format says
        TickStep precision;
        const double user = LogTickUser(value, step, precision.Number);
        AxisLook shown = axis;
        if (shown.Kind == LabelKind::Auto) shown.Kind = LabelKind::SI;
        return FormatLabel(user, precision, shown);
    }
    std::string text;
    LabelKind kind = axis.Kind;
    if (kind == LabelKind::Auto) kind = axis.Dates ? LabelKind::Date : LabelKind::Number;
    switch (kind) {
    case LabelKind::Date: text = DateLabel(value, step, axis); break;
    case LabelKind::SI: text = SILabel(value, step.Nominal(), axis.Decimals); break;
    case LabelKind::Percent:
        text = FormatNumber(value * 100, axis.Decimals >= 0 ? axis.Decimals : DecimalsFor(step.Nominal() * 100), true) + "%";
        break;
    default:
        text = FormatNumber(value, axis.Decimals >= 0 ? axis.Decimals : DecimalsFor(step.Nominal()), true);
        break;
    }
    // A prefix goes after the minus sign: -$50, not $-50.
    if (!axis.Prefix.empty()) text.insert(text[0] == '-' ? 1 : 0, axis.Prefix);
    return text + axis.Suffix;
}

} // namespace host::chrome
