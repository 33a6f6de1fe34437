// Decoding an animated WebP for checks: its frames as whole RGBA canvases.
#pragma once

#include <memory>
#include <string>

#include <webp/demux.h>

namespace testing_files {

struct AnimationDecoderDelete {
    void operator()(WebPAnimDecoder *decoder) const { WebPAnimDecoderDelete(decoder); }
};
using AnimationDecoder = std::unique_ptr<WebPAnimDecoder, AnimationDecoderDelete>;

// A decoder of the animation in `bytes` (which must outlive it) giving RGBA canvases; null
// when the bytes hold no animation.
inline AnimationDecoder DecodeAnimation(const std::string &bytes) {
    WebPData data{reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return nullptr;
    options.color_mode = MODE_RGBA;
    return AnimationDecoder(WebPAnimDecoderNew(&data, &options));
}

} // namespace testing_files
