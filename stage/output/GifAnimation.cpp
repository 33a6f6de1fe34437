#include "GifAnimation.h"
#include "ChangedFrames.h"
#include "GifPalette.h"

#include <gif_lib.h>
#include <libimagequant.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace host {

namespace {

// An encoded frame's bytes: the number of palette colours less one, whether one of them is
// transparent and which, whether the frame uses the animation's palette (then it has none of
// its own), the palette (red, green, blue a colour; room for 256), then one palette index a
// pixel of the frame's rectangle, rows top first.
constexpr size_t ColoursAt = 0, HasTransparentAt = 1, TransparentAt = 2, GlobalAt = 3, PaletteAt = 4,
                 PixelsAt = PaletteAt + 3 * 256;

// Whether the pixel at `offset` (bytes into the canvas) is what the frame shown before has
// there: a pixel the GIF leaves as it is (the transparent index), which LZW packs into long
// runs where a repainted rectangle would carry every pixel again.
bool Unchanged(const uint8_t *rgba, const uint8_t *previous, size_t offset) {
    return previous != nullptr && std::memcmp(rgba + offset, previous + offset, 3) == 0;
}

// The rectangle's colours when there are at most 256 of them (pixels the frame before shows
// already counting as one more, transparent): the palette in the order the colours first
// appear, and each pixel's index, into `bytes` (sized for the rectangle). False when there
// are more.
bool ExactPalette(const uint8_t *rgba, const uint8_t *previous, unsigned width, const PixelRect &rect,
                  std::vector<uint8_t> &bytes) {
    // Open addressing over 0xRRGGBB keys; 1024 slots keep 257 keys at most a quarter full.
    constexpr uint32_t Empty = ~0u, Slots = 1024;
    uint32_t keys[Slots];
    uint8_t indices[Slots];
    std::fill(keys, keys + Slots, Empty);
    unsigned colours = 0;
    uint8_t *out = bytes.data() + PixelsAt;
    uint32_t lastKey = Empty;
    uint8_t lastIndex = 0;
    constexpr uint32_t Kept = 1u << 24; // the key of a pixel the frame before shows already
    bytes[HasTransparentAt] = 0, bytes[GlobalAt] = 0;
    for (unsigned y = 0; y < rect.Height; ++y) {
        const size_t row = ((size_t{rect.Top} + y) * width + rect.Left) * 4;
        const uint8_t *p = rgba + row;
        for (unsigned x = 0; x < rect.Width; ++x, p += 4) {
            const uint32_t key =
                Unchanged(rgba, previous, row + x * 4) ? Kept : uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
            if (key != lastKey) { // runs of one colour are most of a chart
                uint32_t slot = (key * 2654435761u) >> 22;
                while (keys[slot] != key && keys[slot] != Empty) slot = (slot + 1) & (Slots - 1);
                if (keys[slot] == Empty) {
                    if (colours == 256) return false;
                    keys[slot] = key;
                    indices[slot] = static_cast<uint8_t>(colours);
                    std::memcpy(&bytes[PaletteAt + 3 * colours], p, 3);
                    if (key == Kept) bytes[HasTransparentAt] = 1, bytes[TransparentAt] = static_cast<uint8_t>(colours);
                    ++colours;
                }
                lastKey = key, lastIndex = indices[slot];
            }
            *out++ = lastIndex;
        }
    }
    bytes[ColoursAt] = static_cast<uint8_t>(colours - 1);
    return true;
}

// The rectangle in at most 256 colours chosen by libimagequant, without dithering: flat
// backgrounds stay flat and thin lines keep their colour rather than a speckle around it.
// Speed 8: on the demo scene (241 frames of 1280x720, most of them more than 256 colours)
// 29 ms of encoding a frame against 72 ms at the default 4 and 62 ms at 6, for a mean error
// of 0.26 levels a channel against 0.001 (at most 25 levels either way, on antialiased edges).
bool QuantizedPalette(const uint8_t *rgba, const uint8_t *previous, unsigned width, const PixelRect &rect,
                      std::vector<uint8_t> &bytes, std::string &error) {
    // The rectangle, opaque, in a buffer of the encoder thread's own kept from frame to frame.
    thread_local std::vector<uint8_t> pixels;
    const size_t count = size_t{rect.Width} * rect.Height;
    try {
        pixels.resize(count * 4);
    } catch (const std::bad_alloc &) {
        error = "GIF encoding failed: out of memory";
        return false;
    }
    // Pixels the frame before shows already go in as fully transparent: the quantizer gives
    // them one entry of their own, which the frame marks transparent.
    for (unsigned y = 0; y < rect.Height; ++y) {
        const size_t row = ((size_t{rect.Top} + y) * width + rect.Left) * 4;
        uint8_t *to = pixels.data() + size_t{y} * rect.Width * 4;
        std::memcpy(to, rgba + row, size_t{rect.Width} * 4);
        for (unsigned x = 0; x < rect.Width; ++x) to[x * 4 + 3] = Unchanged(rgba, previous, row + x * 4) ? 0 : 255;
    }
    liq_attr *attr = liq_attr_create();
    liq_image *image = attr != nullptr ? liq_image_create_rgba(attr, pixels.data(), static_cast<int>(rect.Width),
                                                               static_cast<int>(rect.Height), 0)
                                       : nullptr;
    liq_result *result = nullptr;
    bool ok = image != nullptr && liq_set_speed(attr, 8) == LIQ_OK && liq_set_max_colors(attr, 256) == LIQ_OK &&
              liq_image_quantize(image, attr, &result) == LIQ_OK && liq_set_dithering_level(result, 0) == LIQ_OK &&
              liq_write_remapped_image(result, image, bytes.data() + PixelsAt, count) == LIQ_OK;
    if (ok) {
        const liq_palette *palette = liq_get_palette(result);
        ok = palette->count >= 1 && palette->count <= 256;
        bytes[HasTransparentAt] = 0, bytes[GlobalAt] = 0;
        for (unsigned i = 0; ok && i < palette->count; ++i) {
            uint8_t *entry = &bytes[PaletteAt + 3 * i];
            entry[0] = palette->entries[i].r, entry[1] = palette->entries[i].g, entry[2] = palette->entries[i].b;
            if (palette->entries[i].a == 0) bytes[HasTransparentAt] = 1, bytes[TransparentAt] = static_cast<uint8_t>(i);
        }
        if (ok) bytes[ColoursAt] = static_cast<uint8_t>(palette->count - 1);
    }
    if (!ok) error = "GIF encoding failed: libimagequant could not choose the frame's colours";
    if (result != nullptr) liq_result_destroy(result);
    if (image != nullptr) liq_image_destroy(image);
    if (attr != nullptr) liq_attr_destroy(attr);
    return ok;
}

// The rectangle in the animation's palette, when each colour is within `limit` levels a
// channel of its entry (false otherwise). A pixel stays transparent where the canvas shows
// its colour already: the same colour as the frame before or, when colours may be off
// (`limit` above 0), one that maps to the same entry. `rect` shrinks to the pixels that
// change, and is empty when none does.
bool GlobalIndices(const GifPalette &palette, uint8_t limit, const uint8_t *rgba, const uint8_t *previous,
                   unsigned width, PixelRect &rect, std::vector<uint8_t> &bytes) {
    const auto transparent = static_cast<uint8_t>(palette.TransparentIndex());
    uint8_t *out = bytes.data() + PixelsAt;
    unsigned left = rect.Width, right = 0, top = rect.Height, bottom = 0;
    uint32_t lastNow = ~0u, lastBefore = ~0u;
    uint8_t lastIndex = 0;
    for (unsigned y = 0; y < rect.Height; ++y) {
        const size_t row = ((size_t{rect.Top} + y) * width + rect.Left) * 4;
        for (unsigned x = 0; x < rect.Width; ++x) {
            const uint8_t *p = rgba + row + x * 4;
            const uint32_t now = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
            const uint8_t *q = previous != nullptr ? previous + row + x * 4 : nullptr;
            const uint32_t before = q != nullptr ? uint32_t{q[0]} << 16 | uint32_t{q[1]} << 8 | q[2] : ~0u;
            if (now != lastNow || before != lastBefore) { // runs are most of a chart
                lastNow = now, lastBefore = before;
                if (now == before) {
                    lastIndex = transparent;
                } else {
                    const GifPalette::Match match = palette.Map(now);
                    if (match.Error > limit) return false;
                    lastIndex = match.Index;
                    if (limit > 0 && q != nullptr && palette.Map(before).Index == match.Index)
                        lastIndex = transparent;
                }
            }
            out[size_t{y} * rect.Width + x] = lastIndex;
            if (lastIndex != transparent) {
                left = std::min(left, x), right = std::max(right, x + 1);
                top = std::min(top, y), bottom = std::max(bottom, y + 1);
            }
        }
    }
    if (right == 0) {
        rect = {};
        return true;
    }
    const unsigned croppedWidth = right - left;
    for (unsigned y = top; y < bottom; ++y)
        std::memmove(out + size_t{y - top} * croppedWidth, out + size_t{y} * rect.Width + left, croppedWidth);
    rect = {rect.Left + left, rect.Top + top, croppedWidth, bottom - top};
    bytes[ColoursAt] = static_cast<uint8_t>(palette.Size()); // the entries and the transparent one, less one
    bytes[HasTransparentAt] = 1, bytes[TransparentAt] = transparent, bytes[GlobalAt] = 1;
    return true;
}

// Streams the GIF into a temporary file beside the output, which takes the output's name
// when the animation is complete; a render that fails or stops leaves no file behind and
// any earlier file at the path as it was.
class GifFile {
  public:
    explicit GifFile(std::string path) : Path(std::move(path)) {}
    ~GifFile() {
        if (File != nullptr) {
            EGifCloseFile(File, nullptr);
            std::remove(TempPath.c_str());
        }
    }
    GifFile(const GifFile &) = delete;
    GifFile &operator=(const GifFile &) = delete;

