#include "LineBreaks.h"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <map>
#include <utility>

#include "Calendar.h"
#include "ChartCommands.h"
#include "EntryBlocks.h"
#include "DataConvert.h"
#include "PointFiles.h"
#include "PointRebase.h"
#include "SceneTokens.h"
#include "TableFile.h"

namespace host {

namespace {

// Days from 1970-01-01 of a fractional year, by the one calendar.
double DayOf(double year) {
    const double whole = std::floor(year);
    const auto y = static_cast<int64_t>(whole);
    return static_cast<double>(DaysFromCivil(y, 1, 1)) + (year - whole) * DaysInYear(y);
}

std::string PartName(const std::string &line, size_t part) { return line + "#" + std::to_string(part + 1); }

// Where a load's points break: the points (from 1) that start a new run, and whether a break
// stands before its first point (a missing value before it).
struct RunStarts {
    std::vector<size_t> Points;
    bool BreakFirst = false;
    size_t Total = 0; // points read
};

RunStarts FindRuns(std::string_view text, const LoadFacts &facts) {
    RunStarts runs;
    size_t nextBreak = 0;
    double lastX = 0;
    WalkPointLines(text, [&](const PointLine &p) {
        const size_t index = runs.Total++;
        bool breaks = false;
        while (nextBreak < facts.Breaks.size() && facts.Breaks[nextBreak] <= index) breaks |= facts.Breaks[nextBreak++] == index;
        if (facts.Gap > 0 && index > 0) {
            const double apart = facts.GapInDays ? DayOf(p.X) - DayOf(lastX) : p.X - lastX;
            breaks |= std::fabs(apart) > facts.Gap;
        }
        if (breaks && index == 0) runs.BreakFirst = true;
        else if (breaks) runs.Points.push_back(index);
        lastX = p.X;
    });
    return runs;
}

// Writes each run's point lines into a new file of the private data folder as they come (the
// bytes where the plug-in stops go with the last run, so it stops there too); gives the files.
bool WriteRuns(std::string_view text, const RunStarts &runs, const std::string &stem, std::vector<std::string> &files,
               std::string &error) {
    std::FILE *out = nullptr;
    bool ok = true;
    auto next = [&] {
        if (out != nullptr) ok &= std::fclose(out) == 0;
        out = nullptr;
        const std::string file = NewDataFile(stem + "-run.txt", error);
        if (file.empty()) return false;
        out = std::fopen(file.c_str(), "wb");
        if (out == nullptr) return error = "cannot write " + file, false;
        files.push_back(file);
        return true;
    };
    if (!next()) return false;
    size_t index = 0, start = 0;
    const size_t rest = WalkPointLines(text, [&](const PointLine &p) {
        if (start < runs.Points.size() && runs.Points[start] == index) {
            ok = ok && next();
            ++start;
        }
        ++index;
        if (out != nullptr) ok &= std::fwrite(p.Whole.data(), 1, p.Whole.size(), out) == p.Whole.size();
    });
    if (out != nullptr) {
        ok &= std::fwrite(text.data() + rest, 1, text.size() - rest, out) == text.size() - rest;
        ok &= std::fclose(out) == 0;
    }
    if (!ok && error.empty()) error = "cannot write the runs of " + stem;
    return ok;
}

// One life of a scene line, from its creation to its end: how many plug-in lines it takes.
struct LineLife {
    size_t Parts = 1;
    bool Loaded = false; // a load gave it points: a break before the next load's first point counts
};

// A load split into runs, each with the part of the line it goes to.
struct SplitLoad {
    std::vector<std::string> Files;
    std::vector<size_t> Parts;
};

class Breaker {
  public:
    explicit Breaker(Scene &scene) : Out(scene) {}

    // Finds the runs of every load and how many parts each line's life takes.
    void Plan() {
        for (size_t i = 0; i < Out.Entries.size(); ++i) {
            const SceneEntry &e = Out.Entries[i];
            const uint16_t code = CodeOf(e);
            if (code == ccCreateLine && !e.Defines.empty()) {
                Current[e.Defines] = Lives.size();
                LifeAt[i] = Lives.size();
                Lives.emplace_back();
            } else if (code == ccLoadLine && Current.count(e.HandleOf)) {
                PlanLoad(i, Lives[Current[e.HandleOf]]);
            }
        }
    }

