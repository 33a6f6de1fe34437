// The OpenGL device draws by Direct3D 9's rules: checked pixel by pixel on llvmpipe.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GLDeviceFixture.h"

using namespace layer;
using namespace gl_testing;

TEST_F(GLDeviceTest, AQuadWithIntegerEdgesCoversExactlyItsPixels) {
    Quad(10, 5, 20, 15, 0xFFFFFFFF);
    const auto f = Frame();
    for (int y = 0; y < static_cast<int>(H); ++y)
        for (int x = 0; x < static_cast<int>(W); ++x) {
            const bool inside = x >= 10 && x < 20 && y >= 5 && y < 15;
            ASSERT_EQ(Pixel(f, x, y), inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
        }
}

// Red levels strictly between black and full red: pixels a line covers only in part.
int PartlyCovered(const std::vector<uint8_t> &f) {
    int n = 0;
    for (size_t i = 0; i < f.size(); i += 4) n += f[i] > 0 && f[i] < 255;
    return n;
}

// How a line's edge is smoothed: not at all, by coverage (antialiased lines), by samples.
struct Smoothing {
    D3DMULTISAMPLE_TYPE Samples;
    bool AntialiasedLines;
    bool Smooth;
};
const Smoothing SmoothingKinds[] = {
    {D3DMULTISAMPLE_NONE, false, false},
    {D3DMULTISAMPLE_NONE, true, true},
    {D3DMULTISAMPLE_4_SAMPLES, false, true},
    {D3DMULTISAMPLE_4_SAMPLES, true, true}, // the samples smooth; the state is ignored
};

TEST_F(GLDeviceTest, ADiagonalLineHasPartlyCoveredPixelsOnlyWhenSmoothed) {
    for (const Smoothing &k : SmoothingKinds) {
        Make(k.Samples);
        Device->SetRenderState(D3DRS_ANTIALIASEDLINEENABLE, k.AntialiasedLines);
        Draw({At(3, 4, 0xFFFF0000), At(60, 37, 0xFFFF0000)}, D3DPT_LINESTRIP, 1);
        const auto f = Frame();
        int lit = 0;
        for (size_t i = 0; i < f.size(); i += 4) lit += f[i] > 0;
        const std::string kind = std::to_string(k.Samples) + " samples, antialiased lines " + (k.AntialiasedLines ? "on" : "off");
        EXPECT_GT(lit, 50) << kind;
        if (k.Smooth)
            EXPECT_GT(PartlyCovered(f), 30) << kind << ": the line's edge is smoothed along its length";
        else
            EXPECT_EQ(PartlyCovered(f), 0) << kind << ": a pixel is the line's or not";
    }
    EXPECT_EQ(Device->Samples(), 4u);
}

TEST_F(GLDeviceTest, AStencilClipLeavesNoColourOutsideTheClipQuadHoweverLinesAreSmoothed) {
    for (const Smoothing &k : SmoothingKinds) {
        if (!k.Smooth) continue;
        Make(k.Samples);
        Device->SetRenderState(D3DRS_ANTIALIASEDLINEENABLE, k.AntialiasedLines);
        // Edges on pixel boundaries (pixel centres are on integers): pixels 20..39 and 10..29.
        StencilQuad(19.5f, 9.5f, 39.5f, 29.5f);
        // Lines that cross the clip quad's four edges at slants, and one along a pixel row.
        Draw({At(0, 0, 0xFFFF0000), At(63, 47, 0xFFFF0000), At(0, 40, 0xFFFF0000), At(63, 2, 0xFFFF0000)}, D3DPT_LINESTRIP, 3);
        Draw({At(0, 25, 0xFFFF0000), At(63, 25, 0xFFFF0000)}, D3DPT_LINESTRIP, 1);
        Device->SetRenderState(D3DRS_STENCILENABLE, 0);
        const auto f = Frame();
        int inside = 0;
        for (int y = 0; y < static_cast<int>(H); ++y)
            for (int x = 0; x < static_cast<int>(W); ++x) {
                const bool in = x >= 20 && x < 40 && y >= 10 && y < 30;
                if (in) inside += Pixel(f, x, y) != 0xFF000000u;
                else ASSERT_EQ(Pixel(f, x, y), 0xFF000000u) << x << "," << y << " lies outside the clip quad, " << k.Samples << " samples";
            }
        EXPECT_GT(inside, 20);
        EXPECT_GT(PartlyCovered(f), 5) << "inside, the lines are still smoothed";
        EXPECT_EQ(Pixel(f, 20, 25), 0xFFFF0000u) << "the clip edge cuts the row's line sharply";
        EXPECT_EQ(Pixel(f, 39, 25), 0xFFFF0000u);
    }
}

// A line along a pixel row covers that row whole and nothing beside it, and it blends as the
// states say, however many segments it has: a dense strip blends no pixel twice.
TEST_F(GLDeviceTest, AnAntialiasedLineAlongARowKeepsItsColourAndItsBlend) {
    Device->SetRenderState(D3DRS_ANTIALIASEDLINEENABLE, 1);
    std::vector<V> dense;
    for (int i = 0; i <= 60; ++i) dense.push_back(At(10 + i * 0.25f, 20, 0xFFFF0000));
    Draw({At(10, 10, 0xFFFF0000), At(25, 10, 0xFFFF0000)}, D3DPT_LINESTRIP, 1); // opaque, blending off
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    Device->SetRenderState(D3DRS_BLENDFACTOR, 0xFF808080);
    Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BLENDFACTOR);
    Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVBLENDFACTOR);
    Draw(dense, D3DPT_LINESTRIP, 60); // half faded, 0.25 pixels a segment
    Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Draw({At(10, 30, 0x40FF0000), At(25, 30, 0x40FF0000)}, D3DPT_LINESTRIP, 1); // a quarter by its own alpha
    const auto f = Frame();
    auto red = [&](int x, int y) { return static_cast<int>(f[(static_cast<size_t>(y) * W + x) * 4]); };
    for (int x = 11; x <= 24; ++x) {
        EXPECT_EQ(red(x, 10), 255) << x;
        EXPECT_NEAR(red(x, 20), 128, 1) << x << ": blended once";
        EXPECT_NEAR(red(x, 30), 64, 1) << x;
        for (int y : {9, 11, 19, 21, 29, 31}) EXPECT_EQ(red(x, y), 0) << x << "," << y << " lies a pixel from the line";
    }
    EXPECT_EQ(red(7, 10), 0);
    EXPECT_EQ(red(28, 10), 0);
}

