// Transparent frames end to end: a scene whose background has alpha below FF renders to
// files that keep alpha, with straight colours that compose over any backdrop as the same
// scene rendered over that backdrop does.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include "PngImage.h"
#include "StageProgram.h"
#include "TempFolder.h"
#include "WebpDecoding.h"

using namespace testing_files;

namespace {

// Lines in the plug-in's own frame (layout none: y -1..1 over the height, row 60 at y 0): a
// row fully covered, a row faded to half by the line's opacity, and a diagonal whose
// antialiased edge covers pixels in part.
const char *LinesScene = R"(canvas 160x120
fps 2
duration 1s
background BACKGROUND
chart c
range c xmin=-1 xmax=1 ymin=-1 ymax=1
line h chart=c
load h file=row.txt
line f chart=c
load f file=faded.txt
alpha f value=128
line d chart=c
load d file=diagonal.txt
show h
show f
show d
show c
layout none
)";

// The chart layer's text, axes and translucent gridlines, and the plug-in's lines, one faded.
const char *ChromeScene = R"(canvas 320x200
fps 2
duration 1s
background BACKGROUND
chart c
title c text=Alpha subtitle="over anything"
range c xmin=0 xmax=10 ymin=0 ymax=300
xaxis c grid=yes title=Days
yaxis c grid=yes
line l chart=c
load l file=rising.txt
line f chart=c
load f file=level.txt
alpha f value=50%
show l
show f
show c
)";

std::string WithBackground(std::string scene, const std::string &background) {
    scene.replace(scene.find("BACKGROUND"), 10, background);
    return scene;
}

std::string FileBytes(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class TransparentOutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Write("row.txt", "-1\t0\t3366CCFF\r\n1\t0\t3366CCFF\r\n");
        Write("faded.txt", "-1\t0.5\t3366CCFF\r\n1\t0.5\t3366CCFF\r\n");
        Write("diagonal.txt", "-1\t-0.8\tE08020FF\r\n1\t0.9\tE08020FF\r\n");
        Write("rising.txt", "0\t100\tE08020FF\r\n4\t120\tE08020FF\r\n10\t280\tE08020FF\r\n");
        Write("level.txt", "0\t150\t3366CCFF\r\n10\t160\t3366CCFF\r\n");
    }
    std::string Write(const std::string &name, const std::string &text) {
        std::ofstream(Folder + name, std::ios::binary) << text;
        return Folder + name;
    }
    // Renders `scene` with `background` to `out` (a name in the folder); its run's output.
    Outcome Render(const char *scene, const std::string &background, const std::string &out,
                   const std::string &options = "") {
        const std::string path = Write("s.scene", WithBackground(scene, background));
        return RunStage(STAGE_PROGRAM, "render '" + path + "' -o '" + Folder + out + "' --quiet --strict " + options);
    }
    TempFolder Temp{"transparent-test"};
    std::string Folder = Temp.Path;
};

// The PNG's colour type, from its header: 2 RGB, 6 RGBA.
int ColourType(const std::string &path) {
    const std::string bytes = FileBytes(path);
    return bytes.size() > 25 ? static_cast<uint8_t>(bytes[25]) : -1;
}

} // namespace

// Each transparent frame composed over its backdrop (straight alpha: colour * a + backdrop *
// (1 - a)) against the same scene rendered opaque on that backdrop. Both frames are rounded
// to 8 bits where they are drawn, and the transparent one again when its colour is made
// straight (half a level times alpha), so they may differ by a level or two: the bound is
// 2 / 255 a channel. A line composed with the wrong alpha (a fade or an antialiased edge
// written opaque) is tens of levels off.
TEST_F(TransparentOutputTest, ATransparentFrameComposedOverABackdropIsTheFrameRenderedOnIt) {
    struct Backdrop {
        const char *Transparent, *Opaque;
        int Level; // of each channel
    };
    const Backdrop backdrops[] = {{"#FFFFFF00", "#FFFFFFFF", 255}, {"#00000000", "#000000FF", 0}};
    struct Drawing {
        const char *Name, *Scene, *Options;
    };
    const Drawing drawings[] = {{"lines", LinesScene, ""},
                                {"chart layer", ChromeScene, ""},
                                {"chart layer, 4 samples resolved", ChromeScene, "--samples 4"}};
    for (const Drawing &d : drawings)
        for (const Backdrop &b : backdrops) {
            SCOPED_TRACE(std::string(d.Name) + " over " + b.Opaque);
            ASSERT_EQ(Render(d.Scene, b.Transparent, "clear.png", d.Options).Exit, 0);
            ASSERT_EQ(Render(d.Scene, b.Opaque, "opaque.png", d.Options).Exit, 0);
            EXPECT_EQ(ColourType(Folder + "clear.png"), 6) << "RGBA";
            EXPECT_EQ(ColourType(Folder + "opaque.png"), 2) << "RGB, as before";
            const Image clear = ReadPng(Folder + "clear.png"), opaque = ReadPng(Folder + "opaque.png");
            ASSERT_EQ(clear.Rgba.size(), opaque.Rgba.size());
            double worst = 0;
            unsigned partial = 0;
            for (size_t i = 0; i < clear.Rgba.size(); i += 4) {
                const double a = clear.Rgba[i + 3] / 255.0;
                partial += clear.Rgba[i + 3] > 0 && clear.Rgba[i + 3] < 255 ? 1 : 0;
                for (int c = 0; c < 3; ++c) {
                    const double composed = clear.Rgba[i + c] * a + b.Level * (1 - a);
                    worst = std::max(worst, std::abs(composed - opaque.Rgba[i + c]));
                }
            }
            EXPECT_LE(worst, 2.0) << "levels apart at worst";
            EXPECT_GT(partial, 200u) << "edges and fades drawn in part over transparency";
        }
}

