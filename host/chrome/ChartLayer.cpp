#include "ChartLayer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ChartCommands.h"
#include "PointFiles.h"
#include "Labels.h"
#include "Ticks.h"

namespace host::chrome {

namespace {

SceneEntry OwnBlock(const std::string &chart, const std::vector<uint8_t> &block) {
    SceneEntry e;
    e.Block = block;
    e.HandleOf = chart;
    e.Source = "(stage's chart layer)";
    return e;
}

// The widest y label over the range's ticks at about this size.
double WidestYLabel(Painter &p, const ChartLook &look, const TextSizes &s, const Bounds &range, double pixels) {
    TickRequest r;
    r.Min = range.Min, r.Max = range.Max, r.Pixels = pixels, r.FixedStep = look.Y.Step;
    r.Spacing = [&](const TickStep &step) { return TickSpacing(p, look.Y, s, false, range.Min, range.Max, step); };
    double widest = 0;
    for (const Tick &t : ChooseTicks(r))
        widest = std::max(widest, p.Measure(FormatLabel(t.Value, t.Step, look.Y), s.Tick, Weight::Regular));
    return widest;
}

} // namespace

void ChartLayer::Start(const Scene &scene, IDirect3DDevice9 *device) {
    Script = &scene;
    SceneBackground = scene.Background;
    Sizes = SizesFor(scene.Width, scene.Height, scene.Looks.TextScale);
    Paint.Attach(device, scene.Width, scene.Height, scene.Looks.Font);
    for (const SceneEntry &e : scene.Entries)
        if (e.Block.size() >= 2 && BlockGetU16(e.Block.data()) == ccCreateChart && scene.Looks.Charts.count(e.Defines) &&
            !Charts.count(e.Defines)) {
            Charts[e.Defines].Look = scene.Looks.Charts.at(e.Defines);
            Order.push_back(e.Defines);
        }
    LoadData(scene);
    LayOut(scene);
}

// The lines of each laid-out chart, the files they load and their data.
void ChartLayer::LoadData(const Scene &scene) {
    std::map<std::string, std::string> chartOf;
    for (const SceneEntry &e : scene.Entries) {
        if (e.Block.size() < 2) continue;
        const uint16_t code = BlockGetU16(e.Block.data());
        if (code == ccCreateLine && Charts.count(e.HandleOf) && !e.Defines.empty()) {
            chartOf[e.Defines] = e.HandleOf;
            Charts[e.HandleOf].Lines.push_back(e.Defines);
            if (scene.DateLines.count(e.Defines)) Charts[e.HandleOf].Look.X.Dates = true;
        } else if (code == ccLoadLine && chartOf.count(e.HandleOf) && e.Block.size() > LoadLineFileAt) {
            const std::string file(reinterpret_cast<const char *>(e.Block.data() + LoadLineFileAt));
            Data[e.HandleOf].Load(ScenePath(scene.Folder, file));
        }
    }
    for (auto &[name, c] : Charts)
        for (const std::string &line : c.Lines) {
            c.X.Add(Data[line].XExtent());
            c.Y.Add(Data[line].YExtent());
        }
}

void ChartLayer::LayOut(const Scene &scene) {
    const std::map<std::string, PixelRect> cells = ArrangeCells(scene.Looks, Order, scene.Width, scene.Height);
    std::map<std::string, Margins> margins;
    for (auto &[name, c] : Charts) {
        c.Cell = cells.at(name);
        const Bounds y = c.Look.YScale == Scale::Given ? Bounds{-1, 1} : NiceBounds(c.Y, c.Look.Padding, c.Look.IncludeZero, true);
        double widestKey = 0;
        for (const std::string &line : c.Lines)
            widestKey = std::max(widestKey, Paint.Measure(LabelOf(line), Sizes.Legend, Weight::Bold));
        const double yLabels = WidestYLabel(Paint, c.Look, Sizes, y, c.Cell.Height() * 0.75);
        margins[name] = MarginsFor(c.Look, Sizes, c.Lines.size(), yLabels, widestKey);
    }
    // Charts side by side in the grid share their top and bottom margins, so their plots line up.
    for (auto &[name, m] : margins)
        for (const auto &[other, n] : margins)
            if (!Charts[name].Look.Placed && !Charts[other].Look.Placed && cells.at(name).Top == cells.at(other).Top) {
                m.Top = std::max(m.Top, n.Top);
                m.Bottom = std::max(m.Bottom, n.Bottom);
            }
    for (auto &[name, c] : Charts) c.Plot = PlotInside(c.Cell, margins[name]);
}

void ChartLayer::Rewrite(SceneEntry &e) {
    if (e.Block.size() < SetChartStyleLength || BlockGetU16(e.Block.data()) != ccSetChartStyle) return;
    auto it = Charts.find(e.HandleOf);
    if (it == Charts.end()) return;
    it->second.Background = BlockGetU32(e.Block.data() + SetChartStyleBackColorAt);
    e.Block[SetChartStyleAxesAt] = 0;
    BlockPutU32(e.Block.data() + SetChartStyleBackColorAt, 0);
}

std::vector<SceneEntry> ChartLayer::Sent(const SceneEntry &e) {
    Mirror.Sent(e);
    std::vector<SceneEntry> own;
    if (e.Block.size() < 2 || BlockGetU16(e.Block.data()) != ccCreateChart) return own;
    auto it = Charts.find(e.Defines);
    if (it == Charts.end()) return own;
    const SceneRect r = SceneRectOf(it->second.Plot, Script->Width, Script->Height);
    std::vector<uint8_t> block(MoveChartLength);
    EncodeMoveChart(block.data(), 0, 0, ekLinear, r.Top, r.Left, r.Width, r.Height, 0);
    own.push_back(OwnBlock(e.Defines, block));
    return own;
}

Extent ChartLayer::Revealed(const MirrorChart &m) const {
    Extent e;
    for (const std::string &name : m.Lines) {
        const MirrorLine *l = Mirror.Line(name);
        auto data = Data.find(name);
        if (l == nullptr || !l->Visible || l->Alpha <= 0 || data == Data.end()) continue;
        const double span = static_cast<double>(m.Range[1]) - m.Range[0];
        const double from = m.Range[0] + std::min(l->Clip[0], l->Clip[1]) * span - l->Offset[0];
        const double to = m.Range[0] + std::max(l->Clip[0], l->Clip[1]) * span - l->Offset[0];
        Extent part = data->second.YBetween(std::min(from, to), std::max(from, to));
        if (!part.Empty) part.Min += l->Offset[1], part.Max += l->Offset[1];
        e.Add(part);
    }
    return e;
}

// The range the chart should show now, as its autoscaling says; false when the scene's
// own range statements alone decide it.
bool ChartLayer::Desired(LaidChart &c, const MirrorChart &m, uint32_t now, float range[4]) {
    const ChartLook &look = c.Look;
    if (look.XScale == Scale::Given && look.YScale == Scale::Given) return false;
    const Bounds x = NiceBounds(c.X, 0, false, false);
    range[0] = look.XScale == Scale::Given ? m.Asked[0] : static_cast<float>(x.Min);
    range[1] = look.XScale == Scale::Given ? m.Asked[1] : static_cast<float>(x.Max);
    Bounds y{m.Asked[2], m.Asked[3]};
    if (look.YScale == Scale::Data) {
        y = NiceBounds(c.Y, look.Padding, look.IncludeZero, true);
    } else if (look.YScale == Scale::Follow) {
        const Extent shown = Revealed(m);
        Extent must = shown;
        if (must.Empty) // nothing revealed yet: the data's first values
            for (const std::string &line : c.Lines) must.Add(Data[line].YBetween(c.X.Min, c.X.Min));
        // The revealed data with half the padding must always be inside: the head of a
        // reveal never touches the plot's edge.
        const Bounds target = NiceBounds(must, look.Padding, look.IncludeZero, false);
        Extent hold;
        if (!shown.Empty) {
            const Bounds inner = NiceBounds(shown, look.Padding / 2, look.IncludeZero, false);
            hold.Add(inner.Min), hold.Add(inner.Max);
        }
        y = c.Follow.Next(target, hold, now, look.FollowMs);
    }
    range[2] = static_cast<float>(y.Min), range[3] = static_cast<float>(y.Max);
    return true;
}

std::vector<SceneEntry> ChartLayer::Ranges(uint32_t now) {
    std::vector<SceneEntry> own;
    for (const std::string &name : Order) {
        LaidChart &c = Charts[name];
        const MirrorChart *m = Mirror.Chart(name);
        float range[4];
        if (m == nullptr || !Desired(c, *m, now, range)) continue;
        if (c.HasSent && std::equal(range, range + 4, c.Sent)) continue;
        std::copy(range, range + 4, c.Sent);
        c.HasSent = true;
        std::vector<uint8_t> block(SetChartRangeLength);
        EncodeSetChartRange(block.data(), 0, 0, ekLinear, range[0], range[2], range[1], range[3]);
        own.push_back(OwnBlock(name, block));
        Mirror.SetRange(name, range, 0, ekLinear);
    }
    // This frame's view of each chart, drawn under and over its lines: the tick steps
    // follow the ranges now shown, and the ticks are chosen once.
    Now = now;
    for (const std::string &name : Order) {
        LaidChart &c = Charts[name];
        ChartView v = ViewOf(name);
        if (v.Look != nullptr) {
            c.XSteps.Update(WantedStep(AxisRequest(Paint, v, true)), now);
            c.YSteps.Update(WantedStep(AxisRequest(Paint, v, false)), now);
            SetFades(v, c);
            ChooseViewTicks(Paint, v);
        }
        c.View = std::move(v);
    }
    return own;
}

void ChartLayer::SetFades(ChartView &v, const LaidChart &c) const {
    for (auto [fade, steps] : {std::make_pair(&v.XFade, &c.XSteps), std::make_pair(&v.YFade, &c.YSteps)})
        if (steps->Started()) *fade = {steps->From(), steps->To(), steps->Mix(Now), true};
}

std::string ChartLayer::LabelOf(const std::string &line) const {
    auto look = Script->Looks.Lines.find(line);
    return look != Script->Looks.Lines.end() && !look->second.Label.empty() ? look->second.Label : line;
}

ChartView ChartLayer::ViewOf(const std::string &name) {
    ChartView v;
    auto it = Charts.find(name);
    const MirrorChart *m = Mirror.Chart(name);
    if (it == Charts.end() || m == nullptr) return v;
    const LaidChart &c = it->second;
    v.Look = &c.Look;
    v.Cell = c.Cell, v.Plot = c.Plot;
    v.XMin = m->Range[0], v.XMax = m->Range[1], v.YMin = m->Range[2], v.YMax = m->Range[3];
    v.Background = c.Background;
    v.Colors = ThemeFor(c.Background >> 24 == 0xFF ? c.Background : SceneBackground);
    v.Sizes = Sizes;
    v.Alpha = m->Visible ? 1.0f : 0.0f;
    SetFades(v, c);
    for (const std::string &line : m->Lines) {
        const MirrorLine *l = Mirror.Line(line);
        if (l == nullptr) continue;
        KeyLine k;
        auto look = Script->Looks.Lines.find(line);
        const bool named = look != Script->Looks.Lines.end();
        k.Label = LabelOf(line);
        const LineData &data = Data[line];
        k.Color = named && look->second.HasColor ? look->second.Color : data.FirstColor();
        k.Alpha = l->Visible ? l->Alpha / 255.0f : 0.0f;
        const double head = v.XMin + std::max(l->Clip[0], l->Clip[1]) * (v.XMax - v.XMin) - l->Offset[0];
        double px, py;
        if (data.LastUpTo(std::min(head, std::max(v.XMin, v.XMax) - l->Offset[0]), px, py)) {
            k.HasHead = true;
            k.HeadX = AxisPixel(px + l->Offset[0], v.XMin, v.XMax, v.Plot.Left, v.Plot.Right);
            k.HeadY = AxisPixel(py + l->Offset[1], v.YMin, v.YMax, v.Plot.Bottom, v.Plot.Top);
        }
        v.Keys.push_back(k);
    }
    return v;
}

void ChartLayer::Draw(const std::string &chart, bool over, const D3DMATRIX &world, const D3DMATRIX &view,
                      const D3DMATRIX &projection) {
    auto it = Charts.find(chart);
    if (it == Charts.end()) return;
    const ChartView &v = it->second.View;
    if (v.Look == nullptr || v.Alpha <= 0) return;
    Paint.Begin();
    if (over) {
        PaintAxes(Paint, v);
        PaintKeys(Paint, v);
    } else {
        PaintUnder(Paint, v);
    }
    Paint.Finish(world, view, projection);
}

} // namespace host::chrome