// The red of each pixel as coverage (0..1), summed along a column or a row.
double RedSum(const std::vector<uint8_t> &f, int at, bool column) {
    double sum = 0;
    const int n = column ? static_cast<int>(H) : static_cast<int>(W);
    for (int i = 0; i < n; ++i) sum += f[(static_cast<size_t>(column ? i : at) * W + (column ? at : i)) * 4] / 255.0;
    return sum;
}

// A chart line that is nearly flat, with its points on pixel columns and a slight bend at
// each. Where a line leaves its pixel row its coverage moves between rows but a column's sum
// stays about 1 (1 / cos of the slope, under 1.02 here); a pixel left out on one side of a
// bend took the column down to 0.05 before.
TEST_F(GLDeviceTest, ANearFlatStripHasNoNotchAtItsBends) {
    Device->SetRenderState(D3DRS_ANTIALIASEDLINEENABLE, 1);
    std::vector<V> points;
    for (int i = 0; i <= 29; ++i) points.push_back(At(2.0f + 2 * i, 20 + 0.1f * i + 0.15f * std::sin(i * 1.7f), 0xFFFF0000));
    Draw(points, D3DPT_LINESTRIP, 29);
    const auto f = Frame();
    for (int x = 3; x <= 59; ++x) {
        EXPECT_GE(RedSum(f, x, true), 0.95) << "column " << x;
        EXPECT_LE(RedSum(f, x, true), 1.1) << "column " << x;
    }
}

