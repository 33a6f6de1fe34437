// The chart layer stage draws around the plug-in's charts: it lays laid-out charts in the
// frame (sending each its plot rectangle), keeps their ranges as autoscaling asks (sending
// ranges of its own), and draws their gridlines under and their axes, titles and keys over
// the plug-in's drawing. It follows what the plug-in shows with the plug-in's own chart model
// (ChartModel.h), fed the blocks stage sends; the plug-in's numbers are in each chart's local
// frame (LocalFrames.h), and everything the layer draws is in the user's.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <d3d9.h>

#include "Autoscale.h"
#include "ChartModel.h"
#include "ChartView.h"
#include "Layout.h"
#include "LineData.h"
#include "Painter.h"
#include "Scene.h"
#include "annotate/ChartNotes.h"

namespace host::chrome {

class ChartLayer {
  public:
    // Reads the laid-out charts' data, measures and lays them out for the device's canvas.
    void Start(const Scene &scene, IDirect3DDevice9 *device);

    // Gives back what it holds on the device; it draws nothing after.
    void Stop() { Paint.Detach(); }

    bool Laid(const std::string &chart) const { return Charts.count(chart) != 0; }

    // A block about to go to the plug-in: a laid-out chart's style keeps the plug-in's own
    // axes and background off, since the layer draws them.
    void Rewrite(SceneEntry &entry);
    // A block the plug-in was sent (the scene's). Gives the blocks of the layer's own to
    // send right after it: a new laid-out chart's plot rectangle.
    std::vector<SceneEntry> Sent(const SceneEntry &entry);
    // The plug-in's Go at `now`.
    void Go(uint32_t now) {
        Model.Go(now);
        Asked.Go(now);
    }
    // Ranges of the layer's own for this frame (autoscaling), once the scene's blocks of the
    // frame are sent; the layer follows them as sent, and the axes' tick steps follow the
    // ranges shown.
    std::vector<SceneEntry> Ranges(uint32_t now);

    // Draws a laid-out chart's layer as the latest Ranges saw it: under its lines (the
    // gridlines) or over them (axes, titles, keys); `world`, `view` and `projection` are
    // put back afterwards for the plug-ins.
    void Draw(const std::string &chart, bool over, const D3DMATRIX &world, const D3DMATRIX &view,
              const D3DMATRIX &projection);

    // How each line strip the chart plug-in's Render of the chart draws now is stroked, in
    // the order it draws them.
    std::vector<stroke::StrokeLook> Strokes(const std::string &chart) const;

    // The view of a chart as the model shows it now, without its ticks (for tests).
    ChartView ViewOf(const std::string &chart);
    // This frame's view of a chart, with its ticks and labels, as the latest Ranges made it.
    const ChartView *Shown(const std::string &chart) const {
        auto it = Charts.find(chart);
        return it == Charts.end() ? nullptr : &it->second.View;
    }
    // The y extent, in the user's units, of what the chart's visible lines show of their data.
    Extent RevealedY(const std::string &chart) const;
    // A chart's or line's state as the plug-in has it (its local frame's numbers); null when
    // the name is not a live chart or line.
    const chart::TModelChart *ModelChart(const std::string &name) const;
    const chart::TModelLine *ModelLine(const std::string &name) const;
    // A chart's annotations as the latest Ranges laid them out; null for no laid-out chart.
    const annotate::ChartNotes *NotesOf(const std::string &chart) const {
        auto it = Charts.find(chart);
        return it == Charts.end() ? nullptr : &it->second.Notes;
    }

  private:
    struct LaidChart {
        ChartLook Look;
        PixelRect Cell, Plot;
        uint32_t Background = 0;     // the plot's, taken from the scene's style statements
        std::vector<std::string> Lines; // every line the scene makes in it
        ChartFrame Frame;            // the plug-in's numbers are this frame's
        TextSizes Sizes{};           // of its text, in pixels
        Extent X, Y;                 // of all its data, in the user's units
        Follower Follow;
        float Sent[4] = {0, 0, 0, 0};
        bool HasSent = false;
        StepFade XSteps, YSteps; // the tick steps shown, fading from one to the next
        ChartView View;          // this frame's, with its ticks
        annotate::ChartNotes Notes;
    };
    void LoadData(const Scene &scene);
    void LayOut(const Scene &scene);
    bool WithId(const SceneEntry &entry, std::vector<uint8_t> &block) const;
    void Follow(const SceneEntry &entry, bool own);
    chart::TChartModel Ahead(uint32_t now, uint32_t ms) const;
    uint32_t IdOf(const std::string &name) const;
    TickStep YStep(const LaidChart &c, double lo, double hi);
    bool Desired(const std::string &name, LaidChart &c, const chart::TModelChart &asked, uint32_t now, double range[4]);
    Extent Revealed(const LaidChart &c, const chart::TChartModel &model, const std::string &chart) const;
    void SetFades(ChartView &view, const LaidChart &chart) const;
    void CountPoints(const SceneEntry &entry);
    void PaintAreas(const std::string &chart, const ChartView &view);
    std::string LabelOf(const std::string &line) const; // in the legend
    std::string WidestLabelOf(const LaidChart &c, const std::string &line) const; // with its live value

    const Scene *Script = nullptr;
    Painter Paint;
    // What the plug-in shows, and what it would show from the scene's own blocks alone (the
    // ranges the scene asks for, under the layer's autoscaling). Names are followed by ids of
    // the layer's own, given in the order the names are made.
    chart::TChartModel Model, Asked;
    std::map<std::string, uint32_t> Ids;
    std::map<uint32_t, std::string> Names;
    uint32_t NextId = 1;
    uint32_t SceneBackground = 0;
    uint32_t Now = 0; // of the latest frame
    std::map<std::string, LaidChart> Charts;
    std::map<std::string, LineData> Data; // by line name
    std::map<std::pair<std::string, std::string>, size_t> LoadSize; // points a load of (line, file) adds
    std::map<std::string, size_t> Points;  // by line name: the points the plug-in holds now
    std::vector<std::string> Order;       // laid-out charts in creation order
};

} // namespace host::chrome
