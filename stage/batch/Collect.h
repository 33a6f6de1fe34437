// The collect step: once the parts are done, their outputs become the batch's: frames
// gathered into one folder, video segments joined without encoding again (ffmpeg's concat of
// segments that each start with a key frame), an animated WebP or GIF encoded from the
// frames in order, each scene's output put at its name. Only parts whose files match their
// records are taken.
#pragma once

#include <string>
#include <vector>

#include "BatchPlan.h"

namespace host::batch {

// The parts that are not done (their record missing or not matching their files).
std::vector<unsigned> MissingParts(const Plan &plan);

// The tasks that hold a part that is not done.
std::vector<unsigned> TasksNotDone(const Plan &plan);

// Gathers the parts into the outputs and writes DIR/result; 0, or 1 with the reason on
// stderr (parts missing, an output that cannot be written).
int Collect(const Plan &plan);

// How the collect step ended: "done", "failed: ...", or "" before it ran.
std::string Result(const Plan &plan);

} // namespace host::batch