// A steep line with a point on every row, wandering a little sideways: each row it crosses
// holds about a pixel's coverage (before, rows at some bends held a tenth of one, and the line
// showed as dots). A dense zigzag (points half a row apart, 0.6 pixels from side to side),
// drawn half faded by the blend factor, blends no pixel twice: none is redder than 128.
TEST_F(GLDeviceTest, ASteepDenseStripIsContinuousAndBlendsEachPixelOnce) {
    Device->SetRenderState(D3DRS_ANTIALIASEDLINEENABLE, 1);
    std::vector<V> wandering;
    for (int i = 0; i <= 40; ++i) wandering.push_back(At(20 + 0.1f * i + 0.4f * std::sin(i * 1.3f), 4.0f + i, 0xFFFF0000));
    Draw(wandering, D3DPT_LINESTRIP, 40);
    const auto f = Frame();
    for (int y = 5; y <= 43; ++y) {
        EXPECT_GE(RedSum(f, y, false), 0.95) << "row " << y;
        EXPECT_LE(RedSum(f, y, false), 1.3) << "row " << y;
    }

    Make(D3DMULTISAMPLE_NONE);
    Device->SetRenderState(D3DRS_ANTIALIASEDLINEENABLE, 1);
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    Device->SetRenderState(D3DRS_BLENDFACTOR, 0xFF808080);
    Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BLENDFACTOR);
    Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVBLENDFACTOR);
    std::vector<V> zigzag;
    for (int i = 0; i <= 80; ++i) zigzag.push_back(At(20 + 0.05f * i + ((i & 1) ? 0.3f : -0.3f), 4 + i * 0.5f, 0xFFFF0000));
    Draw(zigzag, D3DPT_LINESTRIP, 80);
    const auto g = Frame();
    int reddest = 0;
    for (size_t i = 0; i < g.size(); i += 4) reddest = std::max<int>(reddest, g[i]);
    EXPECT_GE(reddest, 127);
    EXPECT_LE(reddest, 129) << "a pixel blended twice";
}

// A long strip is thinned before it is drawn: every one of its points still lies on the line
// drawn, a one-point spike included, each part keeps its colour, and it carries as much ink
// as the same points drawn in short strips (which are not thinned).
TEST_F(GLDeviceTest, AThinnedLongStripStillPassesThroughEveryPoint) {
    struct P {
        float X, Y;
    };
    std::vector<P> at;
    std::vector<V> points;
    for (int i = 0; i <= 1000; ++i) {
        const float x = 2 + 0.06f * i, y = 24 + 12 * std::sin(i * 0.012f) - (i == 500 ? 6 : 0);
        at.push_back({x, y});
        points.push_back(At(x, y, i < 700 ? 0xFFFF0000 : 0xFFFFFF00));
    }
    auto render = [&](bool pieces) {
        Make(D3DMULTISAMPLE_NONE);
        Device->SetRenderState(D3DRS_ANTIALIASEDLINEENABLE, 1);
        for (int from = 0; from < 1000; from += pieces ? 200 : 1000) {
            const int n = pieces ? 200 : 1000;
            Draw(std::vector<V>(points.begin() + from, points.begin() + from + n + 1), D3DPT_LINESTRIP, n);
        }
        return Frame();
    };
    const auto thinned = render(false), reference = render(true);
    auto ink = [](const std::vector<uint8_t> &f, int x, int y) {
        if (x < 0 || y < 0 || x >= static_cast<int>(W) || y >= static_cast<int>(H)) return 0;
        const uint8_t *p = &f[(static_cast<size_t>(y) * W + x) * 4];
        return std::max<int>(p[0], p[1]);
    };
    for (size_t i = 0; i < at.size(); ++i) {
        const int x = static_cast<int>(std::lround(at[i].X)), y = static_cast<int>(std::lround(at[i].Y));
        int best = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) best = std::max(best, ink(thinned, x + dx, y + dy));
        ASSERT_GE(best, 160) << "point " << i << " at " << at[i].X << "," << at[i].Y << " is off the line drawn";
    }
    long inkThinned = 0, inkReference = 0;
    for (int y = 0; y < static_cast<int>(H); ++y)
        for (int x = 0; x < static_cast<int>(W); ++x) {
            inkThinned += ink(thinned, x, y), inkReference += ink(reference, x, y);
            const uint8_t *p = &thinned[(static_cast<size_t>(y) * W + x) * 4];
            if (x < 43) {
                ASSERT_EQ(p[1], 0) << x << "," << y << ": the red part stays red";
            }
            if (x > 45) {
                ASSERT_NEAR(p[1], p[0], 1) << x << "," << y << ": the yellow part stays yellow";
            }
        }
    EXPECT_NEAR(static_cast<double>(inkThinned), static_cast<double>(inkReference), inkReference * 0.1);
}

