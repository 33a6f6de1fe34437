// What a chart and a line show, as plain records, and the tween rule that moves them: how a
// command starts a tween (from the values shown, or from where a running one would end),
// where its block sends it, and what one animation step writes. The plug-in's charts and
// lines are these records with their buffers around them; a host that follows the plug-in
// (stage's chart layer) compiles the same code, so both move alike frame for frame.
// No Direct3D, no allocation.
#pragma once

#include <cstdint>

#include "Easing.h"
#include "PluginAllocator.h"

namespace chart {

// The animated and shown fields of a chart: its plot rectangle in the scene and its ranges.
struct TChartFields {
    bool Visible = false;
    float PlotZ = 0.0f;
    float PlotTop = 1.0f;
    float PlotLeft = -1.0f;
    float PlotRight = 1.0f;
    float PlotBottom = -1.0f;
    double XMin = -1.0;
    double XMax = 1.0;
    double YMin = -1.0;
    double YMax = 1.0;
};

// The animated and shown fields of a line: its shift in data units, its opacity and its clip
// rectangle in fractions of the plot.
struct TLineFields {
    bool Visible = false;
    double OffsetX = 0.0;
    double OffsetY = 0.0;
    uint8_t Alpha = 255;
    float ClipLeft = 0.0f;
    float ClipTop = 0.0f;
    float ClipRight = 1.0f;
    float ClipBottom = 1.0f;
};

struct TChartMoveTween : framework::TPluginObject {
    uint32_t StartTime, EndTime;
    float From[5], To[5]; // PlotZ, PlotTop, PlotLeft, PlotRight, PlotBottom
    uint8_t Ease;
};

struct TChartRangeTween : framework::TPluginObject {
    uint32_t StartTime, EndTime;
    float From[4], To[4]; // XMin, XMax, YMin, YMax (the ranges travel as float32)
    bool Repeat;
    uint8_t Ease;
};

struct TLineClipTween : framework::TPluginObject {
    uint32_t StartTime, EndTime;
    float From[4], To[4]; // ClipLeft, ClipRight, ClipTop, ClipBottom
    uint8_t Ease;
};

struct TLineOffsetTween : framework::TPluginObject {
    uint32_t StartTime, EndTime;
    double From[2], To[2]; // OffsetX, OffsetY
    uint8_t Ease;
};

struct TLineAlphaTween : framework::TPluginObject {
    uint32_t StartTime, EndTime;
    uint8_t FromAlpha, ToAlpha;
    uint8_t Ease;
};

// ---- each tween kind: its values now, at its end, from its block, onto its fields ----
// A new tween starts from the values shown.
void TakeCurrent(TChartMoveTween &t, const TChartFields &c);
void TakeCurrent(TChartRangeTween &t, const TChartFields &c);
void TakeCurrent(TLineClipTween &t, const TLineFields &l);
void TakeCurrent(TLineOffsetTween &t, const TLineFields &l);
void TakeCurrent(TLineAlphaTween &t, const TLineFields &l);
// A running tween that a command restarts first moves its From to where it would end.
void BringToEnd(TChartMoveTween &t, float f);
void BringToEnd(TChartRangeTween &t, float f);
void BringToEnd(TLineClipTween &t, float f);
void BringToEnd(TLineOffsetTween &t, float f);
void BringToEnd(TLineAlphaTween &t, float f);
// The targets, duration and easing of the command's block (MoveChart, SetChartRange,
// SetLineClip, SetLineOffset, SetLineAlpha), which the caller found to hold the command's
// full length.
void ReadTargets(TChartMoveTween &t, const uint8_t *block);
void ReadTargets(TChartRangeTween &t, const uint8_t *block);
void ReadTargets(TLineClipTween &t, const uint8_t *block);
void ReadTargets(TLineOffsetTween &t, const uint8_t *block);
void ReadTargets(TLineAlphaTween &t, const uint8_t *block);
// The fields at factor f.
void Apply(const TChartMoveTween &t, float f, TChartFields &c);
void Apply(const TChartRangeTween &t, float f, TChartFields &c);
void Apply(const TLineClipTween &t, float f, TLineFields &l);
void Apply(const TLineOffsetTween &t, float f, TLineFields &l);
void Apply(const TLineAlphaTween &t, float f, TLineFields &l);

// The duration and easing a tween command's block asks for.
struct TTiming {
    uint32_t Duration;
    uint8_t Ease;
};
TTiming TimingOf(const TChartMoveTween &, const uint8_t *block);
TTiming TimingOf(const TChartRangeTween &, const uint8_t *block);
TTiming TimingOf(const TLineClipTween &, const uint8_t *block);
TTiming TimingOf(const TLineOffsetTween &, const uint8_t *block);
TTiming TimingOf(const TLineAlphaTween &, const uint8_t *block);

// The factor of a tween at `now`: the end factor once its end time is reached.
template <typename Tween> float TweenFactor(const Tween &t, uint32_t now) {
    if (!framework::TweenRunning(t.EndTime, now)) return framework::EndFactor(t.Ease);
    return framework::EaseFactor(t.Ease, t.StartTime, now, t.EndTime, framework::emForward);
}

// Moves a repeating range tween forward by whole periods until its end lies after `now`.
// A period that would end beyond the 32-bit clock leaves the end wrapped below `now`, so
// the tween finishes instead of looping forever.
void AdvanceRepeat(TChartRangeTween &tween, uint32_t now);

// Alpha of a line at factor f: rounded to the nearest integer (ties to even), low 8 bits.
uint8_t BlendAlpha(uint8_t from, uint8_t to, float f);

// Starts `t` for a command's block at `now`: a tween that was not `running` starts from the
// fields shown, a running one from where it would have ended; then the block's targets.
template <typename Tween, typename Fields>
void BeginTween(Tween &t, bool running, const Fields &fields, const uint8_t *block, uint32_t now) {
    if (!running) {
        t = Tween{};
        TakeCurrent(t, fields);
    } else {
        BringToEnd(t, framework::EndFactor(t.Ease));
    }
    const TTiming timing = TimingOf(t, block);
    t.StartTime = now;
    t.EndTime = now + timing.Duration; // wraps like the host's clock
    t.Ease = timing.Ease;
    ReadTargets(t, block);
}

inline void AdvanceIfRepeating(TChartRangeTween &t, uint32_t now) {
    if (t.Repeat) AdvanceRepeat(t, now);
}
template <typename Tween> void AdvanceIfRepeating(Tween &, uint32_t) {}

// One animation step of `t` at `now` onto `fields`; true when the tween has finished (its
// owner then ends it).
template <typename Tween, typename Fields> bool StepTween(Tween &t, uint32_t now, Fields &fields) {
    AdvanceIfRepeating(t, now);
    Apply(t, TweenFactor(t, now), fields);
    return !framework::TweenRunning(t.EndTime, now);
}

} // namespace chart
