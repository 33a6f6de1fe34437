#include "SceneStatements.h"

#include <cmath>
#include <sstream>

#include "CameraCommands.h"
#include "ChartCommands.h"
#include "DataConvert.h"
#include "TableProgress.h"
#include "PointFiles.h"
#include "gaps/LineBreaks.h"

namespace host {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr uint32_t LongestFixedBlock = 64;

// Runs a block encoder of the public headers on a buffer of `capacity` bytes.
template <typename Encoder> EncodedBlock Block(Encoder encode, uint32_t capacity = LongestFixedBlock) {
    EncodedBlock b;
    b.Bytes.resize(capacity);
    b.Bytes.resize(encode(b.Bytes.data()));
    return b;
}

using Blocks = std::vector<EncodedBlock>;

// ---- encoders, one per statement ----

Blocks CreateChart(const ParamValues &, const EncodeContext &) {
    return {Block([](uint8_t *o) { return EncodeCreateChart(o); })};
}

Blocks CreateLine(const ParamValues &, const EncodeContext &) {
    return {Block([](uint8_t *o) { return EncodeHandleOnly(o, ccCreateLine, 0); })};
}

Blocks DeclareCamera(const ParamValues &, const EncodeContext &) { return {}; }

Blocks MoveChart(const ParamValues &v, const EncodeContext &) {
    return {Block([&](uint8_t *o) {
        return EncodeMoveChart(o, 0, v.Word("over"), v.Byte("ease"), v.Float("top"), v.Float("left"), v.Float("width"),
                               v.Float("height"), v.Float("z"));
    })};
}

Blocks SetRange(const ParamValues &v, const EncodeContext &) {
    Blocks out;
    if (v.Number("repeat") != 0) { // arms the range that follows; it addresses no chart
        out.push_back(Block([](uint8_t *o) { return EncodeRepeatNextRange(o); }));
        out.back().Addressed = false;
    }
    out.push_back(Block([&](uint8_t *o) {
        return EncodeSetChartRange(o, 0, v.Word("over"), v.Byte("ease"), v.Float("xmin"), v.Float("ymin"),
                                   v.Float("xmax"), v.Float("ymax"));
    }));
    out.back().Values = {v.Number("xmin"), v.Number("xmax"), v.Number("ymin"), v.Number("ymax")};
    return out;
}

Blocks SetStyle(const ParamValues &v, const EncodeContext &) {
    return {Block([&](uint8_t *o) { return EncodeSetChartStyle(o, 0, v.Byte("axes"), v.Word("background")); })};
}

Blocks SetAxes(const ParamValues &v, const EncodeContext &) {
    return {Block([&](uint8_t *o) {
        return EncodeSetChartAxes(o, 0, v.Float("width"), v.Word("xcolor"), v.Word("ycolor"), v.Number("xstep"),
                                  v.Number("ystep"), v.Byte("xticks") == 0, v.Byte("yticks") == 0, v.Byte("x"),
                                  v.Byte("y"));
    })};
}

Blocks SetFont(const ParamValues &v, const EncodeContext &) {
    const std::string &face = v.Text("face");
    const auto capacity = static_cast<uint32_t>(SetChartFontMinLength + face.size());
    return {Block(
        [&](uint8_t *o) {
            return EncodeSetChartFont(o, capacity, 0, v.Float("size"), v.Byte("weight"), face.c_str(), v.Byte("italic"));
        },
        capacity)};
}

Blocks LoadPoints(const ParamValues &v, const EncodeContext &) {
    if (v.Given("absent")) return {}; // an optional load whose file is not there
    const std::string &file = v.Text("file");
    const auto capacity = static_cast<uint32_t>(LoadLineMinLength + file.size());
    return {Block([&](uint8_t *o) { return EncodeLoadLine(o, capacity, 0, file.c_str()); }, capacity)};
}

// load with x= and y=: the table's columns become a point file in the private data folder,
// and the plug-in is sent that file.
void ConvertTableLoad(ParamValues &v, const std::string &folder, const VerbError &error) {
    if (!v.Given("x") || !v.Given("y")) return error("a load from a table needs both x=COLUMN and y=COLUMN");
    ConvertOptions options;
    options.X = v.Text("x");
    options.Y = v.Text("y");
    options.Color = v.Word("color");
    options.Exact = true; // the chart's local frame is taken from these digits

    for (const char *key : {"sep", "decimal", "comment", "date", "header", "skip"}) {
        if (!v.Given(key)) continue;
        const std::string why = ApplyTableOption(options, key, v.Text(key));
        if (!why.empty()) return error(why);
    }
    const std::string table = v.Text("file");
    std::string converted, failure;
    ConvertResult result;
    if (!ConvertForScene(folder, table, options, converted, result, failure, TableProgressBar(table))) return error(failure);
    v.Set("file").Text = converted;
    if (result.XDates) v.Set("x-dates").Given = true;
    if (v.Number("gaps") == 0) v.Facts.Breaks = std::move(result.Breaks); // gaps=break
    for (int k = 0; k < 2; ++k)
        if (result.Below[k].Line != 0)
            v.Facts.Below[k] = table + ":" + std::to_string(result.Below[k].Line) + ":" + std::to_string(result.Below[k].Column);
    for (const std::string &note : result.Notes) {
        std::string &text = v.Set("notes").Text;
        text += (text.empty() ? table + ": " : "; ") + note;
    }
    for (const std::string &warning : result.Warnings) {
        std::string &text = v.Set("warning").Text;
        text += (text.empty() ? "" : "; ") + table + ": " + warning;
    }
}

// load of a point file: it must be there (unless optional=yes), and one whose numbers use
// another decimal separator (decimal=,) is rewritten with '.', which stage's plug-in reads.
void PreparePointLoad(ParamValues &v, const std::string &folder, const VerbError &error) {
    const std::string &file = v.Text("file");
    const bool csv = file.size() > 4 && (file.compare(file.size() - 4, 4, ".csv") == 0 || file.compare(file.size() - 4, 4, ".CSV") == 0);
    if (csv) return error("a table needs its columns: x=COLUMN y=COLUMN");
    for (const char *key : {"color", "sep", "date", "skip", "header", "comment", "gaps"})
        if (v.Given(key)) return error(std::string(key) + "= belongs to a load from a table, with x= and y=");
    char decimal = '.';
    if (v.Given("decimal") && (!ParseSeparator(v.Text("decimal"), decimal) || decimal == '\t' || decimal == '\r'))
        return error("decimal needs one character, not '" + v.Text("decimal") + "'");
    const std::string path = ScenePath(folder, file);
    std::string why, rewritten;
    if (!ReadableFile(path, why)) {
        if (v.Number("optional") != 0 && why == "no such file") v.Set("absent").Given = true;
        else error(file + ": " + why + (why == "no such file" ? " (optional=yes loads it only when it is there)" : ""));
        return;
    }
    if (decimal == '.') return;
    if (!RewriteDecimal(path, decimal, rewritten, why)) return error(why);
    v.Set("file").Text = rewritten;
}

// gap=: a number in x's units, or a duration (12h, 20d, 2w) between dates.
void ReadGap(ParamValues &v, const VerbError &error) {
    if (!v.Given("gap") || v.Given("absent")) return;
    std::string why;
    if (!ParseGap(v.Text("gap"), v.Given("x-dates"), v.Facts.Gap, v.Facts.GapInDays, why)) error(why);
}

void PrepareLoad(ParamValues &v, const std::string &folder, const VerbError &error) {
    if (!v.Given("x") && !v.Given("y")) {
        PreparePointLoad(v, folder, error);
        return ReadGap(v, error);
    }
    std::string why;
    if (!ReadableFile(ScenePath(folder, v.Text("file")), why) && v.Number("optional") != 0 && why == "no such file") {
        v.Set("absent").Given = true;
        return;
    }
    ConvertTableLoad(v, folder, error);
    ReadGap(v, error);
}

Blocks SetClip(const ParamValues &v, const EncodeContext &) {
    return {Block([&](uint8_t *o) {
        return EncodeSetLineClip(o, 0, v.Float("left"), v.Float("top"), v.Float("right"), v.Float("bottom"),
                                 v.Word("over"), v.Byte("ease"));
    })};
}

Blocks SetOffset(const ParamValues &v, const EncodeContext &) {
    return {Block([&](uint8_t *o) {
        return EncodeSetLineOffset(o, 0, v.Number("x"), v.Number("y"), v.Word("over"), v.Byte("ease"));
    })};
}

Blocks SetAlpha(const ParamValues &v, const EncodeContext &) {
    return {Block([&](uint8_t *o) { return EncodeSetLineAlpha(o, 0, v.Byte("value"), v.Word("over"), v.Byte("ease")); })};
}

Blocks Show(const ParamValues &, const EncodeContext &c) {
    const uint16_t code = c.Kind == NameKind::Chart ? ccShowChart : ccShowLine;
    return {Block([&](uint8_t *o) { return EncodeShow(o, code, 0, 1); })};
}

Blocks Hide(const ParamValues &, const EncodeContext &c) {
    const uint16_t code = c.Kind == NameKind::Chart ? ccShowChart : ccShowLine;
    return {Block([&](uint8_t *o) { return EncodeShow(o, code, 0, 0); })};
}

Blocks Destroy(const ParamValues &, const EncodeContext &c) {
    const uint16_t code = c.Kind == NameKind::Chart ? ccDestroyChart : ccDestroyLine;
    return {Block([&](uint8_t *o) { return EncodeHandleOnly(o, code, 0); })};
}

void CheckLook(const ParamValues &v, Params &p, const VerbError &error) {
    if (v.Given("at") && v.Given("direction")) error("look takes at= or direction=, not both");
    const double fov = v.Number("fov");
    if (fov <= 0 || fov >= 180) {
        if (const Token *t = p.Find("fov")) p.Error(*t, "fov is the vertical field of view in degrees, above 0 and below 180");
    }
}

Blocks Look(const ParamValues &v, const EncodeContext &c) {
    const float *eye = v.Vector("eye"), *at = v.Vector("at");
    float direction[3];
    for (int i = 0; i < 3; ++i) direction[i] = v.Given("direction") ? v.Vector("direction")[i] : at[i] - eye[i];
    const float fov = static_cast<float>(v.Number("fov") * Pi / 180);
    const float aspect = v.Given("aspect") ? v.Float("aspect") : c.CanvasAspect;
    return {Block([&](uint8_t *o) {
        return EncodeMoveCamera(o, c.Slot, eye, direction, v.Vector("up"), fov, aspect, v.Byte("ease"), v.Word("over"));
    })};
}

Blocks Announce(const ParamValues &, const EncodeContext &c) {
    return {Block([&](uint8_t *o) { return EncodeCameraSlot(o, ccAnnounceCamera, c.Slot); })};
}

Blocks Withdraw(const ParamValues &, const EncodeContext &c) {
    return {Block([&](uint8_t *o) { return EncodeCameraSlot(o, ccWithdrawCamera, c.Slot); })};
}

using K = ParamKind;
const ParamRule Over{"over", K::Duration}, Ease{"ease", K::Ease};

// The statements that name an object. docs/scene-language.md says the same.
const std::vector<StatementRow> Rows = {
    {"chart", NameRole::CreatesChart, Plugin::Chart, {}, nullptr, nullptr, CreateChart},
    {"line", NameRole::CreatesLine, Plugin::Chart, {{"chart", K::Name}}, "line needs chart=NAME, the chart it belongs to",
     nullptr, CreateLine},
    {"camera", NameRole::NamesCamera, Plugin::Camera, {{"slot", K::Slot}},
     "camera needs slot=N, a whole number from 0 to 65535", nullptr, DeclareCamera},
    {"move", NameRole::OnChart, Plugin::Chart,
     {{"top", K::Float, "1"}, {"left", K::Float, "-1"}, {"width", K::Float, "2"}, {"height", K::Float, "2"},
      {"z", K::Float, "0"}, Over, Ease},
     nullptr, nullptr, MoveChart},
    {"range", NameRole::OnChart, Plugin::Chart,
     {{"xmin", K::Number, "-1"}, {"ymin", K::Number, "-1"}, {"xmax", K::Number, "1"}, {"ymax", K::Number, "1"}, Over, Ease,
      {"repeat", K::Flag, "no"}},
     nullptr, nullptr, SetRange},
    {"style", NameRole::OnChart, Plugin::Chart, {{"axes", K::Flag, "yes"}, {"background", K::Color, "#00000000"}},
     nullptr, nullptr, SetStyle},
    {"axes", NameRole::OnChart, Plugin::Chart,
     {{"width", K::Float, "0.005"}, {"xcolor", K::Color, "#FFFFFFFF"}, {"ycolor", K::Color, "#FFFFFFFF"},
      {"xstep", K::Number, "0.1"}, {"ystep", K::Number, "0.2"}, {"xticks", K::Flag, "show"},
      {"yticks", K::Flag, "show"}, {"x", K::Choice, "below", "none|ticks|below|above"},
      {"y", K::Choice, "left", "none|ticks|left|right"}},
     nullptr, nullptr, SetAxes},
    // The plug-in hands its one-byte weight to the font unchanged.
    {"font", NameRole::OnChart, Plugin::Chart,
     {{"size", K::Float, "0.05"}, {"weight", K::Byte, "2"}, {"face", K::Text, "Arial"}, {"italic", K::Flag, "no"}},
     nullptr, nullptr, SetFont},
    // With x= and y=, the file is a table (CSV) whose columns are converted first.
    {"load", NameRole::OnLine, Plugin::Chart,
     {{"file", K::Path}, {"x", K::Text}, {"y", K::Text}, {"color", K::Color, "#FFFFFFFF"}, {"sep", K::Text},
      {"decimal", K::Text}, {"optional", K::Flag, "no"}, {"date", K::Text}, {"skip", K::Text},
      {"header", K::Text}, {"comment", K::Text}, {"gaps", K::Choice, "break", "break|bridge"}, {"gap", K::Text}},
     "load needs file=PATH, a point file relative to the scene", nullptr, LoadPoints, PrepareLoad},
    {"clip", NameRole::OnLine, Plugin::Chart,
     {{"left", K::Float, "0"}, {"top", K::Float, "0"}, {"right", K::Float, "1"}, {"bottom", K::Float, "1"}, Over, Ease},
     nullptr, nullptr, SetClip},
    {"offset", NameRole::OnLine, Plugin::Chart, {{"x", K::Number, "0"}, {"y", K::Number, "0"}, Over, Ease}, nullptr,
     nullptr, SetOffset},
    {"alpha", NameRole::OnLine, Plugin::Chart, {{"value", K::Percent, "255"}, Over, Ease}, nullptr, nullptr, SetAlpha},
    {"show", NameRole::OnChartOrLine, Plugin::Chart, {}, nullptr, nullptr, Show},
    {"hide", NameRole::OnChartOrLine, Plugin::Chart, {}, nullptr, nullptr, Hide},
    {"destroy", NameRole::DestroysChartOrLine, Plugin::Chart, {}, nullptr, nullptr, Destroy},
    {"look", NameRole::OnCamera, Plugin::Camera,
     {{"eye", K::Vector, "0,0,-1"}, {"at", K::Vector, "0,0,0"}, {"direction", K::Vector}, {"up", K::Vector, "0,1,0"},
      {"fov", K::Number, "90"}, {"aspect", K::Float}, Over, Ease},
     nullptr, CheckLook, Look},
    {"announce", NameRole::OnCamera, Plugin::Camera, {}, nullptr, nullptr, Announce},
    {"withdraw", NameRole::OnCamera, Plugin::Camera, {}, nullptr, nullptr, Withdraw},
};

std::vector<std::string> Split(const std::string &text, char separator) {
    std::vector<std::string> parts;
    std::stringstream ss(text);
    std::string part;
    while (std::getline(ss, part, separator)) parts.push_back(part);
    return parts;
}

// A default as the script would give it; the table's defaults are known to be good.
double DefaultNumber(const ParamRule &rule) {
    double v = 0;
    uint32_t color = 0;
    switch (rule.Kind) {
    case K::Color: ParseColor(rule.Default, color); return color;
    case K::Flag: return std::string(rule.Default) == "yes" || std::string(rule.Default) == "show";
    case K::Choice: {
        const std::vector<std::string> names = Split(rule.Choices, '|');
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == rule.Default) return static_cast<double>(i);
        return 0;
    }
    default: ParseDouble(rule.Default, v); return v;
    }
}

