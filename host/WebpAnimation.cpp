#include "WebpAnimation.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace host {

PixelRect ChangedRect(const uint8_t *now, const uint8_t *before, unsigned width, unsigned height) {
    const size_t rowBytes = size_t{width} * 4;
    auto row = [&](const uint8_t *image, unsigned y) { return image + y * rowBytes; };
    auto pixelDiffers = [&](unsigned x, unsigned y) {
        return std::memcmp(row(now, y) + x * 4, row(before, y) + x * 4, 4) != 0;
    };
    unsigned top = 0, bottom = height;
    while (top < height && std::memcmp(row(now, top), row(before, top), rowBytes) == 0) ++top;
    if (top == height) return {};
    while (std::memcmp(row(now, bottom - 1), row(before, bottom - 1), rowBytes) == 0) --bottom;
    // Columns: each row only needs looking at outside the columns found so far.
    unsigned left = width, right = 0;
    for (unsigned y = top; y < bottom; ++y) {
        for (unsigned x = 0; x < left; ++x)
            if (pixelDiffers(x, y)) {
                left = x;
                break;
            }
        for (unsigned x = width; x > right; --x)
            if (pixelDiffers(x - 1, y)) {
                right = x;
                break;
            }
    }
    PixelRect rect;
    rect.Left = left & ~1u, rect.Top = top & ~1u;
    rect.Width = right - rect.Left, rect.Height = bottom - rect.Top;
    return rect;
}

namespace {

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

std::string MuxError(WebPMuxError code) {
    return code == WEBP_MUX_MEMORY_ERROR ? "WebP animation failed: out of memory"
                                         : "WebP animation failed (libwebp mux error " + std::to_string(code) + ")";
}

class WebpAnimation final : public FrameSink {
  public:
    WebpAnimation(std::string path, const SinkOptions &o) : Path(std::move(path)), Options(o), Mux(WebPMuxNew()) {
        WebPConfigInit(&Config);
        // Chart frames are flat colour and thin lines: lossless is smaller than lossy here; a
        // quality asks for lossy. Measured on the 90 frames of the bench
        // animation (1280x720, 5 lines, --samples 1), lossless at effort 0: method 0 981 KB,
        // method 1 472 KB for 6 % more CPU and the same wall time (method 2 471 KB, 3 466 KB,
        // slower); effort 25 to 100 saved under 1 % for 15 to 50 % more CPU. Frames blended
        // over the one before with unchanged pixels made transparent (as libwebp's animation
        // encoder does) were larger and slower: 1.24 MB at method 0, 691 KB at method 1.
        // Lossy at quality 75 made 1.5-1.6 MB.
        Config.lossless = o.WebpQuality < 0 ? 1 : 0;
        Config.quality = o.WebpQuality < 0 ? 0.0f : static_cast<float>(o.WebpQuality);
        Config.method = o.WebpQuality < 0 ? 1 : 0;
        // Frames are encoded side by side already.
        Config.thread_level = 0;
    }
    ~WebpAnimation() override { WebPMuxDelete(Mux); }
    WebpAnimation(const WebpAnimation &) = delete;
    WebpAnimation &operator=(const WebpAnimation &) = delete;

