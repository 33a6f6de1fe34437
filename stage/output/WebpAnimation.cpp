#include "WebpAnimation.h"

#include <webp/encode.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace host {

namespace {

// An RGBA pixel as the ARGB word libwebp encodes, its alpha or'd with `opaque` (0xFF000000
// for an opaque frame, 0 to keep it).
uint32_t Argb(const uint8_t *rgba, uint32_t opaque) {
    return opaque | uint32_t{rgba[3]} << 24 | uint32_t{rgba[0]} << 16 | uint32_t{rgba[1]} << 8 | rgba[2];
}
// A row of `count` RGBA pixels as ARGB words (alpha as Argb). On a little-endian machine an
// RGBA pixel read as a word is 0xAABBGGRR: four pixels at a time, R and B swap places in
// vector registers.
void RowToArgb(const uint8_t *rgba, uint32_t *argb, unsigned count, uint32_t opaque) {
    unsigned x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        using Words = uint32_t __attribute__((vector_size(16)));
        for (; x + 4 <= count; x += 4) {
            Words v;
            std::memcpy(&v, rgba + x * 4, sizeof v);
            const Words out = (v & 0xFFu) << 16 | (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | opaque;
            std::memcpy(argb + x, &out, sizeof out);
        }
    }
    for (; x < count; ++x) argb[x] = Argb(rgba + x * 4, opaque);
}

std::string EncodeError(const WebPPicture &picture) {
    switch (picture.error_code) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
        return "WebP encoding failed: out of memory";
    case VP8_ENC_ERROR_BAD_DIMENSION:
        return "WebP encoding failed: a WebP frame is at most 16383 pixels wide and high";
    default:
        return "WebP encoding failed (libwebp error " + std::to_string(static_cast<int>(picture.error_code)) + ")";
    }
}

void Put24(uint8_t *to, uint32_t v) {
    to[0] = static_cast<uint8_t>(v), to[1] = static_cast<uint8_t>(v >> 8), to[2] = static_cast<uint8_t>(v >> 16);
}
void Put32(uint8_t *to, uint32_t v) {
    Put24(to, v);
    to[3] = static_cast<uint8_t>(v >> 24);
}
uint32_t Get32(const uint8_t *from) {
    return from[0] | (uint32_t{from[1]} << 8) | (uint32_t{from[2]} << 16) | (uint32_t{from[3]} << 24);
}

