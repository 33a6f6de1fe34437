// PNG files of animation frames, band by band.
//
// The image data is one zlib stream made of bands of 16 rows, each compressed on its own
// (the compressor reset at the band's start, a sync flush at its end), so a band's bytes
// depend on its pixels alone. A band whose pixels are those of the frame before reuses that
// frame's bytes for it: chart frames are mostly flat, and most bands stay as they were.
// The files are RGB (RGBA for frames with alpha), without row filters; bands that start on
// a grey pixel (white or black backgrounds; with alpha, bands of such pixels throughout) are
// compressed with run-length matches, others with zlib's fast matcher.
// The bytes of a frame's file are the same whether its bands were reused or compressed
// afresh, with any number of encoder threads, for a whole animation or a slice of it.
#pragma once

#include <cstdint>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host {

// How PNG files are compressed: zlib at `Level` (1, the fastest, unless said otherwise).
struct PngSettings {
    int Level = 1;      // zlib's level, 0 to 9
    bool Alpha = false; // RGBA files (straight alpha) rather than RGB ones
};

class PngEncoder {
  public:
    PngEncoder(unsigned width, unsigned height, PngSettings settings);
    ~PngEncoder();
    PngEncoder(const PngEncoder &) = delete;
    PngEncoder &operator=(const PngEncoder &) = delete;

    // Frame `index` (RGBA rows; alpha ignored unless the settings keep it) as a PNG file in `png`. `previous` is frame
    // `previousIndex`'s pixels, or null: the bands they share are reused when that frame's
    // were kept. Frames of one encoder may be encoded on several threads at once.
    bool Encode(const uint8_t *rgba, unsigned index, const uint8_t *previous, unsigned previousIndex,
                std::vector<uint8_t> &png, std::string &error);

    static constexpr unsigned BandRows = 16;
    // Frames this large (4K: 33 MB of pixels) are compressed in two halves at once: a render
    // holds so few of them in flight that one frame is encoded at a time.
    static constexpr uint64_t SplitFrom = uint64_t{24} << 20;

    // Seconds spent making RGB rows of changed bands, and compressing them, over all frames.
    double RowSeconds() const { return RowNanos * 1e-9; }
    double CompressSeconds() const { return CompressNanos * 1e-9; }

  private:
    struct Compressor;
    struct Band;
    struct Slot {
        unsigned Frame = 0;
        std::shared_ptr<const Band> Bytes; // null until a band is kept
    };
    // A band's compressed bytes: the kept ones, when they are the previous frame's and its
    // pixels did not change, or compressed now (and kept).
    std::shared_ptr<const Band> BandOf(Compressor &compressor, unsigned band, const uint8_t *rgba, unsigned index,
                                       const uint8_t *previous, unsigned previousIndex);
    // Compresses (or reuses) bands [first, last) into `bands`; false when zlib fails.
    bool CompressRange(unsigned first, unsigned last, const uint8_t *rgba, unsigned index, const uint8_t *previous,
                       unsigned previousIndex, std::vector<std::shared_ptr<const Band>> &bands);
    // Every band; a frame of SplitFrom bytes or more in two halves side by side.
    bool CompressBands(const uint8_t *rgba, unsigned index, const uint8_t *previous, unsigned previousIndex,
                       std::vector<std::shared_ptr<const Band>> &bands);
    std::unique_ptr<Compressor> TakeCompressor();
    void GiveBack(std::unique_ptr<Compressor> compressor);

    const unsigned Width, Height;
    const PngSettings Settings;
    std::mutex Lock;
    std::vector<Slot> Kept;                              // a slot a band
    std::vector<std::unique_ptr<Compressor>> Compressors; // idle ones, for the next frame
    std::atomic<uint64_t> RowNanos{0}, CompressNanos{0};
};

// A frame (RGBA rows) as a PNG file in memory, on its own: RGB, alpha ignored, unless the
// settings keep alpha.
bool EncodePng(const uint8_t *rgba, unsigned width, unsigned height, const PngSettings &settings,
               std::vector<uint8_t> &png, std::string &error);

} // namespace host
