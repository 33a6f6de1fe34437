// The plan of a batch: what one render of the batch's parts is, kept in the batch's folder
// (on storage every node shares) so that any machine can run any part of it by number.
//
//   DIR/plan               this plan (written once, when the batch is planned)
//   DIR/scenes/N.scene     the scenes a template filled, one a row
//   DIR/parts/N/           a part's output, once complete and verified
//   DIR/parts/N.record     the sizes and checksums of its files: a part is done when they match
//   DIR/parts/N.failed     why its last attempt failed; N.running: who renders it now
//   DIR/result             how the collect step ended
#pragma once

#include <string>
#include <vector>

namespace host::batch {

enum class PartKind {
    Frames,  // frames First..Last of one animation into a folder
    Segment, // frames First..Last of one animation as a video of their own
    Whole,   // one whole scene (a file of a folder, or a template's row) to Output
};

struct Part {
    unsigned First = 0, Last = 0; // the frames of a slice
    std::string Scene;            // the scene it renders (absolute)
    std::string Base;             // the folder its files are found in, "" for the scene's own
    std::string Output;           // a whole scene's output, where the collect step puts it
    std::string Label;            // how messages name it (the scene's name, the row)
};

struct Plan {
    std::string Dir;    // the batch's folder, absolute, with a trailing '/'
    std::string Stage;  // the stage program every part runs
    std::string Output; // the animation's output, or the pattern of the scenes' outputs
    PartKind Kind = PartKind::Frames;
    std::string PartName; // a part's output inside its folder: "" for frames, else "part.EXT"
    std::vector<std::string> RenderArgs; // given to every part's render
    double Fps = 0;                      // an animation's frame rate and frames
    unsigned Frames = 0;
    unsigned Width = 0, Height = 0, Samples = 1; // the largest canvas of its scenes, for resources
    unsigned PerTask = 1;                // parts one task renders, one after the other
    unsigned Retries = 2;                // rounds of retries for failed tasks
    std::vector<Part> Parts;
    // What the parts were made from: "PATH SIZE MTIME" of the scenes and the files they load,
    // so that a re-run after an edit renders anew rather than taking parts of the old scene.
    std::vector<std::string> Inputs;

    unsigned Tasks() const { return Parts.empty() ? 0 : static_cast<unsigned>((Parts.size() + PerTask - 1) / PerTask); }
    // The parts task `task` renders: [first, end).
    void TaskParts(unsigned task, unsigned &first, unsigned &end) const;
    std::string PartPath(unsigned part) const; // DIR/parts/00012 (the folder; add .record etc.)
    std::string PartOutput(unsigned part) const; // what the render writes in the part's folder
    // What messages name as the output: the animation's, or the folder of the scenes' outputs.
    std::string Shown() const;
};

// Writes DIR/plan. Values may hold any character but a tab or a line break (the planner
// refuses those first).
bool WritePlan(const Plan &plan, std::string &error);
// The plan's text as WritePlan writes it.
std::string PlanText(const Plan &plan);
// Reads DIR/plan; a missing or damaged plan is an error that says so.
bool ReadPlan(const std::string &dir, Plan &plan, std::string &error);

// `path` absolute: resolved by the file system where it exists, else without "." and ".."
// steps (an output need not exist yet).
std::string Absolute(const std::string &path);
// True when `text` holds a tab, a line break or another control character.
bool HasControl(const std::string &text);
// The last name of `path`, a trailing '/' passed over ("a/b/" gives "b").
std::string FileName(const std::string &path);
inline bool EndsWith(const std::string &s, const std::string &suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
// The folder part of `path` with its trailing '/', "./" when it has none.
std::string FolderOf(const std::string &path);

} // namespace host::batch
