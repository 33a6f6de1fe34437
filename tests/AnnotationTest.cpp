// Annotations, live labels and the counter of stage's chart layer. The statements' bad values
// are reported at their columns; the rest is read from rendered frames: a note's text shows
// from the frame its time (or the reveal reaching it) says, at its place; a head label shows
// the line's value where the clip's edge cuts it (its ink matches the expected text's drawn
// the same way); a band shades exactly between its values, read against the gridlines; and the
// counter writes the head's date or its eased number.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Calendar.h"
#include "FrameReading.h"
#include "PngImage.h"
#include "RecordingDevice.h"
#include "StageProgram.h"
#include "TempFolder.h"
#include "chrome/ChartLayer.h"

using namespace testing_files;

namespace {

// A scene's frames rendered by stage at `fps`, read back by time.
class Frames {
  public:
    Frames(const std::string &scene, double fps, const std::string &points = "") {
        if (!points.empty()) std::ofstream(Temp.Path + "p.txt", std::ios::binary) << points;
        std::ofstream(Temp.Path + "s.scene", std::ios::binary) << scene;
        Fps = fps;
        const Outcome run = RunStage(STAGE_PROGRAM, "render '" + Temp.Path + "s.scene' -o '" + Temp.Path + "f/' --quiet");
        EXPECT_EQ(run.Exit, 0) << run.Output << scene;
    }
    Image At(double seconds) const {
        char name[64];
        std::snprintf(name, sizeof name, "f/frame-%05ld.png", std::lround(seconds * Fps));
        return ReadPng(Temp.Path + name);
    }

  private:
    TempFolder Temp{"annotations"};
    double Fps = 10;
};

// Red ink in a box of the frame (columns [x0, x1), rows [y0, y1)): its sum and centre.
struct Ink {
    double Sum = 0, X = NAN, Y = NAN;
};
Ink RedInk(const Image &image, int x0, int x1, int y0, int y1) {
    Ink ink;
    double mx = 0, my = 0;
    for (int y = std::max(0, y0); y < std::min<int>(y1, image.Height); ++y)
        for (int x = std::max(0, x0); x < std::min<int>(x1, image.Width); ++x) {
            const double r = Redness(image, x, y);
            ink.Sum += r, mx += r * x, my += r * y;
        }
    if (ink.Sum > 0) ink.X = mx / ink.Sum, ink.Y = my / ink.Sum;
    return ink;
}

// The axis the gridlines of one direction make over a range of 0 to 10 with a step of 1.
AxisFit TenGridlines(const Image &image, bool x) {
    const std::vector<double> lines = x ? GridLines(image, true, image.Height * 3 / 10, image.Height * 6 / 10)
                                        : GridLines(image, false, image.Width * 3 / 10, image.Width * 7 / 10);
    std::vector<double> values;
    for (int k = 0; k <= 10; ++k) values.push_back(x ? k : 10 - k);
    EXPECT_EQ(lines.size(), values.size()) << (x ? "x" : "y") << " gridlines";
    return lines.size() == values.size() ? FitAxis(values, lines) : AxisFit{};
}

// A white chart of -0.5 to 10.5 both ways with gridlines at every unit and a blue line across.
const char *Chart = "canvas 1280x720\nfps 10\nduration 3s\nbackground #FFFFFFFF\nchart c\nlegend c at=none\n"
                    "range c xmin=-0.5 xmax=10.5 ymin=-0.5 ymax=10.5\nxaxis c grid=yes step=1\nyaxis c grid=yes step=1\n"
                    "line l chart=c\nload l file=p.txt\nshow l\nshow c\n";
const char *BlueLine = "0\t2.5\t0000FFFF\r\n10\t2.5\t0000FFFF\r\n";

} // namespace