    // Encodes the rectangle that changed since the frame before; nothing when none did.
    bool Encode(Frame &frame, std::string &error) override {
        const unsigned width = Options.Width, height = Options.Height;
        if (frame.Rgba.size() != size_t{width} * height * 4) {
            error = "WebP encoding failed: the frame is not " + std::to_string(width) + "x" + std::to_string(height);
            return false;
        }
        const PixelRect rect = frame.Previous != nullptr ? ChangedRect(frame.Rgba.data(), frame.Previous, width, height)
                                                         : PixelRect{0, 0, width, height};
        frame.Left = rect.Left, frame.Top = rect.Top;
        frame.Bytes.clear();
        if (rect.Width == 0) return true;
        WebPPicture picture;
        WebPMemoryWriter memory;
        if (!WebPPictureInit(&picture)) {
            error = "the WebP encoder could not start";
            return false;
        }
        WebPMemoryWriterInit(&memory);
        picture.width = static_cast<int>(rect.Width), picture.height = static_cast<int>(rect.Height);
        picture.use_argb = 1;
        picture.writer = WebPMemoryWrite;
        picture.custom_ptr = &memory;
        const size_t origin = (size_t{rect.Top} * width + rect.Left) * 4;
        const bool ok = WebPPictureImportRGBX(&picture, frame.Rgba.data() + origin, static_cast<int>(width * 4)) &&
                        WebPEncode(&Config, &picture);
        if (ok) frame.Bytes.assign(memory.mem, memory.mem + memory.size);
        else error = EncodeError(picture);
        WebPPictureFree(&picture);
        WebPMemoryWriterClear(&memory);
        return ok;
    }
    // A frame is added once the next changed frame (or the end) gives its duration; an
    // unchanged frame lengthens the one before it.
    bool Write(Frame &frame, std::string &error) override {
        ++Count;
        LastTime = frame.Time;
        if (frame.Bytes.empty() && HasPending) return true;
        if (HasPending && !Add(frame.Time, error)) return false;
        Pending.swap(frame.Bytes);
        PendingLeft = frame.Left, PendingTop = frame.Top, PendingTime = frame.Time;

        HasPending = true;
        return true;
    }
    bool Finish(std::string &error) override {
        if (!HasPending) {
            error = "the animation has no frame";
            return false;
        }
        if (!Add(LastTime + static_cast<uint32_t>(1000.0 / Options.Fps), error)) return false;
        HasPending = false;
        WebPMuxAnimParams animation{0xFFFFFFFFu, 0}; // white, played forever
        WebPData data;
        WebPDataInit(&data);
        const int width = static_cast<int>(Options.Width), height = static_cast<int>(Options.Height);
        WebPMuxError code = WebPMuxSetCanvasSize(Mux, width, height);
        if (code == WEBP_MUX_OK) code = WebPMuxSetAnimationParams(Mux, &animation);
        if (code == WEBP_MUX_OK) code = WebPMuxAssemble(Mux, &data);
        if (code != WEBP_MUX_OK) {
            error = MuxError(code);
            return false;
        }
        std::ofstream file(Path, std::ios::binary);
        file.write(reinterpret_cast<const char *>(data.bytes), static_cast<std::streamsize>(data.size));
        WebPDataClear(&data);
        if (!file) {
            error = "cannot write " + Path + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    std::string Written() const override { return Path + " (" + std::to_string(Count) + " frames)"; }

  private:
    // Adds the pending frame, shown until `until`, replacing what it covers (no blending)
    // and left in place.
    bool Add(uint32_t until, std::string &error) {
        if (Mux == nullptr) {
            error = "WebP animation failed: out of memory";
            return false;
        }
        WebPMuxFrameInfo info{};
        info.bitstream.bytes = Pending.data();
        info.bitstream.size = Pending.size();
        info.x_offset = static_cast<int>(PendingLeft), info.y_offset = static_cast<int>(PendingTop);
        info.duration = static_cast<int>(until - PendingTime);
        info.id = WEBP_CHUNK_ANMF;
        info.dispose_method = WEBP_MUX_DISPOSE_NONE;
        info.blend_method = WEBP_MUX_NO_BLEND;
        const WebPMuxError code = WebPMuxPushFrame(Mux, &info, 1);
        if (code != WEBP_MUX_OK) {
            error = MuxError(code);
            return false;
        }
        return true;
    }

    std::string Path;
    SinkOptions Options;
    WebPMux *Mux;
    WebPConfig Config;
    std::vector<uint8_t> Pending; // the last changed frame, waiting for its duration
    unsigned PendingLeft = 0, PendingTop = 0;
    uint32_t PendingTime = 0, LastTime = 0;
    bool HasPending = false;
    unsigned Count = 0;
};

} // namespace

std::unique_ptr<FrameSink> MakeWebpAnimation(const std::string &path, const SinkOptions &options) {
    return std::make_unique<WebpAnimation>(path, options);
}

} // namespace host
