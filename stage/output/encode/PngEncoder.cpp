#include "PngEncoder.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>
#include <cstring>

namespace host {

namespace {

constexpr uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

void PutBigEndian(std::vector<uint8_t> &out, uint32_t v) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    out.insert(out.end(), bytes, bytes + 4);
}

void SetBigEndian(uint8_t *at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v >> 24), at[1] = static_cast<uint8_t>(v >> 16);
    at[2] = static_cast<uint8_t>(v >> 8), at[3] = static_cast<uint8_t>(v);
}

// Starts a chunk: room for its length, then its type. EndChunk fills in the length and
// appends the CRC of the type and data.
size_t BeginChunk(std::vector<uint8_t> &out, const char *type) {
    const size_t start = out.size();
    PutBigEndian(out, 0);
    out.insert(out.end(), type, type + 4);
    return start;
}

void EndChunk(std::vector<uint8_t> &out, size_t start) {
    const size_t length = out.size() - start - 8;
    SetBigEndian(&out[start], static_cast<uint32_t>(length));
    PutBigEndian(out, libdeflate_crc32(0, &out[start + 4], length + 4));
}

// The zlib stream's two header bytes: a 32 KiB window, the level's speed class and the check
// bits that make the pair a multiple of 31.
void PutZlibHeader(std::vector<uint8_t> &out, int level) {
    const unsigned cmf = 0x78, speed = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned flg = speed << 6;
    flg += 31 - (cmf * 256 + flg) % 31;
    out.push_back(static_cast<uint8_t>(cmf));
    out.push_back(static_cast<uint8_t>(flg));
}

} // namespace

struct PngEncoder::Band {
    std::vector<uint8_t> Bytes; // raw deflate, ending on a sync flush (byte-aligned, not final)
    uint32_t Adler = 1;         // of the filtered rows the bytes hold
    size_t RawSize = 0;
};

// Two raw deflate streams (zlib's fast matcher and run-length matches) and the band's
// filtered rows; one an encoder thread at a time.
struct PngEncoder::Compressor {
    z_stream Fast{}, Runs{};
    bool Ready = false;
    std::vector<uint8_t> Rows;
    unsigned Width = 0, RowCount = 0; // of the rows Filter made
    std::vector<uint8_t> Out; // room for the largest band's bytes, reused band after band