TEST(AnnotateStatements, ReportBadValuesAtTheirColumns) {
    const std::string chart = "chart c\nline l chart=c\n";
    const struct {
        const char *Statement;
        const char *Error; // "" none
    } cases[] = {
        {"note c x=2008-09-15 y=3 text=Lehman at=2s over=500ms ease=smooth", ""},
        {"note c x=5 line=l text=Here when=reached place=below-left", ""},
        {"marker c x=2020-02 text=Covid color=#888888", ""},
        {"band c from=2007-12-01 to=2009-06-30 fill=#00000020 text=Recession", ""},
        {"band c axis=y from=0 to=2", ""},
        {"refline c y=1527.5 text=\"2000 peak\" style=solid", ""},
        {"counter c format=\"%b %Y\" place=bottom-right size=60", ""},
        {"counter c from=0 to=1e6 over=3s format=si decimals=1 prefix=$", ""},
        {"label l text=\"{value}\" format=percent decimals=1", ""},
        {"note c x=soon y=1 text=A", "3:10: x must be a number or a date (2008-09-15), not 'soon'"},
        {"note c x=1 text=A", "3:1: note needs y= or line=LINE (whose value at x it points at)"},
        {"note c x=1 y=1", "3:1: note needs text=, what it says"},
        {"note c x=1 y=1 text=A place=middle",
         "3:29: place must be one of auto, above, above-right, right, below-right, below, below-left, left, above-left, not 'middle'"},
        {"note c x=1 y=1 text=A at=3", "3:26: at: a time needs its unit, ms or s (for example 500ms or 1.5s), not '3'"},
        {"note c x=1 y=1 text=A when=later", "3:28: when must be one of time, reached, not 'later'"},
        {"note c x=1 line=nosuch text=A", "3:17: 'nosuch' is no line of this scene"},
        {"note nosuch x=1 y=1 text=A", "3:6: 'nosuch' is no chart of this scene"},
        {"chart d\nline m chart=d\nnote c x=1 line=m text=A", "5:17: 'm' is a line of chart 'd', not of 'c'"},
        {"marker c text=A", "3:1: marker needs x=, where the event is"},
        {"band c from=2 to=2", "3:18: to must differ from from=: a band has a width"},
        {"band c axis=y from=2009-01 to=3", "3:20: from must be a number, not '2009-01'"},
        {"band c from=1 to=2 fill=grey", "3:25: fill must be a colour #RRGGBBAA or #RRGGBB, not 'grey'"},
        {"refline c text=A", "3:1: refline needs y=, the value it marks"},
        {"refline c y=1 when=reached", "3:20: when=reached waits for the reveal to reach an x, and a reference line has none (at= gives its time)"},
        {"refline c y=1 style=dotted", "3:21: style must be one of dashed, solid, not 'dotted'"},
        {"counter c from=1", "3:16: a counter between two numbers needs both from= and to="},
        {"counter c size=1000", "3:16: size must be points from 4 to 400, not '1000'"},
        {"counter c decimals=20", "3:20: decimals must be a whole number from 0 to 12"},
        {"counter c format=roman", "3:18: format must be one of auto, number, si, percent, date, not 'roman'"},
        {"counter c width=3", "3:11: unknown parameter 'width' for counter (at, color, decimals, ease, format, from, line, over, place, prefix, size, suffix, to)"},
        {"band", "3:1: band needs the name of a chart"},
    };
    for (const auto &c : cases) {
        const host::Scene s = host::ParseScene(chart + c.Statement + "\n");
        EXPECT_EQ(s.ErrorText(), *c.Error ? std::string("scene:") + c.Error + "\n" : "") << c.Statement;
    }
    const host::Scene moved = host::ParseScene("chart c\nmove c top=1\nrefline c y=1\n");
    EXPECT_EQ(moved.ErrorText(), "scene:3:9: refline needs a chart that stage lays out in the frame, and the chart has a move statement\n");
}

