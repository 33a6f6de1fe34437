/*
 * Keeps a batch's plan as a text file of tab-separated lines and answers questions about paths and
 * task ranges from it. The writer emits a fixed first line, then one keyword line per setting,
 * argument, part and input; the reader checks that first line, splits the others at tabs and fills
 * a fresh plan by keyword. Writer and reader must change together, as an unknown keyword or a
 * wrong number of fields makes the whole plan unreadable. The path helpers at the end work on
 * text, except for the one that makes a path absolute, which asks the file system first.
 */
#include "BatchPlan.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace host::batch {

namespace {

// Compared with the whole first line on reading, so changing it makes existing plans be refused.
const char *Magic = "stage-batch 1";

// These words must match the ones ReadLine accepts for "kind".
const char *KindName(PartKind kind) {
    return kind == PartKind::Frames ? "frames" : kind == PartKind::Segment ? "segment" : "whole";
}

// Empty fields are kept: "a", two tabs and "b" give three fields. A part with an empty text in it
// thus still has its full count, and even an empty line yields one field, so f[0] can be read
// without a check.
std::vector<std::string> SplitTabs(const std::string &line) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// Nine digits at most means 999999999 at most, which fits a 32-bit unsigned, so stoul can't throw.
// `ok` is only ever set to false, so one flag can gather the result of several calls.
unsigned Number(const std::string &text, bool &ok) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
        ok = false;
        return 0;
    }
    return static_cast<unsigned>(std::stoul(text));
}

// One line of the plan into `plan`; false when it is not one the plan holds.
bool ReadLine(const std::vector<std::string> &f, Plan &plan) {
    // Lines may come in any order. A repeated single setting takes the last value, while
    // render-arg, input and part lines add to their lists in file order.
    bool ok = true;
    if (f[0] == "stage" && f.size() == 2) plan.Stage = f[1];
    else if (f[0] == "output" && f.size() == 2) plan.Output = f[1];
    else if (f[0] == "part-name" && f.size() == 2) plan.PartName = f[1];
    else if (f[0] == "render-arg" && f.size() == 2) plan.RenderArgs.push_back(f[1]);
    else if (f[0] == "per-task" && f.size() == 2) plan.PerTask = Number(f[1], ok);
    else if (f[0] == "retries" && f.size() == 2) plan.Retries = Number(f[1], ok);
    else if (f[0] == "frames" && f.size() == 2) plan.Frames = Number(f[1], ok);
    else if (f[0] == "canvas" && f.size() == 4)
        plan.Width = Number(f[1], ok), plan.Height = Number(f[2], ok), plan.Samples = Number(f[3], ok);
    else if (f[0] == "fps" && f.size() == 2) plan.Fps = std::atof(f[1].c_str());
    else if (f[0] == "input" && f.size() == 2) plan.Inputs.push_back(f[1]);
    else if (f[0] == "kind" && f.size() == 2) {
        if (f[1] == "frames") plan.Kind = PartKind::Frames;
        else if (f[1] == "segment") plan.Kind = PartKind::Segment;
        else if (f[1] == "whole") plan.Kind = PartKind::Whole;
        else ok = false;
    } else if (f[0] == "part" && f.size() == 7) {
        // The count of 7 is the keyword and six values, in the order PlanText writes them.
        Part part;
        part.First = Number(f[1], ok), part.Last = Number(f[2], ok);
        part.Scene = f[3], part.Base = f[4], part.Output = f[5], part.Label = f[6];
        plan.Parts.push_back(part);
    } else ok = false;
    return ok;
}

} // namespace

// Gives the half-open range [first, end). With 10 parts and 4 a task, task 2 gets 8 to 10, and
// task 3 gets 10 to 10, which is empty.
void Plan::TaskParts(unsigned task, unsigned &first, unsigned &end) const {
    first = std::min<unsigned>(task * PerTask, static_cast<unsigned>(Parts.size()));
    end = std::min<unsigned>(first + PerTask, static_cast<unsigned>(Parts.size()));
}

// Part 7 is at parts/00007 below Dir, which has to end in a slash; ReadPlan sees to that.
std::string Plan::PartPath(unsigned part) const {
    char name[32];
    std::snprintf(name, sizeof name, "parts/%05u", part);
    return Dir + name;
}

std::string Plan::PartOutput(unsigned part) const {
    return PartPath(part) + "/" + PartName;
}

