// Rendering the parts of one task: what a Slurm array task, a Kubernetes pod or a local
// process runs, by the task's number. Each part is rendered by `stage render` into a folder
// of its own under a temporary name, checked, moved into place and recorded; a part whose
// record still matches its files is passed over.
#pragma once

#include <string>

#include "BatchPlan.h"

namespace host::batch {

// Renders the parts of `task` that are not done; 0 when all are done, 1 when one failed
// (its DIR/parts/N.failed says why; the others are still tried).
int RunTask(const Plan &plan, unsigned task);

// True when part `part` is done: its record matches its files (sizes only with Check::Sizes).
bool PartDone(const Plan &plan, unsigned part, bool contents, std::string &why);

} // namespace host::batch
