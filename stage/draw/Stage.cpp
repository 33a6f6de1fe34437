#include "Stage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <d3dx9.h>

#include "ChartCommands.h"
#include "PointFiles.h"
#include "ViewRecord.h"

namespace host {

Stage::~Stage() { Finish(); }

void HOSTABI_CALL Stage::Callback(uintptr_t userData, const uint8_t *message, void *replyArea) noexcept {
    auto *self = reinterpret_cast<Stage *>(userData);
    auto *reply = static_cast<HostReply *>(replyArea);
    // The plug-in and slot of AddSlot and RemoveSlot (other messages are shorter).
    auto slotOf = [message] {
        return DrawSlot{static_cast<int32_t>(BlockGetU32(message + HostMsgPluginIdAt)),
                        static_cast<int32_t>(BlockGetU32(message + HostMsgSlotAt))};
    };
    switch (BlockGetU16(message + HostMsgCodeAt)) {
    case HostMsgAddSlot:
        try {
            self->DrawList.push_back(slotOf());
        } catch (...) {
            self->DrawListFailed = true;
        }
        break;
    case HostMsgRemoveSlot: {
        const DrawSlot gone = slotOf();
        self->DrawList.erase(std::remove_if(self->DrawList.begin(), self->DrawList.end(),
                                            [&](const DrawSlot &d) { return d.PluginId == gone.PluginId && d.Slot == gone.Slot; }),
                             self->DrawList.end());
        break;
    }
    case HostMsgGetBasePath: // point files are found next to the scene
        reply->Address = self->Script->Folder.data();
        reply->Count = static_cast<int32_t>(self->Script->Folder.size());
        break;
    case HostMsgGetView: reply->Address = &self->ViewRecord; break;
    default: break; // HostMsgAttach: nothing to do
    }
}

bool Stage::Start(const Scene &scene, IDirect3DDevice9 *device, const std::string &chartLibrary,
                  const std::string &cameraLibrary, std::string &error) {
    Script = &scene;
    Device = device;
    HostHeapReset();
    D3DXMATRIX world;
    framework::WriteMatrix(ViewRecord, framework::WorldMatrixAt, *D3DXMatrixIdentity(&world));
    ViewRecord.HostDevice = device;
    DefaultCamera();
    if (!Chart.Load(chartLibrary, error) || !Camera.Load(cameraLibrary, error)) return false;
    Layer.Start(scene, device);
    const HostLink link{&Stage::Callback, reinterpret_cast<uintptr_t>(this)};
    Camera.Create(CameraId, &link, device, &HostHeapTable(), 0);
    CameraCreated = true;
    Chart.Create(ChartId, &link, device, &HostHeapTable(), 0);
    ChartCreated = true;
    if (DrawListFailed) {
        error = "out of memory for the draw list";
        return false;
    }
    for (PluginLibrary *p : {&Camera, &Chart}) {
        const std::string failure = p->LastErrorMessage();
        if (!failure.empty()) {
            error = "plug-in '" + p->Path() + "' could not start: " + failure;
            return false;
        }
    }
    return true;
}

// Written into the view record once, at Start: it stays there, and Draw applies it, until
// the camera plug-in writes its slot 0 over it. A camera of our own: from (0, 0, -1) at the origin with a
// 90-degree field of view, which shows the chart plane's -1..1 square top to bottom.
void Stage::DefaultCamera() {
    const D3DXVECTOR3 eye{0, 0, -1}, at{0, 0, 0}, up{0, 1, 0};
    D3DXMATRIX view, projection;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    framework::WriteMatrix(ViewRecord, framework::ViewMatrixAt, view);
    D3DVIEWPORT9 vp{0, 0, Script->Width, Script->Height, 0, 1};
    if (Device != nullptr) Device->GetViewport(&vp);
    const float aspect = static_cast<float>(vp.Width) / static_cast<float>(vp.Height);
    D3DXMatrixPerspectiveFovLH(&projection, 1.5707964f, aspect, 0.01f, 1000000.0f);
    framework::WriteMatrix(ViewRecord, framework::ProjectionMatrixAt, projection);
    std::memcpy(ViewRecord.Eye, &eye, sizeof eye);
    std::memcpy(ViewRecord.LookAt, &at, sizeof at);
    std::memcpy(ViewRecord.Up, &up, sizeof up);
    ViewRecord.FieldOfView = 1.5707964f;
    ViewRecord.Aspect = aspect;
}

bool Stage::Send(const SceneEntry &sceneEntry, std::string &error, bool own) {
    SceneEntry entry = sceneEntry;
    if (entry.Target == Plugin::Chart) Layer.Rewrite(entry);
    std::vector<uint8_t> &block = entry.Block;
    PluginLibrary &plugin = entry.Target == Plugin::Chart ? Chart : Camera;
    const size_t slotsBefore = DrawList.size();
    if (!entry.HandleOf.empty()) BlockPutU32(block.data() + ChartHandleAt, Handles[entry.HandleOf]);
    EvalResult result{nullptr, 0};
    plugin.Eval(block.data(), static_cast<int32_t>(block.size()) - 1, &result);
    const uint32_t handle = DecodeHandleReply(result.Data, result.Count);
    if (result.Data != nullptr) HostHeapTable().Release(result.Data); // the reply block is ours now
    std::string failure = plugin.LastErrorMessage();
    if (!entry.DataFile.empty() && block.size() > LoadLineFileAt) { // name the user's file, not our copy of it
        const std::string copy(reinterpret_cast<const char *>(block.data() + LoadLineFileAt));
        const std::string named = ScenePath(Script->Folder, entry.DataFile);
        for (size_t at = 0; (at = failure.find(copy, at)) != std::string::npos; at += named.size())
            failure.replace(at, copy.size(), named);
    }
    if (!failure.empty()) {
        const size_t column = entry.Source.find_first_not_of(" \t") + 1; // where the statement starts
        error = (Script->Path.empty() ? "scene" : Script->Path) + ":" + std::to_string(entry.Line) + ":" +
                std::to_string(column) + ": the " +
                (entry.Target == Plugin::Chart ? "chart" : "camera") + " plug-in failed: " + failure + "\n    " + entry.Source;
        return false;
    }
    if (!entry.Defines.empty()) Handles[entry.Defines] = handle;
    if (entry.Target != Plugin::Chart || own) return true;
    // A laid-out chart's slot, announced while it was created, is drawn with its layer.
    if (!entry.Defines.empty() && Layer.Laid(entry.Defines))
        for (size_t i = slotsBefore; i < DrawList.size(); ++i)
            if (DrawList[i].PluginId == ChartId) ChartSlots[DrawList[i].Slot] = entry.Defines;
    for (const SceneEntry &block : Layer.Sent(entry))
        if (!Send(block, error, true)) return false;
    return true;
}

bool Stage::Advance(uint32_t time, std::string &error) {
    uint8_t done;
    Camera.Go(time, &done);
    Chart.Go(time, &done);
    Layer.Go(time);
    bool cameraSent = false;
    for (; Next < Script->Entries.size() && Script->Entries[Next].Time <= time; ++Next) {
        if (!Send(Script->Entries[Next], error)) return false;
        cameraSent |= Script->Entries[Next].Target == Plugin::Camera;
    }
    for (const SceneEntry &range : Layer.Ranges(time))
        if (!Send(range, error, true)) return false;
    // A camera move sent now shows its start in this frame, not the next.
    if (cameraSent) Camera.Go(time, &done);
    if (DrawListFailed) {
        error = "out of memory for the draw list";
        return false;
    }
    return true;
}

D3DCOLOR Stage::ClearColor() const {
    const uint32_t background = Script->Background, alpha = background >> 24;
    if (!Transparent) return background | 0xFF000000u;
    uint32_t premultiplied = alpha << 24;
    for (int shift = 0; shift < 24; shift += 8)
        premultiplied |= (((background >> shift) & 0xFF) * alpha + 127) / 255 << shift;
    return premultiplied;
}

void Stage::Draw() {
    Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, ClearColor(), 1.0f, 0);
    Device->BeginScene();
    // Charts are flat layers drawn in order (background, lines, axes, all in one plane):
    // a depth test would only make them fight over equal depths.
    Device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    // The plug-ins' vertices carry their colours and no normals: no lighting.
    Device->SetRenderState(D3DRS_LIGHTING, 0);
    // Lines smoothed by coverage where no samples smooth them (the plug-ins leave this state).
    Device->SetRenderState(D3DRS_ANTIALIASEDLINEENABLE, Script->Antialias);
    const D3DXMATRIX world = framework::ReadMatrix(ViewRecord, framework::WorldMatrixAt);
    Device->SetTransform(D3DTS_WORLD, &world);
    // Slot 0 of the camera is applied by its Go; put it back before drawing, since an
    // announced camera slot drawn last frame may have left its own view behind.
    SetViewTransforms();
    // By index: a plug-in may announce or withdraw while it draws, and nothing is copied.
    for (size_t i = 0; i < DrawList.size(); ++i) {
        const DrawSlot d = DrawList[i];
        auto laid = d.PluginId == ChartId ? ChartSlots.find(d.Slot) : ChartSlots.end();
        if (laid == ChartSlots.end()) {
            (d.PluginId == ChartId ? Chart : Camera).Render(d.Slot);
            continue;
        }
        // The layer's gridlines lie under the chart's lines, its axes and keys over them.
        const D3DXMATRIX view = framework::ReadMatrix(ViewRecord, framework::ViewMatrixAt);
        const D3DXMATRIX projection = framework::ReadMatrix(ViewRecord, framework::ProjectionMatrixAt);
        Layer.Draw(laid->second, false, world, view, projection);
        RestoreStates();
        if (StrokeStrips) StrokeStrips(Layer.Strokes(laid->second));
        Chart.Render(d.Slot);
        if (StrokeStrips) StrokeStrips({});
        Layer.Draw(laid->second, true, world, view, projection);
        RestoreStates();
    }
    Device->EndScene();
}

// What Draw sets before the plug-ins render, again after the chart layer drew.
void Stage::RestoreStates() {
    Device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    Device->SetRenderState(D3DRS_LIGHTING, 0);
    Device->SetRenderState(D3DRS_ANTIALIASEDLINEENABLE, Script->Antialias);
}

void Stage::SetViewTransforms() {
    const D3DXMATRIX view = framework::ReadMatrix(ViewRecord, framework::ViewMatrixAt);
    const D3DXMATRIX projection = framework::ReadMatrix(ViewRecord, framework::ProjectionMatrixAt);
    Device->SetTransform(D3DTS_VIEW, &view);
    Device->SetTransform(D3DTS_PROJECTION, &projection);
}

HeapReport Stage::Finish() {
    Layer.Stop();
    if (CameraCreated) Camera.Close();
    if (ChartCreated) Chart.Close();
    CameraCreated = ChartCreated = false;
    Camera.Unload();
    Chart.Unload();
    return HostHeapReport();
}

} // namespace host
