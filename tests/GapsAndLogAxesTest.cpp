// Gaps and log axes, read from rendered frames. A line broken at a gap leaves no ink between the
// points around the gap (and a bridged one inks them), whatever breaks it: a row with a missing
// value, dates further apart than gap=, numbers further apart than gap=; and every statement on
// the line reaches each of its runs. On a log axis the gridlines stand where log10 puts their
// values, the points of an exponential series land on their values against them, and a range
// glides linearly in log space, through the geometric middle at half time. Values a log axis
// cannot show are errors that name where they stand.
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
#include "chrome/Labels.h"
#include "chrome/Ticks.h"

using namespace testing_files;

namespace {

std::string Number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

class GapsAndLogAxes : public ::testing::Test {
  protected:
    void Write(const std::string &name, const std::string &text) {
        std::ofstream(Temp.Path + name, std::ios::binary) << text;
    }

    // Renders `body` after a white 640x400 canvas's settings; the still at `at` ("" the last frame).
    Image Render(const std::string &body, const std::string &at = "") {
        Write("s.scene", "canvas 640x400\nfps 10\nduration 2s\nbackground #FFFFFFFF\n" + body);
        const Outcome run = RunStage(STAGE_PROGRAM, "render '" + Temp.Path + "s.scene' -o '" + Temp.Path + "out.png' --quiet" +
                                                        (at.empty() ? "" : " --at " + at));
        EXPECT_EQ(run.Exit, 0) << run.Output << body;
        return ReadPng(Temp.Path + "out.png");
    }

    Outcome Check(const std::string &body) {
        Write("s.scene", body);
        return RunStage(STAGE_PROGRAM, "check '" + Temp.Path + "s.scene'");
    }

    TempFolder Temp{"gaps-log"};
};

// The columns of the image that hold red ink, first to last, and the red in each column.
std::vector<double> RedColumns(const Image &image) {
    std::vector<double> red(image.Width, 0.0);
    for (unsigned x = 0; x < image.Width; ++x)
        for (unsigned y = 0; y < image.Height; ++y) red[x] += Redness(image, x, y);
    return red;
}

// A flat red line from x=0 to x=10 whose points around x=4 and x=6 stand either side of a
// gap; the range shows it whole with room on both sides.
struct GapCase {
    const char *Name;
    std::string Files;   // "name=contents" of the data files, separated by '|'
    std::string Load;    // the load statement's parameters after "load l "
    bool Gap;            // no ink between the points at x=4 and x=6
};

// Where the line's ends fall: x=0 at the first red column, x=10 at the last.
struct Ends {
    int First = -1, Last = -1;
    double PerUnit = 0;
    double Pixel(double x) const { return First + x * PerUnit; }
};

Ends EndsOf(const std::vector<double> &red) {
    Ends e;
    for (size_t x = 0; x < red.size(); ++x)
        if (red[x] > 0.3) e.Last = static_cast<int>(x), e.First = e.First < 0 ? static_cast<int>(x) : e.First;
    e.PerUnit = (e.Last - e.First) / 10.0;
    return e;
}

double RedBetween(const std::vector<double> &red, double from, double to) {
    double sum = 0;
    for (int x = std::max(0, static_cast<int>(std::ceil(from))); x <= static_cast<int>(std::floor(to)) && x < static_cast<int>(red.size()); ++x)
        sum += red[static_cast<size_t>(x)];
    return sum;
}

// A chart without axes or legend whose range shows x from x0 - unit to x0 + 11 units, and
// its line l loaded with `load`.
std::string FlatChart(double x0, double unit, const std::string &load) {
    return "chart c\nlegend c at=none\nxaxis c at=none\nyaxis c at=none\nrange c xmin=" + Number(x0 - unit) +
           " xmax=" + Number(x0 + 11 * unit) + " ymin=0 ymax=2\nline l chart=c\nload l " + load + "\nshow l\nshow c\n";
}

std::string Weekly(bool holeAsEmptyRows) {
    // Weeks 0 to 10 in x, dated from 2001-01-01, with weeks 5 missing: as an empty field, or
    // as dates that are not there. The dates' x is their fractional year.
    std::string table = "Date,Value\n";
    for (int week = 0; week <= 10; ++week) {
        const int day = 1 + 7 * week; // January and February 2001
        const int month = day <= 31 ? 1 : day <= 59 ? 2 : 3;
        const int inMonth = month == 1 ? day : month == 2 ? day - 31 : day - 59;
        char date[16];
        std::snprintf(date, sizeof date, "2001-%02d-%02d", month, inMonth);
        if (week == 5 && !holeAsEmptyRows) continue;
        table += std::string(date) + "," + (week == 5 ? "" : "1") + "\n";
    }
    return table;
}

std::string FlatPoints() {
    std::string points;
    for (int x = 0; x <= 10; ++x)
        if (x != 5) points += Number(x) + "\t1\tFF0000FF\r\n";
    return points;
}

std::string FlatTable() {
    std::string table = "x,y\n";
    for (int x = 0; x <= 10; ++x) table += Number(x) + "," + (x == 5 ? "" : "1") + "\n";
    return table;
}

} // namespace

