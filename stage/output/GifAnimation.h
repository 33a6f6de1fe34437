// An animated GIF written by stage itself, streamed a frame at a time: each frame is the
// rectangle that changed since the frame before, given its own palette on any encoder
// thread (the rectangle's exact colours when it has at most 256, libimagequant's choice
// otherwise), and written in order by giflib. Memory holds the frames in flight only,
// however long the animation.
#pragma once

#include <memory>
#include <string>

#include "ImageOutput.h"

namespace host {

std::unique_ptr<FrameSink> MakeGifAnimation(const std::string &path, const SinkOptions &options);

} // namespace host
