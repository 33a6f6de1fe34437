// Where rendered frames go: one PNG still, numbered PNG frames in a folder, an animated
// WebP, or a video through the ffmpeg program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

class FrameSink {
  public:
    virtual ~FrameSink() = default;
    // Frame `index` of the scene at host time `time`, RGBA rows top first.
    virtual bool Write(const std::vector<uint8_t> &rgba, unsigned index, uint32_t time, std::string &error) = 0;
    virtual bool Finish(std::string &error) = 0;
    // True when the sink wants frame `index` at all (a still wants one).
    virtual bool Wants(unsigned index) const { (void)index; return true; }
    // What was written, for the closing message.
    virtual std::string Written() const = 0;
};

struct SinkOptions {
    unsigned Width, Height;
    double Fps;
    unsigned StillFrame; // for a .png output: the frame to keep
    int PngLevel = 1;    // zlib level: fast by default
    int WebpQuality = 90;
};

// Chooses the sink by the output's name: *.png, *.webp, *.mp4 / *.webm / *.gif, or a
// folder (an existing one, or a name ending in '/'). Null, with `error`, otherwise.
std::unique_ptr<FrameSink> MakeSink(const std::string &out, const SinkOptions &options, std::string &error);

bool WritePng(const std::string &path, const uint8_t *rgba, unsigned width, unsigned height, int level,
              std::string &error);

// The first executable called `name` on PATH, or "".
std::string FindProgram(const std::string &name);

} // namespace host
