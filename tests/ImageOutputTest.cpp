// stage's encoders on their own: PNG files decode to the frame they were made from, and an
// animated WebP or GIF built from frames encoded side by side decodes to every frame (a GIF's
// frames of many colours closely), whatever the number of encoder threads.
#include <png.h>
#include <webp/demux.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FramePipeline.h"
#include "GifReading.h"
#include "TempFolder.h"
#include "WebpDecoding.h"
#include "WebpAnimation.h"
#include "encode/StraightAlpha.h"
#include "encode/Yuv420.h"

using namespace host;
using testing_files::AnimationDecoder;
using testing_files::DecodeAnimation;
using testing_files::ReadGif;
using testing_files::TempFolder;

namespace {

// A chart-like frame: a flat background, one pixel in `noiseEvery` of noise and a square
// that moves with `step` (frames of equal `step` are equal). Alpha varies: the encoders
// ignore it unless told to keep it.
std::vector<uint8_t> MakeFrame(unsigned width, unsigned height, unsigned step, unsigned noiseEvery = 50) {
    std::vector<uint8_t> rgba(size_t{width} * height * 4);
    uint32_t seed = 12345;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        seed = seed * 1103515245u + 12345u;
        const bool noise = (seed >> 16) % noiseEvery == 0;
        rgba[i] = noise ? static_cast<uint8_t>(seed >> 8) : 250, rgba[i + 1] = 248, rgba[i + 2] = noise ? 3 : 240;
        rgba[i + 3] = static_cast<uint8_t>(i);
    }
    for (unsigned y = step % height; y < std::min(height, step % height + 5); ++y)
        for (unsigned x = (3 * step + 1) % width; x < std::min(width, (3 * step + 1) % width + 7); ++x) {
            uint8_t *p = &rgba[(size_t{y} * width + x) * 4];
            p[0] = 20, p[1] = static_cast<uint8_t>(40 + step), p[2] = 200;
        }
    return rgba;
}

// RGB of an RGBA frame, alpha left out.
std::vector<uint8_t> Rgb(const uint8_t *rgba, size_t pixels) {
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < pixels; ++i) rgb.insert(rgb.end(), rgba + 4 * i, rgba + 4 * i + 3);
    return rgb;
}

std::string FileBytes(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Renders a frame of the moving square a step through the pipeline into `path` at `fps`,
// the frames the sink wants.
void RenderSteps(const std::string &path, const std::vector<unsigned> &steps, unsigned width, unsigned height,
                 double fps, unsigned encoders, int quality = -1) {
    SinkOptions options{width, height, fps, 0};
    options.WebpQuality = quality;
    std::string error;
    auto sink = MakeSink(path, options, error);
    ASSERT_TRUE(sink != nullptr) << error;
    // The frames a sink looks at first, as stage shows them before the render.
    const std::vector<unsigned> samples = sink->SampleFrames(static_cast<unsigned>(steps.size()));
    for (size_t i = 0; i < samples.size(); ++i) {
        const std::vector<uint8_t> frame = MakeFrame(width, height, steps[samples[i]]);
        ASSERT_TRUE(sink->Sample(frame.data(), i + 1 == samples.size(), error)) << error;
    }
    {
        FramePipeline pipeline(*sink, encoders);
        for (unsigned k = 0; k < steps.size(); ++k) {
            if (!sink->Wants(k)) continue; // as stage does: the frame is not drawn
            Frame frame;
            frame.Rgba = MakeFrame(width, height, steps[k]);
            frame.Index = k;
            frame.Time = static_cast<uint32_t>(std::lround(1000 * k / fps));
            EXPECT_TRUE(pipeline.Put(std::move(frame), error)) << error;
        }
        EXPECT_TRUE(pipeline.Finish(error)) << error;
    }
    EXPECT_TRUE(sink->Finish(error)) << error;
}

} // namespace

