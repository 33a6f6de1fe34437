// Progress of a batch as seen from any machine that shares its folder: parts done, failed,
// running and waiting from the part records, the Slurm jobs' states from squeue (and sacct
// where the cluster keeps accounting), and how the collect step ended.
#pragma once

#include <string>

#include "BatchPlan.h"

namespace host::batch {

struct PartCounts {
    unsigned Done = 0, Failed = 0, Running = 0, Waiting = 0;
};
PartCounts CountParts(const Plan &plan);

// Prints the batch's progress; `detail` adds a line for each failed and running part and
// the jobs' states.
void PrintStatus(const Plan &plan, bool detail);

// The batch's Slurm jobs that the scheduler still holds (pending or running), by squeue;
// -1 when squeue cannot be asked.
int LiveJobs(const Plan &plan);

} // namespace host::batch
