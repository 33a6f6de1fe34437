// The chart command interpreter: decodes one command block and applies it.
#include <cstring>

#include "ChartAnimation.h"
#include "ChartCommands.h"
#include "Easing.h"
#include "Linova.h"
#include "PluginCore.h"
#include "PointFile.h"

using namespace framework;

namespace chart {

namespace {

// A command block with bounds: every read is checked against the block's size first.
struct TBlock {
    const uint8_t *Data;
    uint32_t Size;

    bool Holds(uint32_t reach) const { return Size >= reach; }
    uint32_t Handle() const { return ReadU32(Data + ChartHandleAt); }
    // Length of the zero-terminated text at `offset`, or -1 when its zero is not inside.
    int64_t TextLength(uint32_t offset) const {
        if (offset >= Size) return -1;
        const void *zero = std::memchr(Data + offset, 0, Size - offset);
        return zero == nullptr ? -1 : static_cast<const uint8_t *>(zero) - (Data + offset);
    }
    const char *Text(uint32_t offset) const { return reinterpret_cast<const char *>(Data + offset); }
};

// Starts the tween of a field for the command's block: a new record when none runs (it
// exists only while its animation runs), the running one otherwise.
template <typename Tween, typename Fields> void StartTween(Tween *&slot, const Fields &fields, const TBlock &b) {
    const bool running = slot != nullptr;
    if (!running) slot = new Tween{};
    BeginTween(*slot, running, fields, b.Data, State.CurrentTime);
}

// One animation step at Now, so the new tween's start values show at once.
void StepNow() {
    uint8_t ignored = 1;
    StepCharts(State.CurrentTime, ignored);
}

void ReplyHandle(EvalResult &result, uint32_t handle, void *block) {
    auto *bytes = static_cast<uint8_t *>(block);
    BlockPutU32(bytes, handle);
    BlockPutU32(bytes + 4, 0); // the second half carries nothing; give it no stale bytes
    result.Data = block;
    result.Count = HandleReplyLength;
}

// Creates an object and answers its handle in a reply block from the host's allocator.
template <typename MakeObject> void CreateAndReply(EvalResult &result, MakeObject make) {
    void *block = PluginAllocate(HandleReplyLength);
    try {
        ReplyHandle(result, make(), block);
    } catch (...) {
        PluginRelease(block);
        throw;
    }
}

void MoveChart(TLinova &c, const TBlock &b) {
    StartTween(c.MoveTween, c, b);
    StepNow();
}

void SetChartRange(TLinova &c, const TBlock &b) {
    StartTween(c.RangeTween, c, b);
    c.RangeTween->Repeat = Library.PendingRepeat;
    Library.PendingRepeat = false;
    StepNow();
}

void SetChartAxes(TLinova &c, const TBlock &b) {
    c.AxisWidth = ReadF32(b.Data + SetChartAxesWidthAt);
    c.XAxisColor = ReadU32(b.Data + SetChartAxesXColorAt);
    c.YAxisColor = ReadU32(b.Data + SetChartAxesYColorAt);
    c.XTickStep = static_cast<float>(ReadF64(b.Data + SetChartAxesXStepAt));
    c.YTickStep = static_cast<float>(ReadF64(b.Data + SetChartAxesYStepAt));
    c.HideXTicks = b.Data[SetChartAxesHideXTicksAt] != 0;
    c.HideYTicks = b.Data[SetChartAxesHideYTicksAt] != 0;
    c.XAxisMode = b.Data[SetChartAxesXModeAt];
    c.YAxisMode = b.Data[SetChartAxesYModeAt];
    c.UpdateAxes();
    c.UpdateFrame();
}

void SetChartFont(TLinova &c, const TBlock &b) {
    const int64_t n = b.TextLength(SetChartFontFaceAt);
    if (n < 0 || !b.Holds(static_cast<uint32_t>(SetChartFontMinLength + n))) return;
    c.FontSize = ReadF32(b.Data + SetChartFontSizeAt);
    c.FontWeight = b.Data[SetChartFontWeightAt];
    c.FontFace.assign(b.Text(SetChartFontFaceAt), static_cast<size_t>(n));
    c.FontItalic = b.Data[SetChartFontFaceAt + n + 1] != 0; // right after the face's zero
    c.UpdateFont();
}

void LoadLine(TLinova_Line &l, const TBlock &b) {
    const int64_t n = b.TextLength(LoadLineFileAt);
    if (n < 0) return; // the float before the name is read by nobody
    PluginString base, path;
    State.Channel.GetBasePath(base);
    ResolvePath(base, PluginString(b.Text(LoadLineFileAt), static_cast<size_t>(n)), path);
    LoadPointFile(l, path);
}

template <typename Tween> void StartLineTween(TLinova_Line &l, Tween *&slot, const TBlock &b) {
    StartTween(slot, l, b);
    StepNow();
}

// Runs `action` on the chart the block names, when the block reaches `reach` bytes and
// the handle names a live chart.
template <typename Action> void OnChart(const TBlock &b, uint32_t reach, Action action) {
    if (!b.Holds(reach)) return;
    if (TLinova *c = FindChart(b.Handle())) action(*c);
}

template <typename Action> void OnLine(const TBlock &b, uint32_t reach, Action action) {
    if (!b.Holds(reach)) return;
    if (TLinova_Line *l = FindLine(b.Handle())) action(*l);
}

} // namespace

void RunCommand(const uint8_t *data, uint32_t size, EvalResult &result) {
    const TBlock b{data, size};
    switch (ReadU16(data)) {
    case ccCreateChart:
        CreateAndReply(result, [] { return TLinova::Create()->Handle; });
        break;
    case ccDestroyChart: OnChart(b, ChartHandleReach, [](TLinova &c) { delete &c; }); break;
    case ccMoveChart: OnChart(b, MoveChartLength, [&](TLinova &c) { MoveChart(c, b); }); break;
    case ccSetChartRange: OnChart(b, SetChartRangeLength, [&](TLinova &c) { SetChartRange(c, b); }); break;
    case ccSetChartStyle:
        OnChart(b, SetChartStyleLength, [&](TLinova &c) {
            c.AxesVisible = b.Data[SetChartStyleAxesAt] != 0;
            c.BackColor = ReadU32(b.Data + SetChartStyleBackColorAt);
            c.UpdateAxes();
            c.UpdateFrame();
        });
        break;
    case ccSetChartAxes: OnChart(b, SetChartAxesLength, [&](TLinova &c) { SetChartAxes(c, b); }); break;
    case ccSetChartFont: OnChart(b, SetChartFontMinLength, [&](TLinova &c) { SetChartFont(c, b); }); break;
    case ccCreateLine:
        OnChart(b, ChartHandleReach, [&](TLinova &c) {
            CreateAndReply(result, [&] { return TLinova_Line::Create(c)->Handle; });
        });
        break;
    case ccDestroyLine: OnLine(b, ChartHandleReach, [](TLinova_Line &l) { delete &l; }); break;
    case ccLoadLine: OnLine(b, LoadLineMinLength, [&](TLinova_Line &l) { LoadLine(l, b); }); break;
    case ccSetLineClip: OnLine(b, SetLineClipLength, [&](TLinova_Line &l) { StartLineTween(l, l.ClipTween, b); }); break;
    case ccSetLineOffset: OnLine(b, SetLineOffsetLength, [&](TLinova_Line &l) { StartLineTween(l, l.OffsetTween, b); }); break;
    case ccSetLineAlpha: OnLine(b, SetLineAlphaLength, [&](TLinova_Line &l) { StartLineTween(l, l.AlphaTween, b); }); break;
    case ccShowLine: OnLine(b, ShowLength, [&](TLinova_Line &l) { l.Visible = b.Data[ShowVisibleAt] != 0; }); break;
    case ccShowChart: OnChart(b, ShowLength, [&](TLinova &c) { c.Visible = b.Data[ShowVisibleAt] != 0; }); break;
    case ccRepeatNextRange: Library.PendingRepeat = true; break;
    default: break; // 0 and codes above 16 carry no command
    }
}

} // namespace chart
