// The OpenGL device's fonts: placement, measuring and the characters they draw, checked
// pixel by pixel on llvmpipe with the face fontconfig gives for "Arial".
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GLDeviceFixture.h"
#include "GLFont.h"

using namespace layer;
using namespace gl_testing;

namespace {

// The pixels a frame has ink on (any channel above black), as a box; Empty when none.
struct InkBox {
    int Left = W, Top = H, Right = -1, Bottom = -1; // inclusive
    int Pixels = 0;
    bool Empty() const { return Pixels == 0; }
    int Rows() const { return Empty() ? 0 : Bottom - Top + 1; }
    int Columns() const { return Empty() ? 0 : Right - Left + 1; }
};

InkBox Ink(const std::vector<uint8_t> &f) {
    InkBox box;
    for (int y = 0; y < static_cast<int>(H); ++y)
        for (int x = 0; x < static_cast<int>(W); ++x) {
            const uint8_t *p = &f[(static_cast<size_t>(y) * W + x) * 4];
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
            ++box.Pixels;
            box.Left = std::min(box.Left, x), box.Right = std::max(box.Right, x);
            box.Top = std::min(box.Top, y), box.Bottom = std::max(box.Bottom, y);
        }
    return box;
}

class GLFontTest : public GLDeviceTest {
  protected:
    void TearDown() override {
        for (auto *f : Fonts) f->Release();
        GLDeviceTest::TearDown();
    }
    ID3DXFont *Font(INT height, const char *face = "Arial") {
        ID3DXFont *font = nullptr;
        EXPECT_EQ(D3DXCreateFontA(Device, height, 0, FW_NORMAL, 0, 0, DEFAULT_CHARSET, 0, 0, 0, face, &font), D3D_OK);
        Fonts.push_back(font);
        return font;
    }
    void ClearBlack() { Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0); }
    std::vector<ID3DXFont *> Fonts;
};

} // namespace

TEST_F(GLFontTest, RightAndBottomAlignedTextHasItsInkLeftOfAndAboveTheAnchor) {
    ID3DXFont *font = Font(16);
    RECT anchor{40, 30, 40, 30}; // a rectangle of no size: only DT_NOCLIP lets it draw
    font->DrawTextA(nullptr, "88", -1, &anchor, DT_NOCLIP | DT_RIGHT | DT_BOTTOM, 0xFFFFFFFF);
    const InkBox ink = Ink(Frame());
    EXPECT_GT(ink.Pixels, 20);
    EXPECT_LT(ink.Right, 40);
    EXPECT_LT(ink.Bottom, 30);
    // Without DT_NOCLIP the same empty rectangle shows nothing.
    ClearBlack();
    font->DrawTextA(nullptr, "88", -1, &anchor, DT_RIGHT | DT_BOTTOM, 0xFFFFFFFF);
    EXPECT_TRUE(Ink(Frame()).Empty());
}

TEST_F(GLFontTest, ArialResolvesToAnInstalledFace) {
    const std::string file = ResolveFontFile("Arial", FW_NORMAL, false);
    EXPECT_NE(file.find("Liberation"), std::string::npos) << file;
    EXPECT_FALSE(ResolveFontFile("No Such Face At All", FW_BOLD, true).empty()) << "a missing face falls back";
}

