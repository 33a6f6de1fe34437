// The public command headers against byte layouts written out by hand: one block of each
// command shape, so that a wrong offset or length in a header fails here even though the
// plug-ins and stage take theirs from the same header.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <linova/CameraCommands.h>
#include <linova/ChartCommands.h>

#include "PrefixedBlocks.h"

// Runs the public encoders and compares their output, byte for byte, with hand-written hex or with
// the same command encoded from C. Encoded and Hex both produce Bytes, so one comparison covers
// length and content. Each table entry wraps its call in a function that takes only the output
// buffer, which lets a single loop run commands with quite different parameters. Further tests
// cover buffers that are too small, the decoding of handle replies, and the blocks written under
// the prefixed names, which are matched to their short-named counterparts by name.
extern "C" uint32_t EncodeFontFromC(uint8_t *out, uint32_t capacity);
// No header declares the two functions from ProtocolFromC.c, and C linkage carries no parameter
// types, so a signature changed there must be changed here by hand: the linker would not notice.
extern "C" uint32_t EncodeCameraMoveFromC(uint8_t *out);

namespace {

using Bytes = std::vector<uint8_t>;

// "0300 4433" -> {0x03, 0x00, 0x44, 0x33}; blanks only group the fields.
Bytes Hex(const std::string &text) {
    Bytes out;
    // Digits are collected first and paired afterwards, so blanks may stand anywhere, even inside
    // a byte.
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    // Writing i + 1 < size, not i < size - 1, keeps empty text from wrapping below zero. A last
    // digit without a partner is dropped.
    for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Runs an encoder on a buffer larger than any block and keeps what it says it wrote.
Bytes Encoded(const std::function<uint32_t(uint8_t *)> &encode) {
    // The fill makes a byte that an encoder counts but does not write show up as CD instead of
    // passing for a zero, as in the two closing zero bytes of SetChartAxes.
    Bytes buffer(PrefixedBlockCapacity, 0xCD);
    const uint32_t length = encode(buffer.data());
    // This reports a length over the capacity but does not stop; the resize below would then pad
    // the block with zeros.
    EXPECT_LE(length, buffer.size());
    buffer.resize(length);
    return buffer;
}

// Four different bytes, so a wrong byte order cannot go unnoticed.
constexpr uint32_t H = 0x11223344; // handle field: 44332211 00000000

} // namespace

TEST(Protocol, EncodersWriteTheExactBytesOfEachCommandShape) {
    // The camera lambdas capture these by reference, so they must outlive the table. Slot 3 ends
    // the block with 0300, 53 bytes in all; slot 0 leaves that field out, giving 51.
    const float eye[3] = {1, 2, 3}, direction[3] = {0, 0, 1}, up[3] = {0, 1, 0};
    // Expected holds the fields in wire order, little-endian. In MoveChart, code 3 is 0300, then
    // come the 8-byte handle field, 1500 = 0x5DC as DC050000, the ease as 03, and five floats, the
    // first 0.5 = 0x3F000000 as 0000003F: 2 + 8 + 4 + 1 + 20 = 35 bytes.
    struct Case {
        const char *Name;
        std::function<uint32_t(uint8_t *)> Encode;
        const char *Expected;
    } cases[] = {
        {"CreateChart", [](uint8_t *o) { return EncodeCreateChart(o); }, "0100"},
        {"RepeatNextRange", [](uint8_t *o) { return EncodeRepeatNextRange(o); }, "1000"},
        {"DestroyLine", [](uint8_t *o) { return EncodeHandleOnly(o, ccDestroyLine, H); }, "0900 44332211 00000000"},
        {"MoveChart",
         [](uint8_t *o) { return EncodeMoveChart(o, H, 1500, ekSmooth, 0.5f, -0.5f, 1, 2, 0.25f); },
         "0300 44332211 00000000 DC050000 03 0000003F 000000BF 0000803F 00000040 0000803E"},
        {"SetChartRange", [](uint8_t *o) { return EncodeSetChartRange(o, H, 500, ekElastic, 0, -2, 10, 2); },
         "0400 44332211 00000000 F4010000 05 00000000 000000C0 00002041 00000040"},
        {"SetChartStyle", [](uint8_t *o) { return EncodeSetChartStyle(o, H, 1, 0x80FF0000); },
         "0500 44332211 00000000 01 0000FF80"},
        {"SetChartAxes",
         [](uint8_t *o) {
             // Each pair of neighbouring arguments differs (colours, steps, flags, modes), so
             // swapping x and y in the encoder would change the bytes. The steps are 8-byte
             // doubles, unlike the 4-byte width before them.
             return EncodeSetChartAxes(o, H, 0.25f, 0xFF112233, 0xFF445566, 0.5, 2.0, 1, 0, amLabelsAbove, amLabelsLeft);
         },
         "0600 44332211 00000000 0000803E 332211FF 665544FF 000000000000E03F 0000000000000040 01 00 03 02 0000"},
        {"SetChartFont", [](uint8_t *o) { return EncodeSetChartFont(o, 64, H, 0.0625f, 7, "Ab", 1); },
         "0700 44332211 00000000 0000803D 07 416200 01"},
        {"SetChartFont from C", [](uint8_t *o) { return EncodeFontFromC(o, 64); },
         "0700 44332211 00000000 0000803D 07 416200 01"},
        {"LoadLine", [](uint8_t *o) { return EncodeLoadLine(o, 64, H, "a.txt"); },
         "0A00 44332211 00000000 00000000 612E74787400"},
        {"SetLineClip", [](uint8_t *o) { return EncodeSetLineClip(o, H, 0, 0.25f, 0.5f, 1, 2000, ekQuadIn); },
         "0B00 44332211 00000000 00000000 0000803E 0000003F 0000803F D0070000 01"},
        {"SetLineOffset", [](uint8_t *o) { return EncodeSetLineOffset(o, H, 2.0, -1.5, 1000, ekQuadOut); },
         "0C00 44332211 00000000 0000000000000040 000000000000F8BF E8030000 02"},
        {"SetLineAlpha", [](uint8_t *o) { return EncodeSetLineAlpha(o, H, 128, 1000, ekPulse); },
         "0D00 44332211 00000000 80 E8030000 04"},
        {"ShowChart", [](uint8_t *o) { return EncodeShow(o, ccShowChart, H, 1); }, "0F00 44332211 00000000 01"},
        {"MoveCamera slot 3",
         [&](uint8_t *o) { return EncodeMoveCamera(o, 3, eye, direction, up, 1.5f, 2, ekSmooth, 1000); },
         "0100 0000803F 00000040 00004040 00000000 00000000 0000803F 00000000 0000803F 00000000 0000C03F 00000040 03 "
         "E8030000 0300"},
        {"MoveCamera from C", [](uint8_t *o) { return EncodeCameraMoveFromC(o); },
         "0100 0000803F 00000040 00004040 00000000 00000000 0000803F 00000000 0000803F 00000000 0000C03F 00000040 03 "
         "E8030000 0300"},
        {"MoveCamera slot 0 (short form)",
         [&](uint8_t *o) { return EncodeMoveCamera(o, 0, eye, direction, up, 1.5f, 2, ekSmooth, 1000); },
         "0100 0000803F 00000040 00004040 00000000 00000000 0000803F 00000000 0000803F 00000000 0000C03F 00000040 03 "
         "E8030000"},
        {"AnnounceCamera", [](uint8_t *o) { return EncodeCameraSlot(o, ccAnnounceCamera, 5); }, "0200 0500"},
        {"WithdrawCamera", [](uint8_t *o) { return EncodeCameraSlot(o, ccWithdrawCamera, 5); }, "0300 0500"},
    };
    for (const Case &c : cases) {
        // All cases fail on the same source line, so the trace is what names the command.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Encoded(c.Encode), Hex(c.Expected));
    }
}

TEST(Protocol, TextEncodersWriteNothingIntoABufferTooSmall) {
    // One byte short on purpose: the font block needs 2 + 8 + 4 + 1 + 3 + 1 = 19 bytes with "Ab"
    // and its zero, and the line block 2 + 8 + 4 + 5 = 19 with "abcd".
    Bytes buffer(18, 0xCD);
    // The encoder returns the needed length even when it writes nothing, so a caller detects
    // failure by a result greater than the capacity.
    EXPECT_EQ(EncodeSetChartFont(buffer.data(), 18, H, 1, 2, "Ab", 0), 19u) << "the length it needs";
    EXPECT_EQ(EncodeLoadLine(buffer.data(), 18, H, "abcd"), 19u);
    EXPECT_EQ(EncodeFontFromC(buffer.data(), 18), 19u);
    // Even the fixed fields ahead of the text, which would have fitted, must stay unwritten. This
    // has to come before the next call, which does fill the buffer.
    EXPECT_EQ(buffer, Bytes(18, 0xCD));
    EXPECT_EQ(EncodeLoadLine(buffer.data(), 18, H, "abc"), 18u) << "a block that just fits";
    // The buffer held CD here until now, so the zero really was written.
    EXPECT_EQ(buffer.back(), 0) << "with the name's zero";
}

TEST(Protocol, TheHandleReplyGivesItsFirstFourBytes) {
    // The last four bytes are not zero, so a decoder that let them into the result would fail.
    const uint8_t reply[8] = {0x44, 0x33, 0x22, 0x11, 0xAA, 0xBB, 0xCC, 0xDD};
    EXPECT_EQ(DecodeHandleReply(reply, HandleReplyLength), 0x11223344u);
    EXPECT_EQ(DecodeHandleReply(reply, 4), 0x11223344u);
    // Four bytes is the shortest reply accepted; one less gives 0 instead of a partial handle.
    EXPECT_EQ(DecodeHandleReply(reply, 3), 0u) << "too short to hold a handle";
    EXPECT_EQ(DecodeHandleReply(nullptr, 8), 0u) << "no reply";
    // The count is signed. Treated as unsigned, -1 would pass for a very long reply.
    EXPECT_EQ(DecodeHandleReply(reply, -1), 0u);
    // This path first stores the pointer and count in a linova_eval_result, so that struct's
    // fields are exercised too.
    EXPECT_EQ(PrefixedHandleReply(reply, 4), 0x11223344u) << "from C with the prefixed names";
    EXPECT_EQ(PrefixedHandleReply(reply, 3), 0u);
    EXPECT_EQ(PrefixedHandleReply(nullptr, 8), 0u);
}

// A C host that asks for the prefixed names alone (and keeps globals of its own under the short
// names) writes the same bytes as the short-named encoders.
TEST(Protocol, PrefixedNamesWriteTheSameBlocksAsTheShortNames) {
    const float eye[3] = {1, 2, 3}, direction[3] = {0, 0, 1}, up[3] = {0, 1, 0};
    // Keys must equal the Name strings in PrefixedNamesFromC.c exactly, and the arguments must
    // equal those used there; a change to either has to be made in both places.
    const std::map<std::string, std::function<uint32_t(uint8_t *)>> shortNamed = {
        {"CreateChart", [](uint8_t *o) { return EncodeCreateChart(o); }},
        {"RepeatNextRange", [](uint8_t *o) { return EncodeRepeatNextRange(o); }},
        {"DestroyChart", [](uint8_t *o) { return EncodeHandleOnly(o, ccDestroyChart, H); }},
        {"MoveChart",
         [](uint8_t *o) { return EncodeMoveChart(o, H, 1500, ekSmooth, 0.5f, -0.5f, 1, 2, 0.25f); }},
        {"SetChartRange", [](uint8_t *o) { return EncodeSetChartRange(o, H, 500, ekElastic, 0, -2, 10, 2); }},
        {"SetChartStyle", [](uint8_t *o) { return EncodeSetChartStyle(o, H, 1, 0x80FF0000); }},
        {"SetChartAxes",
         [](uint8_t *o) {
             return EncodeSetChartAxes(o, H, 0.25f, 0xFF112233, 0xFF445566, 0.5, 2.0, 1, 0, amLabelsAbove, amLabelsLeft);
         }},
        {"SetChartFont", [](uint8_t *o) { return EncodeSetChartFont(o, 64, H, 0.0625f, 7, "Ab", 1); }},
        {"LoadLine", [](uint8_t *o) { return EncodeLoadLine(o, 64, H, "a.txt"); }},
        {"SetLineClip", [](uint8_t *o) { return EncodeSetLineClip(o, H, 0, 0.25f, 0.5f, 1, 2000, ekQuadIn); }},
        {"SetLineOffset", [](uint8_t *o) { return EncodeSetLineOffset(o, H, 2.0, -1.5, 1000, ekQuadOut); }},
        {"SetLineAlpha", [](uint8_t *o) { return EncodeSetLineAlpha(o, H, 128, 1000, ekPulse); }},
        {"ShowLine", [](uint8_t *o) { return EncodeShow(o, ccShowLine, H, 1); }},
        {"MoveCamera slot 0",
         [&](uint8_t *o) { return EncodeMoveCamera(o, 0, eye, direction, up, 1.5f, 2, ekSmooth, 1000); }},
        {"MoveCamera slot 3",
         [&](uint8_t *o) { return EncodeMoveCamera(o, 3, eye, direction, up, 1.5f, 2, ekSmooth, 1000); }},
        {"WithdrawCamera", [](uint8_t *o) { return EncodeCameraSlot(o, ccWithdrawCamera, 5); }},
        {"AddSlot message",
         [](uint8_t *o) {
             // Written field by field at the header's offsets: a 2-byte code, then two 4-byte
             // numbers, 10 bytes together.
             BlockPutU16(o + HostMsgCodeAt, HostMsgAddSlot);
             BlockPutU32(o + HostMsgPluginIdAt, 2);
             BlockPutU32(o + HostMsgSlotAt, 7);
             return uint32_t{HostMsgAddSlotLength};
         }},
    };
    // Equal counts, together with the lookup below, mean that no entry on either side goes
    // uncompared, provided the names in PrefixedBlocks are all different.
    ASSERT_EQ(PrefixedBlockCount, shortNamed.size());
    for (size_t i = 0; i < PrefixedBlockCount; ++i) {
        const PrefixedBlock &block = PrefixedBlocks[i];
        SCOPED_TRACE(block.Name);
        const auto counterpart = shortNamed.find(block.Name);
        // Has to be fatal, as the next line dereferences the iterator.
        ASSERT_NE(counterpart, shortNamed.end()) << "no short-named block of that name";
        // Both sides start from the same fill, so a byte neither encoder writes would compare
        // equal here; it takes the hand-written bytes to reveal that.
        EXPECT_EQ(Encoded(block.Encode), Encoded(counterpart->second));
    }
    // The first test has no case for this message, so its bytes are pinned here: code 1, plug-in
    // id 2, slot 7.
    EXPECT_EQ(Encoded(shortNamed.at("AddSlot message")), Hex("0100 02000000 07000000"));
}
