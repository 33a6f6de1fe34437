#include "Scene.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "CommandBlock.h"

namespace host {

namespace {

constexpr double Pi = 3.14159265358979323846;

struct Token {
    std::string Text; // the whole token, quotes removed from its value
    int Column = 0;
    std::string Key;   // for key=value
    std::string Value; // for key=value
    int ValueColumn = 0;
    bool Keyed = false;
};

// Splits a line into tokens: blanks separate, '#' starts a comment, "..." quotes a value.
std::vector<Token> Tokenize(const std::string &line, int lineNo, std::vector<SceneError> &errors) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= line.size()) break;
        if (line[i] == '#') { // a comment, unless it is a colour value: #RRGGBB or #RRGGBBAA
            size_t digits = 0;
            while (i + 1 + digits < line.size() && std::isxdigit(static_cast<unsigned char>(line[i + 1 + digits]))) ++digits;
            const size_t after = i + 1 + digits;
            const bool ends = after >= line.size() || line[after] == ' ' || line[after] == '\t' || line[after] == '\r';
            if (!((digits == 6 || digits == 8) && ends)) break;
        }
        Token t;
        t.Column = static_cast<int>(i) + 1;
        bool quoted = false;
        size_t quoteColumn = 0;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t' && line[i] != '\r'))) {
            if (line[i] == '"') {
                quoted = !quoted;
                quoteColumn = i;
            } else {
                if (!quoted && line[i] == '=' && !t.Keyed) {
                    t.Keyed = true;
                    t.Key = t.Text;
                    t.ValueColumn = static_cast<int>(i) + 2;
                    t.Text += '=';
                    ++i;
                    continue;
                }
                t.Text += line[i];
                if (t.Keyed) t.Value += line[i];
            }
            ++i;
        }
        if (quoted) errors.push_back({lineNo, static_cast<int>(quoteColumn) + 1, "a quote is not closed"});
        tokens.push_back(std::move(t));
    }
    return tokens;
}

