/*
 * Rebuilds one animation from the numbered PNG frames that the parts left in their folders. The
 * first frame fixes the size and the alpha setting, and a later frame of another size stops the
 * work with an error. The sink is first shown its sample frames, then the wanted frames are read
 * part by part and put into the pipeline, which is finished before the sink. A failure at any step
 * returns false with the reason in the error text.
 */
#include "Assemble.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "FramePipeline.h"
#include "ImageOutput.h"

namespace host::batch {

namespace {

// The PNG at `path` as straight RGBA rows into `rgba`; its size and whether it has alpha.
bool ReadPng(const std::string &path, std::vector<uint8_t> &rgba, unsigned &width, unsigned &height, bool &alpha,
             std::string &error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        error = "cannot read " + path + ": " + png.message;
        return false;
    }
    // The file's own format has to be looked at before the next line overwrites it with the format
    // asked for, or each image would seem to have alpha.
    alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.format = PNG_FORMAT_RGBA;
    width = png.width, height = png.height;
    // Widened to size_t before multiplying, so the product of two unsigned values does not wrap at
    // 32 bits.
    rgba.resize(size_t{width} * height * 4);
    if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) {
        error = "cannot read " + path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

// The value of a render option the parts were given, or "".
std::string RenderOption(const Plan &plan, const std::string &option) {
    // The arguments are a flat list with a value right after its option. The bound i + 1 keeps an
    // option standing last, with no value, from reading past the end; of repeated options the
    // first counts.
    for (size_t i = 0; i + 1 < plan.RenderArgs.size(); ++i)
        if (plan.RenderArgs[i] == option) return plan.RenderArgs[i + 1];
    return "";
}

// Frames are numbered through the whole animation, not from zero in each part: frame 37 of part 2
// is parts/00002/frame-00037.png under the plan's folder.
std::string FramePath(const Plan &plan, unsigned part, unsigned frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%05u.png", frame);
    return plan.PartPath(part) + name;
}

// The part that holds frame `k`.
unsigned PartOf(const Plan &plan, unsigned k) {
    // Relies on the parts standing in frame order. With parts 0-9 and 10-19, frame 12 passes the
    // first (12 > 9) and stops at the second. A frame beyond the end falls to the last part.
    unsigned p = 0;
    while (p + 1 < plan.Parts.size() && k > plan.Parts[p].Last) ++p;
    return p;
}

// Shows the sink the frames it looks at before the others, as a render does (a GIF's palette
// is chosen from them).
bool ShowSamples(const Plan &plan, FrameSink &sink, unsigned width, unsigned height, std::string &error) {
    const std::vector<unsigned> samples = sink.SampleFrames(plan.Frames);
    std::vector<uint8_t> rgba;
    for (size_t i = 0; i < samples.size(); ++i) {
        const std::string path = FramePath(plan, PartOf(plan, samples[i]), samples[i]);
        unsigned w = 0, h = 0;
        bool a = false;
        if (!ReadPng(path, rgba, w, h, a, error)) return false;
        if (w != width || h != height) {
            error = path + " is not the size of the first frame";
            return false;
        }
        // The flag is true for the last sample only, telling the sink that no more will come.
        if (!sink.Sample(rgba.data(), i + 1 == samples.size(), error)) return false;
    }
    return true;
}

} // namespace

bool AssembleAnimation(const Plan &plan, std::string &error) {
    std::vector<uint8_t> first;
    unsigned width = 0, height = 0;
    bool alpha = false;
    if (!ReadPng(FramePath(plan, 0, 0), first, width, height, alpha, error)) return false;
    SinkOptions options{width, height, plan.Fps, plan.Frames - 1};
    const std::string quality = RenderOption(plan, "--quality"), encoders = RenderOption(plan, "--encoders");
    // -1 stands for no quality given, which keeps it apart from a given 0.
    options.WebpQuality = quality.empty() ? -1 : std::atoi(quality.c_str());
    options.Alpha = alpha;
    std::unique_ptr<FrameSink> sink = MakeSink(plan.Output, options, error);
    if (!sink) return false;
    if (!ShowSamples(plan, *sink, width, height, error)) return false;
    FramePipeline pipeline(*sink, encoders.empty() ? FramePipeline::DefaultEncoders() : std::stoul(encoders),
                           size_t{width} * height * 4);
    for (unsigned p = 0; p < plan.Parts.size(); ++p)
        for (unsigned k = plan.Parts[p].First; k <= plan.Parts[p].Last; ++k) {
            if (!sink->Wants(k)) continue; // as a render leaves it undrawn
            Frame frame;
            frame.Index = k;
            // Milliseconds worked out from the index rather than added up, so rounding never
            // accumulates: at 30 fps frames 1, 2 and 3 stand at 33, 67 and 100.
            frame.Time = static_cast<uint32_t>(std::llround(k * 1000.0 / plan.Fps));
            // Room is waited for before a buffer is taken and filled.
            if (!pipeline.WaitForRoom(error)) return false;
            frame.Rgba = pipeline.Buffer();
            unsigned w = 0, h = 0;
            bool a = false;
            if (!ReadPng(FramePath(plan, p, k), frame.Rgba, w, h, a, error)) return false;
            // The pipeline was set up for width * height * 4 bytes a frame, so another size must
            // not reach it.
            if (w != width || h != height) {
                error = FramePath(plan, p, k) + " is not the size of the first frame";
                return false;
            }
            if (!pipeline.Put(std::move(frame), error)) return false;
        }
    // The sink is finished only if the pipeline finished without an error.
    return pipeline.Finish(error) && sink->Finish(error);
}

} // namespace host::batch
