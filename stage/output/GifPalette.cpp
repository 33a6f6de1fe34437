/*
 * Collects the colours of sampled frames, settles on a palette of at most 255 entries, then maps
 * any colour to its closest entry. Add must run before Choose, and Choose before Map. Add keeps a
 * plain set of colours until one too many turns up, then moves for good to a libimagequant
 * histogram, and Choose reads whichever of the two is in use. Map answers from a cache owned by
 * the calling thread and falls back to a full search of the entries.
 */
#include "GifPalette.h"

#include <libimagequant.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <unordered_map>

namespace host {

namespace {

constexpr unsigned MaxEntries = 255; // and one index for "unchanged"

uint32_t Rgb(const uint8_t *p) { return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]; }

std::atomic<uint64_t> NextId{1};

// A thread's colours already mapped, for one palette: open addressing over 0xRRGGBB keys
// (with a bit above them marking a used slot); emptied when it fills up, which a chart's few
// thousand colours never make it do.
struct MapCache {
    static constexpr uint32_t Slots = 1u << 14, Used = 1u << 24;
    uint64_t Palette = 0;
    unsigned Filled = 0;
    std::vector<uint32_t> Keys;
    std::vector<GifPalette::Match> Values;
    // Values keeps its old contents, since a value is read only where its key is set. The Used bit
    // lets black, 0x000000, differ from an empty slot.
    void Reset(uint64_t palette) {
        Palette = palette, Filled = 0;
        Keys.assign(Slots, 0);
        Values.resize(Slots);
    }
};

} // namespace

// Ids start at 1, so a new cache, whose Palette is 0, matches no palette and gets its arrays on
// the first Map.
GifPalette::GifPalette() : Id(NextId.fetch_add(1)) {}

GifPalette::~GifPalette() {
    if (Histogram != nullptr) liq_histogram_destroy(Histogram);
    if (Attr != nullptr) liq_attr_destroy(Attr);
}

bool GifPalette::Add(const uint8_t *rgba, unsigned width, unsigned height, std::string &error) {
    // The colours are counted while they would fit the palette; past that they go to
    // libimagequant's histogram, the counts so far first, then the rest of the frame's rows
    // and every later frame whole.
    unsigned fromRow = 0;
    if (ExactColours) {
        std::unordered_map<uint32_t, unsigned> counts;
        // Colours of earlier frames come in with a count of 0: they take up room in the palette
        // but their pixel counts were not kept.
        for (uint32_t c : Seen) counts.emplace(c, 0);
        // Runs of one colour are most of a chart: each run is counted at once.
        uint32_t last = ~0u;
        unsigned run = 0;
        auto endRun = [&](unsigned y) {
            if (run == 0) return;
            // The 256th distinct colour ends exact counting, and row y is where the histogram
            // takes over.
            if (counts.emplace(last, 0).second && counts.size() > MaxEntries) ExactColours = false, fromRow = y;
            counts[last] += run;
        };
        for (unsigned y = 0; y < height && ExactColours; ++y) {
            const uint8_t *p = rgba + size_t{y} * width * 4;
            for (unsigned x = 0; x < width; ++x, p += 4) {
                const uint32_t c = Rgb(p);
                if (c == last) {
                    ++run;
                    continue;
                }
                endRun(y);
                last = c, run = 1;
            }
        }
        // The last run is still open here. If it brings the 256th colour, fromRow becomes height
        // and no rows are left to add below.
        if (ExactColours) endRun(height);
        Seen.clear();
        for (const auto &entry : counts) Seen.push_back(entry.first);
        if (ExactColours) return true;
        Attr = liq_attr_create();
        Histogram = Attr != nullptr ? liq_histogram_create(Attr) : nullptr;
        std::vector<liq_histogram_entry> entries;
        // A colour seen only in earlier frames has a count of 0 here, so it is given a weight of
        // 1.
        for (const auto &entry : counts)
            entries.push_back({{static_cast<unsigned char>(entry.first >> 16), static_cast<unsigned char>(entry.first >> 8),
                                static_cast<unsigned char>(entry.first), 255},
                               std::max(1u, entry.second)});
        if (Histogram == nullptr || liq_set_speed(Attr, 8) != LIQ_OK || liq_set_max_colors(Attr, MaxEntries) != LIQ_OK ||
            liq_histogram_add_colors(Histogram, Attr, entries.data(), static_cast<int>(entries.size()), 0) != LIQ_OK) {
            error = "GIF encoding failed: libimagequant could not count the colours";
            return false;
        }
        Seen.clear();
    }
    if (fromRow >= height) return true;
    std::vector<const void *> rows;
    for (unsigned y = fromRow; y < height; ++y) rows.push_back(rgba + size_t{y} * width * 4);
    // The image refers to the caller's rows through these pointers, so both must outlive it.
    liq_image *image = liq_image_create_rgba_rows(Attr, const_cast<void **>(rows.data()), static_cast<int>(width),
                                                  static_cast<int>(height - fromRow), 0);
    const bool ok = image != nullptr && liq_histogram_add_image(Histogram, Attr, image) == LIQ_OK;
    if (image != nullptr) liq_image_destroy(image);
    if (!ok) error = "GIF encoding failed: libimagequant could not count the colours";
    return ok;
}

