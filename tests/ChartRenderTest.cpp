// Drawing charts on the recording device: call sequences, stencil clipping, blending,
// ticks, labels and their places on the screen.
#include <cmath>

#include "ChartHost.h"
#include "ViewRecord.h"

using namespace testing_host;

namespace {

std::string Identity() { return "[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]"; }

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

// The label rectangle of an anchor under identity matrices on the 800 x 600 viewport.
RECT IdentityRect(float x, float y) {
    const LONG sx = std::lrint(static_cast<float>((x + 1.0L) * 800 / 2));
    const LONG sy = std::lrint(static_cast<float>((1.0L - y) * 600 / 2));
    return {sx, sy, sx, sy};
}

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

TEST_F(Rendering, TheFullCallSequenceOfAChartWithBackgroundTwoLinesAndBothAxes) {
    const uint32_t chart = NewChart(); // vb1 x axis, vb2 y axis, vb3 background, vb4 tick
    Host.Eval(cmd::SetChartStyle(chart, 1, 0xFF203040));
    cmd::Axes axes;
    axes.XStep = 1; // ticks at -1 and 0
    axes.YStep = 1;
    axes.XColor = 0xFFFF0000;
    axes.YColor = 0xFF00FF00;
    Host.Eval(cmd::SetChartAxes(chart, axes));
    const uint32_t a = LineWithPoints(chart, "0\t0\tFF0000FF\r\n1\t1\tFF0000FF\r\n-1\t0\tFF0000FF\r\n"); // vb5 clip, vb6 points
    const uint32_t b = LineWithPoints(chart, "0\t1\t00FF00FF\r\n");                                  // vb7 clip, vb8 points
    (void)a;
    Host.Eval(cmd::SetLineAlpha(b, 128));
    Host.Eval(cmd::ShowChart(chart, 1));
    const std::string world = "[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]"; // default ranges: data = scene

    std::vector<std::string> expected = {"SetFVF(66)", "SetRenderState(22,1)", "SetStreamSource(0,vb3,0,16)",
                                         "DrawPrimitive(5,0,2)"};
    auto line = [&](const std::string &clip, const std::string &points, unsigned segments, int alpha) {
        const std::vector<std::string> head = {
            "Clear(0,null,4,0x00000000,1,0)", "SetRenderState(52,1)", "SetRenderState(57,1)", "SetRenderState(58,255)",
            "SetRenderState(56,3)", "SetRenderState(55,4)", "SetRenderState(53,4)", "SetRenderState(54,4)",
            "SetStreamSource(0," + clip + ",0,16)", "DrawPrimitive(5,0,2)", "SetRenderState(55,1)",
            "SetRenderState(53,1)", "SetRenderState(54,1)", "SetTransform(256," + world + ")"};
        expected.insert(expected.end(), head.begin(), head.end());
        if (alpha != 255) {
            const uint32_t factor = 0xFF000000u | (alpha << 16) | (alpha << 8) | alpha;
            expected.push_back("SetRenderState(193," + std::to_string(factor) + ")");
            expected.push_back("SetRenderState(19,14)");
            expected.push_back("SetRenderState(20,15)");
            expected.push_back("SetRenderState(27,1)");
        }
        const std::vector<std::string> tail = {"SetStreamSource(0," + points + ",0,16)",
                                               "DrawPrimitive(3,0," + std::to_string(segments) + ")",
                                               "SetRenderState(27,0)", "SetTransform(256," + Identity() + ")",
                                               "SetRenderState(52,0)"};
        expected.insert(expected.end(), tail.begin(), tail.end());
    };
    line("vb5", "vb6", 2, 255);
    line("vb7", "vb8", 0, 128); // a one-point line draws a strip of no segments
    auto tick = [&](const std::string &text, RECT r, uint32_t format, uint32_t color) {
        expected.push_back("Lock(vb4,0,64,0)");
        expected.push_back("Unlock(vb4)");
        expected.push_back("SetStreamSource(0,vb4,0,16)");
        expected.push_back("DrawPrimitive(5,0,2)");
        if (text.empty()) return;
        char line[160];
        std::snprintf(line, sizeof line, "DrawTextA(font1,\"%s\",{%d,%d,%d,%d},0x%08X,0x%08X)", text.c_str(), r.left, r.top,
                      r.right, r.bottom, format, color);
        expected.push_back(line);
    };
    const float w = 0.005f, below = 0.0f - 1.6f * w;
    expected.push_back("SetStreamSource(0,vb1,0,16)");
    expected.push_back("DrawPrimitive(5,0,2)");
    expected.push_back("Lock(vb4,0,64,0)");
    expected.push_back("Unlock(vb4)");
    tick("-1", IdentityRect(-1, below), 0x102, 0xFFFF0000);
    tick("0", IdentityRect(0, below), 0x102, 0xFFFF0000);
    expected.push_back("SetStreamSource(0,vb2,0,16)");
    expected.push_back("DrawPrimitive(5,0,2)");
    expected.push_back("Lock(vb4,0,64,0)");
    expected.push_back("Unlock(vb4)");
    tick("-1", IdentityRect(below, -1), 0x102, 0xFF00FF00);
    tick("", {}, 0, 0); // the y axis leaves its zero unlabelled

    EXPECT_EQ(RenderCalls(0), expected);
    EXPECT_TRUE(Host.Device.Problems.empty());
    // The tick quad holds the last y tick: y values at 0 -+ w/2, x across the axis.
    const auto tickQuad = Vertices(4);
    EXPECT_EQ(tickQuad, Quad(-1.5f * w, -w / 2, -1.5f * w, w / 2, 1.5f * w, -w / 2, 1.5f * w, w / 2, 0, 0xFF00FF00));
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
    struct Case {
        uint8_t XMode, YMode;
        uint32_t Format;
    } cases[] = {{2, 2, 0x102}, {2, 3, 0x100}, {3, 2, 0x10A}, {3, 3, 0x108}};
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
        const float xAnchorY = c.XMode == 2 ? 0 - 1.6f * w : 0 + 1.6f * w;
        const float yAnchorX = c.YMode == 2 ? 0 - 1.6f * w : 0 + 1.6f * w;
        for (const auto &t : Host.Device.Texts) {
            EXPECT_EQ(t.Format, c.Format);
            if (t.Color == axes.XColor && t.Text == "0.5") {
                EXPECT_TRUE(t.Rect == IdentityRect(0.5f, xAnchorY));
            }
            if (t.Color == axes.YColor && t.Text == "0.5") {
                EXPECT_TRUE(t.Rect == IdentityRect(yAnchorX, 0.5f));
            }
        }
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
    // A camera at (0.3, 0.2, -2) looking at the origin; perspective of 60 degrees, 4:3.
    D3DXVECTOR3 eye{0.3f, 0.2f, -2}, at{0, 0, 0}, up{0, 1, 0};
    SetCamera(eye, at, up, 1.0471976f);
    RenderCalls(0);
    // Independently: transform the anchor (0.5, -1.6 w, 0), divide by w, map to the viewport.
    auto project = [&](double x, double y) {
        double v[4] = {x, y, 0, 1}, t[4];
        for (size_t at : {framework::WorldMatrixAt, framework::ViewMatrixAt, framework::ProjectionMatrixAt}) {
            const D3DXMATRIX matrix = framework::ReadMatrix(Host.View, at);
            const float *m = &matrix.m[0][0];
            for (int c = 0; c < 4; ++c) t[c] = v[0] * m[c] + v[1] * m[4 + c] + v[2] * m[8 + c] + v[3] * m[12 + c];
            std::copy(t, t + 4, v);
        }
        return std::pair<double, double>{(v[0] / v[3] + 1) * 400, (1 - v[1] / v[3]) * 300};
    };
    bool found = false;
    for (const auto &t : Host.Device.Texts) {
        if (t.Text != "0.5") continue;
        const auto [sx, sy] = project(0.5, -1.6 * 0.005);
        EXPECT_NEAR(t.Rect.left, sx, 1.0);
        EXPECT_NEAR(t.Rect.top, sy, 1.0);
        EXPECT_EQ(t.Rect.left, t.Rect.right);
        EXPECT_EQ(t.Rect.top, t.Rect.bottom);
        found = true;
    }
    EXPECT_TRUE(found);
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
