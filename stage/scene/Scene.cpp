#include "Scene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "LocalFrames.h"
#include "gaps/LineBreaks.h"
#include "scale/LogScale.h"
#include "PointFiles.h"
#include "SceneStatements.h"
#include "SceneTokens.h"
#include "annotate/AnnotateStatements.h"
#include "chrome/LookStatements.h"
#include "chrome/Themes.h"
#include "stroke/StrokeStatements.h"

namespace host {

namespace {

constexpr uint64_t ClockLimit = 0xFFFFFFFFu; // the host's clock is an unsigned 32-bit value

// One statement of the script as read, before names are known.
struct Statement {
    SceneEntry Entry;                  // its time, line and source; the block of a raw statement
    const StatementRow *Row = nullptr; // null for a raw block
    ParamValues Values;
    std::string Name;   // the name after the verb
    int NameColumn = 0; // where the name it uses stands, for messages
};

struct KnownName {
    NameKind Kind;
    uint16_t Slot;
    bool Alive;
    std::string Chart; // for a line: its chart
};

const char *KindName(NameKind kind) {
    static const char *const names[] = {"a chart", "a line", "a camera"};
    return names[static_cast<int>(kind)];
}

class SceneReader {
  public:
    SceneReader(Scene &scene, const SceneOverrides &overrides, bool readFiles)
        : Out(scene), Overrides(overrides), Errors(scene.Errors), ReadFiles(readFiles) {}

    void Read(const std::string &text);
    void Resolve();

  private:
    void ReadCanvasFirst(const std::string &text);
    void ReadTheme(const std::vector<Token> &tokens);
    void ReadLine(const std::string &lineText);
    bool ReadTime(const std::vector<Token> &tokens, size_t &at);
    void ReadSetting(const Token &command, const Token &first, bool timed, const std::vector<Token> &rest);
    void ReadRaw(Statement st, const Token &command, const std::vector<Token> &rest);
    void ReadNamed(Statement st, const Token &command, const std::vector<Token> &rest);
    bool ResolveNames(Statement &st, EncodeContext &context, std::string &handleOf);
    void ResolveLooks();
    void Error(int column, const std::string &message) { Errors.push_back({LineNo, column, message}); }

