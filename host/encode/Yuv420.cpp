#include "Yuv420.h"

using std::size_t;

namespace host {

namespace {

// The integer BT.601 limited-range weights (8 fraction bits), rounded.
inline uint8_t Luma(int r, int g, int b) { return static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16); }
inline uint8_t BlueDifference(int r, int g, int b) {
    return static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
}
inline uint8_t RedDifference(int r, int g, int b) {
    return static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

} // namespace

void RgbaToYuv420(const uint8_t *rgba, unsigned width, unsigned height, std::vector<uint8_t> &yuv) {
    const size_t cw = (width + 1) / 2, ch = (height + 1) / 2, lumaSize = size_t{width} * height;
    yuv.resize(lumaSize + 2 * cw * ch);
    uint8_t *luma = yuv.data(), *u = luma + lumaSize, *v = u + cw * ch;
    for (size_t i = 0; i < lumaSize; ++i) luma[i] = Luma(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]);
    for (unsigned cy = 0; cy < ch; ++cy) {
        const uint8_t *top = rgba + size_t{2 * cy} * width * 4;
        const uint8_t *bottom = 2 * cy + 1 < height ? top + size_t{width} * 4 : top;
        for (unsigned cx = 0; cx < cw; ++cx) {
            const unsigned x0 = 2 * cx, x1 = x0 + 1 < width ? x0 + 1 : x0;
            int sum[3];
            for (int c = 0; c < 3; ++c)
                sum[c] = top[4 * x0 + c] + top[4 * x1 + c] + bottom[4 * x0 + c] + bottom[4 * x1 + c];
            // Means of the four, rounded (a missing pixel counts its neighbour twice).
            const int r = (sum[0] + 2) >> 2, g = (sum[1] + 2) >> 2, b = (sum[2] + 2) >> 2;
            u[size_t{cy} * cw + cx] = BlueDifference(r, g, b);
            v[size_t{cy} * cw + cx] = RedDifference(r, g, b);
        }
    }
}

} // namespace host
