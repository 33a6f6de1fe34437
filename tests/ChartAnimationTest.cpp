// Tweens of charts and lines: stepping, completion, restart, pulse, repeat, opacity.
#include "ChartHost.h"

using namespace testing_host;

namespace {

// Tests start tweens with commands, move the clock with Go and read the result back. World and
// Alpha render the scene anew and search the recorded device calls, so they show what is drawn at
// the clock's current time without moving it.
class Animation : public ChartHost {
  protected:
    // A visible chart with one visible line of two points, so renders show its world
    // matrix and blend state.
    void SetUpLine() {
        Folder.Write("two.txt", "0\t0\tFF0000FF\r\n1\t1\tFF0000FF\r\n");
        // LoadLine gets a bare file name, so the base path has to be set before it.
        Host.BasePath = Folder.Path;
        Chart = NewChart();
        Line = NewLine(Chart);
        Host.Eval(cmd::LoadLine(Line, "two.txt"));
        Host.Eval(cmd::ShowLine(Line, 1));
        Host.Eval(cmd::ShowChart(Chart, 1));
    }
    std::array<float, 16> World() {
        // 256 is D3DTS_WORLD. If the line isn't drawn, the check fails and zeros are returned,
        // because front() on an empty list is undefined.
        const auto calls = CallsStartingWith(RenderCalls(0), "SetTransform(256");
        EXPECT_FALSE(calls.empty());
        return calls.empty() ? std::array<float, 16>{} : MatrixOf(calls.front());
    }
    // The blend factor of the line, 255 when it is drawn without blending.
    uint32_t Alpha() {
        // 193 is D3DRS_BLENDFACTOR. The prefix is 19 characters long, so the number starts at
        // position 19; stoul stops at the first character that is no digit. The low byte is the
        // factor.
        const auto calls = CallsStartingWith(RenderCalls(0), "SetRenderState(193,");
        if (calls.empty()) return 255;
        return static_cast<uint32_t>(std::stoul(calls.front().substr(19))) & 0xFF;
    }
    PointFolder Folder;
    uint32_t Chart = 0, Line = 0;
};

} // namespace

TEST_F(Animation, GoWithoutTweensIsDone) {
    NewLine(NewChart());
    EXPECT_TRUE(Host.Go(5));
}

TEST_F(Animation, AMoveStepsEveryEdgeAndRefreshesAllDependentGeometry) {
    SetUpLine();
    Host.Eval(cmd::SetChartStyle(Chart, 0, 0xFF000000));
    // The four numbers after the ease are top, left, width and height, then comes z. Plot returns
    // top, left, right, bottom and z, with right = left + width and bottom = top - height.
    Host.Eval(cmd::MoveChart(Chart, 1000, 0, 0.5f, -0.5f, 1.0f, 1.0f, 0.5f));
    EXPECT_EQ(Plot(Chart), (std::array<float, 5>{1, -1, 1, -1, 0})) << "the command shows the start at once";
    EXPECT_FALSE(Host.Go(500));
    EXPECT_EQ(Plot(Chart), (std::array<float, 5>{0.75f, -0.75f, 0.75f, -0.75f, 0.25f}));
    EXPECT_EQ(XAxis(Chart)[0].X, -0.75f);
    EXPECT_EQ(Clip(Line)[0].X, -0.75f) << "the line's clip quad follows";
    EXPECT_EQ(Clip(Line)[3].Z, 0.25f);
    // The plot is 1.5 wide at half time and the range still spans 2 data units, so the scale is
    // 1.5 / 2 = 0.75.
    EXPECT_FLOAT_EQ(World()[0], 0.75f) << "and its world matrix";
    EXPECT_FALSE(Host.Go(1000)) << "the finishing step still reports movement";
    EXPECT_EQ(Plot(Chart), (std::array<float, 5>{0.5f, -0.5f, 0.5f, -0.5f, 0.5f}));
    EXPECT_TRUE(Host.Go(1001));
}