    // The header: the canvas, the animation's palette when there is one (its entries, then
    // the transparent one, in a table of a power of two), and the loop extension (play for
    // ever).
    bool Begin(unsigned width, unsigned height, const GifPalette &global, std::string &error) {
        if (width > 0xFFFF || height > 0xFFFF) {
            error = "a GIF is at most 65535 pixels wide and high, not " + std::to_string(width) + "x" +
                    std::to_string(height);
            return false;
        }
        ColorMapObject *map = nullptr;
        if (global.Ready()) {
            GifColorType palette[256] = {};
            for (unsigned i = 0; i < global.Size(); ++i)
                palette[i] = {global.Entry(i)[0], global.Entry(i)[1], global.Entry(i)[2]};
            map = GifMakeMapObject(TableSize(global.Size() + 1), palette);
            if (map == nullptr) {
                error = "GIF encoding failed: out of memory";
                return false;
            }
        }
        const bool ok = Open(width, height, map, error);
        if (map != nullptr) GifFreeMapObject(map);
        return ok;
    }
    // Opens the temporary file and writes the header with `map` as the global palette (none
    // when null).
    bool Open(unsigned width, unsigned height, const ColorMapObject *map, std::string &error) {
        const int fd = CreateBeside(Path, TempPath, error);
        if (fd < 0) return false;
        int code = 0;
        File = EGifOpenFileHandle(fd, &code);
        if (File == nullptr) {
            close(fd);
            std::remove(TempPath.c_str());
            return Fail(code, error);
        }
        EGifSetGifVersion(File, true);
        static const uint8_t loop[3] = {1, 0, 0}; // sub-block 1: the loop count, 0 for ever
        return Check(EGifPutScreenDesc(File, static_cast<int>(width), static_cast<int>(height), 8, 0, map) ==
                             GIF_OK &&
                         EGifPutExtensionLeader(File, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
                         EGifPutExtensionBlock(File, 11, "NETSCAPE2.0") == GIF_OK &&
                         EGifPutExtensionBlock(File, 3, loop) == GIF_OK && EGifPutExtensionTrailer(File) == GIF_OK,
                     error);
    }
    // One encoded frame at (left, top), shown for `delay` centiseconds and left in place.
    // Longer delays than a frame can say are split over repeats of it.
    bool Frame(std::vector<uint8_t> &bytes, const PixelRect &rect, uint64_t delay, std::string &error) {
        // A frame in the animation's palette has no table of its own.
        ColorMapObject *map = nullptr;
        if (bytes[GlobalAt] == 0) {
            const unsigned colours = bytes[ColoursAt] + 1u;
            GifColorType palette[256] = {};
            for (unsigned i = 0; i < colours; ++i)
                palette[i] = {bytes[PaletteAt + 3 * i], bytes[PaletteAt + 3 * i + 1], bytes[PaletteAt + 3 * i + 2]};
            map = GifMakeMapObject(TableSize(colours), palette);
            if (map == nullptr) {
                error = "GIF encoding failed: out of memory";
                return false;
            }
        }
        // giflib keeps a copy of the last frame's own table and, handed none, forgets that copy
        // without freeing it: it is freed here first.
        if (map == nullptr && File->Image.ColorMap != nullptr) {
            GifFreeMapObject(File->Image.ColorMap);
            File->Image.ColorMap = nullptr;
        }
        bool ok = true;
        do {
            const uint64_t shown = std::min<uint64_t>(delay, 0xFFFF);
            GraphicsControlBlock control{};
            control.DisposalMode = DISPOSE_DO_NOT;
            control.DelayTime = static_cast<int>(shown);
            // A frame repeated to make up a long delay shows the same pixels: only its first
            // showing leaves pixels as they were; the others are the same whichever way.
            control.TransparentColor = bytes[HasTransparentAt] != 0 ? bytes[TransparentAt] : NO_TRANSPARENT_COLOR;
            GifByteType extension[4];
            const size_t length = EGifGCBToExtension(&control, extension);
            // EGifPutLine masks the indices in place, which leaves valid ones as they are.
            ok = EGifPutExtension(File, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK &&
                 EGifPutImageDesc(File, static_cast<int>(rect.Left), static_cast<int>(rect.Top),
                                  static_cast<int>(rect.Width), static_cast<int>(rect.Height), false, map) == GIF_OK &&
                 EGifPutLine(File, bytes.data() + PixelsAt,
                             static_cast<int>(rect.Width * rect.Height)) == GIF_OK;
            delay -= shown;
        } while (ok && delay > 0);
        if (map != nullptr) GifFreeMapObject(map);
        return Check(ok, error);
    }
    bool Commit(std::string &error) {
        int code = 0;
        const bool closed = EGifCloseFile(File, &code) == GIF_OK;
        File = nullptr;
        if (!closed || std::rename(TempPath.c_str(), Path.c_str()) != 0) {
            const std::string why = closed ? std::strerror(errno) : GifErrorString(code);
            std::remove(TempPath.c_str());
            error = "cannot write " + Path + ": " + why;
            return false;
        }
        return true;
    }

  private:
    // A colour table holds a power of two entries, at least 2.
    static int TableSize(unsigned colours) {
        int size = 2;
        while (size < static_cast<int>(colours)) size *= 2;
        return size;
    }
    bool Check(bool ok, std::string &error) const { return ok || Fail(File->Error, error); }
    bool Fail(int code, std::string &error) const {
        const char *why = GifErrorString(code);
        error = "cannot write " + Path + ": " + (why != nullptr ? why : "giflib error " + std::to_string(code));
        return false;
    }

    std::string Path, TempPath;
    GifFileType *File = nullptr;
};

class GifAnimation final : public ChangedFrameSink {
  public:
    GifAnimation(std::string path, const SinkOptions &o) : ChangedFrameSink(std::move(path), o, "GIF"), Output(Path) {}

  private:
    // The changed rectangle, in the first of these that holds its colours: the animation's
    // palette (exactly when it holds every sampled colour, else within CloseError levels a
    // channel); a palette of the rectangle's own exact colours; the animation's palette
    // within FarError; a palette libimagequant chooses for the rectangle (a line or text of
    // a colour the sampled frames missed).
    static constexpr uint8_t CloseError = 24, FarError = 40;
    bool EncodeRect(Frame &frame, const PixelRect &rect, std::string &error) override {
        try {
            frame.Bytes.resize(PixelsAt + size_t{rect.Width} * rect.Height);
        } catch (const std::bad_alloc &) {
            error = "GIF encoding failed: out of memory";
            return false;
        }
        const uint8_t *rgba = frame.Rgba.data();
        auto global = [&](uint8_t limit) {
            PixelRect changed = rect;
            if (!Global.Ready() || !GlobalIndices(Global, limit, rgba, frame.Previous, Options.Width, changed, frame.Bytes))
                return false;
            frame.Left = changed.Left, frame.Top = changed.Top, frame.Width = changed.Width, frame.Height = changed.Height;
            if (changed.Width == 0) frame.Bytes.clear(); // nothing the palette tells apart changed
            return true;
        };
        return global(Global.Exact() ? 0 : CloseError) ||
               ExactPalette(rgba, frame.Previous, Options.Width, rect, frame.Bytes) ||
               (!Global.Exact() && global(FarError)) ||
               QuantizedPalette(rgba, frame.Previous, Options.Width, rect, frame.Bytes, error);
    }
    // The palette is chosen from up to Samples frames spread evenly over those drawn, the
    // first and the last among them.
    static constexpr unsigned Samples = 32;
    std::vector<unsigned> SampleFrames(unsigned end) const override {
        std::vector<unsigned> drawn;
        for (unsigned k = 0; k < end; ++k)
            if (Wants(k)) drawn.push_back(k);
        if (drawn.size() <= Samples) return drawn;
        std::vector<unsigned> picked;
        for (unsigned i = 0; i < Samples; ++i) picked.push_back(drawn[i * (drawn.size() - 1) / (Samples - 1)]);
        return picked;
    }
    bool Sample(const uint8_t *rgba, bool last, std::string &error) override {
        return Global.Add(rgba, Options.Width, Options.Height, error) && (!last || Global.Choose(error));
    }
    bool Begin(FrameMoment, std::string &error) override {
        return Output.Begin(Options.Width, Options.Height, Global, error);
    }
    bool Put(std::vector<uint8_t> &bytes, const PixelRect &rect, FrameMoment from, FrameMoment until,
             std::string &error) override {
        return Output.Frame(bytes, rect, Start(until.Index) - Start(from.Index), error);
    }
    bool Commit(std::string &error) override { return Output.Commit(error); }

    // Browsers show a frame of 0 or 1 cs for 10 cs, so above 50 fps the animation is shown on
    // a grid of 2 cs: at each point, the last frame that started by then. Other frames are
    // not drawn at all.
    static constexpr double GridFps = 50;
    bool Wants(unsigned index) const override {
        if (Options.Fps <= GridFps) return true;
        const uint64_t point = Start(index) / 2;
        return static_cast<uint64_t>(std::floor(static_cast<double>(point) * Options.Fps / GridFps + Slack)) == index;
    }
    // When frame `index` starts, in whole centiseconds: its time rounded, or above 50 fps the
    // first grid point at or after it. Each delay is the difference of two such times, so
    // rounding never adds up (at 30 fps, 3 4 3 3 4 3).
    uint64_t Start(unsigned index) const {
        if (Options.Fps <= GridFps) return static_cast<uint64_t>(std::llround(index * 100.0 / Options.Fps));
        return 2 * static_cast<uint64_t>(std::ceil(index * GridFps / Options.Fps - Slack));
    }
    static constexpr double Slack = 1e-9; // frame times that fall on a grid point stay on it

    GifPalette Global;
    GifFile Output;
};

} // namespace

std::unique_ptr<FrameSink> MakeGifAnimation(const std::string &path, const SinkOptions &options) {
    return std::make_unique<GifAnimation>(path, options);
}

} // namespace host
