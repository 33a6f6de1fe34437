// Charts and lines: construction with their defaults, destruction, the slot table and the
// handle table.
#include "Linova.h"

#include <algorithm>

#include "ChartAnimation.h"
#include "PluginCore.h"

using namespace framework;

namespace chart {

TChartState Library;

} // namespace chart

framework::TPluginState &framework::State = chart::Library;

namespace chart {

namespace {

// Handles count up from 1 and are not reused while the library is loaded, so a stale
// handle finds nothing.

auto FindEntry(uint32_t handle) {
    return std::lower_bound(Library.Handles.begin(), Library.Handles.end(), handle,
                            [](const THandleEntry &e, uint32_t h) { return e.Handle < h; });
}

void *Find(uint32_t handle, THandleKind kind) {
    auto it = FindEntry(handle);
    if (it == Library.Handles.end() || it->Handle != handle || it->Kind != kind) return nullptr;
    return it->Object;
}

} // namespace

uint32_t RegisterHandle(THandleKind kind, void *object) {
    uint32_t handle = Library.NextHandle;
    // After 2^32 - 1 handles the counter wraps; skip 0 and any handle still in use.
    for (;;) {
        if (handle == 0) handle = 1;
        auto it = FindEntry(handle);
        if (it == Library.Handles.end() || it->Handle != handle) {
            Library.Handles.insert(it, THandleEntry{handle, kind, object});
            break;
        }
        ++handle;
    }
    Library.NextHandle = handle + 1;
    return handle;
}

void ReleaseHandle(uint32_t handle) noexcept {
    auto it = FindEntry(handle);
    if (it != Library.Handles.end() && it->Handle == handle) Library.Handles.erase(it);
    if (Library.Handles.empty()) ReleaseStorage(Library.Handles);
}

TLinova *FindChart(uint32_t handle) { return static_cast<TLinova *>(Find(handle, THandleKind::Chart)); }
TLinova_Line *FindLine(uint32_t handle) { return static_cast<TLinova_Line *>(Find(handle, THandleKind::Line)); }

void SetIdentity(D3DMATRIX &m) {
    D3DXMATRIX identity;
    m = *D3DXMatrixIdentity(&identity);
}

IDirect3DVertexBuffer9 *CreateQuadBuffer() {
    IDirect3DVertexBuffer9 *buffer = nullptr;
    if (State.Device != nullptr) State.Device->CreateVertexBuffer(QuadBytes, D3DUSAGE_WRITEONLY, ChartFVF, D3DPOOL_DEFAULT, &buffer, nullptr);
    if (buffer == nullptr) throw PluginFailure("The device refused a vertex buffer");
    return buffer;
}

// ---- charts ----

TLinova *TLinova::Create() {
    auto *chart = new TLinova;
    try {
        chart->Build();
    } catch (...) {
        delete chart;
        throw;
    }
    return chart;
}

void TLinova::Build() {
    XAxisBuffer = CreateQuadBuffer();
    YAxisBuffer = CreateQuadBuffer();
    BackgroundBuffer = CreateQuadBuffer();
    TickBuffer = CreateQuadBuffer();
    UpdateAxes();
    UpdateFrame();
    UpdateFont();

    Handle = RegisterHandle(THandleKind::Chart, this);
    size_t slot = 0;
    while (slot < Library.ChartSlots.size() && Library.ChartSlots[slot] != nullptr) ++slot;
    if (slot == Library.ChartSlots.size()) Library.ChartSlots.push_back(this);
    else Library.ChartSlots[slot] = this;
    State.Channel.AddSlot(State.PluginId, static_cast<int32_t>(slot));
}

TLinova::~TLinova() {
    // Withdraw the slot, then shrink the table to end with its last occupied slot.
    size_t keep = Library.ChartSlots.size();
    bool trailingEmpty = true;
    for (size_t i = Library.ChartSlots.size(); i-- > 0;) {
        if (Library.ChartSlots[i] == this) {
            Library.ChartSlots[i] = nullptr;
            State.Channel.RemoveSlot(State.PluginId, static_cast<int32_t>(i));
        }
        if (trailingEmpty && Library.ChartSlots[i] == nullptr) keep = i;
        else trailingEmpty = false;
    }
    Library.ChartSlots.resize(keep);
    if (Library.ChartSlots.empty()) ReleaseStorage(Library.ChartSlots);
    ReleaseHandle(Handle);

    while (!Lines.empty()) delete Lines.back(); // each line removes itself
    FreeTween(MoveTween);
    FreeTween(RangeTween);
    ReleaseRef(XAxisBuffer);
    ReleaseRef(YAxisBuffer);
    ReleaseRef(BackgroundBuffer);
    ReleaseRef(TickBuffer);
    ReleaseRef(Font);
}

// ---- lines ----

TLinova_Line *TLinova_Line::Create(TLinova &owner) {
    auto *line = new TLinova_Line(owner);
    try {
        line->Build();
    } catch (...) {
        delete line;
        throw;
    }
    return line;
}

void TLinova_Line::Build() {
    Chart->Lines.push_back(this);
    ClipBuffer = CreateQuadBuffer();
    UpdateClip();
    UpdateWorld();
    Handle = RegisterHandle(THandleKind::Line, this);
}

TLinova_Line::~TLinova_Line() {
    auto &lines = Chart->Lines;
    auto it = std::find(lines.begin(), lines.end(), this);
    if (it != lines.end()) lines.erase(it);
    if (lines.empty()) ReleaseStorage(lines);
    ReleaseHandle(Handle);
    FreeTween(ClipTween);
    FreeTween(OffsetTween);
    FreeTween(AlphaTween);
    ReleaseRef(PointBuffer);
    ReleaseRef(ClipBuffer);
}

void DestroyAllCharts() {
    const size_t length = Library.ChartSlots.size();
    for (size_t slot = 0; slot < length && slot < Library.ChartSlots.size(); ++slot) delete Library.ChartSlots[slot];
    ReleaseStorage(Library.ChartSlots);
    ReleaseStorage(Library.Handles);
    Library.PendingRepeat = false;
}

} // namespace chart