TEST_F(GapsAndLogAxes, AGapLeavesNoInkBetweenThePointsAroundItAndABridgeInksThem) {
    const double weekYears = 7 / 365.0; // the weekly table's x from 2001.0 in weeks
    const GapCase cases[] = {
        {"an empty field breaks the line", "t.csv=" + FlatTable(), "file=t.csv x=x y=y color=#FF0000FF", true},
        {"gaps=bridge joins across it", "t.csv=" + FlatTable(), "file=t.csv x=x y=y color=#FF0000FF gaps=bridge", false},
        {"a date's empty field breaks the line", "w.csv=" + Weekly(true), "file=w.csv x=Date y=Value color=#FF0000FF", true},
        {"dates further apart than gap= break it", "w.csv=" + Weekly(false),
         "file=w.csv x=Date y=Value color=#FF0000FF gap=10d", true},
        {"dates as near as gap= join", "w.csv=" + Weekly(false), "file=w.csv x=Date y=Value color=#FF0000FF gap=14d", false},
        {"a point file's numbers further apart than gap= break it", "p.txt=" + FlatPoints(), "file=p.txt gap=1.5", true},
        {"a point file without gap= joins", "p.txt=" + FlatPoints(), "file=p.txt", false},
    };
    for (const GapCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const bool dates = c.Load.find("Date") != std::string::npos;
        const double unit = dates ? weekYears : 1, x0 = dates ? 2001 : 0;
        for (size_t at = 0; at < c.Files.size();) {
            const size_t end = std::min(c.Files.find('|', at), c.Files.size()), eq = c.Files.find('=', at);
            Write(c.Files.substr(at, eq - at), c.Files.substr(eq + 1, end - eq - 1));
            at = end + 1;
        }
        const std::vector<double> red = RedColumns(Render(FlatChart(x0, unit, c.Load)));
        const Ends ends = EndsOf(red);
        ASSERT_GE(ends.First, 0) << "the line shows";
        const double between = RedBetween(red, ends.Pixel(4) + 2, ends.Pixel(6) - 2);
        if (c.Gap) EXPECT_EQ(between, 0.0) << "red ink between x=4 and x=6";
        else EXPECT_GT(between, ends.PerUnit) << "the line runs on between x=4 and x=6";
    }
}

// The line's runs fade and reveal together: alpha 0 hides both, and a clip at three quarters
// of the plot (x=8 of a range from -1 to 11) shows the second run up to it and none after.
TEST_F(GapsAndLogAxes, EveryStatementOnABrokenLineReachesEachRun) {
    Write("t.csv", FlatTable());
    const std::string load = "file=t.csv x=x y=y color=#FF0000FF";
    const Ends ends = EndsOf(RedColumns(Render(FlatChart(0, 1, load))));
    ASSERT_GE(ends.First, 0);
    const std::vector<double> faded = RedColumns(Render(FlatChart(0, 1, load) + "alpha l value=0\n"));
    EXPECT_EQ(RedBetween(faded, 0, faded.size() - 1.0), 0.0) << "no run stays drawn at alpha 0";
    const std::vector<double> clipped = RedColumns(Render(FlatChart(0, 1, load) + "clip l right=0.75\n"));
    EXPECT_GT(RedBetween(clipped, ends.Pixel(6) + 2, ends.Pixel(8) - 2), ends.PerUnit) << "the second run, up to the clip";
    EXPECT_EQ(RedBetween(clipped, ends.Pixel(8) + 2, clipped.size() - 1.0), 0.0) << "nothing past the clip";
}