// A required parameter: the other object's name, a camera slot or a file name.
bool ReadRequired(const ParamRule &rule, Params &p, ParamValue &value) {
    const Token *t = p.Find(rule.Key);
    if (t == nullptr) return false;
    value.Given = true;
    value.Column = t->ValueColumn;
    value.Text = t->Value;
    if (rule.Kind == K::Path) return !t->Value.empty();
    if (rule.Kind == K::Slot) {
        double v = -1;
        if (!ParseDouble(t->Value, v) || v < 0 || v > 65535 || v != std::floor(v)) return false;
        value.Number = v;
    }
    return true;
}

void ReadOptional(const ParamRule &rule, Params &p, ParamValue &value) {
    const std::string key = rule.Key;
    const Token *given = p.Find(key);
    value.Given = given != nullptr;
    value.Column = given != nullptr ? given->ValueColumn : 0;
    const double fallback = rule.Default != nullptr ? DefaultNumber(rule) : 0;
    switch (rule.Kind) {
    case K::Number: value.Number = p.Number(key, fallback); break;
    case K::Float: value.Number = p.Float(key, static_cast<float>(fallback)); break;
    case K::Byte: value.Number = p.Byte(key, static_cast<uint8_t>(fallback)); break;
    case K::Percent: value.Number = p.Byte(key, static_cast<uint8_t>(fallback), true); break;
    case K::Flag: value.Number = p.Flag(key, fallback != 0); break;
    case K::Color: value.Number = p.Color(key, static_cast<uint32_t>(fallback)); break;
    case K::Duration: value.Number = p.Duration(key); break;
    case K::Ease: value.Number = p.Ease(key); break;
    case K::Choice: value.Number = p.Choice(key, Split(rule.Choices, '|'), static_cast<uint8_t>(fallback)); break;
    case K::Vector: {
        if (rule.Default != nullptr) {
            const std::vector<std::string> parts = Split(rule.Default, ',');
            for (int i = 0; i < 3; ++i) {
                double v = 0;
                ParseDouble(parts[static_cast<size_t>(i)], v);
                value.Vector[i] = static_cast<float>(v);
            }
        }
        value.Given = p.Vector(key, value.Vector);
        break;
    }
    case K::Text: value.Text = p.Text(key, rule.Default != nullptr ? rule.Default : ""); break;
    case K::Name:
    case K::Slot:
    case K::Path: break; // read by ReadRequired
    }
}