// The image chunks (ALPH, VP8, VP8L, each padded to even length) of a still WebP file as
// WebPEncode writes it, as one span; empty when the bytes are not such a file.
std::pair<const uint8_t *, size_t> ImageChunks(const std::vector<uint8_t> &still) {
    const uint8_t *p = still.data(), *end = p + still.size();
    if (still.size() < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WEBP", 4) != 0) return {nullptr, 0};
    p += 12;
    // A VP8X header (metadata or alpha of a lossy picture) belongs to the file, not the frame.
    if (end - p >= 8 && std::memcmp(p, "VP8X", 4) == 0) {
        const uint64_t size = 8 + ((uint64_t{Get32(p + 4)} + 1) & ~uint64_t{1});
        if (size > static_cast<uint64_t>(end - p)) return {nullptr, 0};
        p += size;
    }
    return {p, static_cast<size_t>(end - p)};
}

// Streams an animated WebP (RIFF, VP8X, ANIM, then an ANMF chunk a frame) into a temporary
// file beside the output, so memory holds no more than the frame being written; Commit
// fills in the RIFF size and renames it into place. A render that fails or stops leaves no
// file behind and any earlier file at the path as it was.
class WebpFile {
  public:
    explicit WebpFile(std::string path) : Path(std::move(path)) {}
    ~WebpFile() {
        if (File != nullptr) {
            std::fclose(File);
            std::remove(TempPath.c_str());
        }
    }
    WebpFile(const WebpFile &) = delete;
    WebpFile &operator=(const WebpFile &) = delete;

    // `alpha`: the frames have transparent pixels.
    bool Begin(unsigned width, unsigned height, bool alpha, std::string &error) {
        const int fd = CreateBeside(Path, TempPath, error);
        if (fd < 0) return false;
        File = fdopen(fd, "wb");
        if (File == nullptr) {
            close(fd);
            std::remove(TempPath.c_str());
            return Fail(WriteError(std::strerror(errno)), error);
        }
        uint8_t header[12 + 18 + 14] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10};
        header[20] = alpha ? 0x12 : 0x02; // animation, and alpha when the frames have it
        Put24(header + 24, width - 1);
        Put24(header + 27, height - 1);
        std::memcpy(header + 30, "ANIM", 4);
        header[34] = 6;
        // The background a player may show: white, or transparent; loop count 0 plays forever.
        Put32(header + 38, alpha ? 0x00FFFFFFu : 0xFFFFFFFFu);
        return Out(header, sizeof header, error);
    }
    // One frame at (left, top), shown for `duration` ms, replacing what it covers (no blending)
    // and left in place. Longer durations than a frame can say are split over repeats.
    bool Frame(const std::vector<uint8_t> &still, unsigned left, unsigned top, unsigned width, unsigned height,
               uint64_t duration, std::string &error) {
        const auto [image, size] = ImageChunks(still);
        if (image == nullptr) return Fail("WebP encoding failed: the encoder gave no WebP image", error);
        constexpr uint64_t MaxDuration = 0xFFFFFF;
        do {
            const uint32_t shown = static_cast<uint32_t>(std::min(duration, MaxDuration));
            uint8_t header[24] = {'A', 'N', 'M', 'F'};
            Put32(header + 4, static_cast<uint32_t>(16 + size));
            Put24(header + 8, left / 2);
            Put24(header + 11, top / 2);
            Put24(header + 14, width - 1);
            Put24(header + 17, height - 1);
            Put24(header + 20, shown);
            header[23] = 0x02; // no blending, no disposal
            if (!Out(header, sizeof header, error) || !Out(image, size, error)) return false;
            duration -= shown;
        } while (duration > 0);
        return true;
    }
    bool Commit(std::string &error) {
        uint8_t size[4];
        Put32(size, static_cast<uint32_t>(Written - 8));
        const bool ok = std::fseek(File, 4, SEEK_SET) == 0 && std::fwrite(size, 1, 4, File) == 4;
        const bool closed = std::fclose(File) == 0;
        File = nullptr;
        if (!ok || !closed || std::rename(TempPath.c_str(), Path.c_str()) != 0) {
            const std::string why = WriteError(std::strerror(errno));
            std::remove(TempPath.c_str());
            return Fail(why, error);
        }
        return true;
    }

  private:
    bool Out(const uint8_t *bytes, size_t count, std::string &error) {
        // A RIFF file says its size in 32 bits.
        if (Written + count > 0xFFFFFFF0u) return Fail("WebP animation failed: the file would pass 4 GB", error);
        if (std::fwrite(bytes, 1, count, File) != count)
            return Fail(WriteError(std::strerror(errno)), error);
        Written += count;
        return true;
    }
    std::string WriteError(const char *why) const { return "cannot write " + Path + ": " + why; }
    static bool Fail(const std::string &what, std::string &error) {
        error = what;
        return false;
    }

    std::string Path, TempPath;
    std::FILE *File = nullptr;
    uint64_t Written = 0;
};

