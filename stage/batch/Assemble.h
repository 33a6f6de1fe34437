// An animated WebP or GIF made from the PNG frames of a batch's slices: the frames are read
// back in order and go through the same encoder pipeline and sink as in `stage render`, so
// the file is the one a single render writes.
#pragma once

#include <string>

#include "BatchPlan.h"

namespace host::batch {

bool AssembleAnimation(const Plan &plan, std::string &error);

} // namespace host::batch
