// The character codes fonts are handed, read as code points.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TextCodes.h"

using namespace layer;

TEST(TextCodes, Utf16ReadsPairsAsOneCharacterAndLoneSurrogatesAsReplacements) {
    struct Case {
        const char *Name;
        const char16_t *Text;
        INT Count;
        std::vector<uint32_t> Expected;
    };
    const Case cases[] = {
        {"beyond Latin-1", u"CO\u2082 \u2212\u20AC", -1, {'C', 'O', 0x2082, ' ', 0x2212, 0x20AC}},
        {"a pair", u"a\U0001F600b", -1, {'a', 0x1F600, 'b'}},
        {"the highest pair", u"\U0010FFFF", -1, {0x10FFFF}},
        {"a high surrogate last", u"a\xD800", -1, {'a', 0xFFFD}},
        {"a low surrogate alone", u"\xDC00z", -1, {0xFFFD, 'z'}},
        {"a high surrogate before a letter", u"\xD83Dx", -1, {0xFFFD, 'x'}},
        {"two high surrogates then a low", u"\xD83D\xD83D\xDE00", -1, {0xFFFD, 0x1F600}},
        {"a count that cuts a pair", u"\U0001F600", 1, {0xFFFD}},
        {"a count past a zero", u"a\0b", 3, {'a', 0, 'b'}},
        {"a count of nothing", u"abc", 0, {}},
    };
    std::vector<uint32_t> out{1, 2, 3}; // replaced, not appended to
    for (const Case &c : cases) {
        DecodeUtf16(c.Text, c.Count, out);
        EXPECT_EQ(out, c.Expected) << c.Name;
    }
    DecodeUtf16(nullptr, -1, out);
    EXPECT_TRUE(out.empty());
}

TEST(TextCodes, Cp1252MapsItsHighBytesAndKeepsLatin1) {
    std::vector<uint32_t> out;
    DecodeCp1252("A\x80\x81\x96\x9F\xA0\xE9\xFF", -1, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{'A', 0x20AC, 0xFFFD, 0x2013, 0x0178, 0xA0, 0xE9, 0xFF}));
    DecodeCp1252("abc", 2, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{'a', 'b'}));
}

TEST(TextCodes, Utf8HasOneToFourBytesACharacterAndReplacesWhatIsNoCharacter) {
    EXPECT_EQ(EncodeUtf8({'C', 0xE9, 0x20AC, 0x1F600}), "C\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(EncodeUtf8({0xD800, 0x110000}), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(EncodeUtf8({0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000}),
              "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80");
}
