/*
 * Turns a plan into sbatch calls and keeps the state of the submission in files under slurm/ in
 * the batch folder. The first submission writes the options, the scripts, a round counter and an
 * empty job list; each round then reads the options back, submits the array and the collect job
 * that waits for it, and appends their ids. A resubmission therefore needs nothing but the plan
 * and those files. The plan's folder is joined to file names directly, so it must end in a slash.
 */
#include "Slurm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "BatchFiles.h"
#include "Collect.h"
#include "Spawn.h"

namespace host::batch {

namespace {

// Task numbers as sbatch's --array list: "0-3,7,9-10".
std::string ArrayList(const std::vector<unsigned> &tasks) {
    std::string list;
    for (size_t i = 0; i < tasks.size();) {
        // Extends a run while the next number is one higher, so the tasks must be in ascending
        // order. For 4, 5, 8 the first pass writes "4-5" and the second ",8".
        size_t j = i;
        while (j + 1 < tasks.size() && tasks[j + 1] == tasks[j] + 1) ++j;
        list += (list.empty() ? "" : ",") + std::to_string(tasks[i]) + (j > i ? "-" + std::to_string(tasks[j]) : "");
        i = j + 1;
    }
    return list;
}

// Undoes Joined; blank lines are dropped, so an empty file gives an empty list.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string Joined(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &l : lines) text += l + "\n";
    return text;
}

// Runs sbatch with `args`; the new job's id, or "" with `error`.
std::string Sbatch(const std::vector<std::string> &args, std::string &error) {
    std::vector<std::string> command = {"sbatch", "--parsable"};
    command.insert(command.end(), args.begin(), args.end());
    const ProgramOutput run = RunProgram(command, error);
    // A negative status is taken as sbatch not having started at all, which calls for another
    // message than a refusal by Slurm.
    if (run.Status < 0) {
        error = "the sbatch program is not on PATH, so this machine submits to no Slurm cluster (stage batch local "
                "renders the parts here)";
        return "";
    }
    // With --parsable sbatch prints the id, followed by ";" and the cluster's name on some setups:
    // "123;west" is cut to "123".
    std::string id = run.Out.substr(0, run.Out.find_first_of(";\n"));
    // Even with exit code 0 the id must be all digits, because it goes into the --dependency
    // option and the job list.
    if (run.Status != 0 || id.empty() || id.find_first_not_of("0123456789") != std::string::npos) {
        std::string why = run.Err;
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        error = "Slurm did not take the batch (sbatch exit code " + std::to_string(run.Status) + "): " + why;
        return "";
    }
    return id;
}

bool Record(const Plan &plan, const std::string &line, std::string &error) {
    // Reads the whole list and writes it back with one more line, which keeps the ids in order of
    // submission.
    std::vector<std::string> jobs = SlurmJobs(plan);
    jobs.push_back(line);
    return WriteWhole(plan.Dir + "slurm/jobs", Joined(jobs), error);
}

// Submits the tasks (none: the collect job alone) and the collect job after them.
bool SubmitRound(const Plan &plan, const std::vector<unsigned> &tasks, std::string &error) {
    const std::vector<std::string> resources = Lines(ReadWhole(plan.Dir + "slurm/options"));
    const std::vector<std::string> collect = Lines(ReadWhole(plan.Dir + "slurm/collect-options"));
    const std::string chdir = "--chdir=" + plan.Dir;
    std::string after;
    if (!tasks.empty()) {
        std::vector<std::string> args = {"--job-name=stage-batch", chdir, "--output=logs/task-%A_%a.log", "--requeue",
                                         "--array=" + ArrayList(tasks)};
        // The limit on running tasks belongs to the array list itself: "--array=0-3" and "%2"
        // become "--array=0-3%2". That is why --array must be the last argument at this point.
        if (!resources.empty() && resources[0].rfind("%", 0) == 0) args.back() += resources[0];
        for (const std::string &r : resources)
            if (r.rfind("%", 0) != 0) args.push_back(r);
        args.push_back(plan.Dir + "slurm/task.sh");
        const std::string id = Sbatch(args, error);
        if (id.empty() || !Record(plan, "array " + id, error)) return false;
        // Stays empty when there are no tasks, and the collect job then waits for nothing.
        after = "--dependency=afterany:" + id;
    }
    std::vector<std::string> args = {"--job-name=stage-batch-collect", chdir, "--output=logs/collect-%j.log", "--requeue"};
    if (!after.empty()) args.push_back(after);
    args.insert(args.end(), collect.begin(), collect.end());
    args.push_back(plan.Dir + "slurm/collect.sh");
    const std::string id = Sbatch(args, error);
    return !id.empty() && Record(plan, "collect " + id, error);
}

} // namespace

