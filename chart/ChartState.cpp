#include "ChartState.h"

#include <cmath>
#include <cstring>

#include "ChartCommands.h"

using namespace framework;

namespace chart {

namespace {

float Mix(float from, float to, float f) { return static_cast<float>(Blend(from, to, f)); }

template <size_t N, typename T> void FromToEnd(T (&from)[N], const T (&to)[N], float f) {
    for (size_t i = 0; i < N; ++i) from[i] = static_cast<T>(Blend(from[i], to[i], f));
}

} // namespace

void TakeCurrent(TChartMoveTween &t, const TChartFields &c) {
    const float from[5] = {c.PlotZ, c.PlotTop, c.PlotLeft, c.PlotRight, c.PlotBottom};
    std::memcpy(t.From, from, sizeof from);
}

void TakeCurrent(TChartRangeTween &t, const TChartFields &c) {
    t.From[0] = static_cast<float>(c.XMin);
    t.From[1] = static_cast<float>(c.XMax);
    t.From[2] = static_cast<float>(c.YMin);
    t.From[3] = static_cast<float>(c.YMax);
}

void TakeCurrent(TLineClipTween &t, const TLineFields &l) {
    const float from[4] = {l.ClipLeft, l.ClipRight, l.ClipTop, l.ClipBottom};
    std::memcpy(t.From, from, sizeof from);
}

void TakeCurrent(TLineOffsetTween &t, const TLineFields &l) {
    t.From[0] = l.OffsetX;
    t.From[1] = l.OffsetY;
}

void TakeCurrent(TLineAlphaTween &t, const TLineFields &l) { t.FromAlpha = l.Alpha; }

void BringToEnd(TChartMoveTween &t, float f) { FromToEnd(t.From, t.To, f); }
void BringToEnd(TChartRangeTween &t, float f) { FromToEnd(t.From, t.To, f); }
void BringToEnd(TLineClipTween &t, float f) { FromToEnd(t.From, t.To, f); }
void BringToEnd(TLineOffsetTween &t, float f) { FromToEnd(t.From, t.To, f); }
void BringToEnd(TLineAlphaTween &t, float f) { t.FromAlpha = BlendAlpha(t.FromAlpha, t.ToAlpha, f); }

void ReadTargets(TChartMoveTween &t, const uint8_t *b) {
    const float top = BlockGetF32(b + MoveChartTopAt), left = BlockGetF32(b + MoveChartLeftAt);
    const float width = BlockGetF32(b + MoveChartWidthAt), height = BlockGetF32(b + MoveChartHeightAt);
    t.To[0] = BlockGetF32(b + MoveChartZAt);
    t.To[1] = top;
    t.To[2] = left;
    t.To[3] = left + width;
    t.To[4] = top - height;
}

void ReadTargets(TChartRangeTween &t, const uint8_t *b) {
    t.To[0] = BlockGetF32(b + SetChartRangeXMinAt);
    t.To[1] = BlockGetF32(b + SetChartRangeXMaxAt);
    t.To[2] = BlockGetF32(b + SetChartRangeYMinAt);
    t.To[3] = BlockGetF32(b + SetChartRangeYMaxAt);
}

void ReadTargets(TLineClipTween &t, const uint8_t *b) {
    t.To[0] = BlockGetF32(b + SetLineClipLeftAt);
    t.To[1] = BlockGetF32(b + SetLineClipRightAt);
    t.To[2] = BlockGetF32(b + SetLineClipTopAt);
    t.To[3] = BlockGetF32(b + SetLineClipBottomAt);
}

void ReadTargets(TLineOffsetTween &t, const uint8_t *b) {
    t.To[0] = BlockGetF64(b + SetLineOffsetXAt);
    t.To[1] = BlockGetF64(b + SetLineOffsetYAt);
}

void ReadTargets(TLineAlphaTween &t, const uint8_t *b) { t.ToAlpha = b[SetLineAlphaAt]; }

TTiming TimingOf(const TChartMoveTween &, const uint8_t *b) {
    return {BlockGetU32(b + MoveChartDurationAt), b[MoveChartEaseAt]};
}
TTiming TimingOf(const TChartRangeTween &, const uint8_t *b) {
    return {BlockGetU32(b + SetChartRangeDurationAt), b[SetChartRangeEaseAt]};
}
TTiming TimingOf(const TLineClipTween &, const uint8_t *b) {
    return {BlockGetU32(b + SetLineClipDurationAt), b[SetLineClipEaseAt]};
}
TTiming TimingOf(const TLineOffsetTween &, const uint8_t *b) {
    return {BlockGetU32(b + SetLineOffsetDurationAt), b[SetLineOffsetEaseAt]};
}
TTiming TimingOf(const TLineAlphaTween &, const uint8_t *b) {
    return {BlockGetU32(b + SetLineAlphaDurationAt), b[SetLineAlphaEaseAt]};
}

void Apply(const TChartMoveTween &t, float f, TChartFields &c) {
    c.PlotZ = Mix(t.From[0], t.To[0], f);
    c.PlotTop = Mix(t.From[1], t.To[1], f);
    c.PlotLeft = Mix(t.From[2], t.To[2], f);
    c.PlotRight = Mix(t.From[3], t.To[3], f);
    c.PlotBottom = Mix(t.From[4], t.To[4], f);
}

void Apply(const TChartRangeTween &t, float f, TChartFields &c) {
    c.XMin = Mix(t.From[0], t.To[0], f);
    c.XMax = Mix(t.From[1], t.To[1], f);
    c.YMin = Mix(t.From[2], t.To[2], f);
    c.YMax = Mix(t.From[3], t.To[3], f);
}

void Apply(const TLineClipTween &t, float f, TLineFields &l) {
    l.ClipLeft = Mix(t.From[0], t.To[0], f);
    l.ClipRight = Mix(t.From[1], t.To[1], f);
    l.ClipTop = Mix(t.From[2], t.To[2], f);
    l.ClipBottom = Mix(t.From[3], t.To[3], f);
}

void Apply(const TLineOffsetTween &t, float f, TLineFields &l) {
    l.OffsetX = static_cast<double>(Blend(t.From[0], t.To[0], f));
    l.OffsetY = static_cast<double>(Blend(t.From[1], t.To[1], f));
}

void Apply(const TLineAlphaTween &t, float f, TLineFields &l) { l.Alpha = BlendAlpha(t.FromAlpha, t.ToAlpha, f); }

uint8_t BlendAlpha(uint8_t from, uint8_t to, float f) {
    const long double value = Blend(from, to, f);
    if (!std::isfinite(value) || std::fabs(value) > 1e18L) return 0;
    return static_cast<uint8_t>(static_cast<uint64_t>(std::llrint(value)) & 0xFF);
}

void AdvanceRepeat(TChartRangeTween &tween, uint32_t now) {
    if (TweenRunning(tween.EndTime, now)) return;
    const uint64_t period = static_cast<uint32_t>(tween.EndTime - tween.StartTime);
    if (period == 0) return;
    // Whole periods to skip so that the new end lies after now.
    const uint64_t skip = (static_cast<uint64_t>(now) - tween.EndTime) / period;
    const uint64_t start = tween.EndTime + skip * period;
    tween.StartTime = static_cast<uint32_t>(start);
    tween.EndTime = static_cast<uint32_t>(start + period);
}

} // namespace chart