TEST(PngEncodingTest, FilesDecodeToTheFrameTheyWereMadeFrom) {
    struct Case {
        unsigned Width, Height;
        int Level;
        unsigned NoiseEvery = 50; // 1: every pixel is noise, which hardly packs at all
        bool Alpha = false;       // RGBA files, the frame's alpha kept
    };
    for (const Case &c : {Case{1, 1, 1}, Case{3, 2, 1}, Case{161, 7, 6}, Case{1280, 720, 1}, Case{97, 300, 9},
                          Case{640, 480, 1, 1}, Case{1, 1, 1, 50, true}, Case{161, 7, 6, 50, true},
                          Case{640, 480, 1, 1, true}}) {
        SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height) + " level " + std::to_string(c.Level) +
                     " noise 1 in " + std::to_string(c.NoiseEvery) + (c.Alpha ? " with alpha" : ""));
        const std::vector<uint8_t> frame = MakeFrame(c.Width, c.Height, 9, c.NoiseEvery);
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(EncodePng(frame.data(), c.Width, c.Height, PngSettings{c.Level, c.Alpha}, bytes, error)) << error;
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) << png.message;
        EXPECT_EQ(png.width, c.Width);
        EXPECT_EQ(png.height, c.Height);
        EXPECT_EQ(png.format, c.Alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB) << "RGBA files only for frames with alpha";
        std::vector<uint8_t> decoded(PNG_IMAGE_SIZE(png));
        ASSERT_TRUE(png_image_finish_read(&png, nullptr, decoded.data(), 0, nullptr)) << png.message;
        EXPECT_EQ(decoded, c.Alpha ? frame : Rgb(frame.data(), size_t{c.Width} * c.Height));
    }
}

// An animation's encoder reuses the bands a frame shares with the one before it; the files
// are still those each frame makes on its own, and decode to it. 50 rows are bands of 16,
// 16, 16 and 2 rows.
TEST(PngEncodingTest, BandsReusedFromThePreviousFrameGiveTheBytesOfAFreshEncoding) {
    const unsigned width = 37, height = 50;
    auto changed = [&](std::vector<uint8_t> rgba, unsigned x, unsigned y) {
        rgba[(size_t{y} * width + x) * 4 + 1] ^= 0x5a;
        return rgba;
    };
    std::vector<std::vector<uint8_t>> frames = {MakeFrame(width, height, 0, 7)};
    frames.push_back(changed(frames.back(), 3, 20));  // the second band only
    frames.push_back(changed(frames.back(), 36, 49)); // the last pixel, in the short band
    frames.push_back(frames.back());                  // nothing
    frames.push_back(changed(frames.back(), 0, 0));   // the first pixel
    frames.push_back(changed(frames.back(), 0, 15));  // the first band's last row
    for (auto &f : frames) // alpha is not part of the file: a change there is no change
        f[size_t{width} * 4 * 40 + 3] ^= 0xff;
    PngEncoder encoder(width, height, PngSettings{});
    for (unsigned k = 0; k < frames.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        std::vector<uint8_t> reused, fresh;
        std::string error;
        ASSERT_TRUE(encoder.Encode(frames[k].data(), k, k > 0 ? frames[k - 1].data() : nullptr, k - 1, reused, error));
        ASSERT_TRUE(EncodePng(frames[k].data(), width, height, PngSettings{}, fresh, error));
        EXPECT_EQ(reused, fresh);
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&png, reused.data(), reused.size())) << png.message;
        std::vector<uint8_t> decoded(PNG_IMAGE_SIZE(png));
        ASSERT_TRUE(png_image_finish_read(&png, nullptr, decoded.data(), 0, nullptr)) << png.message;
        EXPECT_EQ(decoded, Rgb(frames[k].data(), size_t{width} * height));
    }
    // Pixels said to be those of a frame whose bands were not kept are not trusted.
    std::vector<uint8_t> bytes, fresh;
    std::string error;
    ASSERT_TRUE(encoder.Encode(frames[0].data(), 20, frames[0].data(), 7, bytes, error));
    ASSERT_TRUE(EncodePng(frames[0].data(), width, height, PngSettings{}, fresh, error));
    EXPECT_EQ(bytes, fresh);
}