bool Required(ParamKind kind) { return kind == K::Name || kind == K::Slot || kind == K::Path; }

} // namespace

const ParamValue &ParamValues::Get(const std::string &key) const {
    static const ParamValue none;
    auto it = Values.find(key);
    return it == Values.end() ? none : it->second;
}

const StatementRow *FindStatement(const std::string &verb) {
    for (const StatementRow &row : Rows)
        if (verb == row.Verb) return &row;
    return nullptr;
}

bool ReadParameters(const StatementRow &row, Params &params, ParamValues &values, int verbColumn,
                    std::vector<SceneError> &errors, int line) {
    for (const ParamRule &rule : row.Parameters) {
        if (!Required(rule.Kind)) continue;
        ParamValue &value = values.Set(rule.Key);
        if (!ReadRequired(rule, params, value)) {
            // A bad slot is shown where it stands; a missing parameter at the verb.
            const bool placed = rule.Kind == K::Slot && value.Given;
            errors.push_back({line, placed ? value.Column : verbColumn, row.Required});
            return false;
        }
    }
    for (const ParamRule &rule : row.Parameters)
        if (!Required(rule.Kind)) ReadOptional(rule, params, values.Set(rule.Key));
    if (row.Check != nullptr)
        row.Check(values, params, [&](const std::string &message) { errors.push_back({line, verbColumn, message}); });
    return true;
}

} // namespace host
