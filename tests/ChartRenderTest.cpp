// Drawing charts on the recording device: call sequences, stencil clipping, blending,
// ticks, labels and their places on the screen.
#include <algorithm>
#include <cmath>

#include "ChartHost.h"
#include "ViewRecord.h"

using namespace testing_host;

namespace {

class Rendering : public ChartHost {
  protected:
    Rendering() { Host.BasePath = Folder.Path; }
    uint32_t LineWithPoints(uint32_t chart, const std::string &content) {
        static int n = 0;
        const std::string name = "l" + std::to_string(n++) + ".txt";
        Folder.Write(name, content);
        const uint32_t line = NewLine(chart);
        Host.Eval(cmd::LoadLine(line, name));
        Host.Eval(cmd::ShowLine(line, 1));
        return line;
    }
    std::vector<std::string> Labels(uint32_t color) {
        std::vector<std::string> out;
        for (const auto &t : Host.Device.Texts)
            if (t.Color == color) out.push_back(t.Text);
        return out;
    }
    // Writes a look-at view and a 4:3 perspective projection into the host's view record.
    void SetCamera(const D3DXVECTOR3 &eye, const D3DXVECTOR3 &at, const D3DXVECTOR3 &up, float fov) {
        D3DXMATRIX view, projection;
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, fov, 4.0f / 3, 0.01f, 100);
        framework::WriteMatrix(Host.View, framework::ViewMatrixAt, view);
        framework::WriteMatrix(Host.View, framework::ProjectionMatrixAt, projection);
    }
    PointFolder Folder;
};

bool operator==(const RECT &a, const RECT &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

TEST_F(Rendering, AHiddenChartMakesNoCallAtAllAndAnEmptySlotNeither) {
    const uint32_t chart = NewChart();
    Host.Eval(cmd::SetChartStyle(chart, 1, 0xFF000000));
    LineWithPoints(chart, "0\t0\tFF0000FF\r\n1\t1\tFF0000FF\r\n");
    EXPECT_TRUE(RenderCalls(0).empty());
    EXPECT_TRUE(RenderCalls(1).empty());
    EXPECT_TRUE(RenderCalls(-1).empty());
}

// What a chart with a background, two lines and both axes draws, in which order: the
// background, each line inside its stencil clip (the half-transparent one blended), then
// each axis with its ticks and their labels, placed by hand: under identity matrices on the
// 800 x 600 viewport a point (x, y) lands on ((x + 1) 400, (1 - y) 300); the x labels hang
// 1.6 axis widths (0.008) below y = 0, at y 302.4, so 302; the y labels stand as far left
// of x = 0, at x 396.8, so 397.
TEST_F(Rendering, AChartDrawsBackgroundLinesInTheirClipsThenAxesWithLabels) {
    const uint32_t chart = NewChart(); // vb1 x axis, vb2 y axis, vb3 background, vb4 tick
    Host.Eval(cmd::SetChartStyle(chart, 1, 0xFF203040));
    cmd::Axes axes;
    axes.XStep = 1; // ticks at -1 and 0
    axes.YStep = 1;
    axes.XColor = 0xFFFF0000;
    axes.YColor = 0xFF00FF00;
    Host.Eval(cmd::SetChartAxes(chart, axes));
    LineWithPoints(chart, "0\t0\tFF0000FF\r\n1\t1\tFF0000FF\r\n-1\t0\tFF0000FF\r\n"); // vb5 clip, vb6 points
    const uint32_t b = LineWithPoints(chart, "0\t1\t00FF00FF\r\n");                  // vb7 clip, vb8 points
    Host.Eval(cmd::SetLineAlpha(b, 128));
    Host.Eval(cmd::ShowChart(chart, 1));

    const auto calls = RenderCalls(0);
    EXPECT_TRUE(Host.Device.Problems.empty());
    std::vector<std::string> sources;
    for (const auto &c : CallsStartingWith(calls, "SetStreamSource(0,")) sources.push_back(c.substr(18, 3));
    EXPECT_EQ(sources, (std::vector<std::string>{"vb3", "vb5", "vb6", "vb7", "vb8", "vb1", "vb4", "vb4", "vb2", "vb4", "vb4"}));
    EXPECT_EQ(CallsStartingWith(calls, "Clear(").size(), 2u) << "a stencil clear for each line";
    EXPECT_EQ(CallsStartingWith(calls, "DrawPrimitive(3,"), (std::vector<std::string>{"DrawPrimitive(3,0,2)", "DrawPrimitive(3,0,0)"}))
        << "three points make two segments; one point a strip of none";
    // Alpha 128 blends through the factor 0xFF808080, set for the second line only.
    const auto blend = std::find(calls.begin(), calls.end(), "SetRenderState(193,4286611584)");
    ASSERT_NE(blend, calls.end());
    EXPECT_LT(blend, std::find(calls.begin(), calls.end(), "SetStreamSource(0,vb8,0,16)"));
    EXPECT_GT(blend, std::find(calls.begin(), calls.end(), "SetStreamSource(0,vb6,0,16)"));
    EXPECT_EQ(CallsStartingWith(calls, "SetRenderState(193,").size(), 1u);

    struct Label {
        std::string Text;
        RECT Rect;
        uint32_t Color;
    };
    std::vector<Label> labels;
    for (const auto &t : Host.Device.Texts) {
        EXPECT_EQ(t.Format, 0x102u) << t.Text;
        labels.push_back({t.Text, t.Rect, t.Color});
    }
    const Label expected[] = {{"-1", {0, 302, 0, 302}, 0xFFFF0000},
                              {"0", {400, 302, 400, 302}, 0xFFFF0000},
                              {"-1", {397, 600, 397, 600}, 0xFF00FF00}}; // the y axis leaves its zero unlabelled
    ASSERT_EQ(labels.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(labels[i].Text, expected[i].Text) << i;
        EXPECT_TRUE(labels[i].Rect == expected[i].Rect) << i << ": " << labels[i].Rect.left << "," << labels[i].Rect.top;
        EXPECT_EQ(labels[i].Color, expected[i].Color) << i;
    }
    // The tick quad holds the last y tick: y values at 0 -+ w/2, x across the axis.
    const float w = 0.005f;
    EXPECT_EQ(Vertices(4), Quad(-1.5f * w, -w / 2, -1.5f * w, w / 2, 1.5f * w, -w / 2, 1.5f * w, w / 2, 0, 0xFF00FF00));
}

TEST_F(Rendering, TheBlendFactorCarriesTheAlphaInRedGreenAndBlue) {
    const uint32_t chart = NewChart();
    const uint32_t line = LineWithPoints(chart, "0\t0\tFF0000FF\r\n1\t1\tFF0000FF\r\n");
    Host.Eval(cmd::ShowChart(chart, 1));
    for (int alpha : {0, 128, 254}) {
        Host.Eval(cmd::SetLineAlpha(line, static_cast<uint8_t>(alpha)));
        const auto calls = CallsStartingWith(RenderCalls(0), "SetRenderState(193,");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], "SetRenderState(193," + std::to_string(0xFF000000u | alpha * 0x010101u) + ")");
    }
    Host.Eval(cmd::SetLineAlpha(line, 255));
    const auto calls = RenderCalls(0);
    EXPECT_TRUE(CallsStartingWith(calls, "SetRenderState(193,").empty()) << "opaque lines are not blended";
    EXPECT_EQ(CallsStartingWith(calls, "SetRenderState(27,").size(), 1u) << "blending is still switched off";
}

