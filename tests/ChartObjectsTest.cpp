// Charts and lines through the command set: slots, handles, geometry, block layouts.
#include <cmath>

#include "ChartHost.h"

using namespace testing_host;

namespace {

// Builds the whole expected message, the code, the constant 7 and the slot as 32-bit integers, so
// an equality check pins every byte and the length, not just the slot number.
Bytes SlotMessage(uint16_t code, int32_t slot) {
    return Block(code).I32(7).I32(slot);
}

class Charts : public ChartHost {};

} // namespace

// The two declarators are evaluated left to right, but the chart behind r already exists by then.
// It therefore holds slot 0 and the NewChart call holds slot 1, which is the order the two
// messages are checked in.
TEST_F(Charts, CreateAnswersAHandleAndAnnouncesTheFirstSlot) {
    const Reply r = Host.Eval(cmd::CreateChart());
    EXPECT_EQ(r.Count, 8);
    ASSERT_TRUE(r.HadData);
    const uint32_t a = HandleOf(r), b = NewChart();
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    const auto added = Host.MessagesWithCode(HostMsgAddSlot);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0], SlotMessage(HostMsgAddSlot, 0));
    EXPECT_EQ(added[1], SlotMessage(HostMsgAddSlot, 1));
    EXPECT_EQ(host::HostHeapReport().BadReleases, 0u) << "the reply block came from the host's allocator";
}

// The message list is cleared before each step, so each comparison sees only what that one create
// or destroy sent. The handles stay valid while neighbouring slots empty and refill, which is why
// b can still be destroyed after slot 1 has changed hands twice.
TEST_F(Charts, SlotsAreReusedLowestFirstAndTheTableShrinksToItsLastChart) {
    const uint32_t a = NewChart(), gap = NewChart(), b = NewChart();
    Host.Eval(cmd::DestroyChart(gap)); // [A, -, B]
    Host.Messages.clear();
    const uint32_t c = NewChart(); // takes slot 1
    EXPECT_EQ(Host.MessagesWithCode(HostMsgAddSlot), std::vector<Bytes>{SlotMessage(HostMsgAddSlot, 1)});
    Host.Eval(cmd::DestroyChart(c));
    Host.Messages.clear();
    Host.Eval(cmd::DestroyChart(b)); // [A, -, B] -> [A]
    // This compares the full list, not a filtered one: dropping slot 2 together with the already
    // empty slot 1 must send a single removal, because slot 1 was withdrawn when c went.
    EXPECT_EQ(Host.Messages, std::vector<Bytes>{SlotMessage(HostMsgRemoveSlot, 2)});
    Host.Messages.clear();
    const uint32_t d = NewChart(); // [A, D]
    EXPECT_EQ(Host.MessagesWithCode(HostMsgAddSlot), std::vector<Bytes>{SlotMessage(HostMsgAddSlot, 1)});
    Host.Messages.clear();
    // Slot 0 empties while D still sits in slot 1, so the table cannot shrink here. The hole at
    // the front stays and e fills it.
    Host.Eval(cmd::DestroyChart(a)); // [-, D]
    EXPECT_EQ(Host.Messages, std::vector<Bytes>{SlotMessage(HostMsgRemoveSlot, 0)});
    Host.Messages.clear();
    const uint32_t e = NewChart();
    EXPECT_EQ(Host.MessagesWithCode(HostMsgAddSlot), std::vector<Bytes>{SlotMessage(HostMsgAddSlot, 0)});
    Host.Eval(cmd::DestroyChart(e));
    Host.Eval(cmd::DestroyChart(d));
    Host.Messages.clear();
    NewChart(); // the table emptied: slot 0 again
    EXPECT_EQ(Host.MessagesWithCode(HostMsgAddSlot), std::vector<Bytes>{SlotMessage(HostMsgAddSlot, 0)});
}