// Video frames in BT.601 limited range: white, red and blue pixels and their 2x2 means, with
// eight-pixel blocks (columns 0-15), the columns after them and an odd last row.
TEST(Yuv420Test, PixelsAndTheirMeansTakeTheLimitedRangeValues) {
    const unsigned width = 18, height = 3;
    std::vector<uint8_t> rgba;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const bool red = (x >= 8 && x < 16) || x == 16, blue = x == 17;
            rgba.insert(rgba.end(), {uint8_t(blue ? 0 : 255), uint8_t(red || blue ? 0 : 255), uint8_t(red ? 0 : 255),
                                     uint8_t(x)});
        }
    std::vector<uint8_t> yuv;
    RgbaToYuv420(rgba.data(), width, height, yuv);
    ASSERT_EQ(yuv.size(), 18u * 3 + 2 * 9 * 2);
    const std::vector<uint8_t> lumaRow = {235, 235, 235, 235, 235, 235, 235, 235, 82, 82, 82, 82, 82, 82, 82, 82, 82, 41};
    // white, red, then the mean of a red and a blue pixel (128, 0, 128)
    const std::vector<uint8_t> uRow = {128, 128, 128, 128, 90, 90, 90, 90, 165};
    const std::vector<uint8_t> vRow = {128, 128, 128, 128, 240, 240, 240, 240, 175};
    for (unsigned y = 0; y < height; ++y)
        EXPECT_EQ(std::vector<uint8_t>(yuv.begin() + y * width, yuv.begin() + (y + 1) * width), lumaRow) << "row " << y;
    for (unsigned row = 0; row < 2; ++row) {
        const auto u = yuv.begin() + 54 + row * 9, v = yuv.begin() + 72 + row * 9;
        EXPECT_EQ(std::vector<uint8_t>(u, u + 9), uRow) << "chroma row " << row;
        EXPECT_EQ(std::vector<uint8_t>(v, v + 9), vRow) << "chroma row " << row;
    }
}

TEST(PngEncodingTest, ImpossibleSettingsGiveAnErrorAndNoBytes) {
    const std::vector<uint8_t> frame = MakeFrame(4, 4, 0);
    struct Case {
        unsigned Width, Height;
        int Level;
        const char *Message;
    };
    for (const Case &c : {Case{0, 4, 1, "0x4"}, Case{4, 0, 1, "4x0"}, Case{4, 4, 99, "level 99"}}) {
        std::vector<uint8_t> bytes(3);
        std::string error;
        EXPECT_FALSE(EncodePng(frame.data(), c.Width, c.Height, PngSettings{c.Level}, bytes, error));
        EXPECT_NE(error.find(c.Message), std::string::npos) << error;
        EXPECT_TRUE(bytes.empty());
    }
}

TEST(WebpAnimationTest, ChangedRectCoversEveryChangedPixelFromEvenOffsets) {
    struct Case {
        unsigned Width, Height;
        std::vector<std::pair<unsigned, unsigned>> Changed; // x, y
        PixelRect Expected;
    };
    // Rows are searched eight pixels at a time: the wide cases put changes inside, across and
    // after those blocks.
    const Case cases[] = {
        {9, 7, {}, {0, 0, 0, 0}},
        {9, 7, {{0, 0}}, {0, 0, 1, 1}},
        {9, 7, {{3, 5}}, {2, 4, 2, 2}},
        {9, 7, {{8, 6}}, {8, 6, 1, 1}},
        {9, 7, {{7, 1}, {2, 3}}, {2, 0, 6, 4}},
        {9, 7, {{5, 2}, {1, 2}, {8, 2}}, {0, 2, 9, 1}},
        {9, 7, {{0, 6}, {8, 0}}, {0, 0, 9, 7}},
        {37, 5, {{17, 2}}, {16, 2, 2, 1}},
        {37, 5, {{36, 0}, {9, 4}}, {8, 0, 29, 5}},
        {37, 5, {{20, 1}, {15, 3}, {23, 3}}, {14, 0, 10, 4}},
        {37, 5, {{31, 2}, {8, 2}, {7, 3}}, {6, 2, 26, 2}},
        {3, 4, {{1, 3}, {2, 1}}, {0, 0, 3, 4}},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> before(c.Width * c.Height * 4, 7), now = before;
        for (auto [x, y] : c.Changed) now[(y * c.Width + x) * 4 + 3] ^= 1;
        const PixelRect rect = ChangedRect(now.data(), before.data(), c.Width, c.Height);
        EXPECT_EQ(std::vector<unsigned>({rect.Left, rect.Top, rect.Width, rect.Height}),
                  std::vector<unsigned>({c.Expected.Left, c.Expected.Top, c.Expected.Width, c.Expected.Height}))
            << c.Width << "x" << c.Height << ", " << c.Changed.size() << " changed pixels, the first at "
            << (c.Changed.empty() ? 0 : c.Changed[0].first) << "," << (c.Changed.empty() ? 0 : c.Changed[0].second);
    }
}

