// The same scene drawn two ways: by stage on Linux with our OpenGL layer, and by the
// Windows plug-in DLLs on Direct3D 9 under Wine (WinHost.exe), of the 64-bit or the 32-bit
// build (WINDOWS_BUILD, WINE_BITS). Their frames must show the same geometry: background,
// lines, the clip edge, and labels at the same anchors.
#include <png.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempFolder.h"

namespace {

struct Image {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Rgb;
    std::array<int, 3> At(int x, int y) const {
        const uint8_t *p = &Rgb[(static_cast<size_t>(y) * Width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

Image ReadPng(const std::string &path) {
    Image image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
    png.format = PNG_FORMAT_RGB;
    image.Width = static_cast<int>(png.width), image.Height = static_cast<int>(png.height);
    image.Rgb.resize(PNG_IMAGE_SIZE(png));
    png_image_finish_read(&png, nullptr, image.Rgb.data(), 0, nullptr);
    return image;
}

Image ReadBmp(const std::string &path) { // 32-bit, top-down, as WinHost writes it
    Image image;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (d.size() < 54) return image;
    uint32_t offset;
    int32_t w, h;
    std::memcpy(&offset, &d[10], 4);
    std::memcpy(&w, &d[18], 4);
    std::memcpy(&h, &d[22], 4);
    image.Width = w, image.Height = std::abs(h);
    image.Rgb.resize(static_cast<size_t>(w) * image.Height * 3);
    for (int i = 0; i < w * image.Height; ++i)
        for (int c = 0; c < 3; ++c) image.Rgb[i * 3 + c] = d[offset + i * 4 + 2 - c];
    return image;
}

using Class = bool (*)(std::array<int, 3>);
bool Red(std::array<int, 3> p) { return p[0] > 170 && p[1] < 100 && p[2] < 100; }
bool Greenish(std::array<int, 3> p) { return p[1] > p[0] + 40 && p[1] > p[2] + 40; }
bool Ink(std::array<int, 3> p) { return p[0] > 110 && p[1] > 110 && p[2] > 110; } // axes, ticks, labels

// The share of pixels of class `c` in `a` that have one of the same class in `b` within
// `reach` pixels.
double Matched(const Image &a, const Image &b, Class c, int reach, int *count) {
    int total = 0, matched = 0;
    for (int y = 0; y < a.Height; ++y)
        for (int x = 0; x < a.Width; ++x) {
            if (!c(a.At(x, y))) continue;
            ++total;
            bool found = false;
            for (int dy = -reach; dy <= reach && !found; ++dy)
                for (int dx = -reach; dx <= reach && !found; ++dx) {
                    const int X = x + dx, Y = y + dy;
                    found = X >= 0 && Y >= 0 && X < b.Width && Y < b.Height && c(b.At(X, Y));
                }
            matched += found;
        }
    *count = total;
    return total == 0 ? 0 : static_cast<double>(matched) / total;
}

int RightmostOf(const Image &a, Class c) {
    int right = -1;
    for (int y = 0; y < a.Height; ++y)
        for (int x = 0; x < a.Width; ++x)
            if (c(a.At(x, y))) right = std::max(right, x);
    return right;
}

const char *Scene = R"(canvas 320x240
fps 10
duration 2s
background #101820FF
camera main slot=0
look main eye=0,0,-1.2 at=0,0,0 fov=90
chart c
style c axes=yes background=#283040FF
axes c width=0.008 xcolor=#FFFFFFFF ycolor=#FFFFFFFF xstep=0.5 ystep=0.5 x=below y=left
font c size=0.06 face=Arial
range c xmin=-1 xmax=1 ymin=-1 ymax=1
move c top=0.8 left=-0.9 width=1.8 height=1.6
show c
line red chart=c
load red file=red.txt
clip red right=0.6
show red
line green chart=c
load green file=green.txt
alpha green value=128
show green
at 0s
look main eye=0.15,0.1,-1.4 at=0,0,0 fov=90 over=1s ease=smooth
)";

class WineFrames : public ::testing::Test {
  protected:
    testing_files::TempFolder Temp{"wine-frames"};
    std::string Folder = Temp.Path;
};

std::string Points(double (*f)(double), const char *color) {
    std::string s;
    char line[64];
    for (int i = 0; i <= 400; ++i) {
        const double x = -1 + i / 200.0;
        std::snprintf(line, sizeof line, "%.4f\t%.4f\t%s\r\n", x, f(x), color);
        s += line;
    }
    return s;
}

} // namespace

TEST_F(WineFrames, WindowsFramesShowTheSameChartAsLinuxFrames) {
    std::ofstream(Folder + "scene.scene") << Scene;
    std::ofstream(Folder + "red.txt", std::ios::binary) << Points([](double x) { return 0.5 * std::sin(3 * x); }, "FF2020FF");
    std::ofstream(Folder + "green.txt", std::ios::binary) << Points([](double x) { return -0.4 + 0.3 * x; }, "20FF20FF");
    const std::string build = WINDOWS_BUILD;
    for (const char *f : {"LINOVA.dll", "ORBITA.dll", "tests/windows/WinHost.exe"})
        ASSERT_EQ(std::system(("cp '" + build + "/" + f + "' '" + Folder + "'").c_str()), 0) << f;

    const std::string wine = "LINOVA_WINE_BITS=" WINE_BITS " bash -c \". '" WINE_SCRIPTS "/wine-env.sh' && cd '" + Folder +
                             "' && run_wine WinHost.exe scene.scene 1.5s windows.bmp\" 2>&1";
    FILE *pipe = popen(wine.c_str(), "r");
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    const int status = pclose(pipe);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << out;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("0 blocks left, 0 unknown releases"), std::string::npos) << out;
    ASSERT_EQ(std::system(("GALLIUM_DRIVER=llvmpipe '" STAGE_PROGRAM "' render '" + Folder + "scene.scene' -o '" +
                           Folder + "linux.png' --at 1.5s --quiet --strict >/dev/null")
                              .c_str()),
              0);

    const Image linux = ReadPng(Folder + "linux.png"), windows = ReadBmp(Folder + "windows.bmp");
    ASSERT_EQ(linux.Width, 320);
    ASSERT_EQ(windows.Width, 320);
    ASSERT_EQ(windows.Height, 240);
    auto near = [](std::array<int, 3> a, std::array<int, 3> b) {
        return std::abs(a[0] - b[0]) <= 3 && std::abs(a[1] - b[1]) <= 3 && std::abs(a[2] - b[2]) <= 3;
    };
    // Background outside and inside the plot.
    EXPECT_TRUE(near(linux.At(3, 3), {0x10, 0x18, 0x20}));
    EXPECT_TRUE(near(windows.At(3, 3), {0x10, 0x18, 0x20}));
    int inside = 0, agree = 0;
    for (int y = 40; y < 200; y += 7)
        for (int x = 60; x < 260; x += 7)
            if (near(linux.At(x, y), {0x28, 0x30, 0x40})) ++inside, agree += near(windows.At(x, y), {0x28, 0x30, 0x40});
    EXPECT_GT(inside, 100);
    EXPECT_GE(agree, inside * 95 / 100) << "the plot background covers the same pixels";
    // Lines: the same pixels within a pixel, both ways; the faded one mixed the same way.
    for (Class c : {Red, Greenish}) {
        int n1 = 0, n2 = 0;
        const double there = Matched(linux, windows, c, 1, &n1), back = Matched(windows, linux, c, 1, &n2);
        EXPECT_GT(n1, 50);
        EXPECT_GE(there, 0.9) << n1 << " pixels";
        EXPECT_GE(back, 0.9) << n2 << " pixels";
    }
    // The red line ends at its clip edge in both.
    EXPECT_NEAR(RightmostOf(linux, Red), RightmostOf(windows, Red), 2);
    // Axes, ticks and labels: the ink of each frame is found in the other. Glyphs come from
    // different font rasterisers, so labels match by place, not pixel for pixel.
    int i1 = 0, i2 = 0;
    EXPECT_GE(Matched(linux, windows, Ink, 3, &i1), 0.8) << i1;
    EXPECT_GE(Matched(windows, linux, Ink, 3, &i2), 0.8) << i2;
}
