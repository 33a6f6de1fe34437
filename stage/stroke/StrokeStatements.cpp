/*
 * Reads how a line is stroked, and what is filled under it, from statement tokens into the looks
 * kept by line name. TakeLineStroke picks width= and dash= out of a line statement, while ReadArea
 * takes an area statement's parameters. Both record the chart or line they name as a use, with its
 * position in the scene. The parsers write their result only on success, so a bad value leaves the
 * look as it was.
 */
#include "StrokeStatements.h"

#include <algorithm>
#include <sstream>

namespace host::stroke {

namespace {

constexpr double MostWidth = 100, MostDash = 1000;
constexpr size_t MostDashes = 8; // as many as the device's stroke takes

// The named patterns, in widths of the line (so a wider line has longer dashes).
bool NamedDash(const std::string &name, double width, std::vector<double> &out) {
    std::vector<double> widths;
    if (name == "solid") widths = {};
    else if (name == "dashed") widths = {3.7, 1.6};
    else if (name == "dotted") widths = {1, 1.65};
    else if (name == "dash-dot") widths = {6.4, 1.6, 1, 1.6};
    else return false;
    // At width 1 the unit is 1.5, so dashed gives 5.55 on and 2.4 off; at width 3 it gives 11.1
    // and 4.8.
    const double unit = std::max(width, 1.5); // dashes of a hairline still read as dashes
    out.clear();
    for (double w : widths) out.push_back(w * unit);
    return true;
}

bool ParseWidth(const std::string &text, double &out) {
    const std::string number = text.size() > 2 && text.compare(text.size() - 2, 2, "px") == 0 ? text.substr(0, text.size() - 2) : text;
    double v = 0;
    if (!ParseDouble(number, v) || !(v > 0) || v > MostWidth) return false;
    out = v;
    return true;
}

} // namespace

bool ParseDash(const std::string &text, double width, std::vector<double> &out) {
    if (NamedDash(text, width, out)) return true;
    std::vector<double> lengths;
    std::stringstream ss(text);
    std::string part;
    while (std::getline(ss, part, ',')) {
        double v = 0;
        if (!ParseDouble(part, v) || !(v > 0) || v > MostDash) return false;
        lengths.push_back(v);
    }
    // getline yields no empty part after a final comma, so "6,4," is caught here; testing for no
    // lengths first keeps back() off an empty text.
    if (lengths.empty() || text.back() == ',') return false;
    // An odd number of lengths is said twice, so on and off take turns.
    if (lengths.size() % 2 == 1) lengths.insert(lengths.end(), lengths.begin(), lengths.end());
    // Counted after the doubling: five lengths become ten and fail, while three become six and
    // pass.
    if (lengths.size() > MostDashes) return false;
    out = lengths;
    return true;
}

void TakeLineStroke(std::vector<Token> &rest, int line, chrome::Looks &looks, std::vector<chrome::LookUse> &uses,
                    std::vector<SceneError> &errors) {
    if (rest.empty() || rest[0].Keyed) return; // the line's row reports it
    const Token *width = nullptr, *dash = nullptr;
    std::string chart;
    for (const Token &t : rest) {
        if (t.Keyed && t.Key == "width") width = &t;
        if (t.Keyed && t.Key == "dash") dash = &t;
        if (t.Keyed && t.Key == "chart") chart = t.Value;
    }
    if (width == nullptr && dash == nullptr) return;
    StrokeLook &look = looks.Lines[rest[0].Text].Stroke;
    // The width is read before the dash, whichever comes first in the statement, because named
    // patterns scale with look.Width.
    if (width != nullptr && !ParseWidth(width->Value, look.Width))
        errors.push_back({line, width->ValueColumn,
                          "width must be pixels of the frame above 0 up to 100 (3 or 3px), not '" + width->Value + "'"});
    if (dash != nullptr && !ParseDash(dash->Value, look.Width, look.Dash))
        errors.push_back({line, dash->ValueColumn,
                          "dash must be solid, dashed, dotted, dash-dot or up to 8 lengths in pixels above 0 (6,4), not '" +
                              dash->Value + "'"});
    const Token &first = width != nullptr ? *width : *dash;
    if (!chart.empty()) uses.push_back({"line " + first.Key + "=", chart, false, line, first.Column, {}});
    // Bad values are taken out too, as their error is already reported. Erasing shifts the tokens
    // that width, dash and first point to, so it comes last.
    rest.erase(std::remove_if(rest.begin(), rest.end(), [](const Token &t) { return t.Keyed && (t.Key == "width" || t.Key == "dash"); }),
               rest.end());
}

void ReadArea(Params &p, const std::string &line, chrome::Looks &looks, std::vector<chrome::LookUse> &uses, int lineNo) {
    AreaLook &area = looks.Lines[line].Area;
    area.On = true;
    if (const Token *to = p.Find("to")) {
        if (to->Value == "zero") area.To.clear();
        else if (!ValidName(to->Value) || to->Value == line)
            p.Error(*to, "to must be zero or another line's name, not '" + to->Value + "'");
        else
            area.To = to->Value, uses.push_back({"area", to->Value, true, lineNo, to->ValueColumn, {}});
    }
    if (p.Find("fill") != nullptr) area.Fill = p.Color("fill", 0), area.HasFill = true;
}

} // namespace host::stroke