namespace {

// The gridlines across the middle of the plot (horizontal ones for y), fitted against the
// log10 of the values they stand for, in the order the image has them.
AxisFit LogAxisFit(const Image &image, bool x, const std::vector<double> &values) {
    const std::vector<double> lines = x ? GridLines(image, true, image.Height * 3 / 10, image.Height * 6 / 10)
                                        : GridLines(image, false, image.Width * 3 / 10, image.Width * 7 / 10);
    std::vector<double> logs;
    for (double v : values) logs.push_back(std::log10(v));
    if (!x) std::reverse(logs.begin(), logs.end()); // rows count down the values
    EXPECT_EQ(lines.size(), logs.size()) << (x ? "x" : "y") << " gridlines";
    if (lines.size() != logs.size() || logs.size() < 2) return {};
    return FitAxis(logs, lines);
}

// How far the horizontal gridlines stand at most from the line pixel = a + b log10(value)
// that puts them best (the least largest distance): gridlines stand on whole pixels, so each
// is within half a pixel of an exact place.
double WorstFromBestLine(const Image &image, const std::vector<double> &values) {
    std::vector<double> lines = GridLines(image, false, image.Width * 3 / 10, image.Width * 7 / 10);
    std::reverse(lines.begin(), lines.end()); // rows count down the values
    if (lines.size() != values.size() || lines.size() < 2) return 1e9;
    std::vector<double> logs;
    for (double v : values) logs.push_back(std::log10(v));
    const AxisFit fit = FitAxis(logs, lines);
    double best = 1e9;
    for (int k = -2000; k <= 2000; ++k) { // slopes within 2% of the least-squares one
        const double b = fit.Scale * (1 + k * 1e-5);
        double lo = 1e300, hi = -1e300;
        for (size_t i = 0; i < logs.size(); ++i) lo = std::min(lo, lines[i] - b * logs[i]), hi = std::max(hi, lines[i] - b * logs[i]);
        best = std::min(best, (hi - lo) / 2);
    }
    return best;
}

// A cross of red strokes at (x, y) on a log y axis of `decades`: arms of 0.4 in x and of 7% of
// the axis in y (about 23 pixels either way on these plots).
std::string LogCross(double x, double y, double decades, double x0, double sx) {
    const double arm = std::pow(10.0, 0.07 * decades), up = y * arm, down = y / arm;
    const double path[7][2] = {{x, y}, {x, up}, {x, down}, {x, y}, {x + 0.4, y}, {x - 0.4, y}, {x, y}};
    std::string text;
    for (const auto &p : path) text += Number(x0 + sx * p[0]) + "\t" + Number(p[1]) + "\tFF0000FF\r\n";
    return text;
}

struct LogCase {
    const char *Name;
    double YMin, YMax;
    double X0, SX;               // x = X0 + SX * u, for u from -0.5 to 9.5
    const char *Axis;            // the yaxis statement's parameters
    std::vector<double> Ticks;   // the gridlines expected inside the range
};

} // namespace

