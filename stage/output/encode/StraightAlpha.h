// Frames with alpha as files want it: a transparent frame is drawn with its colours
// premultiplied by alpha (what blending over a transparent target gives), and PNG, WebP and
// the video encoders take straight colours.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// Divides the colour of each of `pixels` RGBA pixels by its alpha, rounded to the nearest
// and at most 255; a pixel of alpha 0 becomes 0, 0, 0, 0 and one of alpha 255 stays as it is.
void StraightenAlpha(uint8_t *rgba, size_t pixels);

} // namespace host