// Frames handed to the driver alternate between two targets: each stays readable while the
// next one is drawn, with or without multisampling.
TEST_F(GLDeviceTest, ASubmittedFrameStaysReadableWhileTheNextIsDrawn) {
    for (D3DMULTISAMPLE_TYPE samples : {D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_4_SAMPLES}) {
        Make(samples);
        const uint32_t colors[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
        int submitted[3];
        std::vector<uint8_t> f;
        for (int k = 0; k < 3; ++k) {
            Device->BeginFrame();
            Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
            StencilQuad(0, 0, 32, 48); // the left half only
            Quad(0, 0, 64, 48, colors[k]);
            Device->SetRenderState(D3DRS_STENCILENABLE, 0);
            submitted[k] = Device->SubmitFrame();
            if (k > 0) {
                Device->ReadSubmitted(submitted[k - 1], f);
                EXPECT_EQ(Pixel(f, 10, 10), colors[k - 1]) << "frame " << k - 1 << ", " << samples << " samples";
                EXPECT_EQ(Pixel(f, 50, 10), 0xFF000000u) << "its stencil clip, " << samples << " samples";
            }
        }
        Device->ReadSubmitted(submitted[2], f);
        EXPECT_EQ(Pixel(f, 10, 10), colors[2]);
        EXPECT_NE(submitted[1], submitted[2]) << "the next frame is drawn elsewhere";
    }
}

TEST_F(GLDeviceTest, MoreSamplesThanTheDriverOffersIsRefusedWithTheLimit) {
    std::string error;
    const auto tooMany = static_cast<D3DMULTISAMPLE_TYPE>(GLDevice::MaxSamples() * 2);
    EXPECT_EQ(GLDevice::Create(W, H, error, tooMany), nullptr);
    EXPECT_NE(error.find("at most " + std::to_string(GLDevice::MaxSamples())), std::string::npos) << error;
}

TEST_F(GLDeviceTest, LightingWithNoLightsDrawsBlackAsDirect3DDoes) {
    Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1, 0);
    Device->SetRenderState(D3DRS_LIGHTING, 1);
    Quad(0, 0, 8, 8, 0xFF123456);
    Device->SetRenderState(D3DRS_LIGHTING, 0);
    Quad(8, 0, 16, 8, 0xFF123456);
    const auto f = Frame();
    EXPECT_EQ(Pixel(f, 3, 3), 0xFF000000u);
    EXPECT_EQ(Pixel(f, 11, 3), 0xFF123456u);
}

TEST_F(GLDeviceTest, ColoursAreReadFromTheArgbWord) {
    Quad(0, 0, 8, 8, 0xFF123456);
    EXPECT_EQ(Pixel(Frame(), 3, 3), 0xFF123456u);
}