class WebpAnimationFiles : public ::testing::Test {
  protected:
    static constexpr unsigned Width = 61, Height = 37;
    // Steps of the moving square, one a frame; repeated steps are frames that did not change.
    const std::vector<unsigned> Steps = {0, 1, 2, 2, 2, 3, 8, 8, 9, 40};

    // Renders the frames through the pipeline into NAME.webp; its bytes.
    std::string Render(const std::string &name, unsigned encoders, int quality = -1) {
        RenderSteps(Temp.Path + name, Steps, Width, Height, 20, encoders, quality);
        return FileBytes(Temp.Path + name);
    }
    TempFolder Temp{"webp-test"};
};

TEST_F(WebpAnimationFiles, EveryDecodedFrameIsTheRenderedFrameAndUnchangedFramesLastLonger) {
    const std::string bytes = Render("one.webp", 0);
    EXPECT_EQ(Render("three.webp", 3), bytes) << "the same bytes with encoder threads";
    const AnimationDecoder animation = DecodeAnimation(bytes);
    ASSERT_NE(animation, nullptr);
    WebPAnimDecoder *decoder = animation.get();
    WebPAnimInfo info;
    ASSERT_TRUE(WebPAnimDecoderGetInfo(decoder, &info));
    EXPECT_EQ(info.canvas_width, Width);
    EXPECT_EQ(info.canvas_height, Height);
    EXPECT_EQ(info.frame_count, 7u) << "three of the ten frames repeat the one before";
    // Each decoded frame is shown from the previous timestamp to its own: the rendered frames
    // of that span are all the same picture.
    int shownFrom = 0;
    unsigned covered = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        uint8_t *pixels = nullptr;
        int until = 0;
        ASSERT_TRUE(WebPAnimDecoderGetNext(decoder, &pixels, &until));
        EXPECT_GT(until, shownFrom);
        for (unsigned k = 0; k < Steps.size(); ++k) {
            if (static_cast<int>(50 * k) < shownFrom || static_cast<int>(50 * k) >= until) continue;
            ++covered;
            const std::vector<uint8_t> frame = MakeFrame(Width, Height, Steps[k]);
            EXPECT_EQ(Rgb(pixels, Width * Height), Rgb(frame.data(), Width * Height)) << "frame " << k;
        }
        shownFrom = until;
    }
    EXPECT_EQ(covered, Steps.size());
    EXPECT_EQ(shownFrom, static_cast<int>(50 * Steps.size())) << "the last frame lasts one frame's time";
}

TEST_F(WebpAnimationFiles, ALossyAnimationDecodesWithItsFramesAndSize) {
    const std::string bytes = Render("lossy.webp", 2, 60);
    EXPECT_EQ(Render("lossy0.webp", 0, 60), bytes);
    WebPData data{reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()};
    WebPAnimDecoder *decoder = WebPAnimDecoderNew(&data, nullptr);
    ASSERT_NE(decoder, nullptr);
    WebPAnimInfo info;
    ASSERT_TRUE(WebPAnimDecoderGetInfo(decoder, &info));
    EXPECT_EQ(info.canvas_width, Width);
    EXPECT_EQ(info.frame_count, 7u);
    unsigned frames = 0;
    uint8_t *pixels = nullptr;
    int until = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder) && WebPAnimDecoderGetNext(decoder, &pixels, &until)) ++frames;
    EXPECT_EQ(frames, 7u);
    WebPAnimDecoderDelete(decoder);
}

class GifAnimationFiles : public ::testing::Test {
  protected:
    static constexpr unsigned Width = 61, Height = 37;
    std::string Render(const std::string &name, const std::vector<unsigned> &steps, double fps, unsigned encoders) {
        RenderSteps(Temp.Path + name, steps, Width, Height, fps, encoders);
        return FileBytes(Temp.Path + name);
    }
    TempFolder Temp{"gif-test"};
};

