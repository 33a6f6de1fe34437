#include "Themes.h"

#include <fstream>
#include <sstream>


namespace host::chrome {

namespace {

// Colour-blind-safe line colours (on light and on dark backgrounds), in the order lines take them.
const std::vector<uint32_t> SafeOnLight = {0xFF0072B2, 0xFFE69F00, 0xFF009E73, 0xFFCC79A7, 0xFF56B4E9, 0xFFD55E00};
const std::vector<uint32_t> SafeOnDark = {0xFF56B4E9, 0xFFE69F00, 0xFF2EC4A0, 0xFFF0E442, 0xFFE59CC4, 0xFFFF7F3F};

struct BuiltIn {
    const char *Name;
    uint32_t Background, Title, Text, Muted, Axis, Grid;
    bool XGrid, YGrid, XLine, YLine;
    TextPoints Points;
    const std::vector<uint32_t> *Palette;
};

const BuiltIn BuiltIns[] = {
    {"light", 0xFFFFFFFF, 0xFF1A1A1A, 0xFF333333, 0xFF6B6B6B, 0xFF333333, 0x24000000, false, true, true, false,
     {26, 17, 14, 14, 14, 12}, &SafeOnLight},
    {"dark", 0xFF0E1117, 0xFFF2F2F2, 0xFFD2D2D2, 0xFF9A9A9A, 0xFFB4B4B4, 0x2EFFFFFF, false, true, true, false,
     {26, 17, 14, 14, 14, 12}, &SafeOnDark},
    {"newsroom", 0xFFF6F3EE, 0xFF121212, 0xFF3A3A3A, 0xFF767676, 0xFF121212, 0x26000000, false, true, true, false,
     {30, 18, 14, 14, 14, 12}, &SafeOnLight},
    {"minimal", 0xFFFFFFFF, 0xFF222222, 0xFF555555, 0xFF8A8A8A, 0xFF9A9A9A, 0x00000000, false, false, true, true,
     {24, 16, 13, 13, 13, 11}, &SafeOnLight},
};

void Apply(const BuiltIn &b, Looks &looks) {
    ThemeLook &t = looks.Theme;
    t.Name = b.Name;
    t.HasBackground = t.HasColors = true;
    t.Background = b.Background;
    t.Title = b.Title, t.Text = b.Text, t.Muted = b.Muted, t.Axis = b.Axis, t.Grid = b.Grid;
    t.Box = (b.Background & 0xFFFFFF) | 0xE6000000u;
    t.Points = b.Points;
    t.Palette = *b.Palette;
    looks.DefaultChart.X.Grid = b.XGrid, looks.DefaultChart.Y.Grid = b.YGrid;
    looks.DefaultChart.X.Line = b.XLine, looks.DefaultChart.Y.Line = b.YLine;
}

// A list of colours: #RRGGBBAA separated by commas.
bool ParsePalette(const std::string &text, std::vector<uint32_t> &out) {
    std::vector<uint32_t> colors;
    std::istringstream in(text);
    std::string one;
    while (std::getline(in, one, ',')) {
        uint32_t argb = 0;
        if (!ParseColor(one, argb)) return false;
        colors.push_back(argb);
    }
    if (colors.empty()) return false;
    out = std::move(colors);
    return true;
}

void ReadSettings(Params &p, Looks &looks) {
    ThemeLook &t = looks.Theme;
    if (p.Find("background") != nullptr) t.Background = p.Color("background", t.Background), t.HasBackground = true;
    if (!t.HasColors) { // colours not given start as those that read on the background
        const Theme c = ThemeFor(t.HasBackground ? t.Background : 0xFFFFFFFF);
        t.Title = c.Title, t.Text = c.Text, t.Muted = c.Muted, t.Axis = c.Axis, t.Grid = c.Grid, t.Box = c.Box;
    }
    for (auto [key, color] : {std::make_pair("title", &t.Title), std::make_pair("text", &t.Text),
                              std::make_pair("muted", &t.Muted), std::make_pair("axis", &t.Axis),
                              std::make_pair("grid", &t.Grid), std::make_pair("box", &t.Box)})
        if (p.Find(key) != nullptr) *color = p.Color(key, *color), t.HasColors = true;
    looks.Font = p.Text("font", looks.Font);
    for (auto [key, points] : {std::make_pair("title-size", &t.Points.Title), std::make_pair("subtitle-size", &t.Points.Subtitle),
                               std::make_pair("tick-size", &t.Points.Tick), std::make_pair("axis-size", &t.Points.AxisTitle),
                               std::make_pair("legend-size", &t.Points.Legend), std::make_pair("source-size", &t.Points.Source)}) {
        const double size = p.Number(key, *points);
        if (size >= 4 && size <= 200) *points = size;
        else if (const Token *tk = p.Find(key)) p.Error(*tk, std::string(key) + " must be points from 4 to 200");
    }
    if (const Token *tk = p.Find("palette"))
        if (!ParsePalette(tk->Value, t.Palette))
            p.Error(*tk, "palette must be colours #RRGGBBAA separated by commas, not '" + tk->Value + "'");
    if (p.Find("gridlines") != nullptr) {
        const uint8_t which = p.Choice("gridlines", {"none", "x", "y", "both"}, 0);
        looks.DefaultChart.X.Grid = which == 1 || which == 3;
        looks.DefaultChart.Y.Grid = which == 2 || which == 3;
    }
    if (p.Find("axis-lines") != nullptr) {
        const bool on = p.Flag("axis-lines", true);
        looks.DefaultChart.X.Line = looks.DefaultChart.Y.Line = on;
    }
}

bool ApplyBuiltIn(const std::string &name, Looks &looks) {
    for (const BuiltIn &b : BuiltIns)
        if (name == b.Name) return Apply(b, looks), true;
    return false;
}

std::string NamesText() {
    std::string text;
    for (const std::string &n : ThemeNames()) text += (text.empty() ? "" : ", ") + n;
    return text;
}

// A theme file: key=value settings over any number of lines, '#' starting a comment; `base=`
// names a built-in theme to start from.
void ReadThemeFile(const Token &at, const std::string &path, int line, Looks &looks, std::vector<SceneError> &errors) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        errors.push_back({line, at.Column, at.Value + ": cannot read the theme file"});
        return;
    }
    std::vector<Token> tokens;
    std::vector<SceneError> fileErrors;
    std::string text;
    for (int n = 1; std::getline(in, text); ++n)
        for (const Token &t : Tokenize(text, n, fileErrors)) tokens.push_back(t);
    for (const SceneError &e : fileErrors)
        errors.push_back({line, at.Column, at.Value + ":" + std::to_string(e.Line) + ": " + e.Message});
    std::vector<SceneError> settingErrors;
    Params p(tokens, line, settingErrors);
    if (const Token *base = p.Find("base"); base != nullptr && !ApplyBuiltIn(base->Value, looks))
        p.Error(*base, "base must be one of " + NamesText() + ", not '" + base->Value + "'");
    ReadSettings(p, looks);
    p.CheckAllUsed("a theme file");
    for (const SceneError &e : settingErrors) errors.push_back({line, at.Column, at.Value + ": " + e.Message});
}

} // namespace

