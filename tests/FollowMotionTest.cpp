// Motion that reads: the gallery's and the tests' animations with a followed range, stepped
// frame by frame through stage's chart layer, keep in every frame the rules a reader relies
// on: labels never crowd or overlap (fading ones included), the revealed lines stay inside
// the plot, gridlines glide rather than jump, and a range at rest ends on ticks.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RecordingDevice.h"
#include "TempFolder.h"
#include "chrome/ChartLayer.h"

using namespace host;
using namespace host::chrome;

namespace {

struct Frame {
    uint32_t Time;
    ChartView View;
    Extent Revealed;
};

// Plays a scene through the layer as stage does and keeps each frame's view of chart `c`.
std::vector<Frame> Play(const std::string &path) {
    const Scene scene = LoadScene(path);
    EXPECT_TRUE(scene.Ok()) << scene.ErrorText();
    layer::RecordingDevice device({0, 0, scene.Width, scene.Height, 0, 1});
    ChartLayer layer;
    layer.Start(scene, &device);
    std::vector<Frame> frames;
    size_t next = 0;
    for (unsigned k = 0; k < scene.FrameCount(); ++k) {
        const uint32_t t = scene.FrameTime(k);
        layer.Go(t);
        for (; next < scene.Entries.size() && scene.Entries[next].Time <= t; ++next) layer.Sent(scene.Entries[next]);
        layer.Ranges(t);
        if (const ChartView *v = layer.Shown("c")) frames.push_back({t, *v, layer.RevealedY("c")});
    }
    layer.Stop();
    return frames;
}

double Pixel(const ChartView &v, double y) { return AxisPixel(y, v.YMin, v.YMax, v.Plot.Bottom, v.Plot.Top); }

void CheckFrames(const std::vector<Frame> &frames) {
    ASSERT_FALSE(frames.empty());
    for (size_t k = 0; k < frames.size(); ++k) {
        const ChartView &v = frames[k].View;
        SCOPED_TRACE("frame at " + std::to_string(frames[k].Time) + " ms");
        for (bool x : {true, false}) {
            const std::vector<AxisLabel> &labels = x ? v.XLabels : v.YLabels;
            for (size_t i = 1; i < labels.size(); ++i)
                EXPECT_GE(labels[i].From - labels[i - 1].To, LabelGap(v.Sizes, x) - 1e-9)
                    << (x ? "x" : "y") << " labels '" << labels[i - 1].Text << "' and '" << labels[i].Text << "' crowd";
        }
        const Extent &shown = frames[k].Revealed;
        if (!shown.Empty && v.Alpha > 0) {
            EXPECT_GE(Pixel(v, shown.Min), v.Plot.Top + 2) << "the line's lowest point leaves the plot";
            // A range from a zero baseline may hold data at zero on its bottom edge.
            const bool baseline = v.YMin <= std::fabs(v.YMax - v.YMin) * 1e-6 && shown.Min >= 0;
            EXPECT_LE(Pixel(v, shown.Min), v.Plot.Bottom - (baseline ? -0.5 : 2)) << "the line touches the plot's bottom";
            EXPECT_GE(Pixel(v, shown.Max), v.Plot.Top + 2) << "the line touches the plot's top";
        }
        if (k < 2) continue;
        // Gridlines glide: a gridline seen in three frames running changes its pace by less than
        // 40 pixels a frame (a range pushed along by the data it must hold moved them by 150).
        const ChartView &before = frames[k - 1].View, &first = frames[k - 2].View;
        for (const Tick &t : v.YTicks) {
            if (t.Alpha < 0.5f) continue;
            const double now = Pixel(v, t.Value), then = Pixel(before, t.Value), earlier = Pixel(first, t.Value);
            const double jolt = std::fabs((now - then) - (then - earlier));
            EXPECT_LT(jolt, 40) << "the gridline at " << t.Value << " moved " << then - earlier << " px, then "
                                << now - then << " px";
        }
    }
    // At rest, the range ends on ticks of the step it shows (on a log axis, on the round values
    // its ends snap to).
    const ChartView &last = frames.back().View;
    const double step = last.YFade.Set ? last.YFade.To.Nominal() : 0;
    for (double end : {last.YMin, last.YMax}) {
        if (!(step > 0)) break;
        const double off = std::min(std::fabs(SnapToTick(last.YFade.To, end, true) - end),
                                    std::fabs(SnapToTick(last.YFade.To, end, false) - end));
        EXPECT_LT(off, step * 1e-6) << end << " with step " << step;
    }
}

} // namespace

TEST(FollowMotion, TheGalleryFollowScenesReadInEveryFrame) {
    for (const char *name : {"prices.scene", "stocks.scene", "story.scene"}) {
        SCOPED_TRACE(name);
        CheckFrames(Play(std::string(GALLERY_FOLDER) + name));
    }
}

// A share price that climbs tenfold with sharp falls, revealed while the range follows.
TEST(FollowMotion, ASteepRevealReadsInEveryFrame) {
    testing_files::TempFolder temp("follow");
    std::string points;
    double price = 68;
    for (int day = 0; day < 1200; ++day) {
        price *= 1.002 + 0.03 * std::sin(day * 0.37) * std::cos(day * 0.05);
        char line[80];
        std::snprintf(line, sizeof line, "%.6f\t%.4f\tFF1F6FB4\r\n", 2004 + day / 260.0, price);
        points += line;
    }
    std::ofstream(temp.Path + "p.txt", std::ios::binary) << points;
    std::ofstream(temp.Path + "s.scene") << "canvas 1280x720\nfps 30\nduration 6s\nchart c\nyaxis c grid=yes prefix=$\n"
                                            "autoscale c y=follow\nline l chart=c\nload l file=p.txt\nclip l right=0\n"
                                            "show l\nshow c\nat 0.3s\nclip l right=1 over=5s ease=smooth\n";
    CheckFrames(Play(temp.Path + "s.scene"));
}

// A price that grows a thousandfold, with a month missing, revealed on a log axis while the
// range follows in log space: it reads in every frame as a linear one does, and the broken
// line is one line in the keys.
TEST(FollowMotion, AFollowedLogAxisReadsInEveryFrame) {
    testing_files::TempFolder temp("follow-log");
    std::string table = "Date,Close\n";
    double price = 0.5;
    for (int month = 0; month < 300; ++month) {
        price *= 1.024 + 0.05 * std::sin(month * 0.31);
        char row[80];
        std::snprintf(row, sizeof row, "%04d-%02d-01,", 1995 + month / 12, 1 + month % 12);
        table += row + (month == 150 ? std::string() : std::to_string(price)) + "\n";
    }
    std::ofstream(temp.Path + "t.csv", std::ios::binary) << table;
    std::ofstream(temp.Path + "s.scene") << "canvas 1280x720\nfps 30\nduration 6s\nchart c\nyaxis c scale=log grid=yes prefix=$\n"
                                            "autoscale c y=follow\nlegend c at=lines\nline l chart=c\n"
                                            "load l file=t.csv x=Date y=Close\nclip l right=0\nshow l\nshow c\n"
                                            "at 0.3s\nclip l right=1 over=5s ease=smooth\n";
    const std::vector<Frame> frames = Play(temp.Path + "s.scene");
    CheckFrames(frames);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().View.Keys.size(), 1u) << "the line's two runs are one line";
    EXPECT_GT(frames.back().View.YMax - frames.back().View.YMin, 3) << "more than three decades shown";
}