TEST_F(Rendering, EveryLineClearsTheStencilAndHiddenOrEmptyLinesAreSkipped) {
    const uint32_t chart = NewChart();
    LineWithPoints(chart, "0\t0\tFF0000FF\r\n");
    LineWithPoints(chart, "0\t0\tFF0000FF\r\n");
    const uint32_t hidden = LineWithPoints(chart, "0\t0\tFF0000FF\r\n");
    Host.Eval(cmd::ShowLine(hidden, 0));
    NewLine(chart); // no points
    Host.Eval(cmd::ShowChart(chart, 1));
    const auto calls = RenderCalls(0);
    EXPECT_EQ(CallsStartingWith(calls, "Clear(").size(), 2u);
    EXPECT_EQ(CallsStartingWith(calls, "DrawPrimitive(3,").size(), 2u);
    EXPECT_TRUE(CallsStartingWith(calls, "DrawPrimitive(5,").size() == 2u) << "two clip quads, no background";
}

TEST_F(Rendering, DestroyingTheMiddleLineKeepsTheOthersInOrder) {
    const uint32_t chart = NewChart();
    LineWithPoints(chart, "0\t0\tFF0000FF\r\n"); // clip vb5, points vb6
    const uint32_t middle = LineWithPoints(chart, "0\t0\tFF0000FF\r\n");
    LineWithPoints(chart, "0\t0\tFF0000FF\r\n"); // clip vb9, points vb10
    Host.Eval(cmd::DestroyLine(middle));
    Host.Eval(cmd::ShowChart(chart, 1));
    const auto streams = CallsStartingWith(RenderCalls(0), "SetStreamSource");
    EXPECT_EQ(streams, (std::vector<std::string>{"SetStreamSource(0,vb5,0,16)", "SetStreamSource(0,vb6,0,16)",
                                                 "SetStreamSource(0,vb9,0,16)", "SetStreamSource(0,vb10,0,16)"}));
}