    explicit Compressor(int level) {
        Ready = deflateInit2(&Fast, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        if (deflateInit2(&Runs, level, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) {
            if (Ready) deflateEnd(&Fast);
            Ready = false;
        }
    }
    ~Compressor() {
        if (!Ready) return;
        deflateEnd(&Fast);
        deflateEnd(&Runs);
    }
    Compressor(const Compressor &) = delete;
    Compressor &operator=(const Compressor &) = delete;

    // `rows` RGBA rows of `width` pixels as PNG rows (filter byte 0, then RGB, or RGBA
    // with `alpha`).
    void Filter(const uint8_t *rgba, unsigned width, unsigned rows, bool alpha) {
        const size_t stride = 1 + size_t{width} * (alpha ? 4 : 3);
        Width = width, RowCount = rows;
        Rows.resize(stride * rows);
        for (unsigned r = 0; r < rows; ++r) {
            const uint8_t *from = rgba + size_t{r} * width * 4;
            uint8_t *to = &Rows[r * stride];
            *to++ = 0;
            if (alpha) {
                std::memcpy(to, from, size_t{width} * 4);
                continue;
            }
            // Four bytes a pixel copied, three kept: the fourth is overwritten by the next
            // pixel; the last pixel copies three.
            for (unsigned x = 0; x + 1 < width; ++x) std::memcpy(to + 3 * x, from + 4 * x, 4);
            std::memcpy(to + 3 * (width - 1), from + 4 * (width - 1), 3);
        }
    }

    // True when run-length matches suit the band: grey pixels (white or black backgrounds)
    // are runs of one byte value, which they take cheaply. An RGB band starting on one is
    // taken as such. With alpha a pixel must be one byte value alpha and all, and so must
    // pixels spread over the band: a transparent margin around a coloured plot is no run.
    bool SuitsRuns(bool alpha) const {
        const size_t bytes = alpha ? 4 : 3, stride = 1 + size_t{Width} * bytes;
        auto oneValue = [&](size_t pixel) {
            const uint8_t *p = &Rows[pixel / Width * stride + 1 + pixel % Width * bytes];
            return p[0] == p[1] && p[1] == p[2] && (!alpha || p[2] == p[3]);
        };
        if (!oneValue(0)) return false;
        const size_t last = size_t{Width} * RowCount - 1;
        for (size_t k = 1; alpha && k <= 7; ++k)
            if (!oneValue(last * k / 7)) return false;
        return true;
    }

    bool Compress(Band &band, bool alpha) {
        z_stream &z = SuitsRuns(alpha) ? Runs : Fast;
        if (deflateReset(&z) != Z_OK) return false;
        band.RawSize = Rows.size();
        band.Adler = libdeflate_adler32(1, Rows.data(), Rows.size());
        // The room is kept from band to band; the band keeps a copy of the size it needs.
        const size_t bound = deflateBound(&z, Rows.size()) + 16;
        if (Out.size() < bound) Out.resize(bound);
        z.next_in = Rows.data();
        z.avail_in = static_cast<uInt>(Rows.size());
        size_t done = 0;
        for (;;) {
            z.next_out = Out.data() + done;
            z.avail_out = static_cast<uInt>(Out.size() - done);
            const int rc = deflate(&z, Z_SYNC_FLUSH);
            done = Out.size() - z.avail_out;
            if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
            if (z.avail_out != 0) break; // all input taken and flushed
            Out.resize(Out.size() * 2);
        }
        band.Bytes.assign(Out.begin(), Out.begin() + static_cast<std::ptrdiff_t>(done));
        return true;
    }
};

PngEncoder::PngEncoder(unsigned width, unsigned height, PngSettings settings)
    : Width(width), Height(height), Settings(settings), Kept((height + BandRows - 1) / BandRows) {}

PngEncoder::~PngEncoder() = default;

std::unique_ptr<PngEncoder::Compressor> PngEncoder::TakeCompressor() {
    {
        std::lock_guard<std::mutex> hold(Lock);
        if (!Compressors.empty()) {
            auto compressor = std::move(Compressors.back());
            Compressors.pop_back();
            return compressor;
        }
    }
    return std::make_unique<Compressor>(Settings.Level);
}

void PngEncoder::GiveBack(std::unique_ptr<Compressor> compressor) {
    std::lock_guard<std::mutex> hold(Lock);
    Compressors.push_back(std::move(compressor));
}

std::shared_ptr<const PngEncoder::Band> PngEncoder::BandOf(Compressor &compressor, unsigned band, const uint8_t *rgba,
                                                           unsigned index, const uint8_t *previous,
                                                           unsigned previousIndex) {
    const size_t rowBytes = size_t{Width} * 4, offset = size_t{band} * BandRows * rowBytes;
    const unsigned rows = std::min(BandRows, Height - band * BandRows);
    Slot &slot = Kept[band];
    auto keep = [&](const std::shared_ptr<const Band> &bytes) {
        std::lock_guard<std::mutex> hold(Lock);
        if (!slot.Bytes || slot.Frame < index) slot.Frame = index, slot.Bytes = bytes;
    };
    if (previous != nullptr) {
        std::shared_ptr<const Band> kept;
        {
            std::lock_guard<std::mutex> hold(Lock);
            if (slot.Bytes && slot.Frame == previousIndex) kept = slot.Bytes;
        }
        if (kept && std::memcmp(rgba + offset, previous + offset, rows * rowBytes) == 0) {
            keep(kept);
            return kept;
        }
    }
    auto fresh = std::make_shared<Band>();
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    compressor.Filter(rgba + offset, Width, rows, Settings.Alpha);
    const auto filtered = Clock::now();
    const bool compressed = compressor.Compress(*fresh, Settings.Alpha);
    RowNanos += static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(filtered - start).count());
    CompressNanos +=
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - filtered).count());
    if (!compressed) return nullptr;
    keep(fresh);
    return fresh;
}

