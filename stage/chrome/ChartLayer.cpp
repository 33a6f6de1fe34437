#include "ChartLayer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ChartCommands.h"
#include "PointFiles.h"
#include "Labels.h"
#include "Ticks.h"
#include "annotate/LiveValues.h"
#include "stroke/AreaPainter.h"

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
    r.Min = range.Min, r.Max = range.Max, r.Pixels = pixels, r.FixedStep = look.Y.Step, r.Log = look.Y.Log;
    r.Spacing = [&](const TickStep &step) { return TickSpacing(p, look.Y, s, false, range.Min, range.Max, step); };
    double widest = 0;
    for (const Tick &t : ChooseTicks(r))
        widest = std::max(widest, p.Measure(FormatLabel(t.Value, t.Step, look.Y), s.Tick, Weight::Regular));
    return widest;
}

// An extent of the plug-in's numbers in the user's units (a frame's unit is positive).
Extent UserExtent(const linova_axis_frame &frame, const Extent &local) {
    Extent e;
    if (!local.Empty) e.Add(FrameUser(frame, local.Min)), e.Add(FrameUser(frame, local.Max));
    return e;
}

// The y values the scene's range statements give a chart, for the width of its labels.
Bounds GivenY(const Scene &scene, const std::string &chart) {
    Extent e;
    for (const SceneEntry &s : scene.Entries)
        if (s.HandleOf == chart && s.Values.size() == 4 && s.Block.size() >= 2 && BlockGetU16(s.Block.data()) == ccSetChartRange)
            e.Add(s.Values[2]), e.Add(s.Values[3]);
    return e.Empty ? Bounds{-1, 1} : Bounds{e.Min, e.Max};
}

} // namespace

void ChartLayer::Start(const Scene &scene, IDirect3DDevice9 *device) {
    Script = &scene;
    SceneBackground = scene.Background;
    Paint.Attach(device, scene.Width, scene.Height, scene.Looks.Font);
    for (const SceneEntry &e : scene.Entries)
        if (e.Block.size() >= 2 && BlockGetU16(e.Block.data()) == ccCreateChart && scene.Looks.Charts.count(e.Defines) &&
            !Charts.count(e.Defines)) {
            Charts[e.Defines].Look = scene.Looks.Charts.at(e.Defines);
            Charts[e.Defines].Frame = scene.FrameOf(e.Defines);
            Charts[e.Defines].Sizes = SizesFor(scene.Width, scene.Height, scene.Looks.TextScale, scene.Looks.Theme.Points,
                                               Charts[e.Defines].Look.Text);
            Order.push_back(e.Defines);
        }
    LoadData(scene);
    for (auto &[name, c] : Charts) {
        std::vector<annotate::ChartLine> lines;
        for (const std::string &line : c.Lines) {
            lines.push_back({line, &Data[line]});
            // A value at a line's head belongs there: an automatic legend puts labels at the heads.
            if (c.Look.Legend == LegendPlace::Auto && annotate::HasValueField(LabelOf(line))) c.Look.Legend = LegendPlace::Direct;
        }
        auto notes = scene.Annotations.find(name);
        c.Notes.Start(annotate::OnLogAxes(notes != scene.Annotations.end() ? notes->second : annotate::ChartAnnotations{},
                                          c.Look.X.Log, c.Look.Y.Log),
                      lines, c.Frame);
    }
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
            if (scene.LineParts.count(e.Defines)) continue; // a part of a broken line: its points are the line's
            Charts[e.HandleOf].Lines.push_back(e.Defines);
            if (scene.DateLines.count(e.Defines)) Charts[e.HandleOf].Look.X.Dates = true;
        } else if (code == ccLoadLine && chartOf.count(e.HandleOf) && e.Block.size() > LoadLineFileAt) {
            const std::string file(reinterpret_cast<const char *>(e.Block.data() + LoadLineFileAt));
            auto part = scene.LineParts.find(e.HandleOf);
            const std::string owner = part == scene.LineParts.end() ? e.HandleOf : part->second;
            const size_t before = Data[owner].Size();
            Data[owner].Load(ScenePath(scene.Folder, file));
            LoadSize[{e.HandleOf, file}] = Data[owner].Size() - before;
        }
    }
    // The files hold the plug-in's numbers; the extents are the user's.
    for (auto &[name, c] : Charts)
        for (const std::string &line : c.Lines) {
            c.X.Add(UserExtent(c.Frame.X, Data[line].XExtent()));
            c.Y.Add(UserExtent(c.Frame.Y, Data[line].YExtent()));
        }
}

