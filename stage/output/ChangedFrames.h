// What the animation sinks share: each frame is the rectangle that changed since the frame
// before, encoded on any encoder thread, and a frame that did not change lengthens the one
// before it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ImageOutput.h"

namespace host {

// A rectangle of a frame, in pixels; empty when Width or Height is 0.
struct PixelRect {
    unsigned Left = 0, Top = 0, Width = 0, Height = 0;
};

// The smallest rectangle holding every pixel of `now` that differs from `before` (RGBA rows
// of the same size), grown left and up to even offsets, as WebP frames are placed; empty
// when nothing changed.
PixelRect ChangedRect(const uint8_t *now, const uint8_t *before, unsigned width, unsigned height);

// A point of the animation: a frame's number and its host time in milliseconds.
struct FrameMoment {
    unsigned Index = 0;
    uint32_t Time = 0;
};

// An animation file of changed rectangles. Encode finds the rectangle and has EncodeRect
// encode it (nothing when no pixel changed); Write holds each changed frame until the next
// changed frame, or the end, says how long it is shown, and hands it to Put.
class ChangedFrameSink : public FrameSink {
  public:
    // `format` names the file's kind in errors ("WebP").
    ChangedFrameSink(std::string path, const SinkOptions &options, std::string format);
    bool Encode(Frame &frame, std::string &error) final;
    bool Write(Frame &frame, std::string &error) final;
    bool Finish(std::string &error) final;
    std::string Written() const final;

  protected:
    // Encodes `rect` (not empty) of the frame into frame.Bytes; on any encoder thread.
    virtual bool EncodeRect(Frame &frame, const PixelRect &rect, std::string &error) = 0;
    // Starts the file; `first` is the animation's first frame.
    virtual bool Begin(FrameMoment first, std::string &error) = 0;
    // Puts out a changed frame's bytes, covering `rect`, shown from `from` until `until`.
    virtual bool Put(std::vector<uint8_t> &bytes, const PixelRect &rect, FrameMoment from, FrameMoment until,
                     std::string &error) = 0;
    // Completes the file once the last frame is out.
    virtual bool Commit(std::string &error) = 0;

    const std::string Path;
    const SinkOptions Options;

  private:
    std::string Format;
    std::vector<uint8_t> Pending; // the last changed frame, waiting for its end
    PixelRect PendingRect;
    FrameMoment PendingFrom, Last;
    bool HasPending = false;
    unsigned Count = 0;
};

} // namespace host
