// Line weight, dashes and the area under a line, read from frames stage renders: the ink a
// wide line carries across its direction on straight parts and at turns, a faded wide line
// that is never darker than its own colour where segments meet or cross, a width of 1 drawn
// as a line without one, dashes that stay where they are while a reveal grows, and an area
// that fills between its line and zero (or another line) and nowhere else.
#include <algorithm>
#include <cmath>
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

struct XY {
    double X, Y;
};

// How much of a pure colour over white a pixel holds, from a channel the colour lacks (green
// for red and blue): 0 white, 1 the colour.
double Coverage(const Image &image, int x, int y) {
    if (x < 0 || y < 0 || x >= static_cast<int>(image.Width) || y >= static_cast<int>(image.Height)) return 0;
    return 1.0 - PixelAt(image, static_cast<unsigned>(x), static_cast<unsigned>(y)).G / 255.0;
}

class Stroke : public ::testing::Test {
  protected:
    // A scene of one white chart without axes or legend over x and y from -1 to 1, with
    // `lines` (statements) after it; `points` written to p.txt in pure red.
    std::string Scene(const std::vector<XY> &points, const std::string &lines, const std::string &canvas = "640x400") {
        std::string file;
        for (const XY &p : points) file += std::to_string(p.X) + "\t" + std::to_string(p.Y) + "\tFF0000FF\r\n";
        std::ofstream(Temp.Path + "p.txt", std::ios::binary) << file;
        return "canvas " + canvas + "\nfps 10\nduration 1s\nbackground #FFFFFFFF\nchart c\n"
               "range c xmin=-1 xmax=1 ymin=-1 ymax=1\nxaxis c at=none\nyaxis c at=none\nlegend c at=none\n" + lines +
               "show c\n";
    }

    Image Still(const std::string &scene) {
        std::ofstream(Temp.Path + "s.scene", std::ios::binary) << scene;
        const Outcome run = RunStage(STAGE_PROGRAM, "render '" + Temp.Path + "s.scene' -o '" + Temp.Path + "out.png' --quiet");
        EXPECT_EQ(run.Exit, 0) << run.Output << scene;
        return ReadPng(Temp.Path + "out.png");
    }

    // Every frame of the scene's animation.
    std::vector<Image> Frames(const std::string &scene) {
        std::ofstream(Temp.Path + "s.scene", std::ios::binary) << scene;
        const Outcome run = RunStage(STAGE_PROGRAM, "render '" + Temp.Path + "s.scene' -o '" + Temp.Path + "f/' --quiet");
        EXPECT_EQ(run.Exit, 0) << run.Output << scene;
        std::vector<Image> frames;
        for (int k = 0; k < 10; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "f/frame-%05d.png", k);
            frames.push_back(ReadPng(Temp.Path + name));
        }
        return frames;
    }

    TempFolder Temp{"stroke"};
};

// A column's ink: its sum of coverage, and its centre.
struct ColumnInk {
    double Sum = 0, Centre = 0;
};
ColumnInk Column(const Image &image, int x) {
    ColumnInk c;
    double weighted = 0;
    for (int y = 0; y < static_cast<int>(image.Height); ++y) {
        const double v = Coverage(image, x, y);
        c.Sum += v, weighted += v * y;
    }
    if (c.Sum > 0) c.Centre = weighted / c.Sum;
    return c;
}

// A straight arm of the line between columns: its slope from the ink's centres, and the ink
// across its direction (a column's ink times the cosine of its angle), averaged.
struct Arm {
    double Slope = 0, Across = 0, At0 = 0; // y = At0 + Slope * x
};
Arm FitArm(const Image &image, int from, int to) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, sums = 0;
    for (int x = from; x <= to; ++x) {
        const ColumnInk c = Column(image, x);
        n += 1, sx += x, sy += c.Centre, sxx += double(x) * x, sxy += x * c.Centre, sums += c.Sum;
    }
    Arm a;
    a.Slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    a.At0 = (sy - a.Slope * sx) / n;
    a.Across = sums / n / std::sqrt(1 + a.Slope * a.Slope);
    return a;
}

} // namespace