// The test frames have fewer than 256 colours, so each decoded frame is the rendered frame
// exactly; a frame that repeats the one before adds its time to it.
TEST_F(GifAnimationFiles, EveryDecodedFrameIsTheRenderedFrameAndUnchangedFramesLastLonger) {
    const std::vector<unsigned> steps = {0, 1, 2, 2, 2, 3, 8, 8, 9, 40};
    const std::string bytes = Render("one.gif", steps, 20, 0);
    EXPECT_EQ(Render("three.gif", steps, 20, 3), bytes) << "the same bytes with encoder threads";
    const auto gif = ReadGif(Temp.Path + "one.gif");
    ASSERT_EQ(gif.Error, "");
    EXPECT_EQ(gif.Width, Width);
    EXPECT_EQ(gif.Height, Height);
    EXPECT_EQ(gif.Loops, 0) << "plays for ever";
    // 5 cs a frame at 20 fps; frames 2-4 and 6-7 are one picture each.
    EXPECT_EQ(gif.Delays, std::vector<unsigned>({5, 5, 15, 5, 10, 5, 5}));
    const std::vector<unsigned> shown = {0, 1, 2, 5, 6, 8, 9}; // the rendered frame each decoded one starts at
    ASSERT_EQ(gif.Canvases.size(), shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        const std::vector<uint8_t> frame = MakeFrame(Width, Height, steps[shown[i]]);
        EXPECT_EQ(gif.Canvases[i], Rgb(frame.data(), Width * Height)) << "decoded frame " << i;
    }
}

