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

// Gets the tween record of a field, new with its From taken from `current` when none runs,
// otherwise reused with its From first brought to where it would end.
template <typename Tween, typename TakeCurrent, typename BringToEnd>
Tween &StartTween(Tween *&slot, TakeCurrent takeCurrent, BringToEnd bringToEnd, uint32_t duration, uint8_t ease) {
    if (slot == nullptr) {
        slot = new Tween{};
        takeCurrent(*slot);
    } else {
        bringToEnd(*slot, EndFactor(slot->Ease));
    }
    slot->StartTime = CurrentTime;
    slot->EndTime = CurrentTime + duration; // wraps like the host's clock
    slot->Ease = ease;
    return *slot;
}

template <size_t N, typename T> void FromToEnd(T (&from)[N], const T (&to)[N], float f) {
    for (size_t i = 0; i < N; ++i) from[i] = static_cast<T>(Blend(from[i], to[i], f));
}

// One animation step at Now, so the new tween's start values show at once.
void StepNow() {
    uint8_t ignored = 1;
    StepCharts(CurrentTime, ignored);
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
    const float top = ReadF32(b.Data + MoveChartTopAt), left = ReadF32(b.Data + MoveChartLeftAt);
    const float width = ReadF32(b.Data + MoveChartWidthAt), height = ReadF32(b.Data + MoveChartHeightAt);
    TChartMoveTween &t = StartTween(
        c.MoveTween,
        [&](TChartMoveTween &n) {
            const float from[5] = {c.PlotZ, c.PlotTop, c.PlotLeft, c.PlotRight, c.PlotBottom};
            std::memcpy(n.From, from, sizeof from);
        },
        [](TChartMoveTween &r, float f) { FromToEnd(r.From, r.To, f); }, ReadU32(b.Data + MoveChartDurationAt),
        b.Data[MoveChartEaseAt]);
    t.To[0] = ReadF32(b.Data + MoveChartZAt);
    t.To[1] = top;
    t.To[2] = left;
    t.To[3] = left + width;
    t.To[4] = top - height;
    StepNow();
}

void SetChartRange(TLinova &c, const TBlock &b) {
    TChartRangeTween &t = StartTween(
        c.RangeTween,
        [&](TChartRangeTween &n) {
            n.From[0] = static_cast<float>(c.XMin);
            n.From[1] = static_cast<float>(c.XMax);
            n.From[2] = static_cast<float>(c.YMin);
            n.From[3] = static_cast<float>(c.YMax);
        },
        [](TChartRangeTween &r, float f) { FromToEnd(r.From, r.To, f); }, ReadU32(b.Data + SetChartRangeDurationAt),
        b.Data[SetChartRangeEaseAt]);
    t.Repeat = PendingRepeat;
    PendingRepeat = false;
    t.To[0] = ReadF32(b.Data + SetChartRangeXMinAt);
    t.To[1] = ReadF32(b.Data + SetChartRangeXMaxAt);
    t.To[2] = ReadF32(b.Data + SetChartRangeYMinAt);
    t.To[3] = ReadF32(b.Data + SetChartRangeYMaxAt);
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
    Channel.GetBasePath(base);
    ResolvePath(base, PluginString(b.Text(LoadLineFileAt), static_cast<size_t>(n)), path);
    LoadPointFile(l, path);
}

void SetLineClip(TLinova_Line &l, const TBlock &b) {
    TLineClipTween &t = StartTween(
        l.ClipTween,
        [&](TLineClipTween &n) {
            const float from[4] = {l.ClipLeft, l.ClipRight, l.ClipTop, l.ClipBottom};
            std::memcpy(n.From, from, sizeof from);
        },
        [](TLineClipTween &r, float f) { FromToEnd(r.From, r.To, f); }, ReadU32(b.Data + SetLineClipDurationAt),
        b.Data[SetLineClipEaseAt]);
    t.To[0] = ReadF32(b.Data + SetLineClipLeftAt);
    t.To[1] = ReadF32(b.Data + SetLineClipRightAt);
    t.To[2] = ReadF32(b.Data + SetLineClipTopAt);
    t.To[3] = ReadF32(b.Data + SetLineClipBottomAt);
    StepNow();
}

void SetLineOffset(TLinova_Line &l, const TBlock &b) {
    TLineOffsetTween &t = StartTween(
        l.OffsetTween,
        [&](TLineOffsetTween &n) {
            n.From[0] = l.OffsetX;
            n.From[1] = l.OffsetY;
        },
        [](TLineOffsetTween &r, float f) { FromToEnd(r.From, r.To, f); }, ReadU32(b.Data + SetLineOffsetDurationAt),
        b.Data[SetLineOffsetEaseAt]);
    t.To[0] = ReadF64(b.Data + SetLineOffsetXAt);
    t.To[1] = ReadF64(b.Data + SetLineOffsetYAt);
    StepNow();
}

void SetLineAlpha(TLinova_Line &l, const TBlock &b) {
    TLineAlphaTween &t = StartTween(
        l.AlphaTween, [&](TLineAlphaTween &n) { n.FromAlpha = l.Alpha; },
        [](TLineAlphaTween &r, float f) { r.FromAlpha = BlendAlpha(r.FromAlpha, r.ToAlpha, f); },
        ReadU32(b.Data + SetLineAlphaDurationAt), b.Data[SetLineAlphaEaseAt]);
    t.ToAlpha = b.Data[SetLineAlphaAt];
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
    case ccSetLineClip: OnLine(b, SetLineClipLength, [&](TLinova_Line &l) { SetLineClip(l, b); }); break;
    case ccSetLineOffset: OnLine(b, SetLineOffsetLength, [&](TLinova_Line &l) { SetLineOffset(l, b); }); break;
    case ccSetLineAlpha: OnLine(b, SetLineAlphaLength, [&](TLinova_Line &l) { SetLineAlpha(l, b); }); break;
    case ccShowLine: OnLine(b, ShowLength, [&](TLinova_Line &l) { l.Visible = b.Data[ShowVisibleAt] != 0; }); break;
    case ccShowChart: OnChart(b, ShowLength, [&](TLinova &c) { c.Visible = b.Data[ShowVisibleAt] != 0; }); break;
    case ccRepeatNextRange: PendingRepeat = true; break;
    default: break; // 0 and codes above 16 carry no command
    }
}

} // namespace chart
