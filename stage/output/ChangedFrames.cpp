#include "ChangedFrames.h"

#include <cstring>
#include <utility>

namespace host {

namespace {

uint32_t Load32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint64_t Load64(const uint8_t *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
// True when the eight pixels at `a` and `b` differ anywhere.
bool BlockDiffers(const uint8_t *a, const uint8_t *b) {
    uint64_t d = 0;
    for (int i = 0; i < 32; i += 8) d |= Load64(a + i) ^ Load64(b + i);
    return d != 0;
}
bool PixelDiffers(const uint8_t *a, const uint8_t *b, unsigned x) { return Load32(a + x * 4) != Load32(b + x * 4); }

// The first pixel of [from, to) where rows `a` and `b` differ, or `to`. Eight pixels at a
// time, then pixel by pixel in the block that differs.
unsigned FirstDifference(const uint8_t *a, const uint8_t *b, unsigned from, unsigned to) {
    unsigned x = from;
    while (x + 8 <= to && !BlockDiffers(a + x * 4, b + x * 4)) x += 8;
    for (; x < to; ++x)
        if (PixelDiffers(a, b, x)) return x;
    return to;
}
// One past the last pixel of [from, to) where rows `a` and `b` differ, or `from`.
unsigned LastDifference(const uint8_t *a, const uint8_t *b, unsigned from, unsigned to) {
    unsigned x = to;
    while (x >= from + 8 && !BlockDiffers(a + (x - 8) * 4, b + (x - 8) * 4)) x -= 8;
    for (; x > from; --x)
        if (PixelDiffers(a, b, x - 1)) return x;
    return from;
}


} // namespace

PixelRect ChangedRect(const uint8_t *now, const uint8_t *before, unsigned width, unsigned height) {
    const size_t rowBytes = size_t{width} * 4;
    auto rowsEqual = [&](unsigned y) { return std::memcmp(now + y * rowBytes, before + y * rowBytes, rowBytes) == 0; };
    unsigned top = 0, bottom = height;
    while (top < height && rowsEqual(top)) ++top;
    if (top == height) return {};
    while (rowsEqual(bottom - 1)) --bottom;
    // Columns: each row only needs looking at outside the columns found so far.
    unsigned left = width, right = 0;
    for (unsigned y = top; y < bottom; ++y) {
        const uint8_t *a = now + y * rowBytes, *b = before + y * rowBytes;
        left = FirstDifference(a, b, 0, left);
        right = LastDifference(a, b, right, width);
    }
    PixelRect rect;
    rect.Left = left & ~1u, rect.Top = top & ~1u;
    rect.Width = right - rect.Left, rect.Height = bottom - rect.Top;
    return rect;
}

ChangedFrameSink::ChangedFrameSink(std::string path, const SinkOptions &options, std::string format)
    : Path(std::move(path)), Options(options), Format(std::move(format)) {}

bool ChangedFrameSink::Encode(Frame &frame, std::string &error) {
    const unsigned width = Options.Width, height = Options.Height;
    if (frame.Rgba.size() != size_t{width} * height * 4) {
        error = Format + " encoding failed: the frame is not " + std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    const PixelRect rect = frame.Previous != nullptr ? ChangedRect(frame.Rgba.data(), frame.Previous, width, height)
                                                     : PixelRect{0, 0, width, height};
    frame.Left = rect.Left, frame.Top = rect.Top;
    frame.Width = rect.Width, frame.Height = rect.Height;
    frame.Bytes.clear();
    return rect.Width == 0 || EncodeRect(frame, rect, error);
}

bool ChangedFrameSink::Write(Frame &frame, std::string &error) {
    ++Count;
    const FrameMoment now{frame.Index, frame.Time};
    Last = now;
    if (frame.Bytes.empty() && HasPending) return true;
    if (!HasPending && !Begin(now, error)) return false;
    if (HasPending && !Put(Pending, PendingRect, PendingFrom, now, error)) return false;
    Pending.swap(frame.Bytes);
    PendingRect = {frame.Left, frame.Top, frame.Width, frame.Height};
    PendingFrom = now;
    HasPending = true;
    return true;
}

bool ChangedFrameSink::Finish(std::string &error) {
    if (!HasPending) {
        error = "the animation has no frame";
        return false;
    }
    HasPending = false;
    // The last frame lasts one frame's time.
    const FrameMoment end{Last.Index + 1, Last.Time + static_cast<uint32_t>(1000.0 / Options.Fps)};
    return Put(Pending, PendingRect, PendingFrom, end, error) && Commit(error);
}

std::string ChangedFrameSink::Written() const { return Path + " (" + std::to_string(Count) + " frames)"; }

} // namespace host