TEST_F(GLDeviceTest, ALineStripDrawsItsLastPixel) {
    Draw({At(5, 10, 0xFFFFFFFF), At(15, 10, 0xFFFFFFFF)}, D3DPT_LINESTRIP, 1);
    const auto f = Frame();
    for (int x = 5; x <= 15; ++x) EXPECT_EQ(Pixel(f, x, 10), 0xFFFFFFFFu) << x;
    EXPECT_EQ(Pixel(f, 4, 10), 0xFF000000u);
    EXPECT_EQ(Pixel(f, 16, 10), 0xFF000000u);
}

TEST_F(GLDeviceTest, AStencilQuadClipsALineStrip) {
    StencilQuad(20, 0, 40, 48);
    Draw({At(0, 24, 0xFF00FF00), At(63, 24, 0xFF00FF00)}, D3DPT_LINESTRIP, 1);
    Device->SetRenderState(D3DRS_STENCILENABLE, 0);
    const auto f = Frame();
    for (int x = 0; x < static_cast<int>(W); ++x) {
        const bool inside = x >= 20 && x < 40;
        EXPECT_EQ(Pixel(f, x, 24), inside ? 0xFF00FF00u : 0xFF000000u) << x;
        EXPECT_EQ(Pixel(f, x, 10), 0xFF000000u) << "the clip quad writes no colour";
    }
}

TEST_F(GLDeviceTest, ABlendFactorOf128MixesHalfAndHalf) {
    Quad(0, 0, 64, 48, 0xFF2040C0);
    Device->SetRenderState(D3DRS_BLENDFACTOR, 0xFF808080);
    Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BLENDFACTOR);
    Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVBLENDFACTOR);
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    Draw({At(0, 20, 0xFFFFFFFF), At(63, 20, 0xFFFFFFFF)}, D3DPT_LINESTRIP, 1);
    const uint32_t p = Pixel(Frame(), 30, 20);
    const int expected[3] = {(0x20 * 127 + 255 * 128) / 255, (0x40 * 127 + 255 * 128) / 255, (0xC0 * 127 + 255 * 128) / 255};
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), expected[0], 1);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), expected[1], 1);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), expected[2], 1);
}

TEST_F(GLDeviceTest, TransformsPlaceAPointWhereWorldViewProjectionSays) {
    D3DXMATRIX world{}, view, projection;
    world._11 = 2, world._22 = 0.5f, world._33 = 1, world._44 = 1, world._41 = 0.25f, world._42 = -0.1f;
    D3DXVECTOR3 eye{0.2f, 0.3f, -3}, at{0, 0, 0}, up{0, 1, 0};
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 0.8f, static_cast<float>(W) / H, 0.01f, 100);
    Device->SetTransform(D3DTS_WORLD, &world);
    Device->SetTransform(D3DTS_VIEW, &view);
    Device->SetTransform(D3DTS_PROJECTION, &projection);
    const V point{0.3f, 0.4f, 0.2f, 0xFFFFFFFF};
    Draw({point}, D3DPT_POINTLIST, 1);
    // Independently: row vector times world, view and projection, then the viewport.
    double v[4] = {point.X, point.Y, point.Z, 1}, t[4];
    for (const D3DXMATRIX *m : {static_cast<const D3DXMATRIX *>(&world), static_cast<const D3DXMATRIX *>(&view),
                                static_cast<const D3DXMATRIX *>(&projection)}) {
        for (int c = 0; c < 4; ++c) t[c] = v[0] * m->m[0][c] + v[1] * m->m[1][c] + v[2] * m->m[2][c] + v[3] * m->m[3][c];
        std::copy(t, t + 4, v);
    }
    const int px = static_cast<int>(std::lround((v[0] / v[3] + 1) * W / 2)), py = static_cast<int>(std::lround((1 - v[1] / v[3]) * H / 2));
    const auto f = Frame();
    EXPECT_EQ(Pixel(f, px, py), 0xFFFFFFFFu) << px << "," << py;
    int lit = 0;
    for (int y = 0; y < static_cast<int>(H); ++y)
        for (int x = 0; x < static_cast<int>(W); ++x) lit += Pixel(f, x, y) != 0xFF000000u;
    EXPECT_EQ(lit, 1);
}

