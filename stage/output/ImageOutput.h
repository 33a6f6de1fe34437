// Where rendered frames go: one PNG still, numbered PNG frames in a folder, an animated
// WebP or GIF, or a video through the ffmpeg program. Frames with alpha (a transparent
// background) keep it in every output that can hold it: PNG, WebP, WebM (VP9) and MOV (ProRes 4444).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "encode/PngEncoder.h"

namespace host {

// One rendered frame on its way out.
struct Frame {
    std::vector<uint8_t> Rgba; // RGBA rows top first, straight alpha
    unsigned Index = 0;        // frame number in the whole animation
    uint32_t Time = 0;         // host time of the frame
    // The pixels of the frame handed over before this one (the same size as Rgba), or null
    // for the first; readable during Encode only.
    const uint8_t *Previous = nullptr;
    unsigned PreviousIndex = 0; // that frame's number
    std::vector<uint8_t> Bytes; // what Encode made of it, for Write
    // The rectangle of the canvas Bytes cover, for a frame of an animation.
    unsigned Left = 0, Top = 0, Width = 0, Height = 0;
};

class FrameSink {
  public:
    virtual ~FrameSink() = default;
    // Turns the frame into the bytes Write puts out. Runs on any encoder thread, several
    // frames at once, so it touches nothing but `frame`, constant settings and state that
    // guards itself (the PNG encoder's kept bands), and it leaves the pixels as they are:
    // the next frame's Encode may be reading them.
    virtual bool Encode(Frame &frame, std::string &error) {
        (void)frame, (void)error;
        return true;
    }
    // Puts the encoded frame out. Called one frame at a time, in frame order.
    virtual bool Write(Frame &frame, std::string &error) = 0;
    virtual bool Finish(std::string &error) = 0;
    // Frames of [0, end) the sink looks at before the render starts, in order (a GIF's palette
    // is chosen from frames spread over the animation); none for most sinks.
    virtual std::vector<unsigned> SampleFrames(unsigned end) const {
        (void)end;
        return {};
    }
    // One of those frames (RGBA, the canvas's size), in order, `last` with the last of them;
    // on the drawing thread, before any Encode.
    virtual bool Sample(const uint8_t *rgba, bool last, std::string &error) {
        (void)rgba, (void)last, (void)error;
        return true;
    }
    // True when the sink wants frame `index` at all (a still wants one).
    virtual bool Wants(unsigned index) const { (void)index; return true; }
    // What was written, for the closing message.
    virtual std::string Written() const = 0;
    // Where the sink's own time went, for a profile: seconds, summed over frames.
    struct TimedPart {
        const char *Name;
        double Seconds;
        bool InEncode; // a share of Encode's time (not the sink's own, as an encoder process)
    };
    virtual std::vector<TimedPart> Parts() const { return {}; }
};

struct SinkOptions {
    unsigned Width, Height;
    double Fps;
    unsigned StillFrame; // for a .png output: the frame to keep
    PngSettings Png{};
    int WebpQuality = -1; // -1: lossless WebP, default video quality; 0 to 100: lossy at that quality
    unsigned FirstFrame = 0, LastFrame = ~0u; // a folder of frames or a video keeps only these
    bool Alpha = false; // frames carry alpha to keep (only for outputs that hold it)
};

// Chooses the sink by the output's name: *.png, *.webp, *.gif, *.mp4 / *.webm / *.mov, or a
// folder (an existing one, or a name ending in '/'). Null, with `error`, otherwise.
std::unique_ptr<FrameSink> MakeSink(const std::string &out, const SinkOptions &options, std::string &error);

// True when `out` names a folder of numbered frames.
bool WritesFolder(const std::string &out);
// True when a slice of the frames (SinkOptions::FirstFrame to LastFrame) can be written to
// `out`: a folder of frames, or a video through ffmpeg (MP4, WebM, MOV), which then holds
// just those frames.
bool WritesSlices(const std::string &out);
// True when `out` names one of the outputs MakeSink makes (whether or not it can be written).
bool KnownOutput(const std::string &out);
// True when the output `out` names keeps a frame's alpha (PNG, WebP, WebM, MOV); an MP4 or
// a GIF shows a transparent background as opaque.
bool HoldsAlpha(const std::string &out);

// Writes `bytes` to `path` whole; false, with `error`, when it cannot.
bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes, std::string &error);

// A new empty file beside `path` (its name and a random suffix), made with the permissions a
// new file gets, for a sink to stream into and rename to `path` once complete, so a stopped or
// failed render leaves any earlier file as it was. Its descriptor and name in `tempPath`, or
// -1 with `error`.
int CreateBeside(const std::string &path, std::string &tempPath, std::string &error);

// The first executable called `name` on PATH, or "".
std::string FindProgram(const std::string &name);

} // namespace host
