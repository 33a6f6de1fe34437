/*
 * Renders the parts of one task, each through a child process, and keeps marker files beside each
 * part's folder. A part goes from a check of its old record to a temporary folder, then into its
 * final place, and is recorded last. Failures at any step after that check go through one function
 * that clears the temporary folder and leaves the reason on disk. The order of removals, rename
 * and record is what lets a later run trust a record it finds.
 */
#include "PartRunner.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "BatchFiles.h"
#include "PartRecord.h"
#include "Spawn.h"

namespace host::batch {

namespace {

std::string Host() {
    // The size passed is one less than the buffer, so the last byte stays zero and the name is
    // terminated even when it is cut.
    char host[256] = "host";
    gethostname(host, sizeof host - 1);
    return host;
}

// The frame files a slice writes, as the folder output names them.
std::vector<std::string> SliceFiles(const Part &part) {
    std::vector<std::string> names;
    char name[32];
    // Both ends are included: First 3 and Last 5 give frame-00003.png, frame-00004.png and
    // frame-00005.png.
    for (unsigned k = part.First; k <= part.Last; ++k) {
        std::snprintf(name, sizeof name, "frame-%05u.png", k);
        names.push_back(name);
    }
    return names;
}

// The command that renders part `index` into `folder`.
std::vector<std::string> RenderCommand(const Plan &plan, unsigned index, const std::string &folder) {
    const Part &part = plan.Parts[index];
    // With an empty PartName the output argument ends in "/", naming the folder itself.
    std::vector<std::string> args = {plan.Stage, "render", part.Scene, "-o", folder + "/" + plan.PartName, "--quiet"};
    args.insert(args.end(), plan.RenderArgs.begin(), plan.RenderArgs.end());
    if (plan.Kind != PartKind::Whole)
        args.insert(args.end(), {"--frames", std::to_string(part.First) + ".." + std::to_string(part.Last)});
    if (!part.Base.empty()) args.insert(args.end(), {"--base", part.Base});
    return args;
}

// The files a finished part must hold.
std::vector<std::string> ExpectedFiles(const Plan &plan, unsigned index, const std::string &folder) {
    if (plan.Kind == PartKind::Frames) return SliceFiles(plan.Parts[index]);
    if (!plan.PartName.empty()) return {plan.PartName};
    // The number of frames is not known here, so whatever the folder holds is taken as the list;
    // RecordFiles still refuses an empty list or an empty file.
    return ListFiles(folder); // a whole scene's frames
}

// Returns 1 so that RunPart can end with `return Fail(...)`. An error in writing the .failed file
// is dropped, as the same reason also goes to stderr.
int Fail(const Plan &plan, unsigned index, const std::string &temp, const std::string &why) {
    RemoveTree(temp);
    std::string ignored;
    const std::string path = plan.PartPath(index);
    WriteWhole(path + ".failed", Host() + " pid " + std::to_string(getpid()) + ": " + why + "\n", ignored);
    std::remove((path + ".running").c_str());
    std::fprintf(stderr, "stage batch: part %u (%s) failed: %s\n", index, plan.Parts[index].Label.c_str(), why.c_str());
    return 1;
}

int RunPart(const Plan &plan, unsigned index) {
    const std::string path = plan.PartPath(index);
    std::string why, error;
    // Compares contents, not just sizes, so a damaged file of the right size is rendered again.
    if (PartDone(plan, index, true, why)) {
        std::printf("part %u (%s): done already\n", index, plan.Parts[index].Label.c_str());
        return 0;
    }
    WriteWhole(path + ".running", Host() + "\t" + std::to_string(getpid()) + "\t" + std::to_string(std::time(nullptr)) + "\n",
               error);
    const std::string temp = TemporaryBeside(path);
    // Clears what an interrupted run may have left under the temporary name, or stale frames could
    // be listed as this run's.
    RemoveTree(temp);
    if (!MakeFolders(temp, {""}, error)) return Fail(plan, index, temp, error);
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = StartProgram(RenderCommand(plan, index, temp), error);
    if (pid < 0) return Fail(plan, index, temp, error);
    const int status = WaitProgram(pid);
    // A status above 128 is reported as a signal: 137 reads "signal 9", while 1 reads "exit code
    // 1".
    if (status != 0)
        return Fail(plan, index, temp, "stage render ended with " + std::string(status > 128 ? "signal " : "exit code ") +
                                           std::to_string(status > 128 ? status - 128 : status));
    std::vector<FileRecord> records;
    if (!RecordFiles(temp, ExpectedFiles(plan, index, temp), records, error)) return Fail(plan, index, temp, error);
    // The output takes its place first, then the record that makes it a finished part.
    std::remove((path + ".record").c_str());
    // rename cannot replace a folder that still holds files.
    RemoveTree(path);
    if (std::rename(temp.c_str(), path.c_str()) != 0) return Fail(plan, index, temp, "cannot move the part into place");
    if (!WriteRecord(path + ".record", records, error)) return Fail(plan, index, temp, error);
    std::remove((path + ".failed").c_str());
    std::remove((path + ".running").c_str());
    std::printf("part %u (%s): rendered in %.1f s\n", index, plan.Parts[index].Label.c_str(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    return 0;
}

} // namespace

bool PartDone(const Plan &plan, unsigned part, bool contents, std::string &why) {
    const std::string path = plan.PartPath(part);
    return Verified(path, path + ".record", contents ? Check::Contents : Check::Sizes, why);
}

int RunTask(const Plan &plan, unsigned task) {
    if (task >= plan.Tasks()) {
        std::fprintf(stderr, "stage batch: the batch has tasks 0 to %u, not %u\n", plan.Tasks() - 1, task);
        return 2;
    }
    unsigned first, end;
    plan.TaskParts(task, first, end);
    int status = 0;
    // `end` is one past the last part. RunPart is called whatever the status so far, and max keeps
    // a failure from being hidden by a later success.
    for (unsigned i = first; i < end; ++i) status = std::max(status, RunPart(plan, i));
    std::fflush(stdout);
    return status;
}

} // namespace host::batch