TEST_F(Rendering, DefaultTicksRunFromMinusPointNineAndMinusPointEight) {
    const uint32_t chart = NewChart();
    Host.Eval(cmd::SetChartStyle(chart, 1, 0));
    cmd::Axes axes; // steps 0.1 and 0.2, labels on both
    Host.Eval(cmd::SetChartAxes(chart, axes));
    Host.Eval(cmd::ShowChart(chart, 1));
    RenderCalls(0);
    EXPECT_EQ(Labels(axes.XColor), (std::vector<std::string>{"-0.9", "-0.8", "-0.7", "-0.6", "-0.5", "-0.4", "-0.3",
                                                             "-0.2", "-0.1", "0", "0.1", "0.2", "0.3", "0.4", "0.5",
                                                             "0.6", "0.7", "0.8", "0.9"}));
    EXPECT_EQ(Labels(axes.YColor), (std::vector<std::string>{"-0.8", "-0.6", "-0.4", "-0.2", "0.2", "0.4", "0.6", "0.8"}));
    EXPECT_EQ(CallsStartingWith(Host.Device.Calls, "DrawPrimitive").size(), 2u + 19u + 9u);
}

TEST_F(Rendering, AnAxisOnThePlotEdgeIsNotDrawn) {
    const uint32_t chart = NewChart();
    Host.Eval(cmd::SetChartStyle(chart, 1, 0));
    Host.Eval(cmd::SetChartAxes(chart, cmd::Axes{}));
    Host.Eval(cmd::SetChartRange(chart, 0, 0, 0, 0, 10, 10)); // both zero lines on the edges
    Host.Eval(cmd::ShowChart(chart, 1));
    EXPECT_TRUE(CallsStartingWith(RenderCalls(0), "DrawPrimitive").empty());
}

TEST_F(Rendering, LabelFormatAndAnchorsFollowBothAxisModes) {
    // Labels of 0.5 with axes 0.01 wide: anchored 0.016 below or above y = 0 (x labels) and
    // left or right of x = 0 (y labels); on screen x 0.5 is at 600 and y 0.5 at 150, and
    // -+0.016 at 304.8 or 295.2 down and 393.6 or 406.4 across, rounded.
    struct Case {
        uint8_t XMode, YMode;
        uint32_t Format;
        RECT XLabel, YLabel;
    } cases[] = {{2, 2, 0x102, {600, 305, 600, 305}, {394, 150, 394, 150}},
                 {2, 3, 0x100, {600, 305, 600, 305}, {406, 150, 406, 150}},
                 {3, 2, 0x10A, {600, 295, 600, 295}, {394, 150, 394, 150}},
                 {3, 3, 0x108, {600, 295, 600, 295}, {406, 150, 406, 150}}};
    const uint32_t chart = NewChart();
    Host.Eval(cmd::SetChartStyle(chart, 1, 0));
    Host.Eval(cmd::ShowChart(chart, 1));
    const float w = 0.01f;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.XMode) << "," << int(c.YMode));
        cmd::Axes axes;
        axes.Width = w;
        axes.XStep = axes.YStep = 0.5;
        axes.XMode = c.XMode;
        axes.YMode = c.YMode;
        Host.Eval(cmd::SetChartAxes(chart, axes));
        RenderCalls(0);
        ASSERT_FALSE(Host.Device.Texts.empty());
        int seen = 0;
        for (const auto &t : Host.Device.Texts) {
            EXPECT_EQ(t.Format, c.Format);
            if (t.Text != "0.5") continue;
            const RECT &expected = t.Color == axes.XColor ? c.XLabel : c.YLabel;
            EXPECT_TRUE(t.Rect == expected) << t.Rect.left << "," << t.Rect.top;
            ++seen;
        }
        EXPECT_EQ(seen, 2) << "an x and a y label of 0.5";
    }
}

