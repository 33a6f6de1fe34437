// Submitting a batch to Slurm: one job array whose task N runs `stage batch part DIR N`,
// and a collect job that runs when the array has ended (afterany) and gathers the parts. A
// task that fails is submitted again by the collect job, up to the plan's rounds of retries;
// a task whose node fails is requeued by Slurm itself (--requeue). sbatch is started with an
// argument vector and the job scripts quote every path, so no name can change a command.
#pragma once

#include <string>
#include <vector>

#include "BatchPlan.h"

namespace host::batch {

// What each task asks of the scheduler; 0 or "": chosen from the work (Resources).
struct SlurmOptions {
    unsigned Cpus = 0, MemoryMb = 0, Minutes = 0, MaxRunning = 0;
    unsigned CollectMinutes = 0; // the collect step's time limit (it may encode the whole animation)
    std::string Partition, Account;
    std::vector<std::string> Extra; // given to sbatch as they are (--sbatch ARG)
};

// The resources of one task of the plan: CPUs (two for slices of an animation: the drawing
// thread and the encoders; one for a whole still), memory from the canvas, samples and
// output, and a time limit well above the frames' expected drawing time.
SlurmOptions Resources(const Plan &plan, const SlurmOptions &given);

// `text` quoted for a POSIX shell: in single quotes, each ' as '\''.
std::string ShellQuote(const std::string &text);

// Writes the job scripts and the sbatch options into DIR/slurm/ and submits the tasks that
// are not done and the collect job. The job ids go to DIR/slurm/jobs. False with `error`
// (sbatch missing, the controller unreachable, a refused option).
bool SubmitToSlurm(const Plan &plan, const SlurmOptions &options, std::string &error);

// From the collect job: submits the tasks of the parts still missing and a collect job after
// them, when a round of retries is left. True when it did (the batch goes on).
bool ResubmitMissing(const Plan &plan, std::string &error);

// The ids of the batch's jobs, in the order they were submitted ("array ID" or "collect ID").
std::vector<std::string> SlurmJobs(const Plan &plan);

} // namespace host::batch