// Each frame starts at its time rounded to a centisecond and the delays are the differences,
// so they never drift from the frame rate; a delay longer than a GIF frame holds (65535 cs)
// repeats the frame for the rest. Above 50 fps (delays of 1 cs, which browsers stretch to
// 10) frames are shown on a grid of 2 cs, each point the last frame started by then.
TEST_F(GifAnimationFiles, DelaysFollowTheFrameRateInWholeCentiseconds) {
    struct Case {
        double Fps;
        std::vector<unsigned> Steps;
        std::vector<unsigned> Delays;
        std::vector<unsigned> Shown = {}; // the frames in the file, when some are left out
    };
    const std::vector<unsigned> ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Case cases[] = {
        // starts 0 3.33 6.67 10 13.33 16.67 20 23.33 26.67 30, ends at 33.33
        {30, ten, {3, 4, 3, 3, 4, 3, 3, 4, 3, 3}},
        // starts 0 4.17 8.33 12.5 16.67 20.83 25 29.17 33.33 37.5, ends at 41.67 (halves round up)
        {24, ten, {4, 4, 5, 4, 4, 4, 4, 4, 5, 4}},
        {25, ten, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
        {50, ten, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
        // frames 1-3 are one picture, from 3.33 to 13.33; the last ends at 16.67
        {30, {0, 1, 1, 1, 2}, {3, 10, 4}},
        // 1000 s a frame: 100000 cs is 65535 and 34465
        {0.001, {0, 1}, {65535, 34465, 65535, 34465}},
        // grid points 0 2 4 ... 16 cs show frames 0 1 2 3 4 6 7 8 9 (frame 5 starts at 8.33, and
        // frame 6 at 10 by the next point); the end, 16.67 cs, goes to the point after it
        {60, ten, {2, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 1, 2, 3, 4, 6, 7, 8, 9}},
        // grid points 0 2 4 show frames 0 4 9 (started at 0, 1.67 and 3.75 cs); the end is 4.17
        {240, ten, {2, 2, 2}, {0, 4, 9}},
        // at 60 fps frames 1-3 are one picture, from grid point 2 cs to 8 cs
        {60, {0, 1, 1, 1, 2}, {2, 6, 2}, {0, 1, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.Fps) + " fps, " + std::to_string(c.Steps.size()) + " frames");
        Render("delays.gif", c.Steps, c.Fps, 2);
        const auto gif = ReadGif(Temp.Path + "delays.gif");
        ASSERT_EQ(gif.Error, "");
        EXPECT_EQ(gif.Delays, c.Delays);
        for (size_t i = 0; i < c.Shown.size() && i < gif.Canvases.size(); ++i) {
            const std::vector<uint8_t> frame = MakeFrame(Width, Height, c.Steps[c.Shown[i]]);
            EXPECT_EQ(gif.Canvases[i], Rgb(frame.data(), Width * Height)) << "decoded frame " << i;
        }
    }
}

// The palette is chosen before the first frame from frames spread over the animation; a
// frame whose colours it holds carries no table of its own. Of 40 frames, 32 are sampled;
// each frame's square has a colour of its own, so the 8 frames left out bring colours the
// palette lacks: those get a table of their own, and every frame decodes exactly.
TEST_F(GifAnimationFiles, FramesUseTheSampledPaletteAndAColourItLacksGetsATableOfItsOwn) {
    std::vector<unsigned> steps;
    for (unsigned k = 0; k < 40; ++k) steps.push_back(k);
    Render("sampled.gif", steps, 20, 2);
    const auto gif = ReadGif(Temp.Path + "sampled.gif");
    ASSERT_EQ(gif.Error, "");
    ASSERT_EQ(gif.Canvases.size(), steps.size());
    unsigned own = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const std::vector<uint8_t> frame = MakeFrame(Width, Height, steps[i]);
        EXPECT_EQ(gif.Canvases[i], Rgb(frame.data(), Width * Height)) << "decoded frame " << i;
        own += gif.OwnPalette[i] ? 1 : 0;
    }
    EXPECT_EQ(own, 8u) << "the frames the samples left out";
    EXPECT_FALSE(gif.OwnPalette[0]);
    EXPECT_FALSE(gif.OwnPalette[39]) << "the last frame is always sampled";
}

// A frame of more than 256 colours (a gradient behind the chart) goes through the quantizer:
// a thin antialiased line keeps its colour, its edge pixels stay between line and background,
// and the background stays close.
TEST(GifAnimationTest, AThinLineKeepsItsColourInAFrameOfManyColours) {
    constexpr unsigned width = 200, height = 100;
    std::vector<uint8_t> rgba(size_t{width} * height * 4, 255);
    auto at = [&](unsigned x, unsigned y) { return &rgba[(size_t{y} * width + x) * 4]; };
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            at(x, y)[0] = static_cast<uint8_t>(40 + x), at(x, y)[1] = static_cast<uint8_t>(60 + y),
            at(x, y)[2] = 200;
    // A 1-pixel line on row 50, in red, with half-covered pixels on rows 49 and 51.
    const uint8_t line[3] = {230, 20, 30};
    for (unsigned x = 20; x < 180; ++x) {
        std::memcpy(at(x, 50), line, 3);
        for (unsigned y : {49u, 51u})
            for (int c = 0; c < 3; ++c) at(x, y)[c] = static_cast<uint8_t>((at(x, y)[c] + line[c]) / 2);
    }
    TempFolder temp("gif-test");
    std::string error;
    auto sink = MakeSink(temp.Path + "line.gif", SinkOptions{width, height, 10, 0}, error);
    ASSERT_TRUE(sink != nullptr) << error;
    Frame frame;
    frame.Rgba = rgba;
    ASSERT_TRUE(sink->Encode(frame, error)) << error;
    ASSERT_TRUE(sink->Write(frame, error)) << error;
    ASSERT_TRUE(sink->Finish(error)) << error;
    const auto gif = ReadGif(temp.Path + "line.gif");
    ASSERT_EQ(gif.Error, "");
    ASSERT_EQ(gif.Canvases.size(), 1u);
    EXPECT_EQ(gif.Delays, std::vector<unsigned>({10}));
    int worstLine = 0, worstEdge = 0, worstBackground = 0;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const uint8_t *decoded = &gif.Canvases[0][(size_t{y} * width + x) * 3];
            int difference = 0;
            for (int c = 0; c < 3; ++c) difference = std::max(difference, std::abs(decoded[c] - at(x, y)[c]));
            const bool onLine = x >= 20 && x < 180 && y >= 49 && y <= 51;
            int &worst = !onLine ? worstBackground : y == 50 ? worstLine : worstEdge;
            worst = std::max(worst, difference);
        }
    EXPECT_LE(worstLine, 4) << "the line's own pixels";
    EXPECT_LE(worstEdge, 12) << "the line's antialiased edge";
    EXPECT_LE(worstBackground, 12) << "the gradient behind it";
}