// A V: two straight arms and a turn between them, at a gentle and a sharp angle, a line wider
// still, and a sharp turn drawn with samples and without antialiasing. Across the arms a column's ink times the arm's cosine is the width; about the
// turn, the ink of the columns around it over the length of line in them.
TEST_F(Stroke, AWideLineCarriesItsWidthOfInkAcrossStraightPartsAndTurns) {
    struct Case {
        const char *Name;
        double Rise; // of each arm, in y units over its 0.8 in x
        double Width;
        const char *Setting = ""; // of the whole scene
    };
    const Case cases[] = {{"a gentle turn", 0.4, 3},
                          {"a sharp turn", 1.6, 3},
                          {"a wider line", 1.0, 6},
                          {"four samples a pixel", 1.6, 3, "samples 4\n"},
                          {"no antialiasing", 1.6, 3, "antialias no\n"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.Name);
        const std::vector<XY> v = {{-0.8, 0.5 * k.Rise}, {0, -0.5 * k.Rise}, {0.8, 0.5 * k.Rise}};
        const Image image =
            Still(k.Setting + Scene(v, "line l chart=c width=" + std::to_string(k.Width) + "\nload l file=p.txt\nshow l\n"));
        // The turn's column lies midway between the arms' ends, found from the ink.
        int first = -1, last = -1;
        for (int x = 0; x < static_cast<int>(image.Width); ++x)
            if (Column(image, x).Sum > 0.5) last = x, first = first < 0 ? x : first;
        ASSERT_GT(last - first, 200);
        const int middle = (first + last) / 2, reach = (last - first) / 2;
        const Arm left = FitArm(image, first + reach / 5, middle - reach / 3);
        const Arm right = FitArm(image, middle + reach / 3, last - reach / 5);
        EXPECT_NEAR(left.Across, k.Width, 0.5);
        EXPECT_NEAR(right.Across, k.Width, 0.5);
        // About the turn: the columns within 12 pixels of the arms' meeting point.
        const double turnX = (right.At0 - left.At0) / (left.Slope - right.Slope);
        const int from = static_cast<int>(std::lround(turnX)) - 12, to = static_cast<int>(std::lround(turnX)) + 12;
        double ink = 0;
        for (int x = from; x <= to; ++x) ink += Column(image, x).Sum;
        const double length = (turnX - (from - 0.5)) * std::sqrt(1 + left.Slope * left.Slope) +
                              ((to + 0.5) - turnX) * std::sqrt(1 + right.Slope * right.Slope);
        EXPECT_NEAR(ink / length, k.Width, 0.5) << "about the turn at x " << turnX;
    }
}

// A faded wide line over white: where its segments meet at sharp turns, where it doubles
// back over itself and where it crosses itself, no pixel is darker than the line's colour at
// its opacity, as it would be if two segments blended it.
TEST_F(Stroke, AFadedWideLineIsNeverDarkerThanItsOwnColour) {
    const std::vector<XY> path = {{-0.9, -0.6}, {-0.6, 0.7}, {-0.4, -0.7}, {-0.2, 0.6}, {0.3, 0.6},
                                  {-0.1, 0.55}, {0.5, -0.5}, {0.7, 0.7}, {0.2, -0.2}, {0.9, 0.1}};
    struct Case {
        const char *Width, *Setting;
    };
    for (const Case &k : {Case{"3", ""}, Case{"8", ""}, Case{"8", "samples 4\n"}}) {
        SCOPED_TRACE(std::string("width ") + k.Width + " " + k.Setting);
        const Image image = Still(k.Setting + Scene(path, std::string("line l chart=c width=") + k.Width +
                                                              "\nload l file=p.txt\nalpha l value=50%\nshow l\n"));
        double darkest = 0, ink = 0;
        for (unsigned y = 0; y < image.Height; ++y)
            for (unsigned x = 0; x < image.Width; ++x) {
                const double c = Coverage(image, static_cast<int>(x), static_cast<int>(y));
                darkest = std::max(darkest, c), ink += c;
            }
        EXPECT_GT(ink, 500); // the line is there
        // One blend at half opacity covers half; two would cover three quarters.
        EXPECT_LE(darkest, 0.5 + 1.5 / 255) << "a pixel blended twice";
    }
}

// width=1 is the line as drawn without a width, pixel for pixel, smooth or with samples.
TEST_F(Stroke, WidthOneIsTheLineWithoutAWidth) {
    const std::vector<XY> path = {{-0.9, -0.6}, {-0.5, 0.7}, {-0.45, -0.7}, {0.2, 0.3}, {0.9, 0.1}};
    for (const char *setting : {"", "samples 4\n", "antialias no\n"}) {
        SCOPED_TRACE(setting);
        const Image plain = Still(setting + Scene(path, "line l chart=c\nload l file=p.txt\nshow l\n"));
        const Image one = Still(setting + Scene(path, "line l chart=c width=1\nload l file=p.txt\nshow l\n"));
        ASSERT_EQ(plain.Width, one.Width);
        EXPECT_TRUE(plain.Rgba == one.Rgba);
    }
}