TEST_F(Rendering, LabelsArePlacedThroughTheHostsCamera) {
    const uint32_t chart = NewChart();
    Host.Eval(cmd::SetChartStyle(chart, 1, 0));
    cmd::Axes axes;
    axes.XStep = 0.5;
    axes.YMode = 0;
    Host.Eval(cmd::SetChartAxes(chart, axes));
    Host.Eval(cmd::ShowChart(chart, 1));
    // A camera at (0.5, 0, -2) looking along z; a right-angle field of view, 4:3. The label
    // anchors (x, -0.008, 0) of the x ticks lie 2 ahead of the eye and x - 0.5 across: on
    // screen (1 + (x - 0.5) 0.75 / 2) 400 across and (1 + 0.008 / 2) 300 = 301.2 down.
    SetCamera({0.5f, 0, -2}, {0.5f, 0, 0}, {0, 1, 0}, 1.5707964f);
    RenderCalls(0);
    const struct {
        const char *Text;
        LONG X, Y;
    } expected[] = {{"-0.5", 250, 301}, {"0", 325, 301}, {"0.5", 400, 301}};
    for (const auto &e : expected) {
        const auto t = std::find_if(Host.Device.Texts.begin(), Host.Device.Texts.end(),
                                    [&](const auto &d) { return d.Text == e.Text; });
        ASSERT_NE(t, Host.Device.Texts.end()) << e.Text;
        EXPECT_TRUE(t->Rect == (RECT{e.X, e.Y, e.X, e.Y})) << e.Text << ": " << t->Rect.left << "," << t->Rect.top;
    }
}

TEST_F(Rendering, HiddenTicksLeaveTheBandAndModeOneDrawsNoLabels) {
    const uint32_t chart = NewChart();
    Host.Eval(cmd::SetChartStyle(chart, 1, 0));
    cmd::Axes axes;
    axes.HideX = 1;
    axes.YMode = 1;
    Host.Eval(cmd::SetChartAxes(chart, axes));
    Host.Eval(cmd::ShowChart(chart, 1));
    const auto calls = RenderCalls(0);
    EXPECT_EQ(CallsStartingWith(calls, "DrawPrimitive").size(), 1u + 1u + 9u) << "x band, y band, 9 y ticks";
    EXPECT_TRUE(Host.Device.Texts.empty());
}

TEST_F(Rendering, StepsThatCannotEndDrawTheBandAloneAndTinyStepsStopAtTheCap) {
    const uint32_t chart = NewChart();
    Host.Eval(cmd::SetChartStyle(chart, 1, 0));
    Host.Eval(cmd::ShowChart(chart, 1));
    for (double step : {0.0, -0.5, std::nan(""), static_cast<double>(INFINITY), 1e300}) {
        cmd::Axes axes;
        axes.XStep = step;
        axes.YMode = 0;
        Host.Eval(cmd::SetChartAxes(chart, axes));
        EXPECT_EQ(CallsStartingWith(RenderCalls(0), "DrawPrimitive").size(), 1u) << step;
    }
    cmd::Axes axes;
    axes.XStep = 1e-7;
    axes.XMode = 1;
    axes.YMode = 0;
    Host.Eval(cmd::SetChartAxes(chart, axes));
    EXPECT_EQ(CallsStartingWith(RenderCalls(0), "DrawPrimitive").size(), 1u + 10000u);
}

TEST_F(Rendering, LabelsBehindTheEyeAreNotDrawn) {
    const uint32_t chart = NewChart();
    Host.Eval(cmd::SetChartStyle(chart, 1, 0));
    Host.Eval(cmd::SetChartAxes(chart, cmd::Axes{}));
    Host.Eval(cmd::ShowChart(chart, 1));
    // Looking away from the chart plane: every anchor lies behind the eye.
    D3DXVECTOR3 eye{0, 0, -1}, at{0, 0, -2}, up{0, 1, 0};
    SetCamera(eye, at, up, 1.0f);
    RenderCalls(0);
    EXPECT_TRUE(Host.Device.Texts.empty());
    EXPECT_EQ(CallsStartingWith(Host.Device.Calls, "DrawPrimitive").size(), 2u + 19u + 9u) << "bands and marks still drawn";
}

TEST_F(Rendering, RenderAllocatesNothing) {
    const uint32_t chart = NewChart();
    Host.Eval(cmd::SetChartStyle(chart, 1, 0xFF000000));
    Host.Eval(cmd::SetChartAxes(chart, cmd::Axes{}));
    const uint32_t line = LineWithPoints(chart, "0\t0\tFF0000FF\r\n1\t1\tFF0000FF\r\n");
    Host.Eval(cmd::SetLineAlpha(line, 100));
    Host.Eval(cmd::ShowChart(chart, 1));
    const size_t allocations = host::HostHeapReport().Allocations;
    for (int i = 0; i < 10; ++i) Host.Render(0);
    EXPECT_EQ(host::HostHeapReport().Allocations, allocations);
}
