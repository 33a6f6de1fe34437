#include "ChartModel.h"

#include <algorithm>

#include "ChartCommands.h"

using namespace framework;

namespace chart {

namespace {

template <typename Tween, typename Fields> void Start(TTweenSlot<Tween> &slot, const Fields &fields, const uint8_t *b, uint32_t now) {
    BeginTween(slot.Record, slot.Running, fields, b, now);
    slot.Running = true;
}

template <typename Tween, typename Fields> void StepSlot(TTweenSlot<Tween> &slot, uint32_t now, Fields &fields) {
    if (slot.Running && StepTween(slot.Record, now, fields)) slot.Running = false;
}

} // namespace

void TChartModel::Go(uint32_t now) {
    Time = now;
    Step(now);
}

void TChartModel::Step(uint32_t now) {
    for (auto &[handle, c] : Charts) {
        StepSlot(c.Move, now, c);
        StepSlot(c.Range, now, c);
    }
    for (auto &[handle, l] : Lines) {
        StepSlot(l.Clip, now, l);
        StepSlot(l.Offset, now, l);
        StepSlot(l.Fade, now, l);
    }
}

void TChartModel::Destroy(uint32_t chart) {
    auto it = Charts.find(chart);
    if (it == Charts.end()) return;
    for (uint32_t line : it->second.Lines) Lines.erase(line);
    Charts.erase(it);
}

void TChartModel::Apply(const uint8_t *b, uint32_t size, uint32_t reply) {
    if (b == nullptr || size < 2) return;
    const uint16_t code = BlockGetU16(b);
    if (code == ccCreateChart) {
        if (reply != 0) Charts[reply] = TModelChart{};
        return;
    }
    if (code == ccRepeatNextRange) {
        PendingRepeat = true;
        return;
    }
    if (size < ChartHandleReach) return;
    const uint32_t handle = BlockGetU32(b + ChartHandleAt);
    auto chart = Charts.find(handle);
    auto line = Lines.find(handle);
    const bool isChart = chart != Charts.end(), isLine = line != Lines.end();
    switch (code) {
    case ccDestroyChart:
        if (isChart) Destroy(handle);
        break;
    case ccCreateLine:
        if (isChart && reply != 0) {
            TModelLine &l = Lines[reply] = TModelLine{};
            l.Chart = handle;
            chart->second.Lines.push_back(reply);
        }
        break;
    case ccDestroyLine:
        if (!isLine) break;
        if (auto owner = Charts.find(line->second.Chart); owner != Charts.end()) {
            std::vector<uint32_t> &lines = owner->second.Lines;
            lines.erase(std::remove(lines.begin(), lines.end(), handle), lines.end());
        }
        Lines.erase(line);
        break;
    case ccMoveChart:
        if (!isChart || size < MoveChartLength) break;
        Start(chart->second.Move, chart->second, b, Time);
        Step(Time);
        break;
    case ccSetChartRange:
        if (!isChart || size < SetChartRangeLength) break;
        Start(chart->second.Range, chart->second, b, Time);
        chart->second.Range.Record.Repeat = PendingRepeat;
        PendingRepeat = false;
        Step(Time);
        break;
    case ccSetLineClip:
        if (!isLine || size < SetLineClipLength) break;
        Start(line->second.Clip, line->second, b, Time);
        Step(Time);
        break;
    case ccSetLineOffset:
        if (!isLine || size < SetLineOffsetLength) break;
        Start(line->second.Offset, line->second, b, Time);
        Step(Time);
        break;
    case ccSetLineAlpha:
        if (!isLine || size < SetLineAlphaLength) break;
        Start(line->second.Fade, line->second, b, Time);
        Step(Time);
        break;
    case ccShowChart:
        if (isChart && size >= ShowLength) chart->second.Visible = b[ShowVisibleAt] != 0;
        break;
    case ccShowLine:
        if (isLine && size >= ShowLength) line->second.Visible = b[ShowVisibleAt] != 0;
        break;
    default: break; // style, axes, font and points change nothing the model keeps
    }
}

const TModelChart *TChartModel::Chart(uint32_t handle) const {
    auto it = Charts.find(handle);
    return it == Charts.end() ? nullptr : &it->second;
}

const TModelLine *TChartModel::Line(uint32_t handle) const {
    auto it = Lines.find(handle);
    return it == Lines.end() ? nullptr : &it->second;
}

} // namespace chart