TEST_F(Animation, DurationZeroLandsAtOnceAndPulseLandsBackAtTheStart) {
    const uint32_t chart = NewChart();
    // 77 is there as an ease outside the small numbers used elsewhere; it must land on the target
    // as well.
    for (uint8_t ease : {0, 1, 2, 3, 5, 77}) {
        Host.Eval(cmd::MoveChart(chart, 0, 0, 1, -1, 2, 2)); // back to the defaults
        Host.Eval(cmd::MoveChart(chart, 0, ease, 0.5f, -0.5f, 1, 1));
        EXPECT_EQ(Plot(chart), (std::array<float, 5>{0.5f, -0.5f, 0.5f, -0.5f, 0})) << int(ease);
        EXPECT_TRUE(Host.Go(0)) << "no tween remains";
    }
    // The loop left the plot at 0.5, and a pulse ends at its start, so that is what remains and
    // not 0.9.
    Host.Eval(cmd::MoveChart(chart, 0, 4, 0.9f, -0.9f, 1.8f, 1.8f));
    EXPECT_EQ(Plot(chart), (std::array<float, 5>{0.5f, -0.5f, 0.5f, -0.5f, 0}));
    EXPECT_TRUE(Host.Go(0));
}

TEST_F(Animation, ARestartedMoveJumpsToTheRunningMovesTargetFirst) {
    const uint32_t chart = NewChart();
    // Top 0 with height 1 keeps the bottom at -1. At half time quad-in gives 0.5 * 0.5 = 0.25, so
    // the top is 1 - 0.25 = 0.75.
    Host.Eval(cmd::MoveChart(chart, 1000, 1, 0.0f, -1, 2, 1)); // quad-in, bottom edge stays -1
    Host.Go(500);
    EXPECT_EQ(Plot(chart)[0], 0.75f) << "quad-in at half time: a quarter of the way";
    Host.Eval(cmd::MoveChart(chart, 1000, 0, -0.5f, -1, 2, 0.5f));
    EXPECT_EQ(Plot(chart)[0], 0.0f) << "starts from the first move's target";
    Host.Go(1000);
    // The second move runs from 500 to 1500, so 1000 is its middle: halfway from 0 to -0.5. A
    // start from the 0.75 on show would give 0.125.
    EXPECT_EQ(Plot(chart)[0], -0.25f);
}

TEST_F(Animation, TweensStartedBeforeTheFirstGoStartAtZero) {
    const uint32_t chart = NewChart();
    Host.Eval(cmd::MoveChart(chart, 1000, 0, 0, -1, 2, 1));
    Host.Eval(cmd::MoveChart(chart, 1000, 0, 0.5f, -1, 2, 1.5f));
    // Were the start taken from the first Go, the move would run until 1999 and the last check
    // would fail.
    EXPECT_FALSE(Host.Go(999));
    EXPECT_FALSE(Host.Go(1000));
    EXPECT_TRUE(Host.Go(1000)) << "the second move also ended at 0 + 1000";
}

TEST_F(Animation, RepeatGoesToTheNextRangeCommandOnly) {
    const uint32_t a = NewChart(), b = NewChart();
    // The arm is used up by the first range command after it, whichever chart that names, so it
    // reaches a and not b.
    Host.Eval(cmd::RepeatNextRange());
    Host.Eval(cmd::SetChartRange(a, 100, 0, 0, 0, 2, 2));
    Host.Eval(cmd::SetChartRange(b, 100, 0, 0, 0, 2, 2));
    Host.Go(100);
    EXPECT_FALSE(Host.Go(101)) << "A repeats";
    // Only with the repeating chart gone can Go report rest, which shows that b's tween ended at
    // 100.
    Host.Eval(cmd::DestroyChart(a));
    EXPECT_TRUE(Host.Go(102)) << "B finished like any tween";
}

