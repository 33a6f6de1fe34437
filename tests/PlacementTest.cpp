// Every point lands where the chart's own axes say, at any magnitude: series of years, dates
// with times, Unix seconds, billions, millionths and negative values are rendered by stage
// with its chart layer, and each frame is read from its pixels alone. The gridlines give the
// axes (their pixels, fitted against the tick values of the scene's fixed steps); three
// crosses in the data (at the start, the middle and the end of the series) give the ink: a
// cross's vertical stroke says where its x landed and its horizontal stroke where its y did.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FrameReading.h"
#include "PngImage.h"
#include "StageProgram.h"
#include "TempFolder.h"

using namespace testing_files;

namespace {

// A series given in the unit square and the user's numbers it stands for:
// x = X0 + SX * u, y = Y0 + SY * v.
struct Magnitude {
    const char *Name;
    double X0, SX, Y0, SY;
};

// The crosses' centres in the unit square, and the half-lengths of their strokes.
constexpr double Crosses[3][2] = {{0.135, 0.255}, {0.475, 0.675}, {0.855, 0.415}};
constexpr double ArmU = 0.06, ArmV = 0.1;
// The range shown, in the unit square: its edges fall between the ticks.
constexpr double RangeU[2] = {-0.013, 1.017}, RangeV[2] = {-0.021, 1.013};

std::string Number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// The point file of cross k: centre, up, down, centre, right, left, centre.
std::string CrossPoints(const Magnitude &m, int k) {
    const double u = Crosses[k][0], v = Crosses[k][1];
    const double path[7][2] = {{u, v}, {u, v + ArmV}, {u, v - ArmV}, {u, v}, {u + ArmU, v}, {u - ArmU, v}, {u, v}};
    std::string text;
    for (const auto &p : path)
        text += Number(m.X0 + m.SX * p[0]) + "\t" + Number(m.Y0 + m.SY * p[1]) + "\tFF0000FF\r\n";
    return text;
}

class Placement : public ::testing::Test {
  protected:
    // Renders the series' three crosses with the range (and an earlier range it glides from,
    // when `glideFrom` is given); `axes` "" draws axes with labels, otherwise the axis
    // statements' extra words.
    Image Render(const Magnitude &m, const std::string &axes, const Magnitude *glideFrom = nullptr) {
        std::string scene = "canvas 640x400\nfps 10\nduration 2s\nbackground #FFFFFFFF\nchart c\n"
                            "legend c at=none\n";
        scene += "xaxis c grid=yes step=" + Number(m.SX / 10) + " " + axes + "\n";
        scene += "yaxis c grid=yes step=" + Number(m.SY / 10) + " " + axes + "\n";
        auto range = [](const Magnitude &r) {
            return "xmin=" + Number(r.X0 + r.SX * RangeU[0]) + " xmax=" + Number(r.X0 + r.SX * RangeU[1]) +
                   " ymin=" + Number(r.Y0 + r.SY * RangeV[0]) + " ymax=" + Number(r.Y0 + r.SY * RangeV[1]);
        };
        scene += "range c " + range(glideFrom != nullptr ? *glideFrom : m) + "\n";
        for (int k = 0; k < 3; ++k) {
            const std::string name = "p" + std::to_string(k);
            std::ofstream(Temp.Path + name + ".txt", std::ios::binary) << CrossPoints(m, k);
            scene += "line " + name + " chart=c\nload " + name + " file=" + name + ".txt\nshow " + name + "\n";
        }
        scene += "show c\n";
        if (glideFrom != nullptr) scene += "at 0.2s\nrange c " + range(m) + " over=1s ease=smooth\n";
        std::ofstream(Temp.Path + "s.scene", std::ios::binary) << scene;
        const Outcome run = RunStage(STAGE_PROGRAM, "render '" + Temp.Path + "s.scene' -o '" + Temp.Path + "out.png' --quiet");
        EXPECT_EQ(run.Exit, 0) << run.Output << scene;
        return ReadPng(Temp.Path + "out.png");
    }

    // The axis the gridlines of one direction make, with the tick values of its step inside
    // the range.
    static AxisFit Axis(const Image &image, bool x, double from, double to, double step) {
        const std::vector<double> lines =
            x ? GridLines(image, true, image.Height * 3 / 10, image.Height * 6 / 10)
              : GridLines(image, false, image.Width * 3 / 10, image.Width * 7 / 10);
        std::vector<double> values;
        for (double k = std::ceil(std::min(from, to) / step); k * step <= std::max(from, to); ++k) values.push_back(k * step);
        if (!x) std::reverse(values.begin(), values.end()); // rows count down the values
        EXPECT_EQ(lines.size(), values.size()) << (x ? "x" : "y") << " gridlines against the ticks of step " << step;
        if (lines.size() != values.size() || values.size() < 2) return {};
        return FitAxis(values, lines);
    }

