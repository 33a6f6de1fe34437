// The recording device's fonts: what tests read back of the text a host draws or measures.
#include <string>

#include <gtest/gtest.h>

#include "RecordingDevice.h"

using namespace layer;

namespace {

ID3DXFont *MakeFont(RecordingDevice &device, INT height) {
    ID3DXFont *font = nullptr;
    EXPECT_EQ(D3DXCreateFontA(&device, height, 0, FW_NORMAL, 0, 0, DEFAULT_CHARSET, 0, 0, 0, "Arial", &font), D3D_OK);
    return font;
}

bool SameRect(const RECT &a, const RECT &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

TEST(RecordingFont, DrawnTextIsReadBackAsUtf8OrAsGiven) {
    RecordingDevice device;
    ID3DXFont *font = MakeFont(device, 20);
    RECT r{10, 20, 110, 40};
    EXPECT_EQ(font->DrawTextW(nullptr, u"CO\u2082 \u2212 \u20AC", -1, &r, DT_RIGHT, 0xFF333333), 20);
    EXPECT_EQ(font->DrawTextA(nullptr, "\x80" "5x", 2, &r, DT_CENTER | DT_NOCLIP, 0xFF8D8D8D), 20);
    ASSERT_EQ(device.Texts.size(), 2u);
    const TextDraw &wide = device.Texts[0], narrow = device.Texts[1];
    EXPECT_EQ(wide.Text, "CO\xE2\x82\x82 \xE2\x88\x92 \xE2\x82\xAC");
    EXPECT_TRUE(wide.Wide);
    EXPECT_TRUE(SameRect(wide.Rect, r));
    EXPECT_EQ(wide.Format, static_cast<DWORD>(DT_RIGHT));
    EXPECT_EQ(wide.Color, 0xFF333333u);
    EXPECT_EQ(narrow.Text, "\x80" "5") << "8-bit text is kept byte for byte";
    EXPECT_FALSE(narrow.Wide);
    EXPECT_EQ(device.Calls.back(), "DrawTextA(font1,\"\x80" "5\",{10,20,110,40},0x00000101,0xFF8D8D8D)");
    EXPECT_EQ(device.Calls[device.Calls.size() - 2],
              "DrawTextW(font1,\"CO\xE2\x82\x82 \xE2\x88\x92 \xE2\x82\xAC\",{10,20,110,40},0x00000002,0xFF333333)");
    EXPECT_EQ(device.DrawCalls, 2u);
    font->Release();
}

// DT_CALCRECT: each character (a surrogate pair is one) half the height wide, rounded up;
// the line the height high, whichever sign the height was asked with. Nothing is drawn: the
// measure is in the calls with its result, not among the texts.
TEST(RecordingFont, MeasuringGivesAFixedAdvanceACharacterAndDrawsNothing) {
    struct Case {
        INT Height;
        const char16_t *Text;
        RECT Expected; // from {5, 7, 5, 7}
        INT Returned;
    };
    const Case cases[] = {
        {20, u"\u22125 \u20AC", {5, 7, 45, 27}, 20},   // 4 characters of 10
        {-15, u"CO\u2082", {5, 7, 29, 22}, 15},         // 3 of 8
        {15, u"\U0001F600\U0001F600", {5, 7, 21, 22}, 15}, // 2 of 8
        {0, u"ab", {5, 7, 21, 23}, 16},                  // no height: 16
        {20, u"", {5, 7, 5, 27}, 20},
    };
    for (const Case &c : cases) {
        for (bool record : {true, false}) {
            RecordingDevice device({0, 0, 640, 480, 0, 1}, record);
            ID3DXFont *font = MakeFont(device, c.Height);
            RECT r{5, 7, 5, 7};
            EXPECT_EQ(font->DrawTextW(nullptr, c.Text, -1, &r, DT_CALCRECT | DT_CENTER, 0xFF000000), c.Returned);
            EXPECT_TRUE(SameRect(r, c.Expected)) << c.Height << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
            EXPECT_TRUE(device.Texts.empty());
            EXPECT_EQ(device.DrawCalls, 0u);
            font->Release();
        }
    }
    RecordingDevice device;
    ID3DXFont *font = MakeFont(device, 12);
    RECT r{0, 0, 0, 0};
    EXPECT_EQ(font->DrawTextA(nullptr, "2020\n", -1, &r, DT_CALCRECT, 0xFF000000), 12);
    EXPECT_TRUE(SameRect(r, {0, 0, 24, 12})) << "a line break takes no room";
    EXPECT_EQ(device.Calls.back(), "DrawTextA(font1,\"2020\n\",{0,0,0,0},0x00000400,0xFF000000)->{0,0,24,12}");
    font->Release();
}
