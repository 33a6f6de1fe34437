#include "ChartAnimation.h"

#include <cmath>

#include "Easing.h"
#include "PluginCore.h"

using namespace framework;

namespace chart {

template <typename Tween> float TweenFactor(const Tween &t, uint32_t now) {
    if (!TweenRunning(t.EndTime, now)) return EndFactor(t.Ease);
    return EaseFactor(t.Ease, t.StartTime, now, t.EndTime, emForward);
}

namespace {

float Mix(float from, float to, float f) { return static_cast<float>(Blend(from, to, f)); }

// Applies a finished tween's last step and frees it; keeps a running one.
template <typename Tween> void FinishIfDone(Tween *&tween, uint32_t now) {
    if (!TweenRunning(tween->EndTime, now)) FreeTween(tween);
}

void StepMove(TLinova &c, uint32_t now) {
    TChartMoveTween &t = *c.MoveTween;
    const float f = TweenFactor(t, now);
    c.PlotZ = Mix(t.From[0], t.To[0], f);
    c.PlotTop = Mix(t.From[1], t.To[1], f);
    c.PlotLeft = Mix(t.From[2], t.To[2], f);
    c.PlotRight = Mix(t.From[3], t.To[3], f);
    c.PlotBottom = Mix(t.From[4], t.To[4], f);
    c.UpdateAxes();
    c.UpdateFrame();
    FinishIfDone(c.MoveTween, now);
}

void StepRange(TLinova &c, uint32_t now) {
    TChartRangeTween &t = *c.RangeTween;
    if (t.Repeat) AdvanceRepeat(t, now);
    const float f = TweenFactor(t, now);
    c.XMin = Mix(t.From[0], t.To[0], f);
    c.XMax = Mix(t.From[1], t.To[1], f);
    c.YMin = Mix(t.From[2], t.To[2], f);
    c.YMax = Mix(t.From[3], t.To[3], f);
    c.UpdateAxes();
    FinishIfDone(c.RangeTween, now);
}

void StepClip(TLinova_Line &l, uint32_t now) {
    TLineClipTween &t = *l.ClipTween;
    const float f = TweenFactor(t, now);
    l.ClipLeft = Mix(t.From[0], t.To[0], f);
    l.ClipRight = Mix(t.From[1], t.To[1], f);
    l.ClipTop = Mix(t.From[2], t.To[2], f);
    l.ClipBottom = Mix(t.From[3], t.To[3], f);
    l.UpdateClip();
    FinishIfDone(l.ClipTween, now);
}

void StepOffset(TLinova_Line &l, uint32_t now) {
    TLineOffsetTween &t = *l.OffsetTween;
    const float f = TweenFactor(t, now);
    l.OffsetX = static_cast<double>(Blend(t.From[0], t.To[0], f));
    l.OffsetY = static_cast<double>(Blend(t.From[1], t.To[1], f));
    l.UpdateWorld();
    FinishIfDone(l.OffsetTween, now);
}

void StepAlpha(TLinova_Line &l, uint32_t now) {
    TLineAlphaTween &t = *l.AlphaTween;
    l.Alpha = BlendAlpha(t.FromAlpha, t.ToAlpha, TweenFactor(t, now));
    FinishIfDone(l.AlphaTween, now);
}

} // namespace

template float TweenFactor(const TChartMoveTween &, uint32_t);
template float TweenFactor(const TChartRangeTween &, uint32_t);
template float TweenFactor(const TLineClipTween &, uint32_t);
template float TweenFactor(const TLineOffsetTween &, uint32_t);
template float TweenFactor(const TLineAlphaTween &, uint32_t);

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

void StepCharts(uint32_t now, uint8_t &done) {
    for (size_t slot = 0; slot < Library.ChartSlots.size(); ++slot) {
        TLinova *c = Library.ChartSlots[slot];
        if (c == nullptr) continue;
        if (c->MoveTween != nullptr) {
            StepMove(*c, now);
            done = 0;
        }
        if (c->RangeTween != nullptr) {
            StepRange(*c, now);
            done = 0;
        }
        for (size_t i = 0; i < c->Lines.size(); ++i) {
            TLinova_Line &l = *c->Lines[i];
            if (l.ClipTween != nullptr) {
                StepClip(l, now);
                done = 0;
            }
            if (l.OffsetTween != nullptr) {
                StepOffset(l, now);
                done = 0;
            }
            if (l.AlphaTween != nullptr) {
                StepAlpha(l, now);
                done = 0;
            }
        }
    }
}

void GoCharts(uint32_t time, uint8_t &done) {
    State.CurrentTime = time;
    done = 1;
    StepCharts(time, done);
}

} // namespace chart