TEST_F(Charts, UnknownDestroyedAndWrongKindHandlesDoNothing) {
    const uint32_t chart = NewChart(), line = NewLine(chart), gone = NewChart();
    Host.Eval(cmd::DestroyChart(gone));
    Host.Messages.clear();
    Host.Device.ClearRecord();
    // Taken after the setup and the destroy, so a handler that allocates for a bad handle and
    // keeps the block changes the count.
    const size_t blocks = LiveBlocks();
    // Covers zero, a handle already destroyed, an arbitrary value, and live handles of the wrong
    // kind: a line passed where a chart is wanted and a chart where a line is wanted.
    const std::vector<Bytes> blocksToSend = {
        cmd::DestroyChart(0),          cmd::DestroyChart(gone),  cmd::DestroyChart(line),
        cmd::DestroyChart(0xDEADBEEF), cmd::DestroyLine(chart),  cmd::DestroyLine(0),
        cmd::CreateLine(line),         cmd::CreateLine(gone),    cmd::ShowChart(line, 1),
        cmd::ShowLine(chart, 1),       cmd::MoveChart(line, 0, 0, 0, 0, 1, 1),
        cmd::SetLineAlpha(chart, 0),   cmd::LoadLine(chart, "x.txt"),
    };
    for (const Bytes &b : blocksToSend) {
        const Reply r = Host.Eval(b);
        EXPECT_FALSE(r.HadData);
        EXPECT_EQ(r.Count, 0);
    }
    EXPECT_TRUE(Host.Messages.empty());
    EXPECT_TRUE(Host.Device.Calls.empty());
    EXPECT_EQ(LiveBlocks(), blocks);
    EXPECT_TRUE(RenderCalls(0).empty()) << "the chart stayed hidden";
}

TEST_F(Charts, ShortBlocksAndUnterminatedTextsDoNothing) {
    const uint32_t chart = NewChart(), line = NewLine(chart);
    // These blocks are well formed and name live objects, so once they are cut the missing bytes
    // are the only reason for them to do nothing. A new command with a fixed-size block belongs in
    // this list.
    const std::vector<Bytes> full = {
        cmd::DestroyChart(chart),
        cmd::MoveChart(chart, 0, 0, 0.5f, -0.5f, 1, 1),
        cmd::SetChartRange(chart, 0, 0, 0, 0, 10, 10),
        cmd::SetChartStyle(chart, 1, 0xFF000080),
        cmd::SetChartAxes(chart, cmd::Axes{}),
        cmd::SetChartFont(chart, 0.1f, 4, "Arial", 1),
        cmd::CreateLine(chart),
        cmd::DestroyLine(line),
        cmd::SetLineClip(line, 0, 0, 0.5f, 1),
        cmd::SetLineOffset(line, 1, 1),
        cmd::SetLineAlpha(line, 0),
        cmd::ShowLine(line, 1),
        cmd::ShowChart(chart, 1),
    };
    const size_t blocks = LiveBlocks();
    Host.Messages.clear();
    Host.Device.ClearRecord();
    // Iterates by value because each block is shortened before it is sent.
    for (Bytes b : full) {
        b.pop_back();
        // The code takes 2 bytes and the handle starts at offset 2, so 5 bytes leave only 3 of the
        // handle's 4. Losing just the last byte of the longer record would still leave a readable
        // handle, and the command would run.
        if (b[0] == 2 || b[0] == 8 || b[0] == 9) b.resize(5); // these read 4 handle bytes only
        Host.Eval(b);
    }
    Bytes unterminated = cmd::SetChartFont(chart, 0.1f, 4, "Arial", 1);
    unterminated.resize(unterminated.size() - 2); // no zero after the face, no italic byte
    Host.Eval(unterminated);
    Bytes load = cmd::LoadLine(line, "a.txt");
    load.pop_back();
    Host.Eval(load);
    EXPECT_TRUE(Host.Messages.empty());
    EXPECT_TRUE(Host.Device.Calls.empty());
    EXPECT_EQ(LiveBlocks(), blocks);
}

TEST_F(Charts, AHandleRecordReadsOnlyItsFirstFourBytes) {
    const uint32_t chart = NewChart();
    Bytes b = cmd::SetChartStyle(chart, 0, 0xFF112233);
    // Offsets 0 and 1 hold the code and 2 to 5 the handle that is read. Bytes 6 to 9 fill out the
    // record, and garbage there must not stop the chart from being found.
    b[6] = b[7] = b[8] = b[9] = 0xAB;
    Host.Eval(b);
    EXPECT_EQ(Background(chart)[0].Color, 0xFF112233u);
}

