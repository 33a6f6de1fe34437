/*
 * Works out the state of a batch anew on each call, from the notes in its folder and from Slurm,
 * and keeps nothing between calls. CountParts gives each part the first state whose test holds,
 * and PrintStatus shows those counts, then with `detail` the parts and the jobs. PrintJobs and
 * LiveJobs both ask squeue through Queue, which keeps "no jobs" apart from "no answer".
 */
#include "BatchStatus.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <sstream>

#include "BatchFiles.h"
#include "Collect.h"
#include "PartRunner.h"
#include "Slurm.h"
#include "Spawn.h"

namespace host::batch {

namespace {

std::string FirstLine(const std::string &text) { return text.substr(0, text.find('\n')); }

// True when the part's ".running" note names a process that still runs, as far as this
// machine can tell (a process on another node is taken at its word).
bool Running(const Plan &plan, unsigned part, std::string &who) {
    // The note's first line reads "HOST PID START", the start in seconds since the epoch, from
    // which the age shown in `who` is taken.
    const std::string note = FirstLine(ReadWhole(plan.PartPath(part) + ".running"));
    if (note.empty()) return false;
    std::istringstream in(note);
    std::string host;
    long pid = 0, since = 0;
    in >> host >> pid >> since;
    // The buffer is zeroed and its last byte held back, so a host name cut short still ends in a
    // null.
    char self[256] = "";
    gethostname(self, sizeof self - 1);
    // Signal 0 delivers nothing and only tests for the process. A pid means something only on its
    // own host, hence the comparison first. When the test fails the note is stale, and the part
    // counts as failed or waiting.
    if (host == self && pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0) return false;
    who = "on " + host + " (pid " + std::to_string(pid) + ", " + std::to_string(std::time(nullptr) - since) + " s)";
    return true;
}

// Each job is a word, a blank and its id; what follows the first blank is kept, so "a 41" and "b
// 42" give "41,42", the form squeue and sacct take.
std::string JobIds(const Plan &plan) {
    std::string ids;
    for (const std::string &job : SlurmJobs(plan)) ids += (ids.empty() ? "" : ",") + job.substr(job.find(' ') + 1);
    return ids;
}

// squeue's view of the batch's jobs: a line a job or array task ("ID STATE REASON").
bool Queue(const Plan &plan, std::vector<std::string> &lines) {
    const std::string ids = JobIds(plan);
    // A batch without Slurm jobs is a success with no lines, so LiveJobs gives 0 for it and not
    // -1.
    if (ids.empty()) return true;
    std::string error;
    // -r lists each array task on a line of its own, so counting lines counts tasks; -h leaves out
    // the header, which would be counted too.
    const ProgramOutput run = RunProgram({"squeue", "-h", "-r", "-j", ids, "-o", "%i %T %r"}, error);
    if (run.Status != 0) return false;
    std::istringstream in(run.Out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return true;
}

void PrintJobs(const Plan &plan) {
    const std::vector<std::string> jobs = SlurmJobs(plan);
    if (jobs.empty()) return;
    std::vector<std::string> queue;
    if (!Queue(plan, queue)) {
        std::printf("  slurm jobs %s: squeue cannot be asked\n", JobIds(plan).c_str());
        return;
    }
    std::map<std::string, unsigned> states;
    // Grouped by all that follows the id: "41_3 PENDING Priority" and "41_4 PENDING Priority" make
    // "2 PENDING Priority".
    for (const std::string &line : queue) ++states[line.substr(line.find(' ') + 1)];
    std::printf("  slurm jobs %s:", JobIds(plan).c_str());
    if (states.empty()) std::printf(" none queued or running");
    for (const auto &[state, count] : states) std::printf(" %u %s;", count, state.c_str());
    std::printf("\n");
    std::string error;
    const ProgramOutput acct = RunProgram({"sacct", "-n", "-P", "-X", "-j", JobIds(plan), "-o", "JobID,State,ExitCode"}, error);
    if (acct.Status == 0 && !acct.Out.empty()) std::printf("  sacct:\n%s", acct.Out.c_str());
}

} // namespace

PartCounts CountParts(const Plan &plan) {
    PartCounts c;
    std::string why, who;
    for (unsigned i = 0; i < plan.Parts.size(); ++i) {
        // The order decides: a part being rendered again counts as running even if the note of an
        // earlier failure is still there.
        if (PartDone(plan, i, false, why)) ++c.Done;
        else if (Running(plan, i, who)) ++c.Running;
        else if (!ReadWhole(plan.PartPath(i) + ".failed").empty()) ++c.Failed;
        else ++c.Waiting;
    }
    return c;
}

void PrintStatus(const Plan &plan, bool detail) {
    const PartCounts c = CountParts(plan);
    const std::string result = Result(plan);
    std::printf("%s: %zu parts: %u done, %u failed, %u running, %u waiting; collect: %s\n", plan.Shown().c_str(),
                plan.Parts.size(), c.Done, c.Failed, c.Running, c.Waiting, result.empty() ? "not yet" : result.c_str());
    if (!detail) return;
    std::string why, who;
    for (unsigned i = 0; i < plan.Parts.size(); ++i) {
        if (PartDone(plan, i, false, why)) continue;
        if (Running(plan, i, who)) std::printf("  part %u (%s): running %s\n", i, plan.Parts[i].Label.c_str(), who.c_str());
        else if (const std::string failed = FirstLine(ReadWhole(plan.PartPath(i) + ".failed")); !failed.empty())
            std::printf("  part %u (%s): failed: %s\n", i, plan.Parts[i].Label.c_str(), failed.c_str());
    }
    PrintJobs(plan);
}

int LiveJobs(const Plan &plan) {
    std::vector<std::string> queue;
    if (!Queue(plan, queue)) return -1;
    return static_cast<int>(queue.size());
}

} // namespace host::batch