// A dashed line revealed from left to right: every dash a frame shows stands where the next
// frame shows it; the pattern is anchored to the line's start, not to the reveal's head.
TEST_F(Stroke, DashesKeepTheirPlaceWhileTheRevealGrows) {
    const std::vector<XY> path = {{-0.9, -0.5}, {-0.3, 0.2}, {0.2, -0.1}, {0.9, 0.4}};
    const std::vector<Image> frames =
        Frames(Scene(path, "line l chart=c width=3 dash=9,5\nload l file=p.txt\nclip l right=0\nshow l\n"
                           "at 0s\nclip l right=1 over=1s\n"));
    int compared = 0;
    for (size_t k = 1; k + 1 < frames.size(); ++k) {
        const Image &now = frames[k], &next = frames[k + 1];
        // The head of this frame's reveal: its rightmost inked column.
        int head = -1;
        for (int x = 0; x < static_cast<int>(now.Width); ++x)
            if (Column(now, x).Sum > 0.2) head = x;
        ASSERT_GT(head, 0) << "frame " << k;
        int gaps = 0;
        for (int x = 0; x < head - 2; ++x) {
            EXPECT_NEAR(Column(now, x).Sum, Column(next, x).Sum, 0.02) << "column " << x << ", frames " << k << " and " << k + 1;
            gaps += Column(now, x).Sum < 0.05 && Column(now, x + 1).Sum > 0.05;
            ++compared;
        }
        EXPECT_GT(gaps, 1) << "frame " << k << " shows dashes";
    }
    EXPECT_GT(compared, 1000);
}

// An area: ink from the line down (or up) to its baseline, none beyond; revealed with its
// line. The area is blue, the line red (3 pixels wide), both opaque; x from -0.8 to 0.8.
TEST_F(Stroke, AnAreaFillsBetweenItsLineAndItsBaselineOnly) {
    struct Case {
        const char *Name;
        double Y;             // of the line (flat)
        std::string Area;     // the area statement's parameters
        double BaseY;         // of what it reaches to
        double Revealed;      // the line's clip right
    };
    const Case cases[] = {{"to zero, above it", 0.5, "", 0, 1},
                          {"to zero, below it", -0.4, "to=zero", 0, 1},
                          {"to another line", 0.6, "to=low", -0.3, 1},
                          {"revealed to the middle", 0.5, "", 0, 0.5}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.Name);
        std::string low;
        if (k.BaseY != 0) {
            std::ofstream(Temp.Path + "low.txt", std::ios::binary)
                << "-0.8\t" << k.BaseY << "\tFFFFFF00\r\n0.8\t" << k.BaseY << "\tFFFFFF00\r\n";
            low = "line low chart=c\nload low file=low.txt\nshow low\n";
        }
        const Image image = Still(Scene({{-0.8, k.Y}, {0.8, k.Y}},
                                        low + "line l chart=c width=3\nload l file=p.txt\narea l fill=#0000FFFF " + k.Area +
                                            "\nclip l right=" + std::to_string(k.Revealed) + "\nshow l\n"));
        // The plot: x and y from -1 to 1 over the area the chart layer gives it; rows of
        // the line and the baseline found from the columns' colours.
        auto blue = [&](int x, int y) {
            const Rgb p = PixelAt(image, static_cast<unsigned>(x), static_cast<unsigned>(y));
            return p.B > 200 && p.R < 60 && p.G < 60;
        };
        int left = -1, right = -1;
        const int probe = static_cast<int>(image.Height) / 2 + (k.Y > 0 ? -8 : 8);
        for (int x = 0; x < static_cast<int>(image.Width); ++x)
            if (blue(x, probe)) right = x, left = left < 0 ? x : left;
        ASSERT_GT(right - left, 100) << "no area";
        for (int x = left + 3; x <= right - 3; x += 7) {
            int top = -1, bottom = -1;
            for (int y = 0; y < static_cast<int>(image.Height); ++y)
                if (blue(x, y)) bottom = y, top = top < 0 ? y : top;
            // Every pixel between top and bottom is blue: one band, no holes.
            for (int y = top; y <= bottom; ++y) EXPECT_TRUE(blue(x, y)) << "a hole at " << x << "," << y;
            // The band's ends are the line's row and the baseline's, in pixels of the plot.
            const double unit = (bottom - top + 1) / std::abs(k.Y - k.BaseY);
            EXPECT_NEAR((top + bottom) / 2.0, image.Height / 2.0 - unit * (k.Y + k.BaseY) / 2, unit * 0.02 + 1.5);
            EXPECT_FALSE(blue(x, top - 3));
            EXPECT_FALSE(blue(x, bottom + 3));
        }
        // Revealed with its line: the area's right end is the line's.
        int lineRight = -1;
        for (int x = 0; x < static_cast<int>(image.Width); ++x)
            for (int y = 0; y < static_cast<int>(image.Height); ++y) {
                const Rgb p = PixelAt(image, static_cast<unsigned>(x), static_cast<unsigned>(y));
                if (p.R > 200 && p.G < 80 && p.B < 80) lineRight = std::max(lineRight, x);
            }
        EXPECT_NEAR(right, lineRight, 1.5);
    }
}