TEST_F(Charts, ANewChartHasTheDefaultRectangleAxesAndFont) {
    const uint32_t chart = NewChart();
    // The corners run top left, top right, bottom left, bottom right, followed by z and the
    // colour.
    EXPECT_EQ(Background(chart), Quad(-1, 1, 1, 1, -1, -1, 1, -1, 0, 0));
    // The band is centred on its axis line, so a thickness of 0.005 reaches 0.0025 to either side.
    const float h = 0.005f / 2;
    EXPECT_EQ(XAxis(chart), Quad(-1, h, -1, -h, 1, h, 1, -h, 0, 0));
    EXPECT_EQ(YAxis(chart), Quad(h, -1, -h, -1, h, 1, -h, 1, 0, 0));
    ASSERT_EQ(Host.Device.Fonts.size(), 1u);
    const auto &font = Host.Device.Fonts[0]->Desc;
    EXPECT_EQ(font.Height, 15) << "0.05 of the 2-unit view of a 600-pixel viewport";
    EXPECT_EQ(font.Weight, 2u);
    EXPECT_EQ(font.Italic, 0);
    EXPECT_EQ(font.CharSet, 1);
    EXPECT_STREQ(font.FaceName, "Arial");
    EXPECT_TRUE(RenderCalls(0).empty()) << "a new chart is hidden";
}

TEST_F(Charts, GeometryFollowsANonTrivialRectangleAndRange) {
    // The edges are computed in float the way left plus width and top minus height are, because
    // the quads are compared exactly. 0.5f - 1.2f is one float step away from -0.7f, so a rounded
    // literal would fail.
    const float top = 0.5f, left = -0.8f, right = -0.8f + 1.6f, bottom = 0.5f - 1.2f, z = 0.25f, h = 0.01f;
    // Ranges whose zero falls on an edge of the plot: the range's minimum maps onto the near
    // edge, and a mirrored range (minimum above maximum) puts it on the far one.
    struct Case {
        float XMin, YMin, XMax, YMax;
        float AxisX, AxisY; // where the y axis (data x = 0) and the x axis (data y = 0) lie
    } cases[] = {
        {0, 0, 10, 10, left, bottom},
        {10, 10, 0, 0, right, top},
        {0, 10, 10, 0, left, top},
    };
    // In the second case x runs from 10 at the left to 0 at the right, so data x = 0 lies on the
    // right edge. The third mirrors y only: 10 is at the bottom and 0 at the top, while x = 0
    // stays on the left.
    for (const Case &c : cases) {
        const uint32_t chart = NewChart(), line = NewLine(chart);
        Host.Eval(cmd::SetChartStyle(chart, 1, 0x80FFFFFF));
        Host.Eval(cmd::SetChartAxes(chart, {0.02f, 0xFFFF0000, 0xFF0000FF, 1.0, 1.0, 0, 0, 1, 1}));
        // After the two leading zeros come top, left, width, height and z, with top before left.
        Host.Eval(cmd::MoveChart(chart, 0, 0, 0.5f, -0.8f, 1.6f, 1.2f, 0.25f));
        Host.Eval(cmd::SetChartRange(chart, 0, 0, c.XMin, c.YMin, c.XMax, c.YMax));
        EXPECT_EQ(Background(chart), Quad(left, top, right, top, left, bottom, right, bottom, z, 0x80FFFFFF));
        // The names cross over: a is the height at which the x axis lies, and b is the horizontal
        // position of the y axis.
        const float a = c.AxisY, b = c.AxisX;
        EXPECT_EQ(XAxis(chart), Quad(left, a + h, left, a - h, right, a + h, right, a - h, z, 0xFFFF0000));
        EXPECT_EQ(YAxis(chart), Quad(b + h, bottom, b - h, bottom, b + h, top, b - h, top, z, 0xFF0000FF));
        const auto clip = Clip(line);
        EXPECT_EQ(clip[0].X, left);
        EXPECT_EQ(clip[0].Y, top);
        EXPECT_EQ(clip[3].X, right);
        EXPECT_EQ(clip[3].Y, bottom);
        EXPECT_EQ(clip[3].Z, z);
    }
}