TEST_F(GLDeviceTest, TheSameFrameTwiceGivesIdenticalPixels) {
    auto draw = [&] {
        Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF101010, 1, 0);
        Quad(3, 4, 50, 40, 0xFF336699);
        Draw({At(0, 0, 0xFFFF0000), At(63, 47, 0xFF00FF00), At(10, 40, 0xFF0000FF)}, D3DPT_LINESTRIP, 2);
        return Frame();
    };
    EXPECT_EQ(draw(), draw());
}

// A stencil clear writes only where the stencil was written since the last clear; whatever
// comes between (viewports, rectangles, other values, moved quads), the stencil after each
// clear must hold what a full clear leaves.
TEST_F(GLDeviceTest, StencilClearsLeaveTheStencilAsAFullClearWould) {
    auto clearStencil = [&](DWORD value) { Device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, value); };
    struct Case {
        const char *Name;
        std::function<void()> Steps;
        std::function<bool(int, int)> StillSet; // where the stencil is left non-zero
    };
    const D3DVIEWPORT9 full{0, 0, W, H, 0, 1}, left{0, 0, 32, H, 0, 1};
    const std::vector<Case> cases = {
        {"a quad, then a clear", [&] { StencilQuad(9.5f, 9.5f, 19.5f, 19.5f); clearStencil(0); },
         [](int, int) { return false; }},
        {"a clear of the left half's viewport keeps the right half of the quad",
         [&] {
             StencilQuad(19.5f, 9.5f, 49.5f, 19.5f);
             Device->SetViewport(&left);
             clearStencil(0);
             Device->SetViewport(&full);
         },
         [](int x, int y) { return x >= 32 && x < 50 && y >= 10 && y < 20; }},
        {"a rectangle cleared in the quad, then all", [&] {
             StencilQuad(9.5f, 9.5f, 39.5f, 39.5f);
             const D3DRECT part{0, 0, 20, 20};
             Device->Clear(1, &part, D3DCLEAR_STENCIL, 0, 1.0f, 0);
             StencilQuad(49.5f, 0.5f, 59.5f, 5.5f);
             clearStencil(0);
         },
         [](int, int) { return false; }},
        {"a quad, a clear and the same quad again", [&] {
             StencilQuad(9.5f, 9.5f, 19.5f, 19.5f);
             clearStencil(0);
             StencilQuad(9.5f, 9.5f, 19.5f, 19.5f);
         },
         [](int x, int y) { return x >= 10 && x < 20 && y >= 10 && y < 20; }},
        {"a quad, a clear and another quad", [&] {
             StencilQuad(9.5f, 9.5f, 19.5f, 19.5f);
             clearStencil(0);
             StencilQuad(29.5f, 9.5f, 39.5f, 19.5f);
         },
         [](int x, int y) { return x >= 30 && x < 40 && y >= 10 && y < 20; }},
        {"the same quad after a clear, with a line drawn between", [&] {
             StencilQuad(9.5f, 9.5f, 19.5f, 19.5f);
             Draw({At(0, 15, 0xFF0000FF), At(63, 15, 0xFF0000FF)}, D3DPT_LINESTRIP, 1);
             clearStencil(0);
             StencilQuad(9.5f, 9.5f, 19.5f, 19.5f);
             Draw({At(0, 15, 0xFF0000FF), At(63, 15, 0xFF0000FF)}, D3DPT_LINESTRIP, 1);
             Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
         },
         [](int x, int y) { return x >= 10 && x < 20 && y >= 10 && y < 20; }},
        {"a clear to another value, then back", [&] { clearStencil(7); clearStencil(0); }, [](int, int) { return false; }},
        {"a quad moved by the world transform", [&] {
             D3DMATRIX move{};
             for (int i = 0; i < 4; ++i) move.m[i][i] = 1;
             move.m[3][0] = -1.0f, move.m[3][1] = 0.5f; // half the width left, a quarter up
             Device->SetTransform(D3DTS_WORLD, &move);
             StencilQuad(39.5f, 29.5f, 59.5f, 39.5f);
             D3DMATRIX identity{};
             for (int i = 0; i < 4; ++i) identity.m[i][i] = 1;
             Device->SetTransform(D3DTS_WORLD, &identity);
             clearStencil(0);
         },
         [](int, int) { return false; }},
    };
    for (D3DMULTISAMPLE_TYPE samples : {D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_4_SAMPLES}) {
        for (const Case &c : cases) {
            Make(samples);
            c.Steps();
            // Green where the stencil is 0.
            Device->SetRenderState(D3DRS_STENCILENABLE, 1);
            Device->SetRenderState(D3DRS_STENCILREF, 0);
            Device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
            Quad(-0.5f, -0.5f, W - 0.5f, H - 0.5f, 0xFF00FF00);
            Device->SetRenderState(D3DRS_STENCILENABLE, 0);
            const auto f = Frame();
            for (int y = 0; y < static_cast<int>(H); ++y)
                for (int x = 0; x < static_cast<int>(W); ++x)
                    ASSERT_EQ(Pixel(f, x, y), c.StillSet(x, y) ? 0xFF000000u : 0xFF00FF00u)
                        << c.Name << ", " << samples << " samples, at " << x << "," << y;
        }
    }
}

