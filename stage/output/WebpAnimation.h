// An animated WebP made of frames encoded side by side: each frame is the rectangle that
// changed since the frame before it, encoded alone on any encoder thread, and the frames
// are put together in order.
#pragma once

#include <memory>
#include <string>

#include "ChangedFrames.h"

namespace host {

std::unique_ptr<FrameSink> MakeWebpAnimation(const std::string &path, const SinkOptions &options);

} // namespace host