TEST_F(Charts, ClipFractionsPlaceTheClipQuadInsideThePlot) {
    const uint32_t chart = NewChart(), line = NewLine(chart);
    EXPECT_EQ(Clip(line)[0].X, -1.0f) << "a new line's clip quad covers the plot";
    EXPECT_EQ(Clip(line)[3].Y, -1.0f);
    // The fractions are left, top, right, bottom, measured from the plot's top left corner. The
    // plot is 2 units each way, so right is -1 + 0.5 * 2 = 0 and top is 1 - 0.25 * 2 = 0.5.
    Host.Eval(cmd::SetLineClip(line, 0, 0.25f, 0.5f, 1));
    const auto clip = Clip(line);
    EXPECT_EQ(clip[0].X, -1.0f);
    EXPECT_EQ(clip[1].X, 0.0f) << "right edge half-way";
    EXPECT_EQ(clip[0].Y, 0.5f) << "top a quarter of the height down";
    EXPECT_EQ(clip[2].Y, -1.0f);
}

// The italic flag has no fixed place. The face starts at offset 15, so an empty one has its
// terminator there and the flag at 16, while "Arial" ends at 20 and moves the flag to 21.
TEST_F(Charts, SetChartFontRecreatesTheFontAndFindsItalicAfterTheFace) {
    const uint32_t chart = NewChart();
    Host.Eval(cmd::SetChartFont(chart, 0.1f, 7, "", 1));
    Host.Eval(cmd::SetChartFont(chart, 0.1f, 7, "Arial", 0));
    Host.Eval(cmd::SetChartFont(chart, 0.1f, 7, "Arial", 2));
    // One font from creating the chart plus one for each of the three commands. The height of 30
    // checked below is 0.1 / 2 * 600.
    ASSERT_EQ(Host.Device.Fonts.size(), 4u);
    EXPECT_EQ(Host.Device.Fonts[0]->Refs, 0u) << "the old font is released";
    EXPECT_EQ(Host.Device.Fonts[1]->Desc.Height, 30);
    EXPECT_EQ(Host.Device.Fonts[1]->Desc.Weight, 7u);
    EXPECT_STREQ(Host.Device.Fonts[1]->Desc.FaceName, "");
    EXPECT_NE(Host.Device.Fonts[1]->Desc.Italic, 0) << "flag at offset 16";
    EXPECT_EQ(Host.Device.Fonts[2]->Desc.Italic, 0) << "flag at offset 21";
    EXPECT_NE(Host.Device.Fonts[3]->Desc.Italic, 0);
}

TEST_F(Charts, TheFontHeightUsesTheViewportReadAtCreate) {
    // A height of 100 would give 0.05 / 2 * 100 = 2.5 pixels if the viewport were read again for
    // the new chart. The expected 15 still comes from 600.
    D3DVIEWPORT9 other{0, 0, 100, 100, 0, 1};
    Host.Device.SetViewport(&other);
    NewChart();
    EXPECT_EQ(Host.Device.Fonts.back()->Desc.Height, 15);
}

TEST_F(Charts, DestroyingAChartWithLinesAndTweensFreesEverythingAndWithdrawsFirst) {
    const size_t before = LiveBlocks();
    const uint32_t chart = NewChart();
    // The 1000 passed to each command leaves tweens pending on the lines, and the two commands
    // after the loop do the same for the chart, so the destroy has to free those as well.
    for (int i = 0; i < 3; ++i) {
        const uint32_t line = NewLine(chart);
        Host.Eval(cmd::SetLineClip(line, 0, 0, 0.5f, 1, 1000));
        Host.Eval(cmd::SetLineOffset(line, 1, 1, 1000));
        Host.Eval(cmd::SetLineAlpha(line, 0, 1000));
    }
    Host.Eval(cmd::MoveChart(chart, 1000, 0, 1, -1, 2, 2));
    Host.Eval(cmd::SetChartRange(chart, 1000, 0, 0, 0, 1, 1));
    Host.Messages.clear();
    Host.Eval(cmd::DestroyChart(chart));
    // One removal for the chart and nothing for its three lines.
    EXPECT_EQ(Host.Messages, std::vector<Bytes>{SlotMessage(HostMsgRemoveSlot, 0)});
    EXPECT_EQ(LiveBlocks(), before);
    EXPECT_EQ(Host.Device.LiveReferences(), 0u);
    EXPECT_TRUE(Host.Go(1));
}

