#include "SceneTokens.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <sstream>

#include "HostAbi.h"

namespace host {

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

bool ValidName(const std::string &n) {
    if (n.empty() || n.find('=') != std::string::npos) return false;
    return std::all_of(n.begin(), n.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'; });
}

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

const std::vector<CanvasPreset> &CanvasPresets() {
    static const std::vector<CanvasPreset> presets = {
        {"720p", 1280, 720},    {"1080p", 1920, 1080}, {"1440p", 2560, 1440}, {"4k", 3840, 2160},
        {"square", 1080, 1080}, {"portrait", 1080, 1350}, {"story", 1080, 1920},
    };
    return presets;
}

bool ParseSize(const std::string &text, unsigned &width, unsigned &height) {
    for (const CanvasPreset &p : CanvasPresets())
        if (text == p.Name) return width = p.Width, height = p.Height, true;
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

namespace {

const std::map<std::string, uint8_t> Easings = {{"linear", ekLinear}, {"quad-in", ekQuadIn}, {"quad-out", ekQuadOut},
                                                {"smooth", ekSmooth}, {"pulse", ekPulse},   {"elastic", ekElastic}};

} // namespace

const Token *Params::Find(const std::string &key) {
    Known.insert(key);
    for (const Token &t : Tokens)
        if (t.Keyed && t.Key == key) return &t;
    return nullptr;
}
void Params::Error(const Token &t, const std::string &message) { Errors.push_back({Line, t.ValueColumn, message}); }

double Params::Number(const std::string &key, double fallback) {
    const Token *t = Find(key);
    double v = fallback;
    if (t != nullptr && !ParseDouble(t->Value, v)) Error(*t, key + " must be a number, not '" + t->Value + "'");
    return v;
}
float Params::Float(const std::string &key, float fallback) {
    const double v = Number(key, fallback);
    if (std::fabs(v) > 3.0e38) {
        if (const Token *t = Find(key)) Error(*t, key + " is too large for a float");
    }
    return static_cast<float>(v);
}
uint8_t Params::Byte(const std::string &key, uint8_t fallback, bool percentAllowed) {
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
bool Params::Flag(const std::string &key, bool fallback) {
    const Token *t = Find(key);
    if (t == nullptr) return fallback;
    static const std::set<std::string> yes = {"yes", "on", "true", "1", "show"},
                                       no = {"no", "off", "false", "0", "hide"};
    if (yes.count(t->Value)) return true;
    if (no.count(t->Value)) return false;
    Error(*t, key + " must be yes or no, not '" + t->Value + "'");
    return fallback;
}
uint32_t Params::Color(const std::string &key, uint32_t fallback) {
    const Token *t = Find(key);
    uint32_t v = fallback;
    if (t != nullptr && !ParseColor(t->Value, v))
        Error(*t, key + " must be a colour #RRGGBBAA or #RRGGBB, not '" + t->Value + "'");
    return v;
}
uint32_t Params::Duration(const std::string &key) {
    const Token *t = Find(key);
    uint32_t ms = 0;
    std::string why;
    if (t != nullptr && !ParseTime(t->Value, ms, why)) Error(*t, key + ": " + why);
    return ms;
}
uint8_t Params::Ease(const std::string &key) {
    const Token *t = Find(key);
    if (t == nullptr) return 0;
    auto it = Easings.find(t->Value);
    if (it != Easings.end()) return it->second;
    Error(*t, "unknown easing '" + t->Value + "' (linear, quad-in, quad-out, smooth, pulse, elastic)");
    return 0;
}
uint8_t Params::Choice(const std::string &key, const std::vector<std::string> &names, uint8_t fallback) {
    const Token *t = Find(key);
    if (t == nullptr) return fallback;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == t->Value) return static_cast<uint8_t>(i);
    std::string list;
    for (const auto &n : names) list += (list.empty() ? "" : ", ") + n;
    Error(*t, key + " must be one of " + list + ", not '" + t->Value + "'");
    return fallback;
}
bool Params::Vector(const std::string &key, float out[3]) {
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
std::string Params::Text(const std::string &key, const std::string &fallback) {
    const Token *t = Find(key);
    return t == nullptr ? fallback : t->Value;
}
void Params::CheckAllUsed(const std::string &command) {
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


} // namespace host