// A buffer's writes reach the driver when a draw first reads it: two writes of parts before a
// draw both show, a rewrite after a draw shows in the next one, and a long strip that is
// drawn thinned (read on this side only) never gives its buffer driver storage.
TEST_F(GLDeviceTest, WritesReachTheDriverWhenADrawReadsThem) {
    IDirect3DVertexBuffer9 *b = Buffer({At(0, 0, 0xFFFF0000), At(64, 0, 0xFFFF0000), At(0, 48, 0xFFFF0000),
                                        At(64, 48, 0xFFFF0000)});
    void *data;
    for (UINT part : {0u, 2u}) { // the top edge, then the bottom, coloured green in two locks
        ASSERT_EQ(b->Lock(part * 16, 32, &data, 0), D3D_OK);
        const float y = part == 0 ? 10.f : 30.f;
        const V green[2] = {At(10, y, 0xFF00FF00), At(50, y, 0xFF00FF00)};
        std::memcpy(data, green, sizeof green);
        b->Unlock();
    }
    Device->SetStreamSource(0, b, 0, 16);
    Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    EXPECT_EQ(Pixel(Frame(), 30, 20), 0xFF00FF00u) << "both parts drawn";
    EXPECT_EQ(Pixel(Frame(), 5, 5), 0xFF000000u);
    ASSERT_EQ(b->Lock(0, 0, &data, 0), D3D_OK);
    const V blue[4] = {At(0, 0, 0xFF0000FF), At(64, 0, 0xFF0000FF), At(0, 48, 0xFF0000FF), At(64, 48, 0xFF0000FF)};
    std::memcpy(data, blue, sizeof blue);
    b->Unlock();
    Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    EXPECT_EQ(Pixel(Frame(), 5, 5), 0xFF0000FFu) << "the rewrite drawn";

    std::vector<V> strip;
    for (int i = 0; i <= 2000; ++i) strip.push_back(At(2 + 0.03f * i, 24, 0xFFFFFFFF));
    Device->SetRenderState(D3DRS_ANTIALIASEDLINEENABLE, 1);
    Draw(strip, D3DPT_LINESTRIP, 2000);
    EXPECT_EQ(Pixel(Frame(), 30, 24), 0xFFFFFFFFu) << "the strip drawn";
    EXPECT_FALSE(static_cast<GLVertexBuffer *>(Buffers.back())->InDriver()) << "the thinned strip's buffer";
    EXPECT_TRUE(static_cast<GLVertexBuffer *>(b)->InDriver());
}