std::string PlanText(const Plan &plan) {
    std::ostringstream out;
    // 17 digits are enough for a double to come back exactly, so fps reads as the same number that
    // was written.
    out.precision(17);
    // Texts go out without escaping, so none may hold a tab or a line break, or it would be split
    // on reading. Dir is not written: ReadPlan takes it from where the plan is found, so the
    // folder can be moved.
    out << Magic << "\nstage\t" << plan.Stage << "\noutput\t" << plan.Output << "\nkind\t" << KindName(plan.Kind)
        << "\npart-name\t" << plan.PartName << "\nper-task\t" << plan.PerTask << "\nretries\t" << plan.Retries << "\nframes\t" << plan.Frames << "\nfps\t" << plan.Fps
        << "\ncanvas\t" << plan.Width << "\t" << plan.Height << "\t" << plan.Samples << "\n";
    for (const std::string &arg : plan.RenderArgs) out << "render-arg\t" << arg << "\n";
    for (const Part &p : plan.Parts)
        out << "part\t" << p.First << "\t" << p.Last << "\t" << p.Scene << "\t" << p.Base << "\t" << p.Output << "\t"
            << p.Label << "\n";
    for (const std::string &input : plan.Inputs) out << "input\t" << input << "\n";
    return out.str();
}

std::string Plan::Shown() const {
    if (Output.find("{{") == std::string::npos) return Output;
    std::string body = Output;
    while (body.size() > 1 && body.back() == '/') body.pop_back();
    return FolderOf(body);
}

bool WritePlan(const Plan &plan, std::string &error) {
    // Renamed into place only once fully written, so a process reading the plan never meets half
    // of it.
    const std::string path = plan.Dir + "plan", temp = path + ".new";
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    file << PlanText(plan);
    file.close();
    if (!file || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool ReadPlan(const std::string &dir, Plan &plan, std::string &error) {
    // Starts from an empty plan, since ReadLine appends to the lists and would otherwise add to
    // what the caller had there.
    plan = Plan{};
    plan.Dir = Absolute(dir);
    // Absolute returns at least "/", so back() has a character to look at.
    if (plan.Dir.back() != '/') plan.Dir += '/';
    std::ifstream file(plan.Dir + "plan", std::ios::binary);
    std::string line;
    if (!file || !std::getline(file, line) || line != Magic) {
        error = plan.Dir + " holds no batch (no plan file from stage batch)";
        return false;
    }
    int number = 1;
    while (std::getline(file, line)) {
        ++number;
        if (!ReadLine(SplitTabs(line), plan)) {
            error = plan.Dir + "plan:" + std::to_string(number) + ": damaged line";
            return false;
        }
    }
    // A per-task count of zero would give each task an empty range, so it is refused here along
    // with a plan without parts.
    if (plan.Parts.empty() || plan.PerTask == 0 || plan.Stage.empty()) {
        error = plan.Dir + "plan: incomplete";
        return false;
    }
    return true;
}

std::string Absolute(const std::string &path) {
    // A path that exists is taken as the file system resolves it (through symbolic links).
    if (char *real = realpath(path.c_str(), nullptr)) {
        std::string resolved = real;
        std::free(real);
        // realpath drops a trailing slash; it is put back because a path's ending tells a folder
        // from a file here.
        if (!path.empty() && path.back() == '/' && resolved.back() != '/') resolved += '/';
        return resolved;
    }
    // A path that does not exist yet is resolved by its text alone: a/./b/../c/ in /w becomes
    // /w/a/c/.
    std::string full = path;
    if (full.empty() || full[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) != nullptr) full = std::string(cwd) + "/" + path;
    }
    const bool folder = !full.empty() && full.back() == '/';
    std::vector<std::string> steps;
    size_t start = 1;
    while (start <= full.size()) {
        size_t slash = full.find('/', start);
        if (slash == std::string::npos) slash = full.size();
        const std::string step = full.substr(start, slash - start);
        if (step == "..") {
            // At the root there is nothing to drop, so a further ".." stays at the root.
            if (!steps.empty()) steps.pop_back();
        } else if (!step.empty() && step != ".") {
            steps.push_back(step);
        }
        start = slash + 1;
    }
    std::string out;
    for (const std::string &s : steps) out += "/" + s;
    // Covers both the bare root, which has no steps, and a path given with a trailing slash.
    if (out.empty() || folder) out += "/";
    return out;
}

bool HasControl(const std::string &text) {
    // Read as unsigned char, since with a signed char the bytes of UTF-8 text above 0x7F would be
    // negative and count as control characters.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

std::string FileName(const std::string &path) {
    std::string body = path;
    while (body.size() > 1 && body.back() == '/') body.pop_back();
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is the
    // name. "/a/b/" gives "b" and "/" gives "".
    return body.substr(body.find_last_of('/') + 1);
}

// The result keeps its final slash, so a name can be appended directly: "/a/b" gives "/a/" and a
// bare "b" gives "./".
std::string FolderOf(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

} // namespace host::batch