TEST_F(Animation, ARepeatingRangeMovesOnByWholePeriods) {
    SetUpLine();
    Host.Eval(cmd::RepeatNextRange());
    Host.Eval(cmd::SetChartRange(Chart, 100, 0, 0, 0, 4, 4)); // x max 1 -> 4 over 0..100
    EXPECT_FALSE(Host.Go(250));                              // moved to 200..300, factor 0.5
    // factor 0.5: x min -1 -> 0 is at -0.5, x max 1 -> 4 at 2.5, so sx = 2 / 3
    EXPECT_FLOAT_EQ(World()[0], 2.0f / 3.0f);
    // The last step of this loop is at 930, so the restart below runs from 930 to 1030 and the Go
    // at 1100 completes it.
    for (uint32_t t = 300; t < 1000; t += 70) EXPECT_FALSE(Host.Go(t));
    Host.Eval(cmd::SetChartRange(Chart, 100, 0, 0, 0, 4, 4)); // restarted without the arm
    Host.Go(1100);
    EXPECT_TRUE(Host.Go(1101));
}

// Moving on by periods of 0 would never get past the clock, so a zero duration has to end the
// tween in spite of the arm.
TEST_F(Animation, ARepeatingRangeOfZeroPeriodFinishesLikeAnyOther) {
    const uint32_t chart = NewChart();
    Host.Eval(cmd::RepeatNextRange());
    Host.Eval(cmd::SetChartRange(chart, 0, 0, 0, 0, 1, 1));
    EXPECT_TRUE(Host.Go(0));
}

TEST_F(Animation, ARepeatingRangeNearTheClockWrapNeitherHangsNorRunsOn) {
    const uint32_t chart = NewChart();
    Host.Go(0xFFFFFF00u);
    Host.Eval(cmd::RepeatNextRange());
    Host.Eval(cmd::SetChartRange(chart, 0x40, 0, 0, 0, 1, 1));
    // The first period ended at 0xFFFFFF40, so the range has moved on to 0xFFFFFF40..0xFFFFFF80.
    EXPECT_FALSE(Host.Go(0xFFFFFF50u));
    // The period that holds this time starts at 0xFFFFFFC0 and would end at 2 to the 32nd, which
    // 32 bits can't hold. The range finishes instead, and this finishing step still returns false.
    EXPECT_FALSE(Host.Go(0xFFFFFFFFu)); // the next period would end past the clock
    EXPECT_TRUE(Host.Go(0xFFFFFFFFu));
}

TEST_F(Animation, OffsetsShiftTheLineInDataUnits) {
    SetUpLine();
    // Duration 0 puts the range in place at once, so only the offset is moving when the world
    // matrix is read. The scale must stay at 2 / 10 throughout.
    Host.Eval(cmd::SetChartRange(Chart, 0, 0, 0, 0, 10, 10));
    Host.Eval(cmd::SetLineOffset(Line, 2, 0, 1000));
    Host.Go(500);
    // x = 1 on 0..10 over -1..1: scene x of data x is -1 + x / 5; offset 1 at half time
    EXPECT_FLOAT_EQ(World()[12], -1 + 1 / 5.0f);
    Host.Go(1000);
    EXPECT_FLOAT_EQ(World()[12], -1 + 2 / 5.0f);
    EXPECT_FLOAT_EQ(World()[0], 0.2f);
}

