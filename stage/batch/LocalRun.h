// Running a batch on this machine, no scheduler: its tasks as parallel processes (each the
// same `stage batch part DIR N` a cluster runs), failed tasks run again for the plan's
// rounds of retries, then the collect step.
#pragma once

#include <csignal>

#include "BatchPlan.h"

namespace host::batch {

// Runs the tasks not done, `jobs` at once, then collects; 0 when the outputs are written.
// Once `stopped` is set (Ctrl-C: the running parts stop too), no task starts again and
// nothing is collected.
int RunLocally(const Plan &plan, unsigned jobs, bool quiet, const volatile std::sig_atomic_t &stopped);

} // namespace host::batch