// DT_CALCRECT draws nothing and gives the line's box: the text drawn into that box (clipped
// to it) loses no ink, and its ink reaches the box's right part. Both calls measure alike.
TEST_F(GLFontTest, MeasuringTextDrawsNothingAndGivesTheBoxItsInkFills) {
    ID3DXFont *font = Font(16);
    RECT a{6, 9, 6, 9}, w{6, 9, 6, 9};
    const INT height = font->DrawTextA(nullptr, "0.25", -1, &a, DT_CALCRECT, 0xFFFFFFFF);
    EXPECT_EQ(font->DrawTextW(nullptr, u"0.25", -1, &w, DT_CALCRECT, 0xFFFFFFFF), height);
    EXPECT_TRUE(Ink(Frame()).Empty()) << "a measure draws nothing";
    EXPECT_EQ(a.left, 6);
    EXPECT_EQ(a.top, 9);
    EXPECT_EQ(a.bottom, 9 + height);
    EXPECT_GE(height, 14) << "a 16-pixel cell, rounded by the face's metrics";
    EXPECT_LE(height, 18);
    EXPECT_EQ(w.right, a.right);
    EXPECT_EQ(w.bottom, a.bottom);

    RECT box = a;
    EXPECT_EQ(font->DrawTextA(nullptr, "0.25", -1, &box, DT_LEFT | DT_TOP, 0xFFFFFFFF), height);
    const InkBox clipped = Ink(Frame());
    ClearBlack();
    RECT free = a;
    font->DrawTextA(nullptr, "0.25", -1, &free, DT_LEFT | DT_TOP | DT_NOCLIP, 0xFFFFFFFF);
    const InkBox unclipped = Ink(Frame());
    EXPECT_EQ(clipped.Pixels, unclipped.Pixels) << "the measured box holds all of the text's ink";
    EXPECT_GE(clipped.Right, a.right - 3) << "the box ends where the last glyph does";
    EXPECT_GE(clipped.Left, a.left);
}

// A line measures as the sum of its characters' advances; counts cut the text, in 16-bit
// units for DrawTextW, and line breaks take no room.
TEST_F(GLFontTest, MeasuredWidthsAddUpByCharacter) {
    ID3DXFont *font = Font(16);
    auto widthA = [&](const char *text, INT count) {
        RECT r{0, 0, 0, 0};
        font->DrawTextA(nullptr, text, count, &r, DT_CALCRECT, 0);
        return r.right;
    };
    auto widthW = [&](const char16_t *text, INT count) {
        RECT r{0, 0, 0, 0};
        font->DrawTextW(nullptr, text, count, &r, DT_CALCRECT, 0);
        return r.right;
    };
    const LONG eight = widthA("8", -1);
    EXPECT_GT(eight, 4);
    EXPECT_EQ(widthA("8888", -1), 4 * eight);
    EXPECT_EQ(widthA("8888", 2), 2 * eight);
    EXPECT_EQ(widthW(u"8888", 3), 3 * eight);
    EXPECT_EQ(widthA("88\n", -1), 2 * eight);
    EXPECT_EQ(widthA("", -1), 0);
}

// DrawTextW reaches characters Windows-1252 has not: the minus sign is a bar one or two rows
// high (the face's box for a missing glyph is as tall as a letter), the subscript two sits
// lower than the digit two, and the euro sign is the same glyph as DrawTextA's byte 0x80.
TEST_F(GLFontTest, WideTextDrawsCharactersBeyondTheCodePage) {
    ID3DXFont *font = Font(16);
    auto draw = [&](const char16_t *text) {
        ClearBlack();
        RECT r{20, 10, 60, 40};
        font->DrawTextW(nullptr, text, -1, &r, DT_LEFT | DT_TOP, 0xFFFFFFFF);
        return Frame();
    };
    const InkBox minus = Ink(draw(u"\u2212"));
    EXPECT_GE(minus.Columns(), 5) << "a bar across the digit width";
    EXPECT_LE(minus.Rows(), 2) << "a bar, not the missing glyph's box";
    const InkBox missing = Ink(draw(u"\uE000"));
    EXPECT_GE(missing.Rows(), 8) << "a private-use character the face lacks shows its box";

    const InkBox two = Ink(draw(u"2")), sub = Ink(draw(u"\u2082"));
    ASSERT_FALSE(sub.Empty());
    EXPECT_GT(sub.Top, two.Top + 2);
    EXPECT_GT(sub.Bottom, two.Bottom);
    EXPECT_LT(sub.Rows(), two.Rows());

    const auto euroW = draw(u"\u20AC");
    ClearBlack();
    RECT r{20, 10, 60, 40};
    font->DrawTextA(nullptr, "\x80", -1, &r, DT_LEFT | DT_TOP, 0xFFFFFFFF);
    EXPECT_FALSE(Ink(euroW).Empty());
    EXPECT_EQ(euroW, Frame());
}
