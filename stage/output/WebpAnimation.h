// An animated WebP made of frames encoded side by side: each frame is the rectangle that
// changed since the frame before it, encoded alone on any encoder thread, and the frames
// are put together in order.
#pragma once

#include <memory>
#include <string>

#include "ImageOutput.h"

namespace host {

// A rectangle of a frame, in pixels; empty when Width or Height is 0.
struct PixelRect {
    unsigned Left = 0, Top = 0, Width = 0, Height = 0;
};

// The smallest rectangle holding every pixel of `now` that differs from `before` (RGBA rows
// of the same size), grown left and up to even offsets, as WebP frames are placed; empty
// when nothing changed.
PixelRect ChangedRect(const uint8_t *now, const uint8_t *before, unsigned width, unsigned height);

std::unique_ptr<FrameSink> MakeWebpAnimation(const std::string &path, const SinkOptions &options);

} // namespace host