    // The entries with the parts made, addressed and loaded.
    void Rewrite() {
        std::vector<SceneEntry> out;
        out.reserve(Out.Entries.size());
        std::map<std::string, size_t> current;
        for (size_t i = 0; i < Out.Entries.size(); ++i) {
            SceneEntry &e = Out.Entries[i];
            if (auto life = LifeAt.find(i); life != LifeAt.end()) {
                current[e.Defines] = life->second;
                out.push_back(e);
                for (size_t k = 1; k < Lives[life->second].Parts; ++k) {
                    SceneEntry part = e;
                    part.Defines = PartName(e.Defines, k);
                    Out.LineParts[part.Defines] = e.Defines;
                    out.push_back(std::move(part));
                }
                continue;
            }
            // Loads go to the part they continue (the line itself unless split); the rest to every part.
            auto life = current.find(e.HandleOf);
            const bool toAll = life != current.end() && CodeOf(e) != ccCreateLine && CodeOf(e) != ccLoadLine;
            const size_t parts = toAll ? Lives[life->second].Parts : 1;
            if (auto split = Splits.find(i); split != Splits.end()) {
                const std::string named = e.DataFile.empty() ? LoadedFile(e) : e.DataFile;
                for (size_t r = 0; r < split->second.Files.size(); ++r) {
                    SceneEntry run = e;
                    const size_t part = split->second.Parts[r];
                    run.Block = LoadBlock(split->second.Files[r]);
                    run.DataFile = named;
                    if (part > 0) run.HandleOf = PartName(e.HandleOf, part);
                    out.push_back(std::move(run));
                }
                continue;
            }
            out.push_back(e);
            for (size_t k = 1; k < parts; ++k) {
                SceneEntry copy = e;
                copy.HandleOf = PartName(e.HandleOf, k);
                out.push_back(std::move(copy));
            }
        }
        Out.Entries = std::move(out);
    }

  private:
    // A load that does not break: it continues the line's last part.
    void Whole(size_t index, LineLife &life, bool points) {
        if (life.Parts > 1) Splits[index] = {{LoadedFile(Out.Entries[index])}, {life.Parts - 1}};
        life.Loaded |= points;
    }

    void PlanLoad(size_t index, LineLife &life) {
        const SceneEntry &e = Out.Entries[index];
        const LoadFacts &facts = e.Load;
        const bool breaks = !facts.Breaks.empty() || facts.Gap > 0;
        if (!breaks) return Whole(index, life, true);
        const std::string path = ScenePath(Out.Folder, LoadedFile(e));
        TableFile file(path);
        if (!file.Ok()) return Out.Errors.push_back({e.Line, 1, path + ": " + file.Error()});
        const RunStarts runs = FindRuns(file.Text(), facts);
        const bool newPart = runs.BreakFirst && life.Loaded;
        if (runs.Points.empty() && !newPart) return Whole(index, life, runs.Total > 0);
        SplitLoad split;
        std::string error;
        if (!WriteRuns(file.Text(), runs, std::filesystem::path(path).stem().string(), split.Files, error))
            return Out.Errors.push_back({e.Line, 1, error});
        for (size_t r = 0; r < split.Files.size(); ++r) {
            if (r > 0 || newPart) ++life.Parts;
            split.Parts.push_back(life.Parts - 1);
        }
        life.Loaded = true;
        Splits[index] = std::move(split);
    }

    Scene &Out;
    std::vector<LineLife> Lives;
    std::map<std::string, size_t> Current; // a line's name: its life now, while planning
    std::map<size_t, size_t> LifeAt;       // the entry that creates a line: its life
    std::map<size_t, SplitLoad> Splits;    // a load's entry: its runs
};

} // namespace

bool ParseGap(const std::string &text, bool dates, double &gap, bool &days, std::string &why) {
    static const std::pair<char, double> units[] = {{'h', 1.0 / 24}, {'d', 1.0}, {'w', 7.0}};
    const char last = text.empty() ? 0 : text.back();
    double value = 0, scale = 0;
    for (const auto &[unit, inDays] : units)
        if (last == unit) scale = inDays;
    const std::string number = scale > 0 ? text.substr(0, text.size() - 1) : text;
    if (!ParseDouble(number, value) || !(value > 0) || !std::isfinite(value))
        return why = "gap must be a number above 0 in x's units, or between dates a duration (12h, 20d, 2w), not '" +
                     text + "'",
               false;
    if (scale > 0 && !dates)
        return why = "gap=" + text + " is a duration, and the x values are no dates: give the gap in x's units", false;
    if (scale == 0 && dates)
        return why = "the x values are dates: give gap= as a duration (12h, 20d, 2w), not '" + text + "'", false;
    gap = scale > 0 ? value * scale : value;
    days = scale > 0;
    return true;
}

void BreakAtGaps(Scene &scene) {
    Breaker breaker(scene);
    breaker.Plan();
    if (scene.Ok()) breaker.Rewrite();
}

} // namespace host
