// One palette for a whole GIF, chosen before the first frame from a few frames spread over
// the animation. Frames that use it carry no colour table of their own, and a pixel whose
// colour maps to the entry the canvas shows already stays transparent, which LZW packs into
// long runs. When the sampled frames hold at most 255 colours the palette is exactly those;
// otherwise libimagequant chooses 255 (one index is kept for "unchanged").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct liq_attr;
struct liq_histogram;

namespace host {

class GifPalette {
  public:
    GifPalette();
    ~GifPalette();
    GifPalette(const GifPalette &) = delete;
    GifPalette &operator=(const GifPalette &) = delete;

    // One sampled frame (RGBA rows, straight alpha; alpha is ignored), before Choose.
    bool Add(const uint8_t *rgba, unsigned width, unsigned height, std::string &error);
    // Settles the palette from the frames added; false (with `error`) when none were.
    bool Choose(std::string &error);

    bool Ready() const { return Count > 0; }
    // True when every sampled colour is an entry (each maps to itself).
    bool Exact() const { return ExactColours; }
    // Entries in use, at most 255; the index after them is the transparent one.
    unsigned Size() const { return Count; }
    unsigned TransparentIndex() const { return Count; }
    const uint8_t *Entry(unsigned i) const { return &Colours[3 * i]; }

    // The entry nearest to 0xRRGGBB, and how far it is: the largest difference of one
    // channel. Safe on any thread; each thread keeps a cache of the colours it has mapped.
    struct Match {
        uint8_t Index;
        uint8_t Error;
    };
    Match Map(uint32_t rgb) const;

  private:
    Match Nearest(uint32_t rgb) const;

    std::vector<uint8_t> Colours; // 3 bytes an entry
    unsigned Count = 0;
    bool ExactColours = true;
    std::vector<uint32_t> Seen; // the distinct colours sampled, while they fit in the palette
    liq_attr *Attr = nullptr;
    liq_histogram *Histogram = nullptr;
    uint64_t Id; // tells apart the palettes a thread's cache was filled for
};

} // namespace host