// A range maps data onto the plot (-1..1 both ways, the default): the line's world matrix
// scales x by 2 / (x max - x min) and moves x min to -1, and likewise y; equal bounds
// collapse onto the left and top edges, and reversed bounds mirror the line.
TEST_F(Animation, ARangeMapsItsDataOntoThePlot) {
    SetUpLine();
    struct Case {
        const char *Name;
        float XMin, YMin, XMax, YMax;
        float ScaleX, MoveX, ScaleY, MoveY; // world matrix elements 0, 12, 5, 13
    } cases[] = {
        {"the default range", -1, -1, 1, 1, 1, 0, 1, 0},
        {"0 to 10", 0, 0, 10, 10, 0.2f, -1, 0.2f, -1},
        {"x 0 to 4, y -2 to 2", 0, -2, 4, 2, 0.5f, -1, 0.5f, 0},
        {"equal bounds", 3, 2, 3, 2, 0, -1, 0, 1},
        {"mirrored: x max 0 on the left, y max 0 at the top", 10, 10, 0, 0, -0.2f, 1, -0.2f, 1},
    };
    for (const Case &c : cases) {
        // Duration 0 lands the range within the command, so no Go is needed before rendering. In
        // the mirrored case the scale is 2 / (0 - 10) = -0.2, and x min 10 lands on -1 with a
        // shift of -1 + 10 * 0.2 = 1.
        Host.Eval(cmd::SetChartRange(Chart, 0, 0, c.XMin, c.YMin, c.XMax, c.YMax));
        const auto w = World();
        EXPECT_FLOAT_EQ(w[0], c.ScaleX) << c.Name;
        EXPECT_FLOAT_EQ(w[12], c.MoveX) << c.Name;
        EXPECT_FLOAT_EQ(w[5], c.ScaleY) << c.Name;
        EXPECT_FLOAT_EQ(w[13], c.MoveY) << c.Name;
    }
}

TEST_F(Animation, AlphaRoundsToTheNearestAndRestartsFromWhereTheFadeWouldEnd) {
    SetUpLine();
    Host.Eval(cmd::SetLineAlpha(Line, 0, 1000));
    EXPECT_EQ(Alpha(), 255u);
    Host.Go(500);
    EXPECT_EQ(Alpha(), 128u) << "127.5 rounds to 128";
    // This fade runs from 500 to 1500. It starts at 0 although 128 was on show, as restarted moves
    // do.
    Host.Eval(cmd::SetLineAlpha(Line, 200, 1000)); // restarts from 0, the running fade's end
    EXPECT_EQ(Alpha(), 0u);
    Host.Go(1500);
    EXPECT_EQ(Alpha(), 200u);
}

TEST_F(Animation, AClipTweenGlidesTheClipQuad) {
    const uint32_t chart = NewChart(), line = NewLine(chart);
    // Closes the clip to zero width at once, which gives the tween below a known start. Corner 1
    // then travels from the plot's left edge at -1 to its right edge at 1.
    Host.Eval(cmd::SetLineClip(line, 0, 0, 0, 1, 0));
    Host.Eval(cmd::SetLineClip(line, 0, 0, 1, 1, 1000, 3));
    Host.Go(500);
    EXPECT_EQ(Clip(line)[1].X, 0.0f) << "smooth step at half time: half-way";
    EXPECT_FALSE(Host.Go(1000));
    EXPECT_EQ(Clip(line)[1].X, 1.0f);
    EXPECT_TRUE(Host.Go(1000));
}

TEST_F(Animation, GoAllocatesNothing) {
    SetUpLine();
    Host.Eval(cmd::MoveChart(Chart, 1000, 5, 0.5f, -0.5f, 1, 1));
    Host.Eval(cmd::SetChartRange(Chart, 1000, 3, 0, 0, 2, 2));
    Host.Eval(cmd::SetLineClip(Line, 0, 0, 1, 1, 1000));
    Host.Eval(cmd::SetLineOffset(Line, 1, 1, 1000));
    Host.Eval(cmd::SetLineAlpha(Line, 0, 1000));
    // Read after the commands, so the comparison covers the Go calls alone. The steps run past
    // 1000, where all five tweens finish, so completing a tween is covered as well as stepping it.
    const size_t allocations = host::HostHeapReport().Allocations;
    for (uint32_t t = 0; t <= 1100; t += 10) Host.Go(t);
    EXPECT_EQ(host::HostHeapReport().Allocations, allocations);
}