bool GifPalette::Choose(std::string &error) {
    if (ExactColours) {
        if (Seen.empty()) {
            error = "GIF encoding failed: no frame to choose the colours from";
            return false;
        }
        Count = static_cast<unsigned>(Seen.size());
        Colours.resize(3 * size_t{Count});
        for (unsigned i = 0; i < Count; ++i)
            Colours[3 * i] = static_cast<uint8_t>(Seen[i] >> 16), Colours[3 * i + 1] = static_cast<uint8_t>(Seen[i] >> 8),
                      Colours[3 * i + 2] = static_cast<uint8_t>(Seen[i]);
        return true;
    }
    liq_result *result = nullptr;
    if (liq_histogram_quantize(Histogram, Attr, &result) != LIQ_OK) {
        error = "GIF encoding failed: libimagequant could not choose the colours";
        return false;
    }
    // The palette belongs to the result, so its entries are copied out before the result is
    // destroyed.
    const liq_palette *palette = liq_get_palette(result);
    Count = std::min(palette->count, MaxEntries);
    Colours.resize(3 * size_t{Count});
    for (unsigned i = 0; i < Count; ++i)
        Colours[3 * i] = palette->entries[i].r, Colours[3 * i + 1] = palette->entries[i].g,
                  Colours[3 * i + 2] = palette->entries[i].b;
    liq_result_destroy(result);
    return Count > 0;
}

// Compares by squared distance, and the lower index wins a tie. For colour (10, 20, 30) and entry
// (13, 16, 30) the distance is 9 + 16 + 0 = 25 and the reported error is 4.
GifPalette::Match GifPalette::Nearest(uint32_t rgb) const {
    const int r = static_cast<int>(rgb >> 16), g = static_cast<int>(rgb >> 8 & 0xFF), b = static_cast<int>(rgb & 0xFF);
    unsigned best = 0;
    int bestDistance = 1 << 30;
    for (unsigned i = 0; i < Count; ++i) {
        const uint8_t *e = Entry(i);
        const int dr = e[0] - r, dg = e[1] - g, db = e[2] - b;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) bestDistance = distance, best = i;
    }
    const uint8_t *e = Entry(best);
    const int error = std::max({std::abs(e[0] - r), std::abs(e[1] - g), std::abs(e[2] - b)});
    return {static_cast<uint8_t>(best), static_cast<uint8_t>(error)};
}

GifPalette::Match GifPalette::Map(uint32_t rgb) const {
    thread_local MapCache cache;
    // Emptying the cache past 12288 filled slots keeps free ones among the 16384, without which
    // the probe below might never end. The cache goes by Id alone, so entries must not change once
    // Map has been used.
    if (cache.Palette != Id || cache.Filled > MapCache::Slots * 3 / 4) cache.Reset(Id);
    const uint32_t key = rgb | MapCache::Used;
    // The product wraps at 32 bits and the shift keeps its top 14, matching the 1 << 14 slots, so
    // the two must change together. Colour 1 gives slot 10125.
    uint32_t slot = (rgb * 2654435761u) >> 18;
    while (cache.Keys[slot] != key && cache.Keys[slot] != 0) slot = (slot + 1) & (MapCache::Slots - 1);
    if (cache.Keys[slot] == 0) {
        cache.Keys[slot] = key;
        cache.Values[slot] = Nearest(rgb);
        ++cache.Filled;
    }
    return cache.Values[slot];
}

} // namespace host
