#include "Yuv420.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host {

namespace {

// The integer BT.601 limited-range weights (8 fraction bits), rounded.
inline uint8_t Luma(unsigned r, unsigned g, unsigned b) {
    return static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}
inline uint8_t BlueDifference(int r, int g, int b) {
    return static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
}
inline uint8_t RedDifference(int r, int g, int b) {
    return static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

#if defined(__SSE2__)
// The sums of neighbouring 32-bit lanes of a and b: {a0+a1, a2+a3, b0+b1, b2+b3}.
inline __m128i PairSums(__m128i a, __m128i b) {
    const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b);
    return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0))),
                         _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1))));
}

// Eight pixels' weighted sums (R, G, B and A as 16-bit lanes, times `weights`), the same
// arithmetic as the scalar code.
inline __m128i Weighted(__m128i lo0, __m128i hi0, __m128i lo1, __m128i hi1, __m128i weights, __m128i &second) {
    second = PairSums(_mm_madd_epi16(lo1, weights), _mm_madd_epi16(hi1, weights));
    return PairSums(_mm_madd_epi16(lo0, weights), _mm_madd_epi16(hi0, weights));
}
#endif

// One row of luma, eight pixels at a time where the processor has SSE2.
void LumaRow(const uint8_t *rgba, unsigned width, uint8_t *luma) {
    unsigned x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), weights = _mm_setr_epi16(66, 129, 25, 0, 66, 129, 25, 0);
    const __m128i round = _mm_set1_epi32(128), offset = _mm_set1_epi16(16);
    for (; x + 8 <= width; x += 8) {
        const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rgba + 4 * x));
        const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rgba + 4 * x + 16));
        __m128i second;
        const __m128i first = Weighted(_mm_unpacklo_epi8(p0, zero), _mm_unpackhi_epi8(p0, zero),
                                       _mm_unpacklo_epi8(p1, zero), _mm_unpackhi_epi8(p1, zero), weights, second);
        const __m128i y = _mm_add_epi16(_mm_packs_epi32(_mm_srli_epi32(_mm_add_epi32(first, round), 8),
                                                        _mm_srli_epi32(_mm_add_epi32(second, round), 8)),
                                        offset);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(luma + x), _mm_packus_epi16(y, y));
    }
#endif
    for (; x < width; ++x) luma[x] = Luma(rgba[4 * x], rgba[4 * x + 1], rgba[4 * x + 2]);
}

// One row of chroma from two rows of pixels (the same row twice on an odd last row).
void ChromaRow(const uint8_t *top, const uint8_t *bottom, unsigned width, uint8_t *u, uint8_t *v) {
    const unsigned pairs = width / 2;
    unsigned cx = 0;
#if defined(__SSE2__)
    // Four chroma samples (eight pixels of both rows) at a time.
    const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2), round = _mm_set1_epi32(128);
    const __m128i uWeights = _mm_setr_epi16(-38, -74, 112, 0, -38, -74, 112, 0);
    const __m128i vWeights = _mm_setr_epi16(112, -94, -18, 0, 112, -94, -18, 0);
    for (; cx + 4 <= pairs; cx += 4) {
        __m128i mean[2]; // the 2x2 means of chroma samples cx, cx + 1 and cx + 2, cx + 3 (16-bit RGBA each)
        for (int half = 0; half < 2; ++half) {
            const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(top + 8 * cx + 16 * half));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bottom + 8 * cx + 16 * half));
            const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero));
            const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(b, zero));
            const __m128i sums = _mm_unpacklo_epi64(_mm_add_epi16(lo, _mm_srli_si128(lo, 8)),
                                                    _mm_add_epi16(hi, _mm_srli_si128(hi, 8)));
            mean[half] = _mm_srli_epi16(_mm_add_epi16(sums, two), 2);
        }
        const __m128i us = PairSums(_mm_madd_epi16(mean[0], uWeights), _mm_madd_epi16(mean[1], uWeights));
        const __m128i vs = PairSums(_mm_madd_epi16(mean[0], vWeights), _mm_madd_epi16(mean[1], vWeights));
        // (sum + 128) >> 8, arithmetic, then + 128: packed to bytes through 16 bits.
        const __m128i both = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(us, round), 8),
                                             _mm_srai_epi32(_mm_add_epi32(vs, round), 8));
        const __m128i bytes = _mm_packus_epi16(_mm_add_epi16(both, _mm_set1_epi16(128)), zero);
        const uint64_t packed = static_cast<uint64_t>(_mm_cvtsi128_si64(bytes));
        for (int i = 0; i < 4; ++i) {
            u[cx + i] = static_cast<uint8_t>(packed >> (8 * i));
            v[cx + i] = static_cast<uint8_t>(packed >> (32 + 8 * i));
        }
    }
#endif
    for (; cx < pairs; ++cx) {
        const uint8_t *a = top + 8 * cx, *b = bottom + 8 * cx;
        // Means of the four, rounded.
        const int r = (a[0] + a[4] + b[0] + b[4] + 2) >> 2;
        const int g = (a[1] + a[5] + b[1] + b[5] + 2) >> 2;
        const int bl = (a[2] + a[6] + b[2] + b[6] + 2) >> 2;
        u[cx] = BlueDifference(r, g, bl), v[cx] = RedDifference(r, g, bl);
    }
    if (width % 2 != 0) { // the last column alone: its pixel counts twice
        const uint8_t *a = top + 8 * pairs, *b = bottom + 8 * pairs;
        const int r = (a[0] + b[0] + 1) >> 1, g = (a[1] + b[1] + 1) >> 1, bl = (a[2] + b[2] + 1) >> 1;
        u[pairs] = BlueDifference(r, g, bl), v[pairs] = RedDifference(r, g, bl);
    }
}

} // namespace

void RgbaToYuv420(const uint8_t *rgba, unsigned width, unsigned height, std::vector<uint8_t> &yuv) {
    const std::size_t cw = (width + 1) / 2, ch = (height + 1) / 2, lumaSize = std::size_t{width} * height;
    const std::size_t stride = std::size_t{width} * 4;
    yuv.resize(lumaSize + 2 * cw * ch);
    uint8_t *luma = yuv.data(), *u = luma + lumaSize, *v = u + cw * ch;
    for (unsigned y = 0; y < height; ++y) LumaRow(rgba + y * stride, width, luma + std::size_t{y} * width);
    for (unsigned cy = 0; cy < ch; ++cy) {
        const uint8_t *top = rgba + 2 * cy * stride;
        const uint8_t *bottom = 2 * cy + 1 < height ? top + stride : top;
        ChromaRow(top, bottom, width, u + cy * cw, v + cy * cw);
    }
}

} // namespace host
