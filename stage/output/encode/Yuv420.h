// Frames for a video encoder: RGBA rows as planar YUV 4:2:0 (ffmpeg's yuv420p), so that the
// conversion runs on stage's encoder threads and ffmpeg takes the frames as its encoder wants
// them. BT.601 in limited range (luma 16-235, chroma 16-240), as ffmpeg converts RGB by
// default; each chroma sample is the mean of its 2x2 pixels (of the pixels there are, on an
// odd last row or column).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

// The Y plane (width x height), then U and V ((width + 1) / 2 x (height + 1) / 2 each).
void RgbaToYuv420(const uint8_t *rgba, unsigned width, unsigned height, std::vector<uint8_t> &yuv);

} // namespace host