// Both animation files are streamed into a temporary file that takes the output's name at
// the end only.
TEST(AnimationFilesTest, ARenderThatStopsLeavesTheEarlierFileAndNoPartOfItsOwn) {
    constexpr unsigned width = 61, height = 37;
    for (const char *extension : {".webp", ".gif"}) {
        SCOPED_TRACE(extension);
        TempFolder temp("animation-test");
        const std::string path = temp.Path + "kept" + extension;
        { std::ofstream(path, std::ios::binary) << "earlier"; }
        std::string error;
        {
            auto sink = MakeSink(path, SinkOptions{width, height, 20, 0}, error);
            ASSERT_TRUE(sink != nullptr) << error;
            FramePipeline pipeline(*sink, 2);
            for (unsigned k = 0; k < 4; ++k) {
                Frame frame;
                frame.Rgba = MakeFrame(width, height, k);
                frame.Index = k;
                frame.Time = 50 * k;
                EXPECT_TRUE(pipeline.Put(std::move(frame), error)) << error;
            }
            EXPECT_TRUE(pipeline.Finish(error)) << error;
        } // the sink goes without Finish, as when a render is stopped
        EXPECT_EQ(FileBytes(path), "earlier");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path), {}), 1) << "a temporary file was left";
    }

    TempFolder temp("animation-test");
    struct Case {
        std::string Name;
        unsigned Width, Height;
        std::string Message;
    };
    const Case cases[] = {
        {"no/such/folder.webp", width, height, "cannot write " + temp.Path + "no/such/folder.webp"},
        {"no/such/folder.gif", width, height, "cannot write " + temp.Path + "no/such/folder.gif"},
        {"huge.gif", 70000, 1, "a GIF is at most 65535 pixels wide and high, not 70000x1"},
    };
    for (const Case &c : cases) {
        std::string error;
        auto sink = MakeSink(temp.Path + c.Name, SinkOptions{c.Width, c.Height, 20, 0}, error);
        ASSERT_TRUE(sink != nullptr) << error;
        FramePipeline pipeline(*sink, 0);
        Frame frame;
        frame.Rgba = MakeFrame(c.Width, c.Height, 0);
        EXPECT_FALSE(pipeline.Put(std::move(frame), error)) << c.Name;
        EXPECT_NE(error.find(c.Message), std::string::npos) << error;
        EXPECT_FALSE(std::filesystem::exists(temp.Path + c.Name));
    }
}

// Premultiplied colours made straight: each colour channel times 255 over alpha, rounded to
// the nearest, at most 255 (a colour above its alpha cannot come from blending, but is kept
// in range); alpha 0 leaves no colour, alpha 255 leaves the pixel as it is.
TEST(StraightAlphaTest, ColoursAreDividedByAlphaRounded) {
    struct Case {
        uint8_t Premultiplied[4], Straight[4];
    };
    const Case cases[] = {
        {{10, 200, 255, 255}, {10, 200, 255, 255}}, // opaque: as it is
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{7, 9, 1, 0}, {0, 0, 0, 0}},               // nothing to see, no colour kept
        {{64, 32, 0, 128}, {128, 64, 0, 128}},      // 64 * 255 / 128 = 127.5, rounded up
        {{1, 0, 1, 3}, {85, 0, 85, 3}},             // 255 / 3
        {{2, 1, 0, 3}, {170, 85, 0, 3}},
        {{100, 50, 25, 200}, {128, 64, 32, 200}},   // 127.5, 63.75, 31.875
        {{1, 1, 1, 254}, {1, 1, 1, 254}},
        {{200, 0, 0, 100}, {255, 0, 0, 100}},       // above its alpha: at most 255
    };
    std::vector<uint8_t> pixels;
    for (const Case &c : cases) pixels.insert(pixels.end(), c.Premultiplied, c.Premultiplied + 4);
    StraightenAlpha(pixels.data(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(pixels[i * 4 + k], cases[i].Straight[k]) << "pixel " << i << ", channel " << k;
}

// A transparent frame whose bands start in a clear margin but hold a flat coloured plot packs
// as small as the flat colour does: run-length matches (distance 1) cannot repeat a four-byte
// pixel, and taking them for the whole band left 295 KB of the 1.2 MB of pixels.
TEST(PngEncodingTest, AClearMarginBeforeAColouredPlotStillPacksSmall) {
    const unsigned width = 640, height = 480;
    std::vector<uint8_t> frame(size_t{width} * height * 4, 0);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 100; x < width; ++x) {
            uint8_t *p = &frame[(size_t{y} * width + x) * 4];
            p[0] = 0x1B, p[1] = 0x22, p[2] = 0x30, p[3] = 0xFF;
        }
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(EncodePng(frame.data(), width, height, PngSettings{1, true}, bytes, error)) << error;
    EXPECT_LT(bytes.size(), 20000u);
}