// Where a line covers a pixel whole the pixel is opaque in the line's colour; where its
// opacity is 128 the pixel's alpha is 128 and its colour still the line's; where nothing is
// drawn the pixel is fully transparent.
TEST_F(TransparentOutputTest, CoveredPixelsAreOpaqueFadedOnesHalfAndUntouchedOnesClear) {
    for (const char *background : {"#FFFFFF00", "#00000000", "#20406000"}) {
        SCOPED_TRACE(background);
        ASSERT_EQ(Render(LinesScene, background, "clear.png").Exit, 0);
        const Image image = ReadPng(Folder + "clear.png");
        ASSERT_EQ(image.Width, 160u);
        EXPECT_EQ(image.At(40, 60), 0x3366CCFFu) << "the row the line covers";
        const uint32_t faded = image.At(40, 30);
        EXPECT_NEAR(static_cast<int>(faded & 0xFF), 128, 1) << "the faded line's alpha";
        const int line[3] = {0x33, 0x66, 0xCC};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(static_cast<int>(faded >> (24 - 8 * c) & 0xFF), line[c], 2) << "its colour, channel " << c;
        EXPECT_EQ(image.At(150, 110), 0u) << "untouched";
        EXPECT_EQ(image.At(5, 5), 0u) << "untouched";
    }
}

// A background with some alpha keeps it: #FFFFFF80 is white at alpha 128 where nothing is
// drawn, and opaque under the line.
TEST_F(TransparentOutputTest, APartlyTransparentBackgroundKeepsItsAlpha) {
    ASSERT_EQ(Render(LinesScene, "#FFFFFF80", "half.png").Exit, 0);
    const Image image = ReadPng(Folder + "half.png");
    ASSERT_EQ(image.Width, 160u);
    EXPECT_EQ(image.At(5, 5), 0xFFFFFF80u);
    EXPECT_EQ(image.At(40, 60), 0x3366CCFFu);
}

// The animated WebP of a transparent scene says it has alpha and decodes to the PNG frames;
// an opaque scene's has none.
TEST_F(TransparentOutputTest, AWebpHasAlphaOnlyWhenTheBackgroundHasAndDecodesToTheFrames) {
    for (const char *background : {"#FFFFFF00", "#FFFFFFFF"}) {
        SCOPED_TRACE(background);
        const bool transparent = std::string(background) != "#FFFFFFFF";
        ASSERT_EQ(Render(LinesScene, background, "out.webp").Exit, 0);
        ASSERT_EQ(Render(LinesScene, background, "frames/").Exit, 0);
        const std::string bytes = FileBytes(Folder + "out.webp");
        WebPBitstreamFeatures features;
        ASSERT_EQ(WebPGetFeatures(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), &features),
                  VP8_STATUS_OK);
        EXPECT_EQ(features.has_alpha != 0, transparent);
        EXPECT_NE(features.has_animation, 0);
        const AnimationDecoder animation = DecodeAnimation(bytes);
        ASSERT_NE(animation, nullptr);
        WebPAnimDecoder *decoder = animation.get();
        uint8_t *pixels = nullptr;
        int until = 0;
        ASSERT_TRUE(WebPAnimDecoderGetNext(decoder, &pixels, &until));
        const Image first = ReadPng(Folder + "frames/frame-00000.png");
        ASSERT_EQ(first.Width, 160u);
        EXPECT_EQ(std::memcmp(first.Rgba.data(), pixels, first.Rgba.size()), 0) << "lossless, alpha and all";
    }
}

// Videos with alpha: a WebM of VP9 with its alpha plane (ffprobe shows the plane as the
// stream's ALPHA_MODE tag; the libvpx decoder gives it back), a MOV of ProRes 4444 with one
// (written from 10 bits a channel; ffmpeg's decoder says 12).
TEST_F(TransparentOutputTest, VideosKeepAlphaWhenFfmpegIsThere) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs ffmpeg and ffprobe (apt-get install ffmpeg)";
    struct Video {
        const char *Name, *Probe, *Expected, *Decoder; // Expected: how ffprobe's answer starts
    };
    const Video videos[] = {
        {"out.webm", "stream_tags=alpha_mode", "1", "-c:v libvpx-vp9"},
        {"out.mov", "stream=pix_fmt", "yuva444p", ""},
    };
    for (const Video &v : videos) {
        SCOPED_TRACE(v.Name);
        const Outcome run = Render(LinesScene, "#FFFFFF00", v.Name);
        ASSERT_EQ(run.Exit, 0) << run.Output;
        const std::string file = Folder + v.Name;
        FILE *probe = popen(("ffprobe -v error -select_streams v:0 -show_entries " + std::string(v.Probe) +
                             " -of csv=p=0 '" + file + "'").c_str(), "r");
        std::array<char, 128> line{};
        const bool read = std::fgets(line.data(), line.size(), probe) != nullptr;
        pclose(probe);
        ASSERT_TRUE(read);
        EXPECT_EQ(std::string(line.data()).rfind(v.Expected, 0), 0u) << line.data();
        const std::string png = Folder + "first.png";
        ASSERT_EQ(std::system(("ffmpeg -v error -y " + std::string(v.Decoder) + " -i '" + file +
                               "' -frames:v 1 -pix_fmt rgba '" + png + "'").c_str()), 0);
        const Image first = ReadPng(png);
        ASSERT_EQ(first.Width, 160u);
        EXPECT_LE(first.At(150, 110) & 0xFF, 2u) << "untouched: transparent";
        EXPECT_GE(first.At(40, 60) & 0xFF, 250u) << "under the line: opaque";
    }
}