class WebpAnimation final : public ChangedFrameSink {
  public:
    WebpAnimation(std::string path, const SinkOptions &o) : ChangedFrameSink(std::move(path), o, "WebP"), Output(Path) {
        WebPConfigInit(&Config);
        // Lossless by default: the fastest, and thin lines stay sharp; a quality asks for lossy,
        // smaller but slower. Measured on the 90 frames of the bench animation (1280x720,
        // 5 antialiased lines), CPU time a frame of the changed rectangles (37 % of the frame
        // on average) against 6.6 ms for a whole PNG frame: lossless at effort 0, method 0
        // 5.4 ms and 4.2 MB, method 1 8.5 ms and 2.6 MB, method 2 13.5 ms; effort 10 to 50
        // gained under 4 % for 15 % more CPU; lossy (method 0) 6.4 ms at quality 75 and
        // 1.6 MB, 9.2 ms at 90. Frames blended over the one before with unchanged pixels
        // made transparent (as libwebp's animation encoder does) were larger and slower.
        Config.lossless = o.WebpQuality < 0 ? 1 : 0;
        Config.quality = o.WebpQuality < 0 ? 0.0f : static_cast<float>(o.WebpQuality);
        Config.method = 0;
        // Frames are encoded side by side already.
        Config.thread_level = 0;
        // The colours of transparent pixels are kept as they come (0 after StraightenAlpha):
        // nothing for the encoder to look for and flatten.
        Config.exact = 1;
    }

  private:
    bool EncodeRect(Frame &frame, const PixelRect &rect, std::string &error) override {
        WebPPicture picture;
        WebPMemoryWriter memory;
        if (!WebPPictureInit(&picture)) {
            error = "the WebP encoder could not start";
            return false;
        }
        WebPMemoryWriterInit(&memory);
        picture.width = static_cast<int>(rect.Width), picture.height = static_cast<int>(rect.Height);
        picture.use_argb = 1;
        picture.argb = ToArgb(frame.Rgba.data(), Options.Width, rect, Options.Alpha ? 0 : 0xFF000000u);
        picture.argb_stride = static_cast<int>(rect.Width);
        if (picture.argb == nullptr) {
            error = "WebP encoding failed: out of memory";
            return false;
        }
        picture.writer = WebPMemoryWrite;
        picture.custom_ptr = &memory;
        const bool ok = WebPEncode(&Config, &picture);
        if (ok) frame.Bytes.assign(memory.mem, memory.mem + memory.size);
        else error = EncodeError(picture);
        WebPPictureFree(&picture);
        WebPMemoryWriterClear(&memory);
        return ok;
    }
    bool Begin(FrameMoment, std::string &error) override {
        return Output.Begin(Options.Width, Options.Height, Options.Alpha, error);
    }
    bool Put(std::vector<uint8_t> &bytes, const PixelRect &rect, FrameMoment from, FrameMoment until,
             std::string &error) override {
        return Output.Frame(bytes, rect.Left, rect.Top, rect.Width, rect.Height, until.Time - from.Time, error);
    }
    bool Commit(std::string &error) override { return Output.Commit(error); }

    // The rectangle of an RGBA frame as the encoder's ARGB words (alpha as Argb), in a buffer
    // of the encoder thread's own kept from frame to frame; null when there is no memory for it.
    // libwebp's own import allocates a fresh picture a frame and converts pixel by pixel
    // (on the bench frames it ran 2.6 times the instructions of this).
    static uint32_t *ToArgb(const uint8_t *rgba, unsigned width, const PixelRect &rect, uint32_t opaque) {
        thread_local std::vector<uint32_t> argb;
        try {
            argb.resize(size_t{rect.Width} * rect.Height);
        } catch (const std::bad_alloc &) {
            return nullptr;
        }
        for (unsigned y = 0; y < rect.Height; ++y)
            RowToArgb(rgba + ((size_t{rect.Top} + y) * width + rect.Left) * 4, argb.data() + size_t{y} * rect.Width,
                      rect.Width, opaque);
        return argb.data();
    }

    WebpFile Output;
    WebPConfig Config;
};

} // namespace

std::unique_ptr<FrameSink> MakeWebpAnimation(const std::string &path, const SinkOptions &options) {
    return std::make_unique<WebpAnimation>(path, options);
}

} // namespace host
