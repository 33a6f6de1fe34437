// The chart's tween records and the animation step that Go (and every tween command) runs.
#pragma once

#include <cstdint>

#include "Linova.h"

namespace chart {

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

template <typename Tween> void FreeTween(Tween *&tween) noexcept {
    delete tween;
    tween = nullptr;
}

// The factor of a tween at `now`: the end factor once its end time is reached.
template <typename Tween> float TweenFactor(const Tween &t, uint32_t now);

// One animation step of every chart and line at `now`; done turns false when any tween
// record existed. Allocates nothing.
void StepCharts(uint32_t now, uint8_t &done);

// Moves a repeating range tween forward by whole periods until its end lies after `now`.
// A period that would end beyond the 32-bit clock leaves the end wrapped below `now`, so
// the tween finishes instead of looping forever.
void AdvanceRepeat(TChartRangeTween &tween, uint32_t now);

// Alpha of a line at factor f: rounded to the nearest integer (ties to even), low 8 bits.
uint8_t BlendAlpha(uint8_t from, uint8_t to, float f);

} // namespace chart