// Gridlines at 1-2-5 times powers of ten (or every power) stand where log10 puts them, within
// half a pixel of a straight fit, and the points of an exponential series (growing tenfold every
// three units of x) land on their values against them.
TEST_F(GapsAndLogAxes, LogTicksStandWhereLog10PutsThemAndPointsLandOnTheirValues) {
    const LogCase cases[] = {
        {"two decades: 1-2-5", 0.8, 130, 0, 1, "grid=yes", {1, 2, 5, 10, 20, 50, 100}},
        {"six decades: every power of ten", 0.5, 2e6, 0, 1, "grid=yes step=1", {1, 10, 100, 1e3, 1e4, 1e5, 1e6}},
        {"millionths to thousandths", 4e-7, 3e-3, 0, 1, "grid=yes step=1", {1e-6, 1e-5, 1e-4, 1e-3}},
        // x in years, a day wide: the log pass keeps x's digits for the chart's local frame.
        {"beside a day of fractional years", 0.8, 130, 2008.5, 1 / 3650.0, "grid=yes", {1, 2, 5, 10, 20, 50, 100}},
    };
    for (const LogCase &c : cases) {
        SCOPED_TRACE(c.Name);
        std::string scene = "chart c\nlegend c at=none\nxaxis c grid=yes step=" + Number(c.SX) + " at=none\nyaxis c scale=log " +
                            std::string(c.Axis) + "\nrange c xmin=" + Number(c.X0 - 0.5 * c.SX) + " xmax=" +
                            Number(c.X0 + 9.5 * c.SX) + " ymin=" + Number(c.YMin) + " ymax=" + Number(c.YMax) + "\n";
        // Three crosses on the series y = YMin * 10^((x + 0.5) * decades / 10), between the x gridlines.
        const double decades = std::log10(c.YMax / c.YMin);
        std::vector<std::pair<double, double>> crosses;
        for (double x : {2.5, 5.5, 7.5}) crosses.push_back({x, c.YMin * std::pow(10.0, (x + 0.5) * decades / 10)});
        for (size_t k = 0; k < crosses.size(); ++k) {
            const std::string name = "p" + std::to_string(k);
            Write(name + ".txt", LogCross(crosses[k].first, crosses[k].second, decades, c.X0, c.SX));
            scene += "line " + name + " chart=c\nload " + name + " file=" + name + ".txt\nshow " + name + "\n";
        }
        const Image image = Render(scene + "show c\n");
        ASSERT_GT(image.Width, 0u);
        const AxisFit y = LogAxisFit(image, false, c.Ticks);
        std::vector<double> xs;
        for (int k = 0; k <= 9; ++k) xs.push_back(k);
        const std::vector<double> xLines = GridLines(image, true, image.Height * 3 / 10, image.Height * 6 / 10);
        ASSERT_EQ(xLines.size(), xs.size());
        const AxisFit x = FitAxis(xs, xLines);
        if (y.Scale == 0) continue;
        EXPECT_LE(WorstFromBestLine(image, c.Ticks), 0.5) << "the log gridlines stand where log10 puts them";
        for (const auto &[cx, cy] : crosses) {
            const Cross got = MeasureCross(image, x.Pixel(cx), y.Pixel(std::log10(cy)));
            EXPECT_NEAR(got.X, x.Pixel(cx), 0.5) << "x of the cross at " << cx;
            EXPECT_NEAR(got.Y, y.Pixel(std::log10(cy)), 0.5) << "y of the cross at " << cy;
        }
    }
}

// A range that glides from 1..1000 to 1..10^7 with linear easing is linear in log space: at
// half time it shows 1 to 10^5 (the geometric middle of the tops), so a decade takes 3/5 of
// the pixels it took at the start; eased on the values it would show up to 5,000,000 (6.7
// decades).
TEST_F(GapsAndLogAxes, ARangeGlidesLinearlyInLogSpace) {
    Write("p.txt", "0\t1\tFF0000FF\r\n1\t1\tFF0000FF\r\n");
    const std::string scene = "chart c\nlegend c at=none\nyaxis c scale=log grid=yes step=1\n"
                              "range c xmin=0 xmax=1 ymin=1 ymax=1000\nline l chart=c\nload l file=p.txt\nshow l\nshow c\n"
                              "at 0.5s\nrange c xmin=0 xmax=1 ymin=1 ymax=1e7 over=1s ease=linear\n";
    const AxisFit start = LogAxisFit(Render(scene, "0.4s"), false, {10, 100, 1e3});
    const AxisFit half = LogAxisFit(Render(scene, "1s"), false, {10, 100, 1e3, 1e4, 1e5});
    ASSERT_NE(start.Scale, 0);
    ASSERT_NE(half.Scale, 0);
    EXPECT_NEAR(half.Scale / start.Scale, 3.0 / 5.0, 0.01) << "pixels a decade at half time against the start";
}