void ChartLayer::LayOut(const Scene &scene) {
    const std::map<std::string, PixelRect> cells = ArrangeCells(scene.Looks, Order, scene.Width, scene.Height);
    std::map<std::string, Margins> margins;
    for (auto &[name, c] : Charts) {
        c.Cell = cells.at(name);
        const Bounds y = c.Look.YScale == Scale::Given ? GivenY(scene, name)
                                                        : NiceBounds(c.Y, c.Look.Padding, c.Look.IncludeZero, TenIntervals, c.Look.Y.Log);
        double widestKey = 0;
        for (const std::string &line : c.Lines)
            widestKey = std::max(widestKey, Paint.Measure(WidestLabelOf(c, line), c.Sizes.Legend, Weight::Bold));
        const double yLabels = WidestYLabel(Paint, c.Look, c.Sizes, y, c.Cell.Height() * 0.75);
        margins[name] = MarginsFor(c.Look, c.Sizes, c.Lines.size(), yLabels, widestKey);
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

uint32_t ChartLayer::IdOf(const std::string &name) const {
    auto it = Ids.find(name);
    return it == Ids.end() ? 0 : it->second;
}

// The block of an entry with the layer's id of the object it names; false for a block that is
// not followed: another plug-in's, a raw one (no names; RepeatNextRange names nothing).
bool ChartLayer::WithId(const SceneEntry &e, std::vector<uint8_t> &block) const {
    if (e.Target != Plugin::Chart || e.Block.size() < 2) return false;
    block = e.Block;
    const uint16_t code = BlockGetU16(block.data());
    if (code != ccCreateChart && code != ccRepeatNextRange) {
        if (e.HandleOf.empty() || block.size() < ChartHandleReach) return false;
        BlockPutU32(block.data() + ChartHandleAt, IdOf(e.HandleOf));
    }
    return true;
}

// Feeds a block to the model as the plug-in runs it, with the layer's ids for handles.
void ChartLayer::Follow(const SceneEntry &e, bool own) {
    std::vector<uint8_t> block;
    if (!WithId(e, block)) return;
    uint32_t reply = 0;
    if (!e.Defines.empty()) {
        Ids[e.Defines] = reply = NextId++;
        Names[reply] = e.Defines;
    }
    const auto size = static_cast<uint32_t>(block.size());
    Model.Apply(block.data(), size, reply);
    if (!own) Asked.Apply(block.data(), size, reply);
}

std::vector<SceneEntry> ChartLayer::Sent(const SceneEntry &e) {
    Follow(e, false);
    CountPoints(e);
    std::vector<SceneEntry> own;
    if (e.Block.size() < 2 || BlockGetU16(e.Block.data()) != ccCreateChart) return own;
    auto it = Charts.find(e.Defines);
    if (it == Charts.end()) return own;
    const SceneRect r = SceneRectOf(it->second.Plot, Script->Width, Script->Height);
    std::vector<uint8_t> block(MoveChartLength);
    EncodeMoveChart(block.data(), 0, 0, ekLinear, r.Top, r.Left, r.Width, r.Height, 0);
    own.push_back(OwnBlock(e.Defines, block));
    Follow(own.back(), true);
    return own;
}

// The y extent, in the user's units, of what the chart's visible lines show of their data
// in `model` (the plug-in's now, or ahead of it).
Extent ChartLayer::Revealed(const LaidChart &c, const chart::TChartModel &model, const std::string &chart) const {
    Extent e;
    const chart::TModelChart *m = model.Chart(IdOf(chart));
    if (m == nullptr) return e;
    for (const std::string &name : c.Lines) {
        const chart::TModelLine *l = model.Line(IdOf(name));
        auto data = Data.find(name);
        if (l == nullptr || !l->Visible || l->Alpha == 0 || data == Data.end()) continue;
        const double span = m->XMax - m->XMin;
        const double from = m->XMin + std::min(l->ClipLeft, l->ClipRight) * span - l->OffsetX;
        const double to = m->XMin + std::max(l->ClipLeft, l->ClipRight) * span - l->OffsetX;
        Extent part = data->second.YBetween(std::min(from, to), std::max(from, to));
        if (!part.Empty) part.Min += l->OffsetY, part.Max += l->OffsetY;
        e.Add(UserExtent(c.Frame.Y, part));
    }
    return e;
}

// The range the chart should show now, as its autoscaling says; false when the scene's
// own range statements alone decide it.
// The step the y axis of the chart shows over lo..hi: the ticks' own rule at the plot's size.
TickStep ChartLayer::YStep(const LaidChart &c, double lo, double hi) {
    TickRequest r;
    r.Min = lo, r.Max = hi, r.Pixels = c.Plot.Height(), r.FixedStep = c.Look.Y.Step, r.Log = c.Look.Y.Log;
    r.Spacing = [&](const TickStep &step) { return TickSpacing(Paint, c.Look.Y, c.Sizes, false, lo, hi, step); };
    return WantedStep(r);
}

// The model as it will be `ms` after `now`, when the scene's blocks of that time (but those
// that make new charts and lines) have run.
chart::TChartModel ChartLayer::Ahead(uint32_t now, uint32_t ms) const {
    chart::TChartModel ahead = Model;
    const std::vector<SceneEntry> &entries = Script->Entries;
    auto e = std::upper_bound(entries.begin(), entries.end(), now, [](uint32_t t, const SceneEntry &s) { return t < s.Time; });
    std::vector<uint8_t> block;
    for (; e != entries.end() && e->Time - now <= ms; ++e)
        if (e->Defines.empty() && WithId(*e, block)) {
            ahead.Go(e->Time);
            ahead.Apply(block.data(), static_cast<uint32_t>(block.size()), 0);
        }
    ahead.Go(now + ms);
    return ahead;
}

// The range the chart should show now, in the user's units, as its autoscaling says; false
// when the scene's own range statements alone decide it.
bool ChartLayer::Desired(const std::string &name, LaidChart &c, const chart::TModelChart &asked, uint32_t now,
                         double range[4]) {
    const ChartLook &look = c.Look;
    if (look.XScale == Scale::Given && look.YScale == Scale::Given) return false;
    const StepRule onTicks = [this, &c](double lo, double hi) { return YStep(c, lo, hi); };
    const bool logY = look.Y.Log;
    const Bounds x = NiceBounds(c.X, 0, false, nullptr, look.X.Log);
    range[0] = look.XScale == Scale::Given ? FrameUser(c.Frame.X, asked.XMin) : x.Min;
    range[1] = look.XScale == Scale::Given ? FrameUser(c.Frame.X, asked.XMax) : x.Max;
    Bounds y{FrameUser(c.Frame.Y, asked.YMin), FrameUser(c.Frame.Y, asked.YMax)};
    if (look.YScale == Scale::Data) {
        y = NiceBounds(c.Y, look.Padding, look.IncludeZero, onTicks, logY);
    } else if (look.YScale == Scale::Follow) {
        const Extent shown = Revealed(c, Model, name);
        // The range sets off towards what the reveal will show a little ahead, so it arrives
        // as the data do instead of being pushed by them.
        Extent soon = Revealed(c, Ahead(now, 2 * look.FollowMs), name);
        soon.Add(shown);
        if (soon.Empty) { // nothing revealed yet: the data's first values
            const double first = FrameLocal(c.Frame.X, c.X.Min);
            for (const std::string &line : c.Lines)
                soon.Add(UserExtent(c.Frame.Y, Data[line].YBetween(first, first)));
        }
        const Bounds target = NiceBounds(soon, look.Padding, look.IncludeZero, onTicks, logY);
        // The revealed data with half the padding must always be inside: the head of a
        // reveal never touches the plot's edge.
        Extent hold;
        if (!shown.Empty) {
            const Bounds inner = NiceBounds(shown, look.Padding / 2, look.IncludeZero, nullptr, logY);
            hold.Add(inner.Min), hold.Add(inner.Max);
        }
        y = c.Follow.Next(target, hold, now, look.FollowMs);
    }
    range[2] = y.Min, range[3] = y.Max;
    return true;
}

std::vector<SceneEntry> ChartLayer::Ranges(uint32_t now) {
    std::vector<SceneEntry> own;
    for (const std::string &name : Order) {
        LaidChart &c = Charts[name];
        const chart::TModelChart *asked = Asked.Chart(IdOf(name));
        double user[4];
        if (asked == nullptr || ModelChart(name) == nullptr || !Desired(name, c, *asked, now, user)) continue;
        // The plug-in's numbers: the chart's frame, as floats.
        float range[4];
        for (int k = 0; k < 4; ++k) range[k] = static_cast<float>(FrameLocal(k < 2 ? c.Frame.X : c.Frame.Y, user[k]));
        if (c.HasSent && std::equal(range, range + 4, c.Sent)) continue;
        std::copy(range, range + 4, c.Sent);
        c.HasSent = true;
        std::vector<uint8_t> block(SetChartRangeLength);
        EncodeSetChartRange(block.data(), 0, 0, ekLinear, range[0], range[2], range[1], range[3]);
        own.push_back(OwnBlock(name, block));
        Follow(own.back(), true);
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
            annotate::FillLiveLabels(v, Script->Looks);
        }
        c.View = std::move(v);
        c.Notes.Update(Paint, c.View, now);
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

std::string ChartLayer::WidestLabelOf(const LaidChart &c, const std::string &line) const {
    auto look = Script->Looks.Lines.find(line);
    return annotate::WidestLiveLabel(LabelOf(line), c.Y.Min, c.Y.Max, c.Look.Y,
                                     look != Script->Looks.Lines.end() ? look->second.Value : ValueLook{});
}

Extent ChartLayer::RevealedY(const std::string &name) const {
    auto it = Charts.find(name);
    return it == Charts.end() ? Extent{} : Revealed(it->second, Model, name);
}

const chart::TModelChart *ChartLayer::ModelChart(const std::string &name) const { return Model.Chart(IdOf(name)); }
const chart::TModelLine *ChartLayer::ModelLine(const std::string &name) const { return Model.Line(IdOf(name)); }

ChartView ChartLayer::ViewOf(const std::string &name) {
    ChartView v;
    auto it = Charts.find(name);
    const chart::TModelChart *m = ModelChart(name);
    if (it == Charts.end() || m == nullptr) return v;
    const LaidChart &c = it->second;
    v.Look = &c.Look;
    v.Cell = c.Cell, v.Plot = c.Plot;
    v.XMin = FrameUser(c.Frame.X, m->XMin), v.XMax = FrameUser(c.Frame.X, m->XMax);
    v.YMin = FrameUser(c.Frame.Y, m->YMin), v.YMax = FrameUser(c.Frame.Y, m->YMax);
    v.Background = c.Background;
    v.Colors = ColorsFor(Script->Looks.Theme, c.Background >> 24 == 0xFF ? c.Background : SceneBackground);
    v.Sizes = c.Sizes;
    v.Alpha = m->Visible ? 1.0f : 0.0f;
    SetFades(v, c);
    for (uint32_t id : m->Lines) {
        const chart::TModelLine *l = Model.Line(id);
        if (l == nullptr) continue;
        const std::string &line = Names.at(id);
        if (Script->LineParts.count(line)) continue; // shown as the line it is a part of
        KeyLine k;
        k.Line = line;
        auto look = Script->Looks.Lines.find(line);
        const bool styled = look != Script->Looks.Lines.end();
        k.Label = LabelOf(line);
        const LineData &data = Data[line];
        k.Color = styled && look->second.HasColor ? look->second.Color : data.FirstColor();
        k.Alpha = l->Visible ? l->Alpha / 255.0f : 0.0f;
        // The head of the reveal, found and placed in the plug-in's numbers.
        const double head = m->XMin + std::max(l->ClipLeft, l->ClipRight) * (m->XMax - m->XMin) - l->OffsetX;
        double px, py;
        if (data.LastUpTo(std::min(head, std::max(m->XMin, m->XMax) - l->OffsetX), px, py)) {
            k.HasHead = true;
            k.HeadX = AxisPixel(px + l->OffsetX, m->XMin, m->XMax, v.Plot.Left, v.Plot.Right);
            k.HeadY = AxisPixel(py + l->OffsetY, m->YMin, m->YMax, v.Plot.Bottom, v.Plot.Top);
        }
        const annotate::LineHead live = annotate::HeadOf(*m, *l, data, c.Frame);
        k.Edge = live.Edge, k.HasValue = live.Has, k.HeadAt = live.X, k.HeadValue = live.Y;
        if (live.Has && annotate::HasValueField(k.Label)) { // its value's label rides at the line's tip
            k.HasHead = true;
            k.HeadX = AxisPixel(live.X, v.XMin, v.XMax, v.Plot.Left, v.Plot.Right);
            k.HeadY = AxisPixel(live.Y, v.YMin, v.YMax, v.Plot.Bottom, v.Plot.Top);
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
        PaintAreas(chart, v);
    }
    it->second.Notes.Paint(Paint, v, over);
    Paint.Finish(world, view, projection);
}

// The areas under the chart's lines, over its gridlines and under its lines; each clipped
// and faded with its line, in the plug-in's numbers as it draws them.
void ChartLayer::PaintAreas(const std::string &chart, const ChartView &v) {
    const chart::TModelChart *m = ModelChart(chart);
    if (m == nullptr) return;
    const LaidChart &c = Charts.at(chart);
    // The keys are the scene's lines; the runs of a line broken at gaps have none.
    size_t key = 0;
    for (uint32_t id : m->Lines) {
        const std::string &name = Names.at(id);
        if (Script->LineParts.count(name)) continue;
        if (key >= v.Keys.size()) break;
        const size_t i = key++;
        auto look = Script->Looks.Lines.find(name);
        const chart::TModelLine *l = Model.Line(id);
        if (look == Script->Looks.Lines.end() || !look->second.Area.On || l == nullptr || !l->Visible) continue;
        const stroke::AreaLook &area = look->second.Area;
        stroke::AreaShape s;
        const LineData &data = Data[name];
        s.Line = {&data.Xs(), &data.Ys(), l->OffsetX, l->OffsetY};
        const chart::TModelLine *to = area.To.empty() ? nullptr : ModelLine(area.To);
        if (!area.To.empty()) {
            // Another chart's line has numbers of another frame: no area to it.
            if (to == nullptr || !to->Visible || to->Chart != l->Chart) continue;
            const LineData &other = Data[area.To];
            s.To = {&other.Xs(), &other.Ys(), to->OffsetX, to->OffsetY};
        }
        s.Zero = FrameLocal(c.Frame.Y, 0);
        s.XMin = m->XMin, s.XMax = m->XMax, s.YMin = m->YMin, s.YMax = m->YMax;
        s.Plot = v.Plot;
        s.Clip = {v.Plot.Left + l->ClipLeft * v.Plot.Width(), v.Plot.Top + l->ClipTop * v.Plot.Height(),
                  v.Plot.Left + l->ClipRight * v.Plot.Width(), v.Plot.Top + l->ClipBottom * v.Plot.Height()};
        const uint32_t fill = area.HasFill ? area.Fill : (v.Keys[i].Color & 0xFFFFFFu) | 0x40000000u;
        const double alpha = (fill >> 24) * (l->Alpha / 255.0) * v.Alpha;
        s.Fill = (fill & 0xFFFFFFu) | static_cast<uint32_t>(std::lround(alpha)) << 24;
        stroke::PaintArea(Paint, s);
    }
}

// The points the plug-in holds of each line, as its loads and creations are sent.
void ChartLayer::CountPoints(const SceneEntry &e) {
    if (e.Block.size() < 2) return;
    const uint16_t code = BlockGetU16(e.Block.data());
    if (code == ccCreateLine) Points[e.Defines] = 0;
    if (code == ccLoadLine && e.Block.size() > LoadLineFileAt) {
        auto size = LoadSize.find({e.HandleOf, reinterpret_cast<const char *>(e.Block.data() + LoadLineFileAt)});
        if (size != LoadSize.end()) Points[e.HandleOf] += size->second;
    }
}

std::vector<stroke::StrokeLook> ChartLayer::Strokes(const std::string &chart) const {
    std::vector<stroke::StrokeLook> strokes;
    const chart::TModelChart *m = ModelChart(chart);
    if (m == nullptr || !m->Visible) return strokes;
    // The plug-in draws a strip for each visible line that holds points, in the chart's order.
    for (uint32_t id : m->Lines) {
        const chart::TModelLine *l = Model.Line(id);
        const std::string &name = Names.at(id);
        auto points = Points.find(name);
        if (l == nullptr || !l->Visible || points == Points.end() || points->second == 0) continue;
        // A run of a line broken at a gap is stroked as its line.
        auto part = Script->LineParts.find(name);
        auto look = Script->Looks.Lines.find(part != Script->LineParts.end() ? part->second : name);
        strokes.push_back(look != Script->Looks.Lines.end() ? look->second.Stroke : stroke::StrokeLook{});
    }
    return strokes;
}

} // namespace host::chrome