bool ParseDouble(const std::string &s, double &v) {
    if (s.empty()) return false;
    const char *first = s.data() + (s[0] == '+' ? 1 : 0);
    const auto r = std::from_chars(first, s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

bool ParseHexByte(const std::string &s, size_t at, uint32_t &v) {
    unsigned value = 0;
    const auto r = std::from_chars(s.data() + at, s.data() + at + 2, value, 16);
    v = value;
    return r.ec == std::errc() && r.ptr == s.data() + at + 2;
}

// "#RRGGBBAA" (or "#RRGGBB", opaque) to an ARGB word.
bool ParseColor(const std::string &s, uint32_t &argb) {
    if (s.size() != 7 && s.size() != 9) return false;
    if (s[0] != '#') return false;
    uint32_t r, g, b, a = 0xFF;
    if (!ParseHexByte(s, 1, r) || !ParseHexByte(s, 3, g) || !ParseHexByte(s, 5, b)) return false;
    if (s.size() == 9 && !ParseHexByte(s, 7, a)) return false;
    argb = (a << 24) | (r << 16) | (g << 8) | b;
    return true;
}

const std::map<std::string, uint8_t> Easings = {{"linear", 0}, {"quad-in", 1}, {"quad-out", 2},
                                                {"smooth", 3}, {"pulse", 4},   {"elastic", 5}};

// The parameters of one statement: key=value tokens, read by the command and checked
// for leftovers.
class Params {
  public:
    Params(std::vector<Token> tokens, int line, std::vector<SceneError> &errors)
        : Tokens(std::move(tokens)), Line(line), Errors(errors) {}

    const Token *Find(const std::string &key) {
        Known.insert(key);
        for (const Token &t : Tokens)
            if (t.Keyed && t.Key == key) return &t;
        return nullptr;
    }
    void Error(const Token &t, const std::string &message) { Errors.push_back({Line, t.ValueColumn, message}); }

    double Number(const std::string &key, double fallback) {
        const Token *t = Find(key);
        double v = fallback;
        if (t != nullptr && !ParseDouble(t->Value, v)) Error(*t, key + " must be a number, not '" + t->Value + "'");
        return v;
    }
    float Float(const std::string &key, float fallback) {
        const double v = Number(key, fallback);
        if (std::fabs(v) > 3.0e38) {
            if (const Token *t = Find(key)) Error(*t, key + " is too large for a float");
        }
        return static_cast<float>(v);
    }
    uint8_t Byte(const std::string &key, uint8_t fallback, bool percentAllowed = false) {
        const Token *t = Find(key);
        if (t == nullptr) return fallback;
        std::string text = t->Value;
        const bool percent = percentAllowed && !text.empty() && text.back() == '%';
        if (percent) text.pop_back();
        double v = 0;
        const bool number = ParseDouble(text, v);
        if (percent) v = v * 255 / 100;
        if (!number || v < 0 || v > 255.0 + 1e-9) {
            Error(*t, key + " must be a number from 0 to 255" + std::string(percentAllowed ? " or 0% to 100%" : "") +
                          ", not '" + t->Value + "'");
            return fallback;
        }
        return static_cast<uint8_t>(std::lround(v));
    }
    bool Flag(const std::string &key, bool fallback) {
        const Token *t = Find(key);
        if (t == nullptr) return fallback;
        static const std::set<std::string> yes = {"yes", "on", "true", "1", "show"},
                                           no = {"no", "off", "false", "0", "hide"};
        if (yes.count(t->Value)) return true;
        if (no.count(t->Value)) return false;
        Error(*t, key + " must be yes or no, not '" + t->Value + "'");
        return fallback;
    }
    uint32_t Color(const std::string &key, uint32_t fallback) {
        const Token *t = Find(key);
        uint32_t v = fallback;
        if (t != nullptr && !ParseColor(t->Value, v))
            Error(*t, key + " must be a colour #RRGGBBAA or #RRGGBB, not '" + t->Value + "'");
        return v;
    }
    uint32_t Duration(const std::string &key) {
        const Token *t = Find(key);
        uint32_t ms = 0;
        std::string why;
        if (t != nullptr && !ParseTime(t->Value, ms, why)) Error(*t, key + ": " + why);
        return ms;
    }
    uint8_t Ease(const std::string &key) {
        const Token *t = Find(key);
        if (t == nullptr) return 0;
        auto it = Easings.find(t->Value);
        if (it != Easings.end()) return it->second;
        Error(*t, "unknown easing '" + t->Value + "' (linear, quad-in, quad-out, smooth, pulse, elastic)");
        return 0;
    }
    uint8_t Choice(const std::string &key, const std::vector<std::string> &names, uint8_t fallback) {
        const Token *t = Find(key);
        if (t == nullptr) return fallback;
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == t->Value) return static_cast<uint8_t>(i);
        std::string list;
        for (const auto &n : names) list += (list.empty() ? "" : ", ") + n;
        Error(*t, key + " must be one of " + list + ", not '" + t->Value + "'");
        return fallback;
    }
    bool Vector(const std::string &key, float out[3]) {
        const Token *t = Find(key);
        if (t == nullptr) return false;
        std::stringstream ss(t->Value);
        std::string part;
        int n = 0;
        double v;
        while (std::getline(ss, part, ',')) {
            if (n >= 3 || !ParseDouble(part, v)) {
                n = -1;
                break;
            }
            out[n++] = static_cast<float>(v);
        }
        if (n != 3) {
            Error(*t, key + " must be three numbers x,y,z, not '" + t->Value + "'");
            return false;
        }
        return true;
    }
    std::string Text(const std::string &key, const std::string &fallback) {
        const Token *t = Find(key);
        return t == nullptr ? fallback : t->Value;
    }
    // Every key=value that no accessor asked for, and every stray word, is an error.
    void CheckAllUsed(const std::string &command) {
        for (const Token &t : Tokens) {
            if (!t.Keyed) {
                Errors.push_back({Line, t.Column, "unexpected '" + t.Text + "' in " + command + " (parameters are name=value)"});
            } else if (!Known.count(t.Key)) {
                std::string list;
                for (const auto &k : Known) list += (list.empty() ? "" : ", ") + k;
                Errors.push_back({Line, t.Column, "unknown parameter '" + t.Key + "' for " + command +
                                                      (list.empty() ? "" : " (" + list + ")")});
            }
        }
    }

  private:
    std::vector<Token> Tokens;
    int Line;
    std::vector<SceneError> &Errors;
    std::set<std::string> Known;
};

enum class NameKind { Chart, Line, Camera };

struct Statement {
    SceneEntry Entry;
    int NameColumn = 0;
    NameKind UseKind = NameKind::Chart;     // what HandleOf must name
    NameKind DefineKind = NameKind::Chart;  // what Defines declares
    std::string Uses;                       // a name this needs besides HandleOf (camera slots)
    bool Destroys = false;                  // the name dies with this entry
};

bool ValidName(const std::string &n) {
    if (n.empty() || n.find('=') != std::string::npos) return false;
    return std::all_of(n.begin(), n.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'; });
}

} // namespace

bool ParseTime(const std::string &text, uint32_t &ms, std::string &error) {
    double scale = 0;
    std::string number;
    if (text.size() > 2 && text.compare(text.size() - 2, 2, "ms") == 0) {
        scale = 1, number = text.substr(0, text.size() - 2);
    } else if (text.size() > 1 && text.back() == 's') {
        scale = 1000, number = text.substr(0, text.size() - 1);
    } else {
        error = "a time needs its unit, ms or s (for example 500ms or 1.5s), not '" + text + "'";
        return false;
    }
    double v;
    if (!ParseDouble(number, v) || v < 0 || v * scale > 4294967295.0) {
        error = "'" + text + "' is not a time from 0 to 49 days";
        return false;
    }
    ms = static_cast<uint32_t>(std::llround(v * scale));
    return true;
}

bool ParseSize(const std::string &text, unsigned &width, unsigned &height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    unsigned w = 0, h = 0;
    const auto a = std::from_chars(text.data(), text.data() + x, w);
    const auto b = std::from_chars(text.data() + x + 1, text.data() + text.size(), h);
    if (a.ec != std::errc() || a.ptr != text.data() + x || b.ec != std::errc() || b.ptr != text.data() + text.size())
        return false;
    if (w == 0 || h == 0 || w > 16384 || h > 16384) return false;
    width = w, height = h;
    return true;
}

std::string Scene::ErrorText() const {
    std::string out;
    for (const SceneError &e : Errors)
        out += (Path.empty() ? "scene" : Path) + ":" + std::to_string(e.Line) + ":" + std::to_string(e.Column) + ": " +
               e.Message + "\n";
    return out;
}

unsigned Scene::FrameCount() const {
    return std::max(1u, static_cast<unsigned>(std::floor(Duration / 1000.0 * Fps + 1e-9)) + 1);
}

uint32_t Scene::FrameTime(unsigned k) const { return static_cast<uint32_t>(std::llround(k * 1000.0 / Fps)); }

Scene ParseScene(const std::string &text, const std::string &path, const SceneOverrides &overrides) {
    Scene scene;
    scene.Path = path;
    const size_t slash = path.find_last_of("/\\");
    scene.Folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    std::vector<SceneError> &errors = scene.Errors;
    std::vector<Statement> statements;

    // The canvas is needed before the commands (a camera's aspect follows it): settings
    // are read in a first pass, wherever they stand.
    {
        std::istringstream settings(text);
        std::string line;
        while (std::getline(settings, line)) {
            std::vector<SceneError> ignored;
            const std::vector<Token> t = Tokenize(line, 0, ignored);
            if (t.size() == 2 && t[0].Text == "canvas") ParseSize(t[1].Text, scene.Width, scene.Height);
        }
    }
    if (overrides.Width != 0) scene.Width = overrides.Width, scene.Height = overrides.Height;
    std::istringstream in(text);
    std::string lineText;
    int lineNo = 0;
    uint32_t now = 0;
    while (std::getline(in, lineText)) {
        ++lineNo;
        std::vector<Token> tokens = Tokenize(lineText, lineNo, errors);
        if (tokens.empty()) continue;
        size_t at = 0;
        // at TIME / after TIME: the time of this and the following entries
        if (!tokens[0].Keyed && (tokens[0].Text == "at" || tokens[0].Text == "after")) {
            if (tokens.size() < 2) {
                errors.push_back({lineNo, tokens[0].Column, "'" + tokens[0].Text + "' needs a time"});
                continue;
            }
            uint32_t t;
            std::string why;
            if (!ParseTime(tokens[1].Text, t, why)) {
                errors.push_back({lineNo, tokens[1].Column, why});
                continue;
            }
            now = tokens[0].Text == "at" ? t : now + t;
            at = 2;
            if (tokens.size() == 2) continue;
        }
        const Token command = tokens[at];
        std::vector<Token> rest(tokens.begin() + static_cast<long>(at) + 1, tokens.end());
        const std::string &verb = command.Text;
        Statement st;
        st.Entry.Time = now;
        st.Entry.Line = lineNo;
        st.Entry.Source = lineText;
        auto error = [&](int column, const std::string &message) { errors.push_back({lineNo, column, message}); };

        // ---- settings of the whole scene ----
        if (verb == "canvas" || verb == "fps" || verb == "duration" || verb == "background") {
            if (at != 0) error(tokens[0].Column, verb + " is a setting of the whole scene and takes no time");
            if (rest.size() != 1 || rest[0].Keyed) {
                error(command.Column, verb + " takes one value");
                continue;
            }
            const Token &v = rest[0];
            if (verb == "canvas") {
                unsigned w, h;
                if (!ParseSize(v.Text, w, h))
                    error(v.Column, "canvas must be WIDTHxHEIGHT from 1x1 to 16384x16384, not '" + v.Text + "'");
                else if (overrides.Width == 0)
                    scene.Width = w, scene.Height = h;
            } else if (verb == "fps") {
                double fps;
                if (!ParseDouble(v.Text, fps) || fps <= 0 || fps > 240) error(v.Column, "fps must be a number above 0 up to 240");
                else if (overrides.Fps <= 0) scene.Fps = fps;
            } else if (verb == "duration") {
                std::string why;
                if (!ParseTime(v.Text, scene.Duration, why)) error(v.Column, why);
            } else if (!ParseColor(v.Text, scene.Background)) {
                error(v.Column, "background must be a colour #RRGGBBAA or #RRGGBB, not '" + v.Text + "'");
            }
            continue;
        }

        // ---- raw blocks ----
        if (verb == "raw") {
            if (rest.empty() || rest[0].Keyed || (rest[0].Text != "chart" && rest[0].Text != "camera")) {
                error(command.Column, "raw needs the plug-in, chart or camera, then the block in hex");
                continue;
            }
            st.Entry.Target = rest[0].Text == "chart" ? Plugin::Chart : Plugin::Camera;
            std::string hex;
            for (size_t i = 1; i < rest.size(); ++i) hex += rest[i].Text;
            if (hex.size() % 2 != 0 || hex.empty()) {
                error(rest.size() > 1 ? rest[1].Column : command.Column, "raw needs whole bytes in hex (two digits each)");
                continue;
            }
            bool ok = true;
            for (size_t i = 0; i < hex.size() && ok; i += 2) {
                uint32_t b;
                ok = ParseHexByte(hex, i, b);
                st.Entry.Block.push_back(static_cast<uint8_t>(b));
            }
            if (!ok) {
                error(rest[1].Column, "raw bytes must be hexadecimal digits");
                continue;
            }
            statements.push_back(std::move(st));
            continue;
        }

        // ---- commands on a named object ----
        if (rest.empty() || rest[0].Keyed) {
            static const std::set<std::string> verbs = {"chart", "line", "camera", "move", "range", "style", "axes",
                                                        "font", "load", "clip", "offset", "alpha", "show", "hide",
                                                        "destroy", "look", "announce", "withdraw"};
            if (verbs.count(verb)) error(command.Column, verb + " needs a name");
            else error(command.Column, "unknown command '" + verb + "'");
            continue;
        }
        const std::string name = rest[0].Text;
        st.NameColumn = rest[0].Column;
        if (!ValidName(name)) {
            error(rest[0].Column, "'" + name + "' is no name (letters, digits, '_', '-' and '.')");
            continue;
        }
        Params p(std::vector<Token>(rest.begin() + 1, rest.end()), lineNo, errors);
        auto chartCommand = [&](uint16_t code) {
            st.Entry.HandleOf = name;
            st.UseKind = NameKind::Chart;
            return BlockWriter(code).Handle(0);
        };
        auto lineCommand = [&](uint16_t code) {
            st.Entry.HandleOf = name;
            st.UseKind = NameKind::Line;
            return BlockWriter(code).Handle(0);
        };
        bool repeat = false;
        if (verb == "chart") {
            st.Entry.Block = BlockWriter(1);
            st.Entry.Defines = name;
            st.DefineKind = NameKind::Chart;
        } else if (verb == "line") {
            const Token *chart = p.Find("chart");
            if (chart == nullptr) {
                error(command.Column, "line needs chart=NAME, the chart it belongs to");
                continue;
            }
            st.Entry.Block = BlockWriter(8).Handle(0);
            st.Entry.HandleOf = chart->Value;
            st.NameColumn = chart->ValueColumn;
            st.UseKind = NameKind::Chart;
            st.Entry.Defines = name;
            st.DefineKind = NameKind::Line;
        } else if (verb == "camera") {
            const Token *slot = p.Find("slot");
            double v = -1;
            if (slot == nullptr || !ParseDouble(slot->Value, v) || v < 0 || v > 65535 || v != std::floor(v)) {
                error(slot ? slot->ValueColumn : command.Column, "camera needs slot=N, a whole number from 0 to 65535");
                continue;
            }
            st.Entry.Target = Plugin::Camera;
            st.Entry.Defines = name;
            st.DefineKind = NameKind::Camera;
            st.Entry.Block.push_back(static_cast<uint8_t>(static_cast<unsigned>(v)));
            st.Entry.Block.push_back(static_cast<uint8_t>(static_cast<unsigned>(v) >> 8));
        } else if (verb == "move") {
            const uint32_t over = p.Duration("over");
            const uint8_t ease = p.Ease("ease");
            st.Entry.Block = chartCommand(3).U32(over).U8(ease).F32(p.Float("top", 1)).F32(p.Float("left", -1))
                                 .F32(p.Float("width", 2)).F32(p.Float("height", 2)).F32(p.Float("z", 0));
        } else if (verb == "range") {
            const uint32_t over = p.Duration("over");
            const uint8_t ease = p.Ease("ease");
            repeat = p.Flag("repeat", false);
            st.Entry.Block = chartCommand(4).U32(over).U8(ease).F32(p.Float("xmin", -1)).F32(p.Float("ymin", -1))
                                 .F32(p.Float("xmax", 1)).F32(p.Float("ymax", 1));
        } else if (verb == "style") {
            st.Entry.Block = chartCommand(5).U8(p.Flag("axes", true)).U32(p.Color("background", 0));
        } else if (verb == "axes") {
            st.Entry.Block = chartCommand(6).F32(p.Float("width", 0.005f)).U32(p.Color("xcolor", 0xFFFFFFFF))
                                 .U32(p.Color("ycolor", 0xFFFFFFFF)).F64(p.Number("xstep", 0.1)).F64(p.Number("ystep", 0.2))
                                 .U8(!p.Flag("xticks", true)).U8(!p.Flag("yticks", true))
                                 .U8(p.Choice("x", {"none", "ticks", "below", "above"}, 2))
                                 .U8(p.Choice("y", {"none", "ticks", "left", "right"}, 2)).U8(0).U8(0);
        } else if (verb == "font") {
            // The plug-in hands its one-byte weight to the font unchanged.
            const float size = p.Float("size", 0.05f);
            const uint8_t weight = p.Byte("weight", 2);
            const std::string face = p.Text("face", "Arial");
            st.Entry.Block = chartCommand(7).F32(size).U8(weight).Text(face).U8(p.Flag("italic", false));
        } else if (verb == "load") {
            const Token *file = p.Find("file");
            if (file == nullptr || file->Value.empty()) {
                error(command.Column, "load needs file=PATH, a point file relative to the scene");
                continue;
            }
            st.Entry.Block = lineCommand(10).F32(0).Text(file->Value);
        } else if (verb == "clip") {
            const float l = p.Float("left", 0), t = p.Float("top", 0), r = p.Float("right", 1), b = p.Float("bottom", 1);
            st.Entry.Block = lineCommand(11).F32(l).F32(t).F32(r).F32(b).U32(p.Duration("over")).U8(p.Ease("ease"));
        } else if (verb == "offset") {
            const double x = p.Number("x", 0), y = p.Number("y", 0);
            st.Entry.Block = lineCommand(12).F64(x).F64(y).U32(p.Duration("over")).U8(p.Ease("ease"));
        } else if (verb == "alpha") {
            const uint8_t value = p.Byte("value", 255, true);
            st.Entry.Block = lineCommand(13).U8(value).U32(p.Duration("over")).U8(p.Ease("ease"));
        } else if (verb == "show" || verb == "hide" || verb == "destroy") {
            // chart or line: decided when names are known
            st.Entry.HandleOf = name;
            st.Entry.Block = BlockWriter(0).Handle(0).U8(verb == "show");
            st.Destroys = verb == "destroy";
        } else if (verb == "look") {
            float eye[3] = {0, 0, -1}, target[3] = {0, 0, 0}, direction[3], up[3] = {0, 1, 0};
            p.Vector("eye", eye);
            const bool hasTarget = p.Vector("at", target);
            const bool hasDirection = p.Vector("direction", direction);
            if (hasTarget && hasDirection) error(command.Column, "look takes at= or direction=, not both");
            if (!hasDirection)
                for (int c = 0; c < 3; ++c) direction[c] = target[c] - eye[c];
            p.Vector("up", up);
            const double fov = p.Number("fov", 90);
            if (fov <= 0 || fov >= 180) {
                if (const Token *t = p.Find("fov")) p.Error(*t, "fov is the vertical field of view in degrees, above 0 and below 180");
            }
            const float aspect = p.Float("aspect", static_cast<float>(scene.Width) / static_cast<float>(scene.Height));
            st.Entry.Target = Plugin::Camera;
            st.Uses = name;
            BlockWriter b(1);
            for (float v : eye) b.F32(v);
            for (float v : direction) b.F32(v);
            for (float v : up) b.F32(v);
            b.F32(static_cast<float>(fov * Pi / 180)).F32(aspect).U8(p.Ease("ease")).U32(p.Duration("over")).U16(0);
            st.Entry.Block = b;
        } else if (verb == "announce" || verb == "withdraw") {
            st.Entry.Target = Plugin::Camera;
            st.Uses = name;
            st.Entry.Block = BlockWriter(verb == "announce" ? 2 : 3).U16(0);
        } else {
            error(command.Column, "unknown command '" + verb + "'");
            continue;
        }
        p.CheckAllUsed(verb);
        if (repeat) {
            Statement arm = st;
            arm.Entry.Block = BlockWriter(16);
            arm.Entry.HandleOf.clear();
            statements.push_back(std::move(arm));
        }
        statements.push_back(std::move(st));
    }

    // Names, in the order the entries are sent.
    std::stable_sort(statements.begin(), statements.end(),
                     [](const Statement &a, const Statement &b) { return a.Entry.Time < b.Entry.Time; });
    struct Known {
        NameKind Kind;
        uint16_t Slot;
        bool Alive;
        std::string Chart; // for a line: its chart
    };
    std::map<std::string, Known> names;
    const char *kindName[] = {"a chart", "a line", "a camera"};
    for (Statement &st : statements) {
        SceneEntry &e = st.Entry;
        auto fail = [&](const std::string &m) { errors.push_back({e.Line, st.NameColumn, m}); };
        if (!st.Uses.empty()) { // camera slot by name: its number goes into the block
            auto it = names.find(st.Uses);
            if (it == names.end() || it->second.Kind != NameKind::Camera) {
                fail("'" + st.Uses + "' is no camera (declare it first: camera NAME slot=N)");
                continue;
            }
            const uint16_t slot = it->second.Slot;
            const uint16_t code = static_cast<uint16_t>(e.Block[0] | (e.Block[1] << 8));
            if (code == 1) {
                if (slot != 0) {
                    e.Block[51] = static_cast<uint8_t>(slot);
                    e.Block[52] = static_cast<uint8_t>(slot >> 8);
                } else {
                    e.Block.resize(51); // the short form moves slot 0
                }
            } else {
                e.Block[2] = static_cast<uint8_t>(slot);
                e.Block[3] = static_cast<uint8_t>(slot >> 8);
            }
        }
        if (!e.HandleOf.empty()) {
            auto it = names.find(e.HandleOf);
            if (it == names.end() || !it->second.Alive) {
                fail(it == names.end() ? "'" + e.HandleOf + "' is not created before this"
                                       : "'" + e.HandleOf + "' was destroyed before this");
                continue;
            }
            const uint16_t code = static_cast<uint16_t>(e.Block[0] | (e.Block[1] << 8));
            if (code == 0) { // show, hide, destroy: by the kind of the name
                const bool chart = it->second.Kind == NameKind::Chart;
                if (it->second.Kind == NameKind::Camera) {
                    fail("'" + e.HandleOf + "' is a camera; use announce and withdraw");
                    continue;
                }
                const uint16_t c = st.Destroys ? (chart ? 2 : 9) : (chart ? 15 : 14);
                e.Block[0] = static_cast<uint8_t>(c);
                if (st.Destroys) {
                    e.Block.resize(10);
                    it->second.Alive = false;
                    for (auto &n : names) // a chart's lines go with it
                        if (chart && n.second.Kind == NameKind::Line && n.second.Chart == e.HandleOf) n.second.Alive = false;
                }
            } else if (it->second.Kind != st.UseKind) {
                fail("'" + e.HandleOf + "' is " + kindName[static_cast<int>(it->second.Kind)] + ", not " +
                     kindName[static_cast<int>(st.UseKind)]);
                continue;
            }
        }
        if (!e.Defines.empty()) {
            auto it = names.find(e.Defines);
            if (it != names.end() && it->second.Alive) {
                errors.push_back({e.Line, 1, "'" + e.Defines + "' is already in use"});
                continue;
            }
            uint16_t slot = 0;
            if (st.DefineKind == NameKind::Camera) {
                slot = static_cast<uint16_t>(e.Block[0] | (e.Block[1] << 8));
                e.Block.clear(); // declaring a camera name sends nothing
            }
            names[e.Defines] = {st.DefineKind, slot, true, st.DefineKind == NameKind::Line ? e.HandleOf : std::string()};
        }
    }
    if (overrides.Width != 0) scene.Width = overrides.Width, scene.Height = overrides.Height;
    if (overrides.Fps > 0) scene.Fps = overrides.Fps;
    std::sort(errors.begin(), errors.end(),
              [](const SceneError &a, const SceneError &b) { return a.Line != b.Line ? a.Line < b.Line : a.Column < b.Column; });
    for (Statement &st : statements)
        if (!st.Entry.Block.empty()) scene.Entries.push_back(std::move(st.Entry));
    if (!scene.Ok()) scene.Entries.clear();
    return scene;
}

Scene LoadScene(const std::string &path, const SceneOverrides &overrides) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        Scene scene;
        scene.Path = path;
        scene.Errors.push_back({0, 0, "cannot read the scene file"});
        return scene;
    }
    std::stringstream text;
    text << file.rdbuf();
    Scene scene = ParseScene(text.str(), path, overrides);
    // The plug-in resolves point files against this folder: it must be absolute.
#if defined(_WIN32)
    char absolute[4096];
    if (_fullpath(absolute, scene.Folder.c_str(), sizeof absolute) != nullptr) {
        scene.Folder = absolute;
        if (scene.Folder.back() != '\\' && scene.Folder.back() != '/') scene.Folder += '\\';
    }
#else
    char *absolute = realpath(scene.Folder.c_str(), nullptr);
    if (absolute != nullptr) {
        scene.Folder = absolute;
        if (scene.Folder.back() != '/') scene.Folder += '/';
        std::free(absolute);
    }
#endif
    return scene;
}

} // namespace host