// What a log axis cannot show, and gaps that cannot be read, stop the scene with the place.
TEST_F(GapsAndLogAxes, ValuesALogAxisCannotShowAndBadGapsAreErrorsWithTheirPlace) {
    Write("t.csv", "x,y\n1,5\n2,7\n3,0\n4,9\n");
    Write("p.txt", "1\t5\tFF0000FF\r\n2\t-2\tFF0000FF\r\n");
    Write("d.csv", "Date,y\n2001-01-01,5\n2001-02-01,6\n");
    const std::string head = "chart c\nline l chart=c\n";
    struct Case {
        const char *Name, *Body, *Expected;
    } cases[] = {
        {"a table's zero", "yaxis c scale=log\nload l file=t.csv x=x y=y\n", "s.scene:4:1: t.csv:4:2: a value at or below 0"},
        {"a point file's negative value", "yaxis c scale=log\nload l file=p.txt\n", "s.scene:4:1: p.txt:2: a value at or below 0"},
        {"a range's zero", "yaxis c scale=log\nrange c xmin=0 xmax=5 ymin=0 ymax=10\n", "s.scene:4:23: ymin must be above 0"},
        {"the default range", "xaxis c scale=log\nrange c ymin=0 ymax=10\n", "s.scene:4:1: xmin must be above 0"},
        {"dates on a log x axis", "xaxis c scale=log\nload l file=d.csv x=Date y=y\n", "s.scene:3:15: scale=log on an x axis of dates"},
        {"an offset along a log axis", "yaxis c scale=log\noffset l y=2\n", "s.scene:4:10: offset y= moves a line by data units"},
        {"an unknown scale", "yaxis c scale=ln\n", "s.scene:3:15: scale must be one of linear, log, not 'ln'"},
        {"a duration between numbers", "load l file=t.csv x=x y=y gap=3d\n", "s.scene:3:1: gap=3d is a duration"},
        {"a number between dates", "load l file=d.csv x=Date y=y gap=3\n", "s.scene:3:1: the x values are dates"},
        {"a gap that is no number", "load l file=p.txt gap=wide\n", "s.scene:3:1: gap must be a number above 0"},
        {"gaps= on a point file", "load l file=p.txt gaps=bridge\n", "s.scene:3:1: gaps= belongs to a load from a table"},
        {"an unknown gaps=", "load l file=t.csv x=x y=y gaps=skip\n", "gaps must be one of break, bridge, not 'skip'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const Outcome run = Check(head + c.Body);
        EXPECT_EQ(run.Exit, 2) << run.Output;
        EXPECT_NE(run.Output.find(c.Expected), std::string::npos) << run.Output;
    }
}

namespace {

struct LabelCase {
    const char *Name;
    double Min, Max, Pixels, Spacing; // the range in the user's values, the axis' length and label spacing
    host::chrome::AxisLook Axis;
    std::vector<std::string> Labels;
};

host::chrome::AxisLook LogAxis(host::chrome::LabelKind kind = host::chrome::LabelKind::Auto, const char *prefix = "",
                               double step = 0) {
    host::chrome::AxisLook a;
    a.Log = true, a.Kind = kind, a.Prefix = prefix, a.Step = step;
    return a;
}

} // namespace

// A log axis' labels, at the step its size allows: the user's values, 1k rather than 1,000
// unless the axis' format says, with its prefix; 1-2-5 on a few decades, every power (or every
// n-th) on many, steps within a decade on a narrow range.
TEST(LogAxisLabels, ShowTheUsersValuesAtTheStepTheAxisAllows) {
    using namespace host::chrome;
    const LabelCase cases[] = {
        {"five decades, 60 px each", 1, 1e5, 300, 50, LogAxis(), {"1", "10", "100", "1k", "10k", "100k"}},
        {"two decades, 200 px each", 1, 100, 400, 50, LogAxis(), {"1", "2", "5", "10", "20", "50", "100"}},
        {"below one, with a prefix", 0.01, 1, 400, 50, LogAxis(LabelKind::Auto, "$"),
         {"$0.01", "$0.02", "$0.05", "$0.1", "$0.2", "$0.5", "$1"}},
        {"as numbers", 100, 1e5, 300, 50, LogAxis(LabelKind::Number), {"100", "1000", "10,000", "100,000"}},
        {"every second power", 1, 1e8, 200, 40, LogAxis(), {"1", "100", "10k", "1M", "100M"}},
        {"step=3", 1, 1e9, 600, 40, LogAxis(LabelKind::Auto, "", 3), {"1", "1k", "1M", "1G"}},
        // 1329 px a decade: 550 to 600 is 50 px apart, 950 to 1000 would be 30.
        {"within a decade", 300, 600, 400, 50, LogAxis(), {"300", "350", "400", "450", "500", "550", "600"}},
        {"thousands low in their decade", 1000, 2000, 400, 50, LogAxis(), {"1k", "1.2k", "1.4k", "1.6k", "1.8k", "2k"}},
    };
    for (const LabelCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TickRequest r;
        r.Min = std::log10(c.Min), r.Max = std::log10(c.Max), r.Pixels = c.Pixels, r.Log = true, r.FixedStep = c.Axis.Step;
        const double spacing = c.Spacing;
        r.Spacing = [spacing](const TickStep &) { return spacing; };
        std::vector<std::string> labels;
        for (const Tick &t : ChooseTicks(r))
            if (t.Alpha > 0.99f) labels.push_back(FormatLabel(t.Value, t.Step, c.Axis));
        EXPECT_EQ(labels, c.Labels);
    }
}