bool PngEncoder::CompressRange(unsigned first, unsigned last, const uint8_t *rgba, unsigned index,
                               const uint8_t *previous, unsigned previousIndex,
                               std::vector<std::shared_ptr<const Band>> &bands) {
    std::unique_ptr<Compressor> compressor = TakeCompressor();
    if (!compressor->Ready) return false;
    for (unsigned band = first; band < last; ++band) {
        bands[band] = BandOf(*compressor, band, rgba, index, previous, previousIndex);
        if (!bands[band]) return false;
    }
    GiveBack(std::move(compressor));
    return true;
}

bool PngEncoder::CompressBands(const uint8_t *rgba, unsigned index, const uint8_t *previous, unsigned previousIndex,
                               std::vector<std::shared_ptr<const Band>> &bands) {
    const auto count = static_cast<unsigned>(bands.size());
    if (uint64_t{Width} * Height * 4 < SplitFrom || count < 2)
        return CompressRange(0, count, rgba, index, previous, previousIndex, bands);
    // The first half on a thread of its own, the second here.
    std::atomic<bool> firstOk{false};
    std::thread helper;
    try {
        helper = std::thread([&] {
            try {
                firstOk = CompressRange(0, count / 2, rgba, index, previous, previousIndex, bands);
            } catch (...) { // out of memory: the frame fails, the process goes on
                firstOk = false;
            }
        });
    } catch (const std::system_error &) { // no thread to be had: all of it here
        return CompressRange(0, count, rgba, index, previous, previousIndex, bands);
    }
    bool secondOk = false;
    try {
        secondOk = CompressRange(count / 2, count, rgba, index, previous, previousIndex, bands);
    } catch (...) {
        helper.join();
        throw;
    }
    helper.join();
    return firstOk && secondOk;
}

bool PngEncoder::Encode(const uint8_t *rgba, unsigned index, const uint8_t *previous, unsigned previousIndex,
                        std::vector<uint8_t> &png, std::string &error) {
    png.clear();
    if (Width == 0 || Height == 0 || Width > 0x7fffffff / 4 || Height > 0x7fffffff) {
        error = "cannot encode a frame of " + std::to_string(Width) + "x" + std::to_string(Height) + " as PNG";
        return false;
    }
    if (Settings.Level < 0 || Settings.Level > 9) {
        error = "cannot encode a frame as PNG at level " + std::to_string(Settings.Level) +
                " (zlib's levels are 0 to 9)";
        return false;
    }
    std::vector<std::shared_ptr<const Band>> bands(Kept.size());
    if (!CompressBands(rgba, index, previous, previousIndex, bands)) {
        error = "cannot encode a frame as PNG: zlib failed";
        return false;
    }
    png.insert(png.end(), Signature, Signature + 8);
    size_t chunk = BeginChunk(png, "IHDR");
    PutBigEndian(png, Width);
    PutBigEndian(png, Height);
    // 8 bits a channel, RGB or RGBA, deflate, adaptive filtering (each row says its filter),
    // no interlace
    png.insert(png.end(), {8, static_cast<uint8_t>(Settings.Alpha ? 6 : 2), 0, 0, 0});
    EndChunk(png, chunk);
    chunk = BeginChunk(png, "IDAT");
    PutZlibHeader(png, Settings.Level);
    uLong adler = 1;
    for (const std::shared_ptr<const Band> &bytes : bands) {
        png.insert(png.end(), bytes->Bytes.begin(), bytes->Bytes.end());
        adler = adler32_combine(adler, bytes->Adler, static_cast<z_off_t>(bytes->RawSize));
    }
    png.insert(png.end(), {0x03, 0x00}); // an empty final block with fixed codes
    PutBigEndian(png, static_cast<uint32_t>(adler));
    EndChunk(png, chunk);
    EndChunk(png, BeginChunk(png, "IEND"));
    return true;
}

bool EncodePng(const uint8_t *rgba, unsigned width, unsigned height, const PngSettings &settings,
               std::vector<uint8_t> &png, std::string &error) {
    PngEncoder encoder(width, height, settings);
    return encoder.Encode(rgba, 0, nullptr, 0, png, error);
}

} // namespace host
