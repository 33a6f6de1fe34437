/*
 * Turns a request into a checked plan and a batch folder on disk. MakePlan settles the output and
 * the folder first, because the planners build on both, then hands over to one of three planners:
 * template, folder or animation. The planner loads scenes as a trial through CheckScene, stamps
 * the inputs and appends the parts. Errors collect in one shared list, so a single run can report
 * many of them, and the stages test that list between steps. WriteBatch comes last and is reached
 * only while the list is empty.
 */
#include "BatchPlanner.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "BatchFiles.h"
#include "ImageOutput.h"
#include "PointFiles.h"
#include "SceneTemplate.h"

namespace host::batch {

namespace {

// `stat` follows links, so a link to a folder counts as one. A path that does not exist gives
// false, and MakePlan then treats it as a single scene.
bool IsFolderPath(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An unreadable file and an empty one both give "", so a caller has to look at `errors`, not at
// the text, to tell them apart.
std::string ReadText(const std::string &path, std::vector<std::string> &errors) {
    std::string why;
    if (!ReadableFile(path, why)) {
        errors.push_back(path + ": cannot read the scene file: " + why);
        return "";
    }
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// "SIZE:MTIME:PATH" of a file the parts depend on.
std::string InputStamp(const std::string &path) {
    // Size and time stand in for the content: 1200 bytes changed at second 1700000000 and 5 ns
    // give "1200:1700000000.5:PATH". A file that is absent gets "0:0:", so its stamp changes once
    // it appears.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return "0:0:" + path;
    return std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + ":" + path;
}

// Checks a scene as its part will render it; its errors, each after `prefix`.
bool CheckScene(const std::string &text, const std::string &path, SceneOverrides overrides, const std::string &base,
                const std::string &prefix, Plan &plan, std::vector<std::string> &errors, bool animation = false) {
    // `overrides` is this call's own copy, so the folder set here does not carry over to the next
    // scene.
    overrides.Folder = base;
    const Scene scene = LoadSceneText(text, path, overrides);
    // The scene's errors come as one text with a line for each; splitting it puts the prefix, such
    // as a table row's place, before every one.
    std::istringstream lines(scene.ErrorText());
    for (std::string line; std::getline(lines, line);) errors.push_back(prefix + line);
    // Made absolute before stamping, so that the stamp does not depend on the folder the batch was
    // planned from.
    for (const std::string &file : scene.DataFiles) plan.Inputs.push_back(InputStamp(Absolute(file)));
    if (scene.Ok()) {
        plan.Frames = std::max(plan.Frames, scene.FrameCount()), plan.Fps = scene.Fps;
        // Width and height grow separately, so the canvas may match no single scene: 1920x1080 and
        // 1080x1920 give 1920x1920, enough for either.
        plan.Width = std::max(plan.Width, scene.Width), plan.Height = std::max(plan.Height, scene.Height);
        plan.Samples = std::max(plan.Samples, scene.Samples);
    }
    // The top byte of Background is its alpha: 0xFF passes, 0x80 is refused for a .gif. This error
    // leaves the return value true, since the scene itself loaded, so PlanAnimation tests `errors`
    // once more after the call.
    if (animation && scene.Ok()) {
        // A GIF is opaque, so its frames are not those of the PNG slices it is made from.
        if ((scene.Background >> 24) != 0xFF && EndsWith(plan.Output, ".gif"))
            errors.push_back(path + ": a GIF of a scene with a transparent background is not made from slices: write "
                                    "a .webp, or render the GIF whole with stage render");
    }
    return scene.Ok();
}

// A pattern split into its folder and its last name ("a/{{x}}/" gives "a/" and "{{x}}"),
// and whether it names a folder (of frames).
void SplitPattern(const std::string &pattern, std::string &folder, std::string &name, bool &isFolder) {
    std::string body = pattern;
    // A lone "/" is not taken as a folder pattern, as removing its slash would leave nothing: it
    // gives the folder "/" and an empty name.
    isFolder = body.size() > 1 && body.back() == '/';
    if (isFolder) body.pop_back();
    // The trailing slash has to be gone by now, or it would be the last one found and the name
    // would come out empty.
    const size_t slash = body.find_last_of('/');
    folder = slash == std::string::npos ? "" : body.substr(0, slash + 1);
    name = body.substr(folder.size());
}

// A whole scene's output from the pattern; "" (with an error) when the values make no
// plain file name: a value never puts the output into another folder.
std::string OutputName(const std::string &pattern, const std::vector<std::string> &columns,
                       const std::vector<std::string> &values, const std::string &where, std::vector<std::string> &errors) {
    std::string folder, name;
    bool isFolder = false;
    SplitPattern(pattern, folder, name, isFolder);
    // Only the last name is filled, and it is tested after filling because the fault may come from
    // a value: with "/out/{{id}}.png", "7" gives "/out/7.png", while "a/b" is refused.
    name = FillFields(name, columns, values);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos || HasControl(name)) {
        errors.push_back(where + "the output name '" + name + "' is no plain file name");
        return "";
    }
    // The slash goes back on because the collect step appends file names directly to a folder
    // output.
    return Absolute(folder + name + (isFolder ? "/" : ""));
}

// An empty `output` means OutputName has already reported the fault, so no part is added and no
// second message is given. Part numbers therefore match the rows or files only while `errors` is
// empty.
void AddWholePart(Plan &plan, const std::string &scene, const std::string &base, const std::string &output,
                  const std::string &label, std::set<std::string> &outputs, std::vector<std::string> &errors) {
    if (output.empty()) return;
    // `insert` reports false when the path is already there, as when two rows fill the pattern
    // alike. One output would overwrite the other, so the batch is refused.
    if (!outputs.insert(output).second) errors.push_back(label + ": the output " + output + " is named twice");
    Part part;
    part.Scene = scene, part.Base = base, part.Output = output, part.Label = label;
    plan.Parts.push_back(part);
}

// One animation, cut into slices of frames.
bool PlanAnimation(const PlanRequest &r, Plan &plan, std::vector<std::string> &errors) {
    const std::string scenePath = Absolute(r.Input);
    const std::string text = ReadText(scenePath, errors);
    plan.Inputs.push_back(InputStamp(scenePath));
    // The tests run in this order so that a scene that could not be read is not loaded, and so
    // that the GIF refusal, for which CheckScene returns true, still stops the plan.
    if (!errors.empty() || !CheckScene(text, scenePath, r.Overrides, "", "", plan, errors, true) || !errors.empty())
        return false;
    const unsigned frames = plan.Frames;
    // `find_last_of` gives npos for a name without a dot; `min` turns that into the length, so
    // `substr` yields "" instead of throwing.
    const std::string ext = plan.Output.substr(std::min(plan.Output.size(), plan.Output.find_last_of('.')));
    if (EndsWith(plan.Output, ".png")) { // a still: one part
        plan.Kind = PartKind::Whole, plan.PartName = "part.png";
        std::set<std::string> outputs;
        AddWholePart(plan, scenePath, "", plan.Output, r.Input, outputs, errors);
        return true;
    }
    const bool video = WritesSlices(plan.Output) && !WritesFolder(plan.Output);
    plan.Kind = video ? PartKind::Segment : PartKind::Frames;
    // A segment keeps the output's extension, since the collect step copies its packets without
    // encoding again. Frames get no name: the part's folder is itself the output.
    plan.PartName = video ? "part" + ext : "";
    if (WritesFolder(plan.Output) && plan.Output.back() != '/') plan.Output += '/'; // an existing folder named bare
    // PartFrames wins over Parts, and the default comes last. Rounding up keeps the count within
    // what was asked: 250 frames in 4 parts give a length of 63 and slices 0..62, 63..125,
    // 126..188 and 189..249. It may give fewer: 5 frames in 4 parts make 3. The default is at
    // least 30, so `length` cannot stay 0, with which the loop below would not advance.
    unsigned length = r.PartFrames;
    if (length == 0 && r.Parts != 0) length = (frames + r.Parts - 1) / r.Parts;
    if (length == 0) length = DefaultPartFrames(frames, video);
    for (unsigned first = 0; first < frames; first += length) {
        Part part;
        part.First = first, part.Last = std::min(frames - 1, first + length - 1), part.Scene = scenePath;
        part.Label = "frames " + std::to_string(part.First) + ".." + std::to_string(part.Last);
        plan.Parts.push_back(part);
    }
    return true;
}

// Every *.scene of a folder, in the order of their names; the pattern's {{scene}} is each
// one's name without ".scene".
bool PlanFolder(const PlanRequest &r, Plan &plan, std::vector<std::string> &errors) {
    const std::string folder = Absolute(r.Input + "/");
    std::vector<std::string> names;
    // A folder that cannot be opened leaves `names` empty and ends in the same message as one
    // without scenes.
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d))
            if (EndsWith(e->d_name, ".scene") && e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    // `readdir` promises no order. Sorting gives each scene the same part number on every run;
    // otherwise the plan's text could change and WriteBatch would drop finished parts.
    std::sort(names.begin(), names.end());
    if (names.empty()) errors.push_back(folder + ": no scene files (*.scene) in the folder");
    const std::vector<std::string> columns = {"scene"};
    CheckFields(plan.Output, "-o", columns, errors);
    if (!errors.empty()) return false;
    std::set<std::string> outputs;
    for (const std::string &name : names) {
        // 6 is the length of ".scene", so "intro.scene" gives "intro". Names starting with a dot
        // were passed over above, so the stem is not empty.
        const std::string path = folder + name, stem = name.substr(0, name.size() - 6);
        const std::string text = ReadText(path, errors);
        plan.Inputs.push_back(InputStamp(path));
        // The result is not tested here: the loop goes on so that the faults of later scenes are
        // reported too, and the return below reads `errors`.
        CheckScene(text, path, r.Overrides, "", "", plan, errors);
        AddWholePart(plan, path, "", OutputName(plan.Output, columns, {stem}, path + ": ", errors), name, outputs, errors);
    }
    return errors.empty();
}

// A template filled by every row of a table; the filled scenes go into DIR/scenes/.
bool PlanTemplate(const PlanRequest &r, Plan &plan, std::vector<std::string> &errors, std::vector<std::string> &texts) {
    const std::string templatePath = Absolute(r.Input), tablePath = Absolute(r.Table);
    const std::string text = ReadText(templatePath, errors);
    ParameterTable table;
    ReadParameterTable(tablePath, table, errors);
    if (!errors.empty()) return false;
    // The fields are checked before any row is filled, so that a fault in the template or the
    // pattern is told once and not again for each row.
    CheckFields(text, templatePath, table.Columns, errors);
    CheckFields(plan.Output, "-o", table.Columns, errors);
    if (!errors.empty()) return false;
    plan.Inputs.push_back(InputStamp(templatePath));
    plan.Inputs.push_back(InputStamp(tablePath));
    std::set<std::string> outputs;
    // The filled scenes are stored in DIR/scenes/, but the files they name lie beside the
    // template, so each part carries the template's folder as its base.
    const std::string base = FolderOf(templatePath);
    for (const ParameterTable::Row &row : table.Rows) {
        const std::string where = tablePath + ":" + std::to_string(row.Line) + ": ";
        // A text's index names its file, the first row being scenes/00000.scene. WriteBatch later
        // pairs texts[i] with Parts[i]; that holds because a row that adds no part leaves an
        // error, which ends the planning.
        texts.push_back(FillFields(text, table.Columns, row.Values));
        char name[32];
        std::snprintf(name, sizeof name, "scenes/%05zu.scene", texts.size() - 1);
        // The text is checked from memory, as no scene file is written before the whole plan has
        // passed.
        CheckScene(texts.back(), templatePath, r.Overrides, base, where + "the row's scene: ", plan, errors);
        const std::string output = OutputName(plan.Output, table.Columns, row.Values, where, errors);
        AddWholePart(plan, plan.Dir + name, base, output,
                     "row " + std::to_string(row.Line) + ": " + FileName(output), outputs, errors);
    }
    return errors.empty();
}

// Runs after the planner, since the parts must be there to be checked. Labels count as well: they
// can hold the input's name as the user gave it.
bool CheckPaths(const Plan &plan, std::vector<std::string> &errors) {
    auto check = [&](const std::string &value) {
        if (HasControl(value)) errors.push_back("'" + value + "': a path with a tab or line break cannot go into a batch");
    };
    check(plan.Dir), check(plan.Stage), check(plan.Output);
    for (const std::string &a : plan.RenderArgs) check(a);
    for (const Part &p : plan.Parts) check(p.Scene), check(p.Base), check(p.Output), check(p.Label);
    return errors.empty();
}

// Writes the plan and a template's scenes; an earlier plan that differs loses its parts.
bool WriteBatch(const Plan &plan, const std::vector<std::string> &texts, std::vector<std::string> &errors,
                std::vector<std::string> &notes) {
    std::string error;
    std::ifstream old(plan.Dir + "plan", std::ios::binary);
    std::stringstream oldText;
    oldText << old.rdbuf();
    // The whole text is compared, so any changed option or input stamp makes the old parts stale,
    // while an identical plan keeps them and a re-run can go on from there. `is_open` tells a
    // first run from an earlier plan that differs.
    if (old.is_open() && oldText.str() != PlanText(plan)) {
        notes.push_back(plan.Dir + " held parts of another plan (other scenes, data or options): rendering anew");
        // This has to come before the new plan is written, or finished parts of the old one could
        // be taken for parts of the new, as both go by number.
        ClearParts(plan.Dir);
    }
    if (!MakeFolders(plan.Dir, {"", "parts", "scenes", "logs"}, error)) {
        errors.push_back(error);
        return false;
    }
    for (size_t i = 0; i < texts.size(); ++i)
        if (!WriteWhole(plan.Parts[i].Scene, texts[i], error)) errors.push_back(error);
    // The plan goes last and only if every scene was written, so a newly written plan does not
    // name scenes that are not there.
    if (errors.empty() && !WritePlan(plan, error)) errors.push_back(error);
    return errors.empty();
}

} // namespace

// A hundredth of the frames, rounded up, but not below the least: 10000 frames give 100 a part.
// 1200 frames give 12, raised to 30 (40 parts) or, for video, to 60 (20 parts).
unsigned DefaultPartFrames(unsigned frames, bool video) {
    const unsigned least = video ? 60 : 30;
    return std::max(least, (frames + 99) / 100);
}

bool MakePlan(const PlanRequest &request, Plan &plan, std::vector<std::string> &errors, std::vector<std::string> &notes) {
    plan = Plan{};
    plan.Stage = request.Stage;
    plan.RenderArgs = request.RenderArgs;
    plan.Retries = request.Retries;
    const bool many = !request.Table.empty() || IsFolderPath(request.Input);
    plan.Output = Absolute(request.Output);
    if (!many && !KnownOutput(request.Output))
        errors.push_back("cannot tell what to write from '" + request.Output +
                         "': use a name ending in .png, .webp, .gif, .mp4, .webm or .mov, or a folder ending in '/'");
    if (many && !HasFields(request.Output))
        errors.push_back("-o needs a name for each scene, with a field such as posters/{{" +
                         std::string(request.Table.empty() ? "scene" : "NAME") + "}}.png");
    std::string folder, name;
    bool isFolder = false;
    SplitPattern(plan.Output, folder, name, isFolder);
    // The batch's folder may be derived from this folder and OutputName fills only the last name,
    // so a field here would stay unfilled.
    if (many && HasFields(folder)) errors.push_back("-o: fields go in the output's name, not its folder");
    if (many && !isFolder && !KnownOutput(name))
        errors.push_back("cannot tell what to write from '" + request.Output + "'");
    std::string dir = request.Dir;
    // One animation gets a folder of its own, "out/walk.mp4" giving "out/walk.mp4.batch", so that
    // several can share an output folder. A pattern has no single name to use:
    // "posters/{{scene}}.png" gives "posters/batch".
    if (dir.empty()) dir = many ? folder + "batch" : folder + name + ".batch";
    plan.Dir = Absolute(dir + "/");
    if (!errors.empty()) return false;
    std::vector<std::string> texts;
    bool ok = !request.Table.empty() ? PlanTemplate(request, plan, errors, texts)
              : many                 ? PlanFolder(request, plan, errors)
                                     : PlanAnimation(request, plan, errors);
    if (!ok || !CheckPaths(plan, errors)) return false;
    // The template and folder planners leave the kind to this line. "{{scene}}.png" gives
    // "part.png"; a pattern ending in '/' gives "", which makes the part's folder of frames the
    // output.
    if (many) plan.Kind = PartKind::Whole, plan.PartName = isFolder ? "" : "part" + name.substr(name.find_last_of('.'));
    // Whole scenes are grouped to keep the number of tasks near a hundred: 450 scenes go 4 to a
    // task, which makes 113 tasks, and fewer than 200 go one by one. Slices already have a chosen
    // length, so each is a task.
    plan.PerTask = request.PerTask != 0 ? request.PerTask
                   : plan.Kind == PartKind::Whole ? std::max<unsigned>(1, static_cast<unsigned>(plan.Parts.size() / 100))
                                                  : 1;
    return WriteBatch(plan, texts, errors, notes);
}

} // namespace host::batch