// The target's alpha composes "over" whatever the colour's blend: a red line drawn on a
// target cleared to transparent black leaves red equal to alpha at every pixel (its colour
// premultiplied by its coverage), and on an opaque target alpha stays 255. The weights are
// hand-computed: 0x40 / 255 for a line blended by its own alpha, 0x80 / 255 for one faded by
// the blend factor. With antialiased lines a line between two rows covers each by half.
TEST_F(GLDeviceTest, TheTargetsAlphaComposesOverAsItsColourBlends) {
    struct Blend {
        const char *Name;
        bool Enabled;
        DWORD Source, Dest;
        uint32_t Color;
        int Weight; // of 255
    };
    const Blend blends[] = {
        {"blending off", false, D3DBLEND_ONE, D3DBLEND_ZERO, 0xFFFF0000, 255},
        {"by its own alpha", true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0x40FF0000, 0x40},
        {"faded by the blend factor", true, D3DBLEND_BLENDFACTOR, D3DBLEND_INVBLENDFACTOR, 0xFFFF0000, 0x80},
    };
    for (const Blend &b : blends)
        for (const bool antialiased : {false, true})
            for (const D3DCOLOR clear : {0x00000000u, 0xFF000000u}) {
                const std::string what = std::string(b.Name) + (antialiased ? ", antialiased" : ", plain") +
                                         (clear == 0 ? ", transparent target" : ", opaque target");
                Make(D3DMULTISAMPLE_NONE);
                Device->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
                Device->SetRenderState(D3DRS_ANTIALIASEDLINEENABLE, antialiased);
                Device->SetRenderState(D3DRS_ALPHABLENDENABLE, b.Enabled);
                Device->SetRenderState(D3DRS_BLENDFACTOR, 0xFF808080);
                Device->SetRenderState(D3DRS_SRCBLEND, b.Source);
                Device->SetRenderState(D3DRS_DESTBLEND, b.Dest);
                Draw({At(10, 10, b.Color), At(50, 10, b.Color)}, D3DPT_LINESTRIP, 1);
                Quad(10, 30, 20, 40, b.Color);
                if (antialiased) Draw({At(30, 20.5f, b.Color), At(50, 20.5f, b.Color)}, D3DPT_LINESTRIP, 1);
                const auto f = Frame();
                auto at = [&](int x, int y, int channel) { return static_cast<int>(f[(static_cast<size_t>(y) * W + x) * 4 + channel]); };
                const int opaque = clear == 0 ? 0 : 255;
                for (int x = 12; x < 48; ++x) {
                    EXPECT_NEAR(at(x, 10, 0), b.Weight, 1) << what << ", the line at " << x;
                    EXPECT_NEAR(at(x, 10, 3), opaque ? 255 : b.Weight, 1) << what << ", its alpha at " << x;
                    EXPECT_EQ(at(x, 12, 3), opaque ? 255 : 0) << what << ", untouched at " << x;
                }
                EXPECT_NEAR(at(15, 35, 0), b.Weight, 1) << what << ", the quad";
                EXPECT_NEAR(at(15, 35, 3), opaque ? 255 : b.Weight, 1) << what << ", the quad's alpha";
                if (!antialiased) continue;
                for (int y : {20, 21})
                    for (int x = 33; x < 48; x += 5) {
                        EXPECT_NEAR(at(x, y, 0), b.Weight / 2.0, 1) << what << ", half covered at " << x << "," << y;
                        EXPECT_NEAR(at(x, y, 3), opaque ? 255 : b.Weight / 2.0, 1) << what << ", its alpha";
                    }
            }
}
