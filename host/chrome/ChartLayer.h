// The chart layer stage draws around the plug-in's charts: it lays laid-out charts in the
// frame (sending each its plot rectangle), keeps their ranges as autoscaling asks (sending
// ranges of its own), and draws their gridlines under and their axes, titles and keys over
// the plug-in's drawing. It follows what the plug-in shows from the blocks stage sends.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <d3d9.h>

#include "Autoscale.h"
#include "ChartMirror.h"
#include "ChartView.h"
#include "Layout.h"
#include "LineData.h"
#include "Painter.h"
#include "Scene.h"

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
    void Go(uint32_t now) { Mirror.Go(now); }
    // Ranges of the layer's own for this frame (autoscaling), once the scene's blocks of the
    // frame are sent; the layer follows them as sent, and the axes' tick steps follow the
    // ranges shown.
    std::vector<SceneEntry> Ranges(uint32_t now);

    // Draws a laid-out chart's layer as the latest Ranges saw it: under its lines (the
    // gridlines) or over them (axes, titles, keys); `world`, `view` and `projection` are
    // put back afterwards for the plug-ins.
    void Draw(const std::string &chart, bool over, const D3DMATRIX &world, const D3DMATRIX &view,
              const D3DMATRIX &projection);

    // The view of a chart as the mirror shows it now, without its ticks (for tests).
    ChartView ViewOf(const std::string &chart);

  private:
    struct LaidChart {
        ChartLook Look;
        PixelRect Cell, Plot;
        uint32_t Background = 0;     // the plot's, taken from the scene's style statements
        std::vector<std::string> Lines; // every line the scene makes in it
        Extent X, Y;                 // of all its data
        Follower Follow;
        float Sent[4] = {0, 0, 0, 0};
        bool HasSent = false;
        StepFade XSteps, YSteps; // the tick steps shown, fading from one to the next
        ChartView View;          // this frame's, with its ticks
    };
    void LoadData(const Scene &scene);
    void LayOut(const Scene &scene);
    bool Desired(LaidChart &c, const MirrorChart &m, uint32_t now, float range[4]);
    Extent Revealed(const MirrorChart &m) const;
    void SetFades(ChartView &view, const LaidChart &chart) const;
    std::string LabelOf(const std::string &line) const; // in the legend

    const Scene *Script = nullptr;
    Painter Paint;
    ChartMirror Mirror;
    TextSizes Sizes{};
    uint32_t SceneBackground = 0;
    uint32_t Now = 0; // of the latest frame
    std::map<std::string, LaidChart> Charts;
    std::map<std::string, LineData> Data; // by line name
    std::vector<std::string> Order;       // laid-out charts in creation order
};

} // namespace host::chrome