std::string ShellQuote(const std::string &text) {
    std::string out = "'";
    // Inside single quotes a shell gives no character a meaning but the closing quote, so a quote
    // is written by closing, adding an escaped one and opening again. Empty text becomes '' and
    // stays an argument.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

SlurmOptions Resources(const Plan &plan, const SlurmOptions &given) {
    const unsigned width = plan.Width, height = plan.Height, samples = plan.Samples;
    // CPUs, memory and minutes given by the caller are kept when not 0; CollectMinutes is worked
    // out anew whatever was given.
    SlurmOptions r = given;
    const bool still = plan.Kind == PartKind::Whole && EndsWith(plan.PartName, ".png");
    // The scale is the work of a frame relative to one 720p sample: 3840 by 2160 gives 9, and 18
    // with two samples.
    const double pixels = double(width) * height, scale = pixels / (1280.0 * 720.0) * std::max(1u, samples);
    if (r.Cpus == 0) r.Cpus = still ? 1 : 2;
    if (r.MemoryMb == 0) {
        // The driver's and encoders' memory grows with the frame (about 120 MB at 720p,
        // 213 MB at 4K for PNG frames); ffmpeg for a video segment takes its own.
        const double mb = 256 + pixels * 4 * std::max(1u, samples) * 12 / 1048576.0 + (plan.Kind == PartKind::Segment ? 256 : 0);
        r.MemoryMb = static_cast<unsigned>(std::ceil(mb / 64) * 64);
    }
    if (r.Minutes == 0) {
        // A 720p frame takes about 20 ms on two cores; ten times that a frame, and five
        // minutes to start, leave room for slower nodes.
        const unsigned frames = plan.Kind != PartKind::Whole ? plan.Parts[0].Last - plan.Parts[0].First + 1
                                : plan.PerTask * (still ? 1 : std::max(1u, plan.Frames));
        // For 450 frames at scale 1, 450 * 0.2 / 60 is 1.5, rounded up to 2, which gives 7
        // minutes.
        r.Minutes = 5 + static_cast<unsigned>(std::ceil(frames * scale * 0.2 / 60));
    }
    // Gathering and joining copy files; a WebP or GIF is encoded from all the frames.
    const bool encodes = EndsWith(plan.Output, ".webp") || EndsWith(plan.Output, ".gif");
    // A GIF of 1000 frames at scale 1 needs 3.3 minutes, rounded up to 4, so the limit is 14;
    // other outputs get 10.
    r.CollectMinutes = 10 + (encodes ? static_cast<unsigned>(std::ceil(plan.Frames * scale * 0.2 / 60)) : 0);
    return r;
}

bool SubmitToSlurm(const Plan &plan, const SlurmOptions &o, std::string &error) {
    std::vector<std::string> resources;
    // The limit must be the first entry: SubmitRound looks for it at index 0, and the collect
    // options below skip that one entry.
    if (o.MaxRunning != 0) resources.push_back("%" + std::to_string(o.MaxRunning));
    resources.push_back("--cpus-per-task=" + std::to_string(o.Cpus));
    resources.push_back("--mem=" + std::to_string(o.MemoryMb));
    resources.push_back("--time=" + std::to_string(o.Minutes));
    if (!o.Partition.empty()) resources.push_back("--partition=" + o.Partition);
    if (!o.Account.empty()) resources.push_back("--account=" + o.Account);
    resources.insert(resources.end(), o.Extra.begin(), o.Extra.end());
    // With exec the program takes the shell's place, so signals from Slurm reach it directly and
    // its exit code is the job's.
    const std::string run = "#!/bin/sh\n# Written by stage batch submit; every path is quoted.\nexec " + ShellQuote(plan.Stage) +
                            " batch ";
    std::vector<std::string> collect(resources.begin() + (o.MaxRunning != 0 ? 1 : 0), resources.end());
    // This also replaces a --time= among the extra options, so the collect job keeps its own
    // limit.
    for (std::string &r : collect)
        if (r.rfind("--time=", 0) == 0) r = "--time=" + std::to_string(o.CollectMinutes);
    if (!MakeFolders(plan.Dir, {"slurm", "logs"}, error) || !WriteWhole(plan.Dir + "slurm/options", Joined(resources), error) ||
        !WriteWhole(plan.Dir + "slurm/collect-options", Joined(collect), error) ||
        !WriteWhole(plan.Dir + "slurm/task.sh", run + "part " + ShellQuote(plan.Dir) + " \"$SLURM_ARRAY_TASK_ID\"\n", error) ||
        !WriteWhole(plan.Dir + "slurm/collect.sh", run + "collect " + ShellQuote(plan.Dir) + " --resubmit\n", error) ||
        !WriteWhole(plan.Dir + "slurm/round", "0\n", error) || !WriteWhole(plan.Dir + "slurm/jobs", "", error))
        return false;
    std::remove((plan.Dir + "result").c_str());
    return SubmitRound(plan, TasksNotDone(plan), error);
}

bool ResubmitMissing(const Plan &plan, std::string &error) {
    // atoi gives 0 for text without a number, so an empty counter reads as round 0.
    const unsigned round = static_cast<unsigned>(std::atoi(ReadWhole(plan.Dir + "slurm/round").c_str()));
    // Leaves `error` untouched: having no retries left is not reported as a failure to submit.
    if (round >= plan.Retries) return false;
    // The counter is raised before the submission, so the new collect job finds the next round
    // already written. With Retries 2, counters 0 and 1 allow another round and 2 does not.
    if (!WriteWhole(plan.Dir + "slurm/round", std::to_string(round + 1) + "\n", error)) return false;
    std::fprintf(stderr, "stage batch: %zu parts not done: submitting their tasks again (retry %u of %u)\n", MissingParts(plan).size(),
                 round + 1, plan.Retries);
    return SubmitRound(plan, TasksNotDone(plan), error);
}

std::vector<std::string> SlurmJobs(const Plan &plan) { return Lines(ReadWhole(plan.Dir + "slurm/jobs")); }

} // namespace host::batch