    Scene &Out;
    const SceneOverrides &Overrides;
    std::vector<SceneError> &Errors;
    const bool ReadFiles; // statements may read (and convert) the files they name
    std::vector<Statement> Statements;
    std::map<std::string, KnownName> Names;
    std::vector<chrome::LookUse> LookUses;
    std::set<std::string> MovedCharts, RangedCharts;
    bool MainCameraMoved = false;
    bool BackgroundSet = false; // by the scene's own statement, over the theme's
    size_t TableLines = 0;      // lines loaded from tables that took a colour of the theme
    int LineNo = 0;
    uint32_t Now = 0;
};

// The canvas is needed before the commands (a camera's aspect follows it), and the theme
// before every statement it is the base of: both are read in a first pass, wherever they stand.
void SceneReader::ReadCanvasFirst(const std::string &text) {
    std::istringstream settings(text);
    std::string line;
    for (LineNo = 1; std::getline(settings, line); ++LineNo) {
        std::vector<SceneError> ignored;
        const std::vector<Token> t = Tokenize(line, 0, ignored);
        if (t.size() == 2 && t[0].Text == "canvas") ParseSize(t[1].Text, Out.Width, Out.Height);
        if (!t.empty() && t[0].Text == "theme") ReadTheme(t);
    }
    LineNo = 0;
    if (Overrides.Width != 0) Out.Width = Overrides.Width, Out.Height = Overrides.Height;
}

void SceneReader::ReadTheme(const std::vector<Token> &tokens) {
    if (!Out.Looks.Theme.Name.empty()) return Error(tokens[0].Column, "a scene takes one theme statement");
    chrome::ReadThemeStatement(std::vector<Token>(tokens.begin() + 1, tokens.end()), LineNo, Out.Folder, Out.Looks, Errors);
    Out.Looks.DefaultChart.Line = 0;
}

void SceneReader::Read(const std::string &text) {
    ReadCanvasFirst(text);
    std::istringstream in(text);
    std::string lineText;
    while (std::getline(in, lineText)) {
        ++LineNo;
        ReadLine(lineText);
    }
}

// at TIME / after TIME: the time of this and the following entries. False when the line
// holds nothing more to read.
bool SceneReader::ReadTime(const std::vector<Token> &tokens, size_t &at) {
    if (tokens[0].Keyed || (tokens[0].Text != "at" && tokens[0].Text != "after")) return true;
    if (tokens.size() < 2) {
        Error(tokens[0].Column, "'" + tokens[0].Text + "' needs a time");
        return false;
    }
    uint32_t t;
    std::string why;
    if (!ParseTime(tokens[1].Text, t, why)) {
        Error(tokens[1].Column, why);
        return false;
    }
    if (tokens[0].Text == "after" && uint64_t{Now} + t > ClockLimit) {
        // The sum of the after lines would wrap the 32-bit clock back to its start.
        Error(tokens[1].Column, "'after " + tokens[1].Text + "' passes the end of the 32-bit clock (" +
                                    std::to_string(ClockLimit) + "ms, about 49.7 days)");
        return false;
    }
    Now = tokens[0].Text == "at" ? t : Now + t;
    at = 2;
    return tokens.size() > 2;
}

void SceneReader::ReadLine(const std::string &lineText) {
    const std::vector<Token> tokens = Tokenize(lineText, LineNo, Errors);
    if (tokens.empty()) return;
    size_t at = 0;
    if (!ReadTime(tokens, at)) return;
    const Token command = tokens[at];
    const std::vector<Token> rest(tokens.begin() + static_cast<long>(at) + 1, tokens.end());
    const std::string &verb = command.Text;
    if (verb == "theme") { // read in the first pass
        if (at != 0) Error(tokens[0].Column, "theme is a setting of the whole scene and takes no time");
        return;
    }
    if (verb == "canvas" || verb == "fps" || verb == "duration" || verb == "background" || verb == "samples" ||
        verb == "antialias")
        return ReadSetting(command, tokens[0], at != 0, rest);
    Statement st;
    st.Entry.Time = Now;
    st.Entry.Line = LineNo;
    st.Entry.Source = lineText;
    if (verb == "raw") return ReadRaw(std::move(st), command, rest);
    if (chrome::IsLookVerb(verb)) return chrome::ReadLookStatement(command, rest, LineNo, Out.Looks, LookUses, Errors);
    if (annotate::IsAnnotationVerb(verb))
        return annotate::ReadAnnotation(command, rest, LineNo, Now, Out.Annotations, LookUses, Errors);
    std::vector<Token> own = rest;
    if (verb == "line") stroke::TakeLineStroke(own, LineNo, Out.Looks, LookUses, Errors);
    ReadNamed(std::move(st), command, own);
}

// Settings of the whole scene: one value each.
void SceneReader::ReadSetting(const Token &command, const Token &first, bool timed, const std::vector<Token> &rest) {
    const std::string &verb = command.Text;
    if (timed) Error(first.Column, verb + " is a setting of the whole scene and takes no time");
    if (rest.size() != 1 || rest[0].Keyed) {
        Error(command.Column, verb + " takes one value");
        return;
    }
    const Token &v = rest[0];
    if (verb == "canvas") {
        unsigned w, h;
        if (!ParseSize(v.Text, w, h))
            Error(v.Column, "canvas must be WIDTHxHEIGHT from 1x1 to 16384x16384 or one of 720p, 1080p, 1440p, 4k, "
                            "square, portrait, story, not '" + v.Text + "'");
        else if (Overrides.Width == 0)
            Out.Width = w, Out.Height = h;
    } else if (verb == "fps") {
        double fps;
        if (!ParseDouble(v.Text, fps) || fps <= 0 || fps > 240) Error(v.Column, "fps must be a number above 0 up to 240");
        else if (Overrides.Fps <= 0) Out.Fps = fps;
    } else if (verb == "samples") {
        double n;
        if (!ParseDouble(v.Text, n) || n != std::floor(n) || n < 1 || n > 8 || !ValidSamples(static_cast<unsigned>(n)))
            Error(v.Column, "samples must be 1, 2, 4 or 8 (samples a pixel; 1 turns multisampling off)");
        else if (Overrides.Samples == 0)
            Out.Samples = static_cast<unsigned>(n);
    } else if (verb == "antialias") {
        if (v.Text != "yes" && v.Text != "no")
            Error(v.Column, "antialias must be yes or no (lines drawn smooth with one sample a pixel)");
        else if (Overrides.Antialias < 0)
            Out.Antialias = v.Text == "yes";
    } else if (verb == "duration") {
        std::string why;
        if (!ParseTime(v.Text, Out.Duration, why)) Error(v.Column, why);
    } else if (!ParseColor(v.Text, Out.Background)) {
        Error(v.Column, "background must be a colour #RRGGBBAA or #RRGGBB, not '" + v.Text + "'");
    } else {
        BackgroundSet = true;
    }
}

// raw chart|camera HEX...: a block given byte by byte.
void SceneReader::ReadRaw(Statement st, const Token &command, const std::vector<Token> &rest) {
    if (rest.empty() || rest[0].Keyed || (rest[0].Text != "chart" && rest[0].Text != "camera")) {
        Error(command.Column, "raw needs the plug-in, chart or camera, then the block in hex");
        return;
    }
    st.Entry.Target = rest[0].Text == "chart" ? Plugin::Chart : Plugin::Camera;
    std::string hex;
    for (size_t i = 1; i < rest.size(); ++i) hex += rest[i].Text;
    if (hex.size() % 2 != 0 || hex.empty()) {
        Error(rest.size() > 1 ? rest[1].Column : command.Column, "raw needs whole bytes in hex (two digits each)");
        return;
    }
    for (size_t i = 0; i < hex.size(); i += 2) {
        uint32_t b;
        if (!ParseHexByte(hex, i, b)) {
            Error(rest[1].Column, "raw bytes must be hexadecimal digits");
            return;
        }
        st.Entry.Block.push_back(static_cast<uint8_t>(b));
    }
    // Shorter than a command code, the block would do nothing: most likely a code written
    // as one byte ("10" for "10 00").
    if (st.Entry.Block.size() < 2) {
        Error(rest[1].Column, "raw needs at least the two bytes of a command code (low byte first: 10 00)");
        return;
    }
    Statements.push_back(std::move(st));
}

// VERB NAME key=value...: a row of the statement table.
void SceneReader::ReadNamed(Statement st, const Token &command, const std::vector<Token> &rest) {
    const std::string &verb = command.Text;
    st.Row = FindStatement(verb);
    if (st.Row == nullptr) {
        Error(command.Column, "unknown command '" + verb + "'");
        return;
    }
    if (rest.empty() || rest[0].Keyed) {
        Error(command.Column, verb + " needs a name");
        return;
    }
    st.Name = rest[0].Text;
    st.NameColumn = rest[0].Column;
    if (!ValidName(st.Name)) {
        Error(rest[0].Column, "'" + st.Name + "' is no name (letters, digits, '_', '-' and '.')");
        return;
    }
    Params p(std::vector<Token>(rest.begin() + 1, rest.end()), LineNo, Errors);
    const size_t errorsBefore = Errors.size();
    if (!ReadParameters(*st.Row, p, st.Values, command.Column, Errors, LineNo)) return;
    p.CheckAllUsed(verb);
    for (const ParamRule &rule : st.Row->Parameters) // the files it reads, for watching
        if (rule.Kind == ParamKind::Path) {
            const std::string &file = st.Values.Text(rule.Key);
            Out.DataFiles.push_back(!file.empty() && file[0] == '/' ? file : Out.Folder + file);
        }
    // A line from a table that names no colour takes the theme's next one.
    const std::vector<uint32_t> &palette = Out.Looks.Theme.Palette;
    if (verb == "load" && st.Values.Given("x") && !st.Values.Given("color") && !palette.empty())
        st.Values.Set("color").Number = palette[TableLines++ % palette.size()];
    if (ReadFiles && st.Row->Prepare != nullptr && Errors.size() == errorsBefore)
        st.Row->Prepare(st.Values, Out.Folder, [&](const std::string &m) { Error(command.Column, m); });
    if (st.Values.Given("x-dates")) Out.DateLines.insert(st.Name);
    st.Entry.Load = std::move(st.Values.Facts);
    if (!st.Values.Text("notes").empty()) Out.Notes.push_back(st.Values.Text("notes"));
    if (!st.Values.Text("warning").empty())
        Out.Warnings.push_back((Out.Path.empty() ? "scene" : Out.Path) + ":" + std::to_string(LineNo) + ":" +
                               std::to_string(command.Column) + ": warning: " + st.Values.Text("warning"));
    st.Entry.Target = st.Row->Target;
    if (st.Row->Role == NameRole::CreatesLine) st.NameColumn = st.Values.Get("chart").Column;
    Statements.push_back(std::move(st));
}

// Checks the names a statement uses and declares, in the order the entries are sent; gives
// what its encoder needs and the name whose handle its blocks take.
bool SceneReader::ResolveNames(Statement &st, EncodeContext &context, std::string &handleOf) {
    const NameRole role = st.Row->Role;
    const SceneEntry &e = st.Entry;
    auto fail = [&](const std::string &m) {
        Errors.push_back({e.Line, st.NameColumn, m});
        return false;
    };
    if (role == NameRole::OnCamera) { // its slot number goes into the block
        auto it = Names.find(st.Name);
        if (it == Names.end() || it->second.Kind != NameKind::Camera)
            return fail("'" + st.Name + "' is no camera (declare it first: camera NAME slot=N)");
        context.Kind = NameKind::Camera;
        context.Slot = it->second.Slot;
    } else if (role != NameRole::CreatesChart && role != NameRole::NamesCamera) {
        handleOf = role == NameRole::CreatesLine ? st.Values.Text("chart") : st.Name;
        auto it = Names.find(handleOf);
        if (it == Names.end()) return fail("'" + handleOf + "' is not created before this");
        if (!it->second.Alive) return fail("'" + handleOf + "' was destroyed before this");
        const NameKind kind = it->second.Kind;
        const bool eitherKind = role == NameRole::OnChartOrLine || role == NameRole::DestroysChartOrLine;
        if (eitherKind && kind == NameKind::Camera) return fail("'" + handleOf + "' is a camera; use announce and withdraw");
        const NameKind wanted = role == NameRole::OnLine ? NameKind::Line : NameKind::Chart;
        if (!eitherKind && kind != wanted)
            return fail("'" + handleOf + "' is " + KindName(kind) + ", not " + KindName(wanted));
        context.Kind = kind;
        if (role == NameRole::DestroysChartOrLine) {
            it->second.Alive = false;
            for (auto &n : Names) // a chart's lines go with it
                if (kind == NameKind::Chart && n.second.Kind == NameKind::Line && n.second.Chart == handleOf)
                    n.second.Alive = false;
        }
    }
    if (role == NameRole::CreatesChart || role == NameRole::CreatesLine || role == NameRole::NamesCamera) {
        auto it = Names.find(st.Name);
        if (it != Names.end() && it->second.Alive) {
            Errors.push_back({e.Line, 1, "'" + st.Name + "' is already in use"});
            return false;
        }
        const NameKind kind = role == NameRole::CreatesChart ? NameKind::Chart
                              : role == NameRole::CreatesLine ? NameKind::Line
                                                              : NameKind::Camera;
        Names[st.Name] = {kind, static_cast<uint16_t>(st.Values.Number("slot")), true,
                          kind == NameKind::Line ? handleOf : std::string()};
    }
    return true;
}

// Names follow the time order in which entries are sent; each statement becomes its blocks.
void SceneReader::Resolve() {
    std::stable_sort(Statements.begin(), Statements.end(),
                     [](const Statement &a, const Statement &b) { return a.Entry.Time < b.Entry.Time; });
    EncodeContext context;
    context.CanvasAspect = static_cast<float>(Out.Width) / static_cast<float>(Out.Height);
    for (Statement &st : Statements) {
        if (st.Row == nullptr) {
            Out.Entries.push_back(std::move(st.Entry));
            continue;
        }
        std::string handleOf;
        if (!ResolveNames(st, context, handleOf)) continue;
        const std::string verb = st.Row->Verb;
        if (verb == "look" && context.Slot == 0) MainCameraMoved = true;
        if (verb == "move") MovedCharts.insert(st.Name);
        if (verb == "range") RangedCharts.insert(st.Name);
        const bool creates = st.Row->Role == NameRole::CreatesChart || st.Row->Role == NameRole::CreatesLine;
        for (EncodedBlock &block : st.Row->Encode(st.Values, context)) {
            SceneEntry e = st.Entry;
            e.Block = std::move(block.Bytes);
            e.Values = std::move(block.Values);
            if (block.Addressed) {
                e.HandleOf = handleOf;
                if (creates) e.Defines = st.Name;
            }
            Out.Entries.push_back(std::move(e));
        }
    }
    ResolveLooks();
}

// Which charts stage lays out in the frame, and whether the chart layer's statements name
// charts and lines that exist and are laid out.
void SceneReader::ResolveLooks() {
    chrome::Looks &looks = Out.Looks;
    if (!BackgroundSet && looks.Theme.HasBackground) Out.Background = looks.Theme.Background;
    std::map<std::string, chrome::ChartLook> laid;
    for (const auto &[name, known] : Names) {
        if (known.Kind != NameKind::Chart) continue;
        if (!looks.Flat || MainCameraMoved || MovedCharts.count(name)) continue;
        auto styled = looks.Charts.find(name);
        chrome::ChartLook look = styled != looks.Charts.end() ? styled->second : looks.DefaultChart;
        if (RangedCharts.count(name)) {
            if (!look.XScaleSet) look.XScale = chrome::Scale::Given;
            if (!look.YScaleSet) look.YScale = chrome::Scale::Given;
        }
        laid[name] = look;
    }
    for (const chrome::LookUse &use : LookUses) {
        auto it = Names.find(use.Name);
        const NameKind wanted = use.OfLine ? NameKind::Line : NameKind::Chart;
        if (it == Names.end() || it->second.Kind != wanted) {
            Errors.push_back({use.Line, use.Column, "'" + use.Name + "' is no " + (use.OfLine ? "line" : "chart") + " of this scene"});
        } else if (use.OfLine && !use.Chart.empty() && it->second.Chart != use.Chart) {
            Errors.push_back({use.Line, use.Column, "'" + use.Name + "' is a line of chart '" + it->second.Chart + "', not of '" + use.Chart + "'"});
        } else if ((!use.OfLine || use.Verb == "area") && !laid.count(use.OfLine ? it->second.Chart : use.Name)) {
            const std::string why = !looks.Flat ? "the scene says layout none"
                                    : MainCameraMoved ? "the scene moves the main camera (look on slot 0)"
                                                      : "the chart has a move statement";
            Errors.push_back({use.Line, use.Column, use.Verb + " needs a chart that stage lays out in the frame, and " + why});
        }
    }
    looks.Charts = std::move(laid);
}

} // namespace

bool ValidSamples(unsigned samples) { return samples == 1 || samples == 2 || samples == 4 || samples == 8; }

std::string Scene::ErrorText() const {
    std::string out;
    for (const SceneError &e : Errors) // line 0: the file as a whole
        out += (Path.empty() ? "scene" : Path) +
               (e.Line > 0 ? ":" + std::to_string(e.Line) + ":" + std::to_string(e.Column) : std::string()) + ": " +
               e.Message + "\n";
    return out;
}

unsigned Scene::FrameCount() const {
    return std::max(1u, static_cast<unsigned>(std::floor(Duration / 1000.0 * Fps + 1e-9)) + 1);
}

uint32_t Scene::FrameTime(unsigned k) const { return static_cast<uint32_t>(std::llround(k * 1000.0 / Fps)); }

namespace {

Scene Parse(const std::string &text, const std::string &path, const SceneOverrides &overrides, bool readFiles) {
    Scene scene;
    scene.Path = path;
    const size_t slash = path.find_last_of("/\\");
    scene.Folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    if (!overrides.Folder.empty()) scene.Folder = overrides.Folder.back() == '/' ? overrides.Folder : overrides.Folder + "/";
    SceneReader reader(scene, overrides, readFiles);
    reader.Read(text);
    reader.Resolve();
    if (overrides.Width != 0) scene.Width = overrides.Width, scene.Height = overrides.Height;
    if (overrides.Fps > 0) scene.Fps = overrides.Fps;
    if (overrides.Samples != 0) scene.Samples = overrides.Samples;
    if (overrides.Antialias >= 0) scene.Antialias = overrides.Antialias != 0;
    std::sort(scene.Errors.begin(), scene.Errors.end(), [](const SceneError &a, const SceneError &b) {
        return a.Line != b.Line ? a.Line < b.Line : a.Column < b.Column;
    });
    if (!scene.Ok()) scene.Entries.clear();
    return scene;
}

} // namespace

Scene ParseScene(const std::string &text, const std::string &path, const SceneOverrides &overrides) {
    return Parse(text, path, overrides, false);
}

Scene LoadScene(const std::string &path, const SceneOverrides &overrides) {
    std::string why;
    std::ifstream file;
    // A plain file, or anything else that opens (a pipe: stage render /dev/stdin).
    if (ReadableFile(path, why) || why == "not a plain file") file.open(path, std::ios::binary);
    if (!file.is_open()) {
        Scene scene;
        scene.Path = path;
        scene.Errors.push_back({0, 0, "cannot read the scene file: " + (why.empty() ? "unknown reason" : why)});
        return scene;
    }
    std::stringstream text;
    text << file.rdbuf();
    return LoadSceneText(text.str(), path, overrides);
}

Scene LoadSceneText(const std::string &text, const std::string &path, const SceneOverrides &overrides) {
    Scene scene = Parse(text, path, overrides, true);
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
    if (scene.Ok()) BreakAtGaps(scene);        // a line broken at its gaps becomes several plug-in lines,
    if (scene.Ok()) PutOnLogAxes(scene);       // log axes' values become their log10,
    if (scene.Ok()) PlaceInLocalFrames(scene); // and then the numbers go into each chart's frame
    if (!scene.Ok()) scene.Entries.clear();
    return scene;
}

} // namespace host