TEST_F(Charts, CloseWithdrawsEverySlotInOrderAndLeavesOnlyTheChannelBuffer) {
    for (int i = 0; i < 3; ++i) NewLine(NewChart());
    Host.Messages.clear();
    Host.Close();
    EXPECT_EQ(Host.Messages, (std::vector<Bytes>{SlotMessage(HostMsgRemoveSlot, 0), SlotMessage(HostMsgRemoveSlot, 1), SlotMessage(HostMsgRemoveSlot, 2)}));
    // Close frees the charts and lines but keeps one block, which goes only with Unload, so the
    // two counts must be taken in this order.
    EXPECT_EQ(LiveBlocks(), 1u);
    EXPECT_EQ(Host.Device.LiveReferences(), 0u);
    EXPECT_TRUE(Host.Device.Problems.empty());
    Host.Unload();
    EXPECT_EQ(LiveBlocks(), 0u);
    EXPECT_EQ(host::HostHeapReport().BadReleases, 0u);
    EXPECT_EQ(Host.Device.Refs(), 1u);
}

TEST_F(Charts, TickStepsAreStoredAsFloat32) {
    // With the float64 0.1 stored as float32 the step is a little above 0.1, so the first
    // x tick is -0.9, not -1 (19 ticks); likewise 0.2 gives 9 y ticks.
    const uint32_t chart = NewChart();
    Host.Eval(cmd::SetChartStyle(chart, 1, 0));
    Host.Eval(cmd::SetChartAxes(chart, {0.005f, 0xFFFF0000, 0xFF00FF00, 0.1, 0.2, 0, 0, 1, 1}));
    Host.Eval(cmd::ShowChart(chart, 2));
    const auto draws = CallsStartingWith(RenderCalls(0), "DrawPrimitive");
    // Ticks lie on multiples of the step, 0 included: -0.9 to 0.9 makes 19 on x and -0.8 to 0.8
    // makes 9 on y, 30 draws in all. The background adds none with this style.
    EXPECT_EQ(draws.size(), 2u + 19u + 9u) << "two bands and the ticks";
}

TEST_F(Charts, RangesTravelAsFloat32) {
    // x max 0.7 arrives as the float32 0.69999998...; a tick at exactly that value is
    // not below x max, so no tick is drawn. Had the range kept the float64 0.7, it would be.
    const uint32_t chart = NewChart();
    Host.Eval(cmd::SetChartStyle(chart, 1, 0));
    // The closing values 0, 1, 1, 0 leave only the x band and x ticks, so the draw count depends
    // on the x range alone.
    Host.Eval(cmd::SetChartAxes(chart, {0.005f, 1, 1, 0.7, 1, 0, 1, 1, 0}));
    Host.Eval(cmd::SetChartRange(chart, 0, 0, 0.5f, -1, 0.7f, 1));
    Host.Eval(cmd::ShowChart(chart, 1));
    EXPECT_EQ(CallsStartingWith(RenderCalls(0), "DrawPrimitive").size(), 1u) << "the x band, no tick";
    // The chart is already shown, so the new range must take effect without another ShowChart. The
    // lower bound is inclusive and the upper one is not, which is why -0.7f gets a tick and 0.7f
    // does not.
    Host.Eval(cmd::SetChartRange(chart, 0, 0, -0.7f, -1, 0.7f, 1));
    // ticks at -0.7f and 0 only: 0.7f equals x max
    EXPECT_EQ(CallsStartingWith(RenderCalls(0), "DrawPrimitive").size(), 1u + 2u);
}
