#include "LookStatements.h"

#include <cmath>

#include "annotate/AnnotateStatements.h"
#include "stroke/StrokeStatements.h"

namespace host::chrome {

namespace {

// Reads `key` as a length into `out` when given; a bad one is reported.
void ReadLength(Params &p, const std::string &key, Length &out) {
    const Token *t = p.Find(key);
    if (t != nullptr && !ParseLength(t->Value, out))
        p.Error(*t, key + " must be pixels (120 or 120px) or a percentage of the canvas (25%), not '" + t->Value + "'");
}

// A text size in points (of a 720-pixel frame) into `out` when given; a bad one is reported.
void ReadPoints(Params &p, const std::string &key, double &out) {
    const Token *t = p.Find(key);
    if (t == nullptr) return;
    const double size = p.Number(key, 0);
    if (size >= 4 && size <= 200) out = size;
    else p.Error(*t, key + " must be points from 4 to 200, not '" + t->Value + "'");
}

void ReadLayout(Params &p, const std::vector<Token> &rest, Looks &looks) {
    if (!rest.empty() && !rest[0].Keyed && rest[0].Text == "none") {
        looks.Flat = false; // every chart where the scene's move and camera statements put it
        return;
    }
    const double columns = p.Number("columns", 0);
    if (columns < 0 || columns > 16 || columns != std::floor(columns)) {
        if (const Token *t = p.Find("columns")) p.Error(*t, "columns must be a whole number from 1 to 16");
    } else {
        looks.Columns = static_cast<unsigned>(columns);
    }
    ReadLength(p, "margin", looks.Margin);
    ReadLength(p, "gap", looks.Gap);
    const double scale = p.Number("text", looks.TextScale);
    if (scale > 0.2 && scale < 10) looks.TextScale = scale;
    else if (const Token *t = p.Find("text")) p.Error(*t, "text is a scale of the text sizes, above 0.2 and below 10");
    looks.Font = p.Text("font", looks.Font);
}

void ReadAxis(Params &p, AxisLook &axis, bool x, int line) {
    const std::vector<std::string> places =
        x ? std::vector<std::string>{"bottom", "top", "both", "zero", "none"}
          : std::vector<std::string>{"left", "right", "both", "zero", "none"};
    axis.Place = static_cast<AxisPlace>(p.Choice("at", places, static_cast<uint8_t>(axis.Place)));
    axis.Grid = p.Flag("grid", axis.Grid);
    axis.Line = p.Flag("line", axis.Line);
    axis.Title = p.Text("title", axis.Title);
    axis.Kind = static_cast<LabelKind>(
        p.Choice("format", {"auto", "number", "si", "percent", "date"}, static_cast<uint8_t>(axis.Kind)));
    axis.DateFormat = p.Text("dates", axis.DateFormat);
    if (!axis.DateFormat.empty() && axis.Kind == LabelKind::Auto) axis.Kind = LabelKind::Date;
    axis.Prefix = p.Text("prefix", axis.Prefix);
    axis.Suffix = p.Text("suffix", axis.Suffix);
    const double decimals = p.Number("decimals", axis.Decimals);
    if (decimals >= -1 && decimals <= 12 && decimals == std::floor(decimals)) axis.Decimals = static_cast<int>(decimals);
    else if (const Token *t = p.Find("decimals")) p.Error(*t, "decimals must be a whole number from 0 to 12");
    const double step = p.Number("step", axis.Step);
    if (step >= 0) axis.Step = step;
    else if (const Token *t = p.Find("step")) p.Error(*t, "step must be a positive number (0 chooses one)");
    if (const Token *t = p.Find("scale")) {
        axis.Log = p.Choice("scale", {"linear", "log"}, axis.Log ? 1 : 0) == 1;
        axis.ScaleLine = line, axis.ScaleColumn = t->ValueColumn;
    }
}

void ReadAutoscale(Params &p, ChartLook &c) {
    if (const Token *t = p.Find("x")) {
        c.XScaleSet = true;
        if (t->Value == "data") c.XScale = Scale::Data;
        else if (t->Value == "given" || t->Value == "no") c.XScale = Scale::Given;
        else p.Error(*t, "x must be data or given (the range statements'), not '" + t->Value + "'");
    }
    if (const Token *t = p.Find("y")) {
        c.YScaleSet = true;
        if (t->Value == "data") c.YScale = Scale::Data;
        else if (t->Value == "follow") c.YScale = Scale::Follow;
        else if (t->Value == "given" || t->Value == "no") c.YScale = Scale::Given;
        else p.Error(*t, "y must be data, follow or given (the range statements'), not '" + t->Value + "'");
    }
    if (const Token *t = p.Find("pad")) {
        const std::string &v = t->Value;
        double pad = -1;
        if (!v.empty() && v.back() == '%' && ParseDouble(v.substr(0, v.size() - 1), pad)) pad /= 100;
        else if (!ParseDouble(v, pad)) pad = -1;
        if (pad >= 0 && pad <= 1) c.Padding = pad;
        else p.Error(*t, "pad must be a fraction of the data's span from 0 to 1, or 0% to 100%");
    }
    c.IncludeZero = p.Flag("zero", c.IncludeZero);
    if (p.Find("over") != nullptr) c.FollowMs = p.Duration("over");
}

const std::vector<std::string> LegendPlaces = {"auto", "top-left", "top-right", "bottom-left", "bottom-right",
                                               "right", "lines", "none"};

} // namespace

bool ParseLength(const std::string &text, Length &out) {
    double v = 0;
    if (!text.empty() && text.back() == '%') {
        if (!ParseDouble(text.substr(0, text.size() - 1), v) || v < 0 || v > 100) return false;
        out = {v / 100, true};
        return true;
    }
    const std::string number = text.size() > 2 && text.compare(text.size() - 2, 2, "px") == 0 ? text.substr(0, text.size() - 2) : text;
    if (!ParseDouble(number, v) || v < 0 || v > 100000) return false;
    out = {v, false};
    return true;
}

bool IsLookVerb(const std::string &verb) {
    for (const char *v : {"layout", "place", "title", "xaxis", "yaxis", "legend", "label", "autoscale", "area"})
        if (verb == v) return true;
    return false;
}

void ReadLookStatement(const Token &verb, const std::vector<Token> &rest, int line, Looks &looks,
                       std::vector<LookUse> &uses, std::vector<SceneError> &errors) {
    const std::string &v = verb.Text;
    if (v == "layout") {
        const bool none = !rest.empty() && !rest[0].Keyed && rest[0].Text == "none";
        Params p(std::vector<Token>(rest.begin() + (none ? 1 : 0), rest.end()), line, errors);
        ReadLayout(p, rest, looks);
        p.CheckAllUsed(v);
        return;
    }
    if (rest.empty() || rest[0].Keyed) {
        errors.push_back({line, verb.Column, v + " needs the name of a " + (v == "label" || v == "area" ? "line" : "chart")});
        return;
    }
    const std::string &name = rest[0].Text;
    uses.push_back({v, name, v == "label" || v == "area", line, rest[0].Column, {}});
    Params p(std::vector<Token>(rest.begin() + 1, rest.end()), line, errors);
    if (v == "area") {
        stroke::ReadArea(p, name, looks, uses, line);
        p.CheckAllUsed(v);
        return;
    }
    if (v == "label") {
        LineLook &l = looks.Lines[name];
        l.Label = p.Text("text", l.Label);
        if (p.Find("color") != nullptr) l.Color = p.Color("color", 0), l.HasColor = true;
        annotate::ReadValueLook(p, l.Value);
        p.CheckAllUsed(v);
        return;
    }
    ChartLook &c = looks.Charts.try_emplace(name, looks.DefaultChart).first->second;
    if (v == "place") {
        c.Placed = true;
        ReadLength(p, "left", c.Left);
        ReadLength(p, "top", c.Top);
        ReadLength(p, "width", c.Width);
        ReadLength(p, "height", c.Height);
        if (p.Find("width") == nullptr || p.Find("height") == nullptr)
            errors.push_back({line, verb.Column, "place needs width= and height= (and left=, top=; pixels or %)"});
    } else if (v == "title") {
        c.Title = p.Text("text", c.Title);
        c.Subtitle = p.Text("subtitle", c.Subtitle);
        c.Source = p.Text("source", c.Source);
        ReadPoints(p, "size", c.Text.Title);
        ReadPoints(p, "subtitle-size", c.Text.Subtitle);
        ReadPoints(p, "source-size", c.Text.Source);
    } else if (v == "xaxis" || v == "yaxis") {
        ReadAxis(p, v == "xaxis" ? c.X : c.Y, v == "xaxis", line);
        ReadPoints(p, "size", c.Text.Tick); // both axes' labels share one size, so they line up
        c.Text.AxisTitle = c.Text.Tick;
    } else if (v == "legend") {
        c.Legend = static_cast<LegendPlace>(p.Choice("at", LegendPlaces, static_cast<uint8_t>(c.Legend)));
    } else if (v == "autoscale") {
        ReadAutoscale(p, c);
    }
    p.CheckAllUsed(v);
}

} // namespace host::chrome
