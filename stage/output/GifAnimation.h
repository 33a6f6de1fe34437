// An animated GIF written by stage itself, streamed a frame at a time. Before the render,
// one palette for the whole animation is chosen from up to 32 frames spread over it (their
// exact colours when there are at most 255, libimagequant's choice otherwise). Each frame
// is then the rectangle that changed since the frame before, in that palette, with the
// pixels the canvas shows already left transparent; a frame whose colours the palette does
// not hold closely enough gets a palette of its own (the rectangle's exact colours when it
// has at most 256, libimagequant's choice otherwise). Frames are encoded on any encoder
// thread and written in order by giflib; memory holds the frames in flight only, however
// long the animation.
#pragma once

#include <memory>
#include <string>

#include "ImageOutput.h"

namespace host {

std::unique_ptr<FrameSink> MakeGifAnimation(const std::string &path, const SinkOptions &options);

} // namespace host