Theme ThemeFor(uint32_t background) {
    const double r = (background >> 16) & 0xFF, g = (background >> 8) & 0xFF, b = background & 0xFF;
    const bool light = 0.2126 * r + 0.7152 * g + 0.0722 * b > 128;
    const uint32_t box = (background & 0xFFFFFF) | 0xE6000000u;
    if (light) return {0xFF1A1A1A, 0xFF333333, 0xFF6B6B6B, 0xFF333333, 0x24000000, box};
    return {0xFFF2F2F2, 0xFFD2D2D2, 0xFF9A9A9A, 0xFFB4B4B4, 0x2EFFFFFF, box};
}

Theme ColorsFor(const ThemeLook &theme, uint32_t background) {
    if (!theme.HasColors) return ThemeFor(background);
    return {theme.Title, theme.Text, theme.Muted, theme.Axis, theme.Grid, theme.Box};
}

const std::vector<std::string> &ThemeNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const BuiltIn &b : BuiltIns) n.push_back(b.Name);
        return n;
    }();
    return names;
}

void ReadThemeStatement(const std::vector<Token> &rest, int line, const std::string &folder, Looks &looks,
                        std::vector<SceneError> &errors) {
    size_t first = 0;
    if (!rest.empty() && !rest[0].Keyed) {
        if (!ApplyBuiltIn(rest[0].Text, looks))
            errors.push_back({line, rest[0].Column, "theme must be one of " + NamesText() + ", or file=PATH, not '" + rest[0].Text + "'"});
        first = 1;
    }
    Params p(std::vector<Token>(rest.begin() + static_cast<long>(first), rest.end()), line, errors);
    if (const Token *file = p.Find("file"))
        ReadThemeFile(*file, !file->Value.empty() && file->Value[0] == '/' ? file->Value : folder + file->Value, line, looks,
                      errors);
    ReadSettings(p, looks);
    p.CheckAllUsed("theme");
    if (looks.Theme.Name.empty()) looks.Theme.Name = "custom";
}

} // namespace host::chrome
