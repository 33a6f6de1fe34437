/*
 * Turns finished parts into the batch's outputs and records how that ended. Collect first asks
 * MissingParts and gathers nothing unless every part is done; Gather then picks the way by the
 * plan's kind and, for frames, by the output's extension. The outcome goes to DIR/result, which
 * Result reads back for the status. TasksNotDone maps the same missing parts to task numbers.
 */
#include "Collect.h"

#include <cstdio>

#include "Assemble.h"
#include "BatchFiles.h"
#include "ImageOutput.h"
#include "PartRecord.h"
#include "PartRunner.h"
#include "Spawn.h"

namespace host::batch {

namespace {

// Every file of parts [first, end) into `folder`, under its own name.
bool GatherFrames(const Plan &plan, unsigned first, unsigned end, const std::string &folder, std::string &error) {
    if (!MakeFolders(folder, {""}, error)) return false;
    for (unsigned i = first; i < end; ++i) {
        std::vector<FileRecord> records;
        // The names come from the part's record, not from a listing of its folder, so a stray file
        // there is not carried into the output.
        ReadRecord(plan.PartPath(i) + ".record", records);
        for (const FileRecord &r : records)
            if (!PlaceFile(plan.PartPath(i) + "/" + r.Name, folder + r.Name, error)) return false;
    }
    return true;
}

// The concat demuxer's list: one `file '...'` line a segment, quotes in names escaped.
std::string ConcatList(const Plan &plan) {
    std::string list = "ffconcat version 1.0\n";
    for (unsigned i = 0; i < plan.Parts.size(); ++i) {
        std::string quoted;
        // Nothing can be escaped inside single quotes, so a quote closes the string, adds an
        // escaped quote and opens it again: it's becomes 'it'\''s'.
        for (char c : plan.PartOutput(i)) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        list += "file '" + quoted + "'\n";
    }
    return list;
}

// The segments joined into the output without encoding again: each starts with a key frame
// and none refers to another's frames, so their packets follow one another as they are.
bool JoinSegments(const Plan &plan, std::string &error) {
    const std::string listPath = plan.Dir + "segments.txt";
    if (!WriteWhole(listPath, ConcatList(plan), error)) return false;
    const std::string ext = plan.Output.substr(plan.Output.find_last_of('.'));
    const std::string muxer = ext == ".mp4" ? "mp4" : ext == ".webm" ? "webm" : "mov";
    // Written beside the output, so that the rename below stays within one file system and
    // replaces the output in one step; a failed join leaves an earlier output as it was.
    const std::string temp = TemporaryBeside(plan.Output, ext);
    const std::string ffmpeg = FindProgram("ffmpeg");
    if (ffmpeg.empty()) {
        error = "joining video segments needs the ffmpeg program (apt-get install ffmpeg)";
        return false;
    }
    // "-safe 0" is needed because the list holds absolute paths, which the concat demuxer
    // otherwise refuses. "-c copy" passes the packets on without encoding.
    const ProgramOutput run = RunProgram({ffmpeg, "-y", "-loglevel", "error", "-f", "concat", "-safe", "0", "-i", listPath,
                                          "-c", "copy", "-f", muxer, temp},
                                         error);
    if (run.Status != 0) {
        std::remove(temp.c_str());
        // An error already set by RunProgram is kept; ffmpeg's own messages are used only when
        // there is none.
        if (error.empty()) error = "ffmpeg could not join the segments: " + run.Err;
        return false;
    }
    if (std::rename(temp.c_str(), plan.Output.c_str()) != 0) {
        std::remove(temp.c_str());
        error = "cannot write " + plan.Output;
        return false;
    }
    return true;
}

// Each scene's output at its name: a file, or a folder of frames.
bool PlaceOutputs(const Plan &plan, std::string &error) {
    for (unsigned i = 0; i < plan.Parts.size(); ++i) {
        const Part &part = plan.Parts[i];
        if (!MakeFolders(FolderOf(part.Output), {""}, error)) return false;
        // An empty PartName means the part is a folder of frames, gathered as the range [i, i + 1)
        // of that one part; otherwise its single file is placed.
        const bool ok = plan.PartName.empty() ? GatherFrames(plan, i, i + 1, part.Output, error)
                                              : PlaceFile(plan.PartOutput(i), part.Output, error);
        if (!ok) return false;
    }
    return true;
}

bool Gather(const Plan &plan, std::string &error) {
    // The kind is tested before the extension: for whole scenes Output is a pattern that may
    // itself end in .gif or .webp, and those files are already complete.
    if (plan.Kind == PartKind::Whole) return PlaceOutputs(plan, error);
    if (plan.Kind == PartKind::Segment) return JoinSegments(plan, error);
    if (EndsWith(plan.Output, ".webp") || EndsWith(plan.Output, ".gif")) return AssembleAnimation(plan, error);
    return GatherFrames(plan, 0, static_cast<unsigned>(plan.Parts.size()), plan.Output, error);
}

} // namespace

// Goes through the parts in order, so the numbers come out ascending, which TasksNotDone relies
// on.
std::vector<unsigned> MissingParts(const Plan &plan) {
    std::vector<unsigned> missing;
    std::string why;
    for (unsigned i = 0; i < plan.Parts.size(); ++i)
        if (!PartDone(plan, i, true, why)) missing.push_back(i);
    return missing;
}

std::vector<unsigned> TasksNotDone(const Plan &plan) {
    std::vector<unsigned> tasks;
    // As the parts ascend, those of one task stand together, and comparing with the last entry is
    // enough to drop repeats: with 4 parts a task, missing 1, 3 and 9 give tasks 0 and 2.
    for (unsigned p : MissingParts(plan))
        if (tasks.empty() || tasks.back() != p / plan.PerTask) tasks.push_back(p / plan.PerTask);
    return tasks;
}

int Collect(const Plan &plan) {
    std::string error, ignored;
    const std::vector<unsigned> missing = MissingParts(plan);
    if (!missing.empty()) {
        error = std::to_string(missing.size()) + " of " + std::to_string(plan.Parts.size()) + " parts are not done (";
        // At most ten parts are named, to keep the message readable when a large batch has hardly
        // begun; the count before them is the full one.
        for (size_t i = 0; i < missing.size() && i < 10; ++i)
            error += (i == 0 ? "" : ", ") + std::to_string(missing[i]) + " " + plan.Parts[missing[i]].Label;
        error += missing.size() > 10 ? ", ...)" : ")";
    } else {
        // The text in `error`, not the returned value, decides what follows, so a step of Gather
        // that fails must fill it.
        Gather(plan, error);
    }
    if (!error.empty()) {
        // A failure to write the result goes into `ignored`, so that it does not replace the
        // reason printed next.
        WriteWhole(plan.Dir + "result", "failed: " + error + "\n", ignored);
        std::fprintf(stderr, "stage batch: %s\n", error.c_str());
        return 1;
    }
    WriteWhole(plan.Dir + "result", "done\n", ignored);
    // Every part is done: what is left under a temporary name is from attempts that were stopped.
    for (const std::string &name : ListFiles(plan.Dir + "parts"))
        if (name[0] == '.') RemoveTree(plan.Dir + "parts/" + name);
    std::printf("collected %zu parts into %s\n", plan.Parts.size(),
                plan.Shown().c_str());
    return 0;
}

std::string Result(const Plan &plan) {
    std::string text = ReadWhole(plan.Dir + "result");
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // Without its line breaks the text fits into the status line; "" means that no result has been
    // written, which PrintStatus shows as "not yet".
    return text;
}

} // namespace host::batch
