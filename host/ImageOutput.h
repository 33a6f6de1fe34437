// Where rendered frames go: one PNG still, numbered PNG frames in a folder, an animated
// WebP, or a video through the ffmpeg program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

// One rendered frame on its way out.
struct Frame {
    std::vector<uint8_t> Rgba; // RGBA rows top first, as read back
    unsigned Index = 0;        // frame number in the whole animation
    uint32_t Time = 0;         // host time of the frame
    // The pixels of the frame handed over before this one (the same size as Rgba), or null
    // for the first; readable during Encode only.
    const uint8_t *Previous = nullptr;
    std::vector<uint8_t> Bytes; // what Encode made of it, for Write
    unsigned Left = 0, Top = 0; // where Bytes go on the canvas, for a frame of an animation
};

class FrameSink {
  public:
    virtual ~FrameSink() = default;
    // Turns the frame into the bytes Write puts out. Runs on any encoder thread, several
    // frames at once, so it touches nothing but `frame` (and constant settings), and it
    // leaves the pixels as they are: the next frame's Encode may be reading them.
    virtual bool Encode(Frame &frame, std::string &error) {
        (void)frame, (void)error;
        return true;
    }
    // Puts the encoded frame out. Called one frame at a time, in frame order.
    virtual bool Write(Frame &frame, std::string &error) = 0;
    virtual bool Finish(std::string &error) = 0;
    // True when the sink wants frame `index` at all (a still wants one).
    virtual bool Wants(unsigned index) const { (void)index; return true; }
    // What was written, for the closing message.
    virtual std::string Written() const = 0;
};

// How PNG files are compressed: rows without a filter, deflated whole by libdeflate at
// `Level`. Chart frames are large flat areas and thin lines. Measured at 1280x720 (CPU time
// a frame, interleaved; 45 frames of the bench animation, 49 of the demo): libpng with zlib
// level 1 (before) 9.3-10.0 ms and 32.9 KB, 10.3 ms and 54.2 KB; libdeflate level 1
// 10.3-11.4 ms and 19.9 KB, 7.1 ms and 37.6 KB; levels 2 to 6 were 12-14 ms for 1-6 % less.
// Level 1 is 40 % and 31 % smaller, a little slower on the white bench frames and 30 %
// quicker on the demo's.
struct PngSettings {
    int Level = 1; // libdeflate's level, 1 to 12
};

struct SinkOptions {
    unsigned Width, Height;
    double Fps;
    unsigned StillFrame; // for a .png output: the frame to keep
    PngSettings Png{};
    int WebpQuality = -1; // -1: lossless WebP, default video quality; 0 to 100: lossy at that quality
    unsigned FirstFrame = 0, LastFrame = ~0u; // a folder of frames keeps only these
};

// Chooses the sink by the output's name: *.png, *.webp, *.mp4 / *.webm / *.gif, or a
// folder (an existing one, or a name ending in '/'). Null, with `error`, otherwise.
std::unique_ptr<FrameSink> MakeSink(const std::string &out, const SinkOptions &options, std::string &error);

// True when `out` names a folder of numbered frames.
bool WritesFolder(const std::string &out);

// An opaque frame (RGBA rows, alpha ignored) as an RGB PNG file in memory.
bool EncodePng(const uint8_t *rgba, unsigned width, unsigned height, const PngSettings &settings,
               std::vector<uint8_t> &png, std::string &error);
// Writes `bytes` to `path` whole; false, with `error`, when it cannot.
bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes, std::string &error);

// The first executable called `name` on PATH, or "".
std::string FindProgram(const std::string &name);

} // namespace host