    TempFolder Temp{"placement"};
};

const Magnitude Magnitudes[] = {
    {"near zero", 0, 10, 0, 1},
    {"years and prices", 2004.2, 5, 68, 700},
    {"a day in fractional years", 2008.5, 1.0 / 365, 100, 5},
    {"a day of Unix seconds", 1.7e9, 86400, 0, 1},
    {"a minute of Unix seconds", 1700000000, 60, 20, 0.5},
    {"volumes in billions", 0, 100, 2e9, 3e9},
    {"hundreds of millions", 1000, 10, 1.6e8, 9.5e8},
    {"millionths", 0, 5e-6, 1e-6, 4e-6},
    {"negative values", -5000, 100, -3.2e5, 1e3},
};

} // namespace

TEST_F(Placement, EveryCrossLandsWithinHalfAPixelOfWhereTheAxesTicksPutIt) {
    for (const Magnitude &m : Magnitudes) {
        SCOPED_TRACE(m.Name);
        const Image image = Render(m, "");
        ASSERT_GT(image.Width, 0u);
        const AxisFit x = Axis(image, true, m.X0 + m.SX * RangeU[0], m.X0 + m.SX * RangeU[1], m.SX / 10);
        const AxisFit y = Axis(image, false, m.Y0 + m.SY * RangeV[0], m.Y0 + m.SY * RangeV[1], m.SY / 10);
        if (x.Scale == 0 || y.Scale == 0) continue;
        EXPECT_LT(x.Residual, 0.6) << "the x gridlines stand evenly";
        EXPECT_LT(y.Residual, 0.6) << "the y gridlines stand evenly";
        for (const auto &c : Crosses) {
            const double ex = x.Pixel(m.X0 + m.SX * c[0]), ey = y.Pixel(m.Y0 + m.SY * c[1]);
            const Cross got = MeasureCross(image, ex, ey);
            EXPECT_NEAR(got.X, ex, 0.5) << "x of the cross at u=" << c[0];
            EXPECT_NEAR(got.Y, ey, 0.5) << "y of the cross at v=" << c[1];
        }
    }
}

// Without axes (so the plot's size does not depend on the labels' widths), a series and its
// range shifted or scaled together ink the same pixels as the series near zero.
TEST_F(Placement, ASeriesShiftedOrScaledWithItsRangeInksTheSamePixels) {
    const Magnitude base = Magnitudes[0];
    const Image reference = Render(base, "at=none");
    ASSERT_GT(reference.Width, 0u);
    for (const Magnitude &m : Magnitudes) {
        SCOPED_TRACE(m.Name);
        const Image image = Render(m, "at=none");
        ASSERT_EQ(image.Width, reference.Width);
        double worst = 0;
        size_t differing = 0;
        for (unsigned y = 0; y < image.Height; ++y)
            for (unsigned x = 0; x < image.Width; ++x) {
                const double d = std::fabs(Redness(image, x, y) - Redness(reference, x, y));
                worst = std::max(worst, d);
                differing += d > 0.05;
            }
        EXPECT_LT(worst, 0.1) << differing << " pixels differ in red by more than 5%";
    }
}

// A range that glides across six orders of magnitude, from a billion wide to a thousand: the
// frame is chosen from both ranges, and the last frame places the crosses as a fixed range
// does.
TEST_F(Placement, ARangeThatGlidesAcrossOrdersOfMagnitudeEndsWhereTheAxesSay) {
    const Magnitude wide{"wide", 0, 1e9, 0, 1e9}, narrow{"narrow", 1e6, 1000, 5e5, 1000};
    const Image image = Render(narrow, "", &wide);
    ASSERT_GT(image.Width, 0u);
    const AxisFit x = Axis(image, true, narrow.X0 + narrow.SX * RangeU[0], narrow.X0 + narrow.SX * RangeU[1], 100);
    const AxisFit y = Axis(image, false, narrow.Y0 + narrow.SY * RangeV[0], narrow.Y0 + narrow.SY * RangeV[1], 100);
    ASSERT_NE(x.Scale, 0);
    ASSERT_NE(y.Scale, 0);
    for (const auto &c : Crosses) {
        const double ex = x.Pixel(narrow.X0 + narrow.SX * c[0]), ey = y.Pixel(narrow.Y0 + narrow.SY * c[1]);
        const Cross got = MeasureCross(image, ex, ey);
        EXPECT_NEAR(got.X, ex, 0.5);
        EXPECT_NEAR(got.Y, ey, 0.5);
    }
}