// A red note at (6, 6), placed above its point, against the frames before and after it shows.
TEST(Annotations, ANoteShowsFromTheFrameItsTimeSaysAtItsPlace) {
    const struct {
        const char *What, *Statements;
        double None, Some, Full; // no ink at None; ink at Some; all of it at Full (seconds)
        double Share;           // of the full ink at Some
    } cases[] = {
        {"at=", "note c x=6 y=6 text=Event color=#FF0000FF place=above at=1s\n", 0.9, 1.0, 1.0, 1},
        {"the statement's time", "at 1.5s\nnote c x=6 y=6 text=Event color=#FF0000FF place=above\n", 1.4, 1.5, 1.5, 1},
        // The head passes x 6 at 1.2 s of a linear reveal over 2 s; the fade takes 1 s.
        {"reached, faded", "clip l right=0\nat 0s\nclip l right=1 over=2s\n"
                           "note c x=6 y=6 text=Event color=#FF0000FF place=above when=reached over=1s\n",
         1.1, 1.7, 2.3, 0.5},
        {"at=, faded", "note c x=6 y=6 text=Event color=#FF0000FF place=above at=1s over=1s ease=linear\n", 0.9, 1.5, 2.0, 0.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        const Frames frames(std::string(Chart) + c.Statements, 10, BlueLine);
        const Image none = frames.At(c.None), some = frames.At(c.Some), full = frames.At(c.Full);
        ASSERT_GT(none.Width, 0u);
        const AxisFit x = TenGridlines(none, true), y = TenGridlines(none, false);
        ASSERT_NE(x.Scale, 0);
        ASSERT_NE(y.Scale, 0);
        const double px = x.Pixel(6), py = y.Pixel(6);
        EXPECT_EQ(RedInk(none, 0, none.Width, 0, none.Height).Sum, 0) << "no ink of the note before its time";
        // The text above the point: past the leader's reach, centred over it.
        const Ink text = RedInk(full, static_cast<int>(px) - 80, static_cast<int>(px) + 80, 0, static_cast<int>(py) - 20);
        ASSERT_GT(text.Sum, 20) << "the text's ink";
        EXPECT_NEAR(text.X, px, 2) << "centred over its point";
        EXPECT_LT(text.Y, py - 26) << "above its point, past the leader";
        EXPECT_GT(text.Y, py - 60);
        const Ink part = RedInk(some, static_cast<int>(px) - 80, static_cast<int>(px) + 80, 0, static_cast<int>(py) - 20);
        EXPECT_NEAR(part.Sum / text.Sum, c.Share, 0.1) << "the share of the fade at " << c.Some << " s";
        EXPECT_GT(RedInk(full, static_cast<int>(px) - 6, static_cast<int>(px) + 7, static_cast<int>(py) - 5,
                         static_cast<int>(py) + 6).Sum, 10) << "the dot on its point";
    }
}

// Notes placed by themselves keep their text off the line and off each other: a blue line
// through the point blocks some places (a steep one above and right of it, a flat one beside
// it), and a second note at the same point must take another place. The text is read from the
// frame: the box of each note's red or green ink holds no blue ink, and the two boxes are apart.
TEST(Annotations, PlacedNotesKeepTheirTextOffTheLineAndOffEachOther) {
    struct Box {
        int X0 = 1 << 30, Y0 = 1 << 30, X1 = -1, Y1 = -1;
    };
    const auto inkBox = [](const Image &image, bool green) {
        Box b;
        for (unsigned y = 0; y < image.Height; ++y)
            for (unsigned x = 0; x < image.Width; ++x) {
                const Rgb p = PixelAt(image, x, y);
                const bool hit = green ? p.G - (p.R + p.B) / 2 > 60 : p.R - (p.G + p.B) / 2 > 60;
                if (hit) b.X0 = std::min<int>(b.X0, x), b.Y0 = std::min<int>(b.Y0, y), b.X1 = std::max<int>(b.X1, x), b.Y1 = std::max<int>(b.Y1, y);
            }
        return b;
    };
    const auto blueIn = [](const Image &image, const Box &b) {
        int blue = 0;
        for (int y = std::max(0, b.Y0); y <= b.Y1; ++y)
            for (int x = std::max(0, b.X0); x <= b.X1; ++x) {
                const Rgb p = PixelAt(image, x, y);
                blue += p.B - (p.R + p.G) / 2 > 40;
            }
        return blue;
    };
    const struct {
        const char *What, *Points;
    } lines[] = {
        {"a steep line", "0\t0\t0000FFFF\r\n5.5\t5.5\t0000FFFF\r\n6.5\t10.5\t0000FFFF\r\n"},
        {"a flat line", "0\t5.5\t0000FFFF\r\n10\t5.5\t0000FFFF\r\n"},
        {"a peak", "0\t0\t0000FFFF\r\n5.5\t5.5\t0000FFFF\r\n10\t0\t0000FFFF\r\n"},
    };
    for (const auto &l : lines) {
        SCOPED_TRACE(l.What);
        const std::string notes = "at 1s\nnote c x=5.5 y=5.5 text=\"The first note\" color=#FF0000FF\n"
                                  "note c x=5.5 y=5.5 text=\"A second one\" color=#00A000FF\n";
        const Frames frames(std::string(Chart) + notes, 10, l.Points);
        const Image clear = frames.At(0.5), image = frames.At(1.5);
        ASSERT_GT(image.Width, 0u);
        // The text alone: the dots and leaders stand within 26 px of the point, which is left out.
        const AxisFit x = TenGridlines(clear, true), y = TenGridlines(clear, false);
        ASSERT_NE(x.Scale, 0);
        ASSERT_NE(y.Scale, 0);
        Image text = image;
        for (unsigned py = 0; py < text.Height; ++py)
            for (unsigned px = 0; px < text.Width; ++px)
                if (std::hypot(px - x.Pixel(5.5), py - y.Pixel(5.5)) < 27) std::fill_n(&text.Rgba[(py * text.Width + px) * 4], 3, 255);
        const Box first = inkBox(text, false), second = inkBox(text, true);
        ASSERT_GE(first.X1, 0);
        ASSERT_GE(second.X1, 0);
        EXPECT_EQ(blueIn(image, first), 0) << "the first note's text crosses the line";
        EXPECT_EQ(blueIn(image, second), 0) << "the second note's text crosses the line";
        const bool apart = first.X1 < second.X0 || second.X1 < first.X0 || first.Y1 < second.Y0 || second.Y1 < first.Y0;
        EXPECT_TRUE(apart) << "the notes overlap";
    }
}

// The gallery's story scene, which uses every annotation, renders without leaving memory behind.
TEST(Annotations, TheGallerysStorySceneRenders) {
    TempFolder temp("story");
    const Outcome run = RunStage(STAGE_PROGRAM, "render '" GALLERY_FOLDER "story.scene' -o '" + temp.Path +
                                                    "story.png' --size 640x360 --strict --quiet");
    EXPECT_EQ(run.Exit, 0) << run.Output;
    EXPECT_EQ(ReadPng(temp.Path + "story.png").Width, 640u);
}

// The label at the head of a blue line y = 10 x² (points at whole x) with the reveal's edge at
// x 4.5 (exactly, in floats), between the points: 205, not the last point's 160. The frame must ink in red exactly
// what the same chart inks with the expected text written as the label of a line that has a
// point at the tip (so that the written label stands there too), and not what it inks with the
// last point's value. A hidden line's long label keeps the right margin the same in all three.
TEST(LiveLabels, TheHeadLabelShowsTheValueWhereTheClipsEdgeCutsTheLine) {
    std::string points, tipped;
    for (int k = 0; k <= 10; ++k) {
        const std::string point = std::to_string(k) + "\t" + std::to_string(10 * k * k) + "\t0000FFFF\r\n";
        points += point;
        tipped += (k == 5 ? "4.5\t205\t0000FFFF\r\n" : "") + point;
    }
    const std::string base = "canvas 640x400\nfps 10\nduration 1s\nbackground #FFFFFFFF\nchart c\nlegend c at=lines\n"
                             "range c xmin=0 xmax=16 ymin=0 ymax=1000\nline l chart=c\nload l file=p.txt\nshow l\n"
                             "label l color=#FF0000FF\nline w chart=c\nlabel w text=WWWWWWWWWWWWWWWW\nload w file=p.txt\nshow c\n";
    const struct {
        const char *What, *Label, *Axis, *Reveal, *Expected, *Wrong;
    } cases[] = {
        {"as the axis with its prefix", "", "yaxis c prefix=$ step=100\n", "clip l right=0.28125\n", "$205", "$160"},
        {"the axis' decimals", "", "yaxis c step=0.5\n", "clip l right=0.28125\n", "205.0", "160.0"},
        {"its own format", " decimals=2 suffix=\" pts\"", "", "clip l right=0.28125\n", "205.00 pts", "160.00 pts"},
        {"following a reveal", " decimals=0", "", "clip l right=0\nat 0s\nclip l right=0.5625 over=2s\n", "205", "160"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        const auto frame = [&](const std::string &label, const std::string &data) {
            const Frames f(base + label + c.Axis + c.Reveal, 10, data);
            return f.At(1.0);
        };
        const Image live = frame(std::string("label l text=\"{value}\"") + c.Label + "\n", points);
        const Image expected = frame(std::string("label l text=\"") + c.Expected + "\"\n", tipped);
        const Image wrong = frame(std::string("label l text=\"") + c.Wrong + "\"\n", tipped);
        ASSERT_GT(live.Width, 0u);
        const auto difference = [&](const Image &other) {
            double d = 0;
            for (unsigned y = 0; y < live.Height; ++y)
                for (unsigned x = 0; x < live.Width; ++x) d += std::fabs(Redness(live, x, y) - Redness(other, x, y));
            return d;
        };
        const double same = difference(expected);
        EXPECT_LT(same, 1) << "the label reads " << c.Expected << " (" << same << ")";
        EXPECT_GT(difference(wrong), 10) << "and not " << c.Wrong;
    }
}

// An opaque red band from 3.3 to 7.7 that shows at 1 s: read against the gridlines of the frame
// before it, its edges stand where those values are, to a fraction of a pixel.
TEST(Bands, ShadeExactlyBetweenTheirValues) {
    for (bool alongY : {false, true}) {
        SCOPED_TRACE(alongY ? "between y values" : "between x values");
        const std::string band = std::string("at 1s\nband c from=3.3 to=7.7 fill=#FF0000FF") + (alongY ? " axis=y" : "") + "\n";
        const Frames frames(std::string(Chart) + band, 10, BlueLine);
        const Image before = frames.At(0.5), after = frames.At(1.5);
        ASSERT_GT(before.Width, 0u);
        const AxisFit axis = TenGridlines(before, !alongY);
        ASSERT_NE(axis.Scale, 0);
        const AxisFit other = TenGridlines(before, alongY);
        ASSERT_NE(other.Scale, 0);
        // Across the band at 9, clear of the blue line at y 2.5.
        const double middle = other.Pixel(9);
        const unsigned across = alongY ? after.Height : after.Width;
        std::vector<double> cover(across);
        for (unsigned i = 0; i < across; ++i)
            cover[i] = alongY ? Redness(after, static_cast<unsigned>(std::lround(middle)), i)
                              : Redness(after, i, static_cast<unsigned>(std::lround(middle)));
        unsigned first = 0;
        while (first < across && cover[first] == 0) ++first;
        unsigned last = across - 1;
        while (last > 0 && cover[last] == 0) --last;
        ASSERT_LT(first, last);
        for (unsigned i = first + 1; i < last; ++i) EXPECT_NEAR(cover[i], 1, 0.02) << "inside, pixel " << i;
        // The end pixels hold the share of them the band covers.
        const double lo = first + 0.5 - cover[first], hi = last - 0.5 + cover[last];
        const double want0 = axis.Pixel(3.3), want1 = axis.Pixel(7.7);
        EXPECT_NEAR(std::min(lo, hi), std::min(want0, want1), 0.3);
        EXPECT_NEAR(std::max(lo, hi), std::max(want0, want1), 0.3);
    }
}

// A marker's rule and a reference line stand on their values, read against the gridlines of
// the frame before they show (a rule of one pixel stands on the pixel its value falls in).
TEST(Rules, StandOnTheirValues) {
    const struct {
        const char *Statement;
        bool Vertical;
        double Value;
    } cases[] = {
        {"marker c x=3.3 color=#FF0000FF", true, 3.3},
        {"marker c x=7.8 color=#FF0000FF text=Event", true, 7.8},
        {"refline c y=6.6 color=#FF0000FF style=solid", false, 6.6},
        {"refline c y=4.2 color=#FF0000FF text=Target", false, 4.2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Statement);
        const Frames frames(std::string(Chart) + "at 1s\n" + c.Statement + "\n", 10, BlueLine);
        const Image before = frames.At(0.5), after = frames.At(1.5);
        ASSERT_GT(before.Width, 0u);
        const AxisFit axis = TenGridlines(before, c.Vertical), other = TenGridlines(before, !c.Vertical);
        ASSERT_NE(axis.Scale, 0);
        ASSERT_NE(other.Scale, 0);
        EXPECT_EQ(RedInk(before, 0, before.Width, 0, before.Height).Sum, 0) << "nothing before its time";
        // Across the rule, away from the labels at its top or right end and the line at y 2.5.
        const int at = static_cast<int>(std::lround(axis.Pixel(c.Value)));
        const int mid = static_cast<int>(std::lround(other.Pixel(5)));
        const double centre = c.Vertical ? InkCentre(after, true, at - 10, at + 10, mid - 30, mid + 30)
                                         : InkCentre(after, false, mid - 30, mid + 30, at - 10, at + 10);
        EXPECT_NEAR(centre, axis.Pixel(c.Value), 0.6);
    }
}

namespace {

// The counter's text in the chart layer at `time`, played on the recording device.
std::string CounterAt(const std::string &points, const std::string &text, uint32_t time) {
    TempFolder temp("counter");
    std::ofstream(temp.Path + "p.txt", std::ios::binary) << points;
    std::ofstream(temp.Path + "s.scene") << text;
    const host::Scene scene = host::LoadScene(temp.Path + "s.scene");
    EXPECT_TRUE(scene.Ok()) << scene.ErrorText();
    layer::RecordingDevice device({0, 0, 1280, 720, 0, 1});
    host::chrome::ChartLayer chartLayer;
    chartLayer.Start(scene, &device);
    size_t next = 0;
    for (uint32_t t = 0; t <= time; t += 100) {
        chartLayer.Go(t);
        for (; next < scene.Entries.size() && scene.Entries[next].Time <= t; ++next) chartLayer.Sent(scene.Entries[next]);
        chartLayer.Ranges(t);
    }
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1;
    chartLayer.Draw("c", true, identity, identity, identity);
    const host::annotate::ChartNotes *notes = chartLayer.NotesOf("c");
    const std::string shown = notes != nullptr ? notes->CounterText() : "";
    const bool drawn = std::any_of(device.Texts.begin(), device.Texts.end(), [&](const layer::TextDraw &t) { return t.Text == shown; });
    EXPECT_TRUE(shown.empty() || drawn) << shown << " is drawn";
    chartLayer.Stop();
    return shown;
}

} // namespace

TEST(Counter, WritesTheHeadsDateOrItsEasedNumber) {
    // Points at the first of each month of 2008 (fractional years), revealed linearly over 1.2 s.
    std::string months;
    for (int m = 1; m <= 12; ++m) {
        char line[64];
        std::snprintf(line, sizeof line, "%.10f\t%d\tFF0000FF\r\n", 2008 + (host::DaysBefore(2008, m)) / 366.0, m);
        months += line;
    }
    const std::string chart = "chart c\nline l chart=c\nload l file=p.txt\nclip l right=0\nshow l\nshow c\n";
    const std::string reveal = "at 0s\nclip l right=1 over=1100ms\n"; // a month of the x range each 100 ms
    const struct {
        const char *What, *Counter;
        uint32_t Time;
        const char *Expected;
    } cases[] = {
        {"the head's month", "counter c format=\"%b %Y\"\n", 500, "Jun 2008"},
        {"the head's year, as the axis", "counter c format=\"%Y\"\n", 1100, "2008"},
        {"the date at the start", "counter c format=\"%d %b\"\n", 0, "01 Jan"},
        {"not before its time", "at 2s\ncounter c\n", 1000, ""},
        {"eased between numbers", "at 0s\ncounter c from=10000 to=30000 over=1s\n", 500, "20,000"},
        {"with its own format", "at 0s\ncounter c from=0 to=0.5 over=1s format=percent decimals=1\n", 300, "15.0%"},
        {"ended", "at 0s\ncounter c from=0 to=2500000 over=1s format=si decimals=1 prefix=$\n", 1500, "$2.5M"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CounterAt(months, chart + c.Counter + reveal, c.Time), c.Expected) << c.What;
}
