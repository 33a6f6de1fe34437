// Stage: the host side of the plug-in contract for the reference host. It loads the chart
// and camera plug-ins, gives them an accounting allocator table, answers their host
// messages, owns the HostView, keeps one draw list of the slots both announce, and plays
// a scene's entries frame by frame onto a device.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <d3d9.h>

#include "HostAbi.h"
#include "HostHeap.h"
#include "PluginLibrary.h"
#include "Scene.h"
#include "chrome/ChartLayer.h"

namespace host {

class Stage {
  public:
    Stage() = default;
    ~Stage();
    Stage(const Stage &) = delete;
    Stage &operator=(const Stage &) = delete;

    // Loads both libraries and creates both plug-ins on `device`.
    bool Start(const Scene &scene, IDirect3DDevice9 *device, const std::string &chartLibrary,
               const std::string &cameraLibrary, std::string &error);
    // Advances to host time `time` (milliseconds): Go on the camera, then the chart; sends
    // the entries that are due; sets the view. False, with `error`, when a command failed.
    bool Advance(uint32_t time, std::string &error);
    // Draws the frame: clears to the background and renders every announced slot in the
    // order they were announced (a camera slot changes the camera for what follows it).
    void Draw();
    // Whether frames keep the background's alpha (for an output that holds it): the target is
    // then cleared to the background premultiplied by its alpha, and what is drawn composes
    // over it, so a frame's colours are premultiplied. Otherwise the background is opaque.
    void KeepAlpha(bool keep) { Transparent = keep; }
    // Closes both plug-ins and unloads them; gives the allocator's report.
    HeapReport Finish();

    const HostView &View() const { return ViewRecord; }

    // Where the strokes of the line strips a laid-out chart's Render draws go, before it
    // draws (and an empty list after): the device that widens and dashes them.
    using StripStrokes = std::function<void(const std::vector<stroke::StrokeLook> &)>;
    void StrokeWith(StripStrokes strokes) { StrokeStrips = std::move(strokes); }

  private:
    // Answers the plug-ins' host messages. It never throws into the plug-in's frames: a
    // draw list that cannot grow is noted and reported by the next Start or Advance.
    static void HOSTABI_CALL Callback(uintptr_t userData, const uint8_t *message, void *reply) noexcept;
    // Sends a block; the scene's blocks are followed by the chart layer (`own`: the layer's).
    bool Send(const SceneEntry &entry, std::string &error, bool own = false);
    void DefaultCamera();
    void SetViewTransforms();
    void RestoreStates();
    // The colour the frame is cleared to (see KeepAlpha).
    D3DCOLOR ClearColor() const;

    struct DrawSlot {
        int32_t PluginId;
        int32_t Slot;
    };
    static constexpr int32_t ChartId = 1, CameraId = 2;

    const Scene *Script = nullptr;
    IDirect3DDevice9 *Device = nullptr;
    StripStrokes StrokeStrips;
    PluginLibrary Chart, Camera;
    bool ChartCreated = false, CameraCreated = false;
    HostView ViewRecord{};
    std::vector<DrawSlot> DrawList;
    bool DrawListFailed = false; // a slot could not be added for want of memory
    std::map<std::string, uint32_t> Handles;
    chrome::ChartLayer Layer;                   // the axes, titles and keys of laid-out charts
    std::map<int32_t, std::string> ChartSlots;  // the chart plug-in's slots of laid-out charts
    size_t Next = 0;           // the next entry to send
    bool Transparent = false;  // see KeepAlpha
};

} // namespace host
