#include "ChartMirror.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "ChartCommands.h"
#include "Easing.h"

using namespace framework;

namespace host::chrome {

namespace {

float GetF32(const uint8_t *at) {
    const uint32_t bits = BlockGetU32(at);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

double GetF64(const uint8_t *at) {
    const uint64_t bits = BlockGetU32(at) | static_cast<uint64_t>(BlockGetU32(at + 4)) << 32;
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

template <size_t N> float Factor(const MirrorTween<N> &t, uint32_t now) {
    if (!TweenRunning(t.End, now)) return EndFactor(t.Ease);
    return EaseFactor(t.Ease, t.Start, now, t.End, emForward);
}

// Whole periods skipped so that a repeating tween's end lies after now.
template <size_t N> void AdvanceRepeat(MirrorTween<N> &t, uint32_t now) {
    if (TweenRunning(t.End, now)) return;
    const uint64_t period = static_cast<uint32_t>(t.End - t.Start);
    if (period == 0) return;
    const uint64_t start = t.End + (static_cast<uint64_t>(now) - t.End) / period * period;
    t.Start = static_cast<uint32_t>(start);
    t.End = static_cast<uint32_t>(start + period);
}

// Steps a tween into `values` and ends it when it is done.
template <size_t N, typename T> void Step(MirrorTween<N> &t, T (&values)[N], uint32_t now) {
    if (!t.Running) return;
    if (t.Repeat) AdvanceRepeat(t, now);
    const float f = Factor(t, now);
    for (size_t i = 0; i < N; ++i) values[i] = static_cast<T>(static_cast<float>(Blend(t.From[i], t.To[i], f)));
    if (!TweenRunning(t.End, now)) t.Running = false;
}

// A new tween starts from the current values, or from where a running one would end.
template <size_t N, typename T>
void Start(MirrorTween<N> &t, const T (&current)[N], const float (&to)[N], uint32_t now, uint32_t duration, uint8_t ease) {
    if (!t.Running) {
        for (size_t i = 0; i < N; ++i) t.From[i] = static_cast<float>(current[i]);
    } else {
        const float f = EndFactor(t.Ease);
        for (size_t i = 0; i < N; ++i) t.From[i] = static_cast<float>(Blend(t.From[i], t.To[i], f));
    }
    std::copy(to, to + N, t.To);
    t.Start = now;
    t.End = now + duration;
    t.Ease = ease;
    t.Repeat = false;
    t.Running = true;
}

} // namespace

void ChartMirror::Go(uint32_t now) {
    Now = now;
    for (auto &[name, c] : Charts) {
        Step(c.RangeTween, c.Range, now);
        Step(c.AskedTween, c.Asked, now);
    }
    for (auto &[name, l] : Lines) {
        Step(l.ClipTween, l.Clip, now);
        Step(l.OffsetTween, l.Offset, now);
        float alpha[1] = {l.Alpha};
        Step(l.AlphaTween, alpha, now);
        l.Alpha = alpha[0];
    }
}

void ChartMirror::SetRange(const std::string &chart, const float range[4], uint32_t duration, uint8_t ease) {
    auto it = Charts.find(chart);
    if (it == Charts.end()) return;
    const float to[4] = {range[0], range[1], range[2], range[3]};
    Start(it->second.RangeTween, it->second.Range, to, Now, duration, ease);
    Step(it->second.RangeTween, it->second.Range, Now);
}

void ChartMirror::Sent(const SceneEntry &e) {
    const std::vector<uint8_t> &b = e.Block;
    if (b.size() < 2) return;
    const uint16_t code = BlockGetU16(b.data());
    if (code == ccRepeatNextRange) {
        PendingRepeat = true;
        return;
    }
    if (code == ccCreateChart) {
        if (!e.Defines.empty()) Charts[e.Defines] = MirrorChart{};
        return;
    }
    const std::string &name = e.HandleOf;
    auto chart = Charts.find(name);
    auto line = Lines.find(name);
    const uint8_t *d = b.data();
    const size_t n = b.size();
    switch (code) {
    case ccCreateLine:
        if (chart != Charts.end() && !e.Defines.empty()) {
            Lines[e.Defines] = MirrorLine{};
            Lines[e.Defines].Chart = name;
            chart->second.Lines.push_back(e.Defines);
        }
        break;
    case ccDestroyChart:
        if (chart == Charts.end()) break;
        for (const std::string &l : chart->second.Lines) Lines.erase(l);
        Charts.erase(chart);
        break;
    case ccDestroyLine:
        if (line == Lines.end()) break;
        if (auto owner = Charts.find(line->second.Chart); owner != Charts.end()) {
            auto &names = owner->second.Lines;
            names.erase(std::remove(names.begin(), names.end(), name), names.end());
        }
        Lines.erase(line);
        break;
    case ccSetChartRange:
        if (chart == Charts.end() || n < SetChartRangeLength) break;
        {
            const float to[4] = {GetF32(d + SetChartRangeXMinAt), GetF32(d + SetChartRangeXMaxAt),
                                 GetF32(d + SetChartRangeYMinAt), GetF32(d + SetChartRangeYMaxAt)};
            MirrorChart &c = chart->second;
            for (auto [tween, values] : {std::make_pair(&c.RangeTween, &c.Range), std::make_pair(&c.AskedTween, &c.Asked)}) {
                Start(*tween, *values, to, Now, BlockGetU32(d + SetChartRangeDurationAt), d[SetChartRangeEaseAt]);
                tween->Repeat = PendingRepeat;
                Step(*tween, *values, Now);
            }
            PendingRepeat = false;
        }
        break;
    case ccShowChart:
        if (chart != Charts.end() && n >= ShowLength) chart->second.Visible = d[ShowVisibleAt] != 0;
        break;
    case ccShowLine:
        if (line != Lines.end() && n >= ShowLength) line->second.Visible = d[ShowVisibleAt] != 0;
        break;
    case ccSetLineClip:
        if (line == Lines.end() || n < SetLineClipLength) break;
        {
            MirrorLine &l = line->second;
            const float to[4] = {GetF32(d + SetLineClipLeftAt), GetF32(d + SetLineClipRightAt),
                                 GetF32(d + SetLineClipTopAt), GetF32(d + SetLineClipBottomAt)};
            Start(l.ClipTween, l.Clip, to, Now, BlockGetU32(d + SetLineClipDurationAt), d[SetLineClipEaseAt]);
            Step(l.ClipTween, l.Clip, Now);
        }
        break;
    case ccSetLineOffset:
        if (line == Lines.end() || n < SetLineOffsetLength) break;
        {
            MirrorLine &l = line->second;
            const float to[2] = {static_cast<float>(GetF64(d + SetLineOffsetXAt)),
                                 static_cast<float>(GetF64(d + SetLineOffsetYAt))};
            Start(l.OffsetTween, l.Offset, to, Now, BlockGetU32(d + SetLineOffsetDurationAt), d[SetLineOffsetEaseAt]);
            Step(l.OffsetTween, l.Offset, Now);
        }
        break;
    case ccSetLineAlpha:
        if (line == Lines.end() || n < SetLineAlphaLength) break;
        {
            MirrorLine &l = line->second;
            const float to[1] = {static_cast<float>(d[SetLineAlphaAt])};
            const float current[1] = {l.Alpha};
            Start(l.AlphaTween, current, to, Now, BlockGetU32(d + SetLineAlphaDurationAt), d[SetLineAlphaEaseAt]);
            float alpha[1] = {l.Alpha};
            Step(l.AlphaTween, alpha, Now);
            l.Alpha = alpha[0];
        }
        break;
    default: break;
    }
}

const MirrorChart *ChartMirror::Chart(const std::string &name) const {
    auto it = Charts.find(name);
    return it == Charts.end() ? nullptr : &it->second;
}

const MirrorLine *ChartMirror::Line(const std::string &name) const {
    auto it = Lines.find(name);
    return it == Lines.end() ? nullptr : &it->second;
}

} // namespace host::chrome
