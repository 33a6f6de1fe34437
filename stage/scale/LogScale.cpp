#include "LogScale.h"

#include <cmath>
#include <limits>
#include <set>

#include "ChartCommands.h"
#include "EntryBlocks.h"
#include "PointFiles.h"
#include "PointRebase.h"
#include "TableFile.h"

namespace host {

namespace {

const char *const AxisNames[2] = {"x", "y"};

// The column of `word` in the statement's line, for messages (1 when it is not there).
int ColumnOf(const SceneEntry &e, const std::string &word) {
    const size_t at = e.Source.find(word);
    return at == std::string::npos ? 1 : static_cast<int>(at) + 1;
}

// The line of a point file where the first value of axis `k` at or below 0 stands; 0 when none.
int LineAtOrBelowZero(const std::string &path, int k) {
    TableFile file(path);
    if (!file.Ok()) return 0;
    int line = 0, found = 0;
    WalkPointLines(file.Text(), [&](const PointLine &p) {
        ++line;
        if (found == 0 && !((k == 0 ? p.X : p.Y) > 0)) found = line;
    });
    return found;
}

class LogAxes {
  public:
    LogAxes(Scene &scene, const std::string &chart, const chrome::ChartLook &look) : Out(scene), Chart(chart) {
        Log[0] = look.X.Log, Log[1] = look.Y.Log;
        for (const SceneEntry &e : Out.Entries)
            if (CodeOf(e) == ccCreateLine && e.HandleOf == chart && !e.Defines.empty()) Lines.insert(e.Defines);
        for (const std::string &line : Lines)
            if (Log[0] && Out.DateLines.count(Owner(line))) {
                Out.Errors.push_back({look.X.ScaleLine, look.X.ScaleColumn,
                                      "scale=log on an x axis of dates ('" + Owner(line) +
                                          "' loads dates): a log axis needs numbers above 0"});
                break;
            }
    }

    void Rewrite() {
        for (SceneEntry &e : Out.Entries) {
            const uint16_t code = CodeOf(e);
            if (code == ccLoadLine && Lines.count(e.HandleOf)) Load(e);
            else if (code == ccSetChartRange && e.HandleOf == Chart && e.Values.size() == 4) Range(e);
            else if (code == ccSetLineOffset && Lines.count(e.HandleOf) && e.Block.size() >= SetLineOffsetLength) Offset(e);
        }
    }

  private:
    std::string Owner(const std::string &line) const {
        auto it = Out.LineParts.find(line);
        return it == Out.LineParts.end() ? line : it->second;
    }

    // log10 on a log axis, the value itself on the other; NaN (and noted) at or below 0.
    double Map(int k, double v) {
        if (!Log[k]) return v;
        if (v > 0) return std::log10(v);
        Refused[k] = true;
        return std::numeric_limits<double>::quiet_NaN();
    }

    void Load(SceneEntry &e) {
        const std::string file = LoadedFile(e), path = ScenePath(Out.Folder, file);
        std::string written, error;
        Refused[0] = Refused[1] = false;
        if (!MapPointFile(
                path, "-log", [this](double v) { return Map(0, v); }, [this](double v) { return Map(1, v); }, false,
                written, error))
            return Out.Errors.push_back({e.Line, ColumnOf(e, "load"), error});
        const std::string named = e.DataFile.empty() ? file : e.DataFile;
        for (int k = 0; k < 2; ++k) {
            if (!Refused[k] || !Reported.insert(e.Line * 2 + k).second) continue;
            // A table's place was found as it was read; a point file's line is found in it.
            std::string where = e.Load.Below[k];
            if (where.empty()) where = named + ":" + std::to_string(LineAtOrBelowZero(ScenePath(Out.Folder, named), k));
            Out.Errors.push_back({e.Line, ColumnOf(e, "load"),
                                  where + ": a value at or below 0, which a log " + AxisNames[k] +
                                      " axis cannot show (it shows values above 0)"});
        }
        if (e.DataFile.empty()) e.DataFile = named;
        e.Block = LoadBlock(written);
    }

    void Range(SceneEntry &e) {
        static const char *const keys[4] = {"xmin", "xmax", "ymin", "ymax"};
        static const uint32_t at[4] = {SetChartRangeXMinAt, SetChartRangeXMaxAt, SetChartRangeYMinAt, SetChartRangeYMaxAt};
        for (int i = 0; i < 4; ++i) {
            const int k = i / 2;
            if (!Log[k]) continue;
            const double v = e.Values[static_cast<size_t>(i)];
            if (!(v > 0)) {
                Out.Errors.push_back({e.Line, ColumnOf(e, std::string(keys[i]) + "="),
                                      std::string(keys[i]) + " must be above 0 on a log " + AxisNames[k] +
                                          " axis (the default range is -1 to 1: give both ends)"});
                continue;
            }
            e.Values[static_cast<size_t>(i)] = std::log10(v);
            BlockPutF32(e.Block.data() + at[i], static_cast<float>(std::log10(v)));
        }
    }

    void Offset(const SceneEntry &e) {
        static const uint32_t at[2] = {SetLineOffsetXAt, SetLineOffsetYAt};
        for (int k = 0; k < 2; ++k)
            if (Log[k] && BlockGetF64(e.Block.data() + at[k]) != 0)
                Out.Errors.push_back({e.Line, ColumnOf(e, std::string(AxisNames[k]) + "="),
                                      std::string("offset ") + AxisNames[k] + "= moves a line by data units, which a log " +
                                          AxisNames[k] + " axis has no one size of"});
    }

    Scene &Out;
    const std::string Chart;
    bool Log[2] = {false, false};
    bool Refused[2] = {false, false};
    std::set<std::string> Lines;
    std::set<int> Reported; // a statement's load split into runs is reported once an axis
};

} // namespace

void PutOnLogAxes(Scene &scene) {
    for (const auto &[chart, look] : scene.Looks.Charts) {
        if (!look.X.Log && !look.Y.Log) continue;
        const size_t errors = scene.Errors.size();
        LogAxes axes(scene, chart, look);
        if (scene.Errors.size() == errors) axes.Rewrite();
    }
}

} // namespace host