// Bad values of width=, dash= and area are errors at their file:line:column.
TEST_F(Stroke, BadValuesAreErrorsAtTheirColumn) {
    struct Case {
        const char *Statement;
        const char *Expected;
    };
    const Case cases[] = {
        {"line m chart=c width=0", "s.scene:13:22: width must be pixels of the frame above 0 up to 100"},
        {"line m chart=c width=thick", "s.scene:13:22: width must be"},
        {"line m chart=c width=101", "s.scene:13:22: width must be"},
        {"line m chart=c dash=6,-4", "s.scene:13:21: dash must be solid, dashed, dotted, dash-dot"},
        {"line m chart=c dash=wavy", "s.scene:13:21: dash must be"},
        {"line m chart=c dash=1,2,3,4,5,6,7,8,9,10", "s.scene:13:21: dash must be"},
        {"area l to=l", "s.scene:13:11: to must be zero or another line's name"},
        {"area l fill=blue", "s.scene:13:13: fill must be"},
        {"area l to=nothing", "s.scene:13:11: 'nothing' is no line of this scene"},
        {"area l shade=yes", "s.scene:13:8: unknown parameter 'shade' for area"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.Statement);
        std::ofstream(Temp.Path + "s.scene", std::ios::binary)
            << Scene({{0, 0}, {1, 1}}, "line l chart=c\nload l file=p.txt\n") << k.Statement << "\n";
        const Outcome run = RunStage(STAGE_PROGRAM, "check '" + Temp.Path + "s.scene'");
        EXPECT_NE(run.Exit, 0);
        EXPECT_NE(run.Output.find(k.Expected), std::string::npos) << run.Output;
    }
    // A width on a chart stage does not lay out is refused, with why.
    std::ofstream(Temp.Path + "s.scene", std::ios::binary)
        << "layout none\nchart c\nline l chart=c width=3\n";
    const Outcome run = RunStage(STAGE_PROGRAM, "check '" + Temp.Path + "s.scene'");
    EXPECT_NE(run.Output.find("s.scene:3:16: line width= needs a chart that stage lays out"), std::string::npos)
        << run.Output;
    // So is an area under such a chart's line.
    std::ofstream(Temp.Path + "s.scene", std::ios::binary) << "layout none\nchart c\nline l chart=c\narea l\n";
    const Outcome area = RunStage(STAGE_PROGRAM, "check '" + Temp.Path + "s.scene'");
    EXPECT_NE(area.Output.find("s.scene:4:6: area needs a chart that stage lays out"), std::string::npos) << area.Output;
}

// A wide line is cut by its clip exactly where the one-pixel line is: the last column (or
// first row) with ink is the same for both, and the wide line is full up to it.
TEST_F(Stroke, AWideLineEndsWhereItsClipEnds) {
    struct Case {
        const char *Name;
        std::vector<XY> Path;
        const char *Clip;
        bool Rows; // the clip cuts rows (top=), not columns (right=)
    };
    const Case cases[] = {{"a reveal from the left", {{-0.9, 0.1}, {0.9, -0.1}}, "right=0.43", false},
                          {"a clip from the top", {{-0.2, -0.9}, {0.1, 0.9}}, "top=0.37", true}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.Name);
        // The row or column where the clip cuts the ink: the first inked row, the last inked column.
        auto edge = [&](const Image &image, double &fullness) {
            int cut = -1;
            const int n = static_cast<int>(k.Rows ? image.Height : image.Width), m = static_cast<int>(k.Rows ? image.Width : image.Height);
            for (int i = 0; i < n; ++i) {
                double ink = 0;
                for (int j = 0; j < m; ++j) ink += k.Rows ? Coverage(image, j, i) : Coverage(image, i, j);
                if (ink > 0.02 && (!k.Rows || cut < 0)) cut = i;
            }
            double ink = 0;
            for (int j = 0; j < m; ++j) ink += k.Rows ? Coverage(image, j, cut) : Coverage(image, cut, j);
            fullness = ink;
            return cut;
        };
        double thinInk = 0, wideInk = 0;
        const int thin = edge(Still(Scene(k.Path, std::string("line l chart=c\nload l file=p.txt\nclip l ") + k.Clip + "\nshow l\n")), thinInk);
        const int wide = edge(Still(Scene(k.Path, std::string("line l chart=c width=6\nload l file=p.txt\nclip l ") + k.Clip + "\nshow l\n")), wideInk);
        EXPECT_EQ(thin, wide);
        EXPECT_GT(wideInk, 5.0) << "the wide line's last column or row is inked across its width";
    }
}
