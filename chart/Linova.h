// The chart plug-in's object model: charts (TLinova) with their lines (TLinova_Line),
// the slot table ChartSlots through which the host draws charts, the handle table through
// which commands name charts and lines, and the library's state record.
#pragma once

#include <cstdint>

#include <d3d9.h>
#include <d3dx9.h>

#include "ChartState.h"
#include "ColorVertex.h"
#include "HostAbi.h"
#include "PluginAllocator.h"
#include "PluginCore.h"

namespace chart {

constexpr DWORD ChartFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;
constexpr UINT QuadBytes = 4 * sizeof(TColorVertex);

class TLinova_Line;

// A chart: its shown fields (ChartState.h) with the buffers, font and tweens they drive.
class TLinova : public framework::TPluginObject, public TChartFields {
  public:
    // Builds a chart with its defaults, buffers and font, registers it in the first free
    // slot and announces the slot to the host. Throws (leaving nothing behind) on failure.
    static TLinova *Create();
    // Withdraws the slot, destroys the lines and tweens, releases buffers and font.
    ~TLinova();

    // ---- geometry (ChartGeometry.cpp) ----
    float MapX(double x) const;
    float MapY(double y) const;
    void UpdateFrame();
    void UpdateAxes();
    void UpdateFont();

    uint32_t Handle = 0;

    IDirect3DVertexBuffer9 *XAxisBuffer = nullptr;
    IDirect3DVertexBuffer9 *YAxisBuffer = nullptr;
    IDirect3DVertexBuffer9 *BackgroundBuffer = nullptr;
    IDirect3DVertexBuffer9 *TickBuffer = nullptr;
    ID3DXFont *Font = nullptr;
    bool AxesVisible = false;
    uint32_t BackColor = 0;
    uint32_t XAxisColor = 0;
    uint32_t YAxisColor = 0;
    float AxisWidth = 0.005f;
    float XTickStep = 0.1f;
    float YTickStep = 0.2f;
    bool HideXTicks = false;
    bool HideYTicks = false;
    uint8_t XAxisMode = 0;
    uint8_t YAxisMode = 0;
    float FontSize = 0.05f;
    uint8_t FontWeight = 2;
    framework::PluginString FontFace{"Arial"};
    bool FontItalic = false;
    TChartMoveTween *MoveTween = nullptr;
    TChartRangeTween *RangeTween = nullptr;
    framework::PluginVector<TLinova_Line *> Lines;

    // ---- working fields: scratch of DrawChart and DrawAxes for the frame being drawn ----
    // Nothing in them outlives a Render call; each frame writes them afresh.
    int32_t DrawIndex = 0;
    int32_t WorkIndex = 0;
    TColorVertex *LockedVertices = nullptr;
    uint32_t LabelFormat = 0;
    double FirstTick = 0;
    double TickValue = 0;
    float AxisPos = 0;
    float TickPos = 0;
    char LabelText[64] = {}; // fixed, so that drawing a label allocates nothing
    RECT LabelRect = {0, 0, 0, 0};
    float LabelScreen[2] = {0, 0};
    float LabelAnchor[3] = {0, 0, 0};

  private:
    TLinova() = default;
    void Build();
};

// A line: its shown fields (ChartState.h) with its points, buffers and tweens.
class TLinova_Line : public framework::TPluginObject, public TLineFields {
  public:
    // Builds a line appended to `owner`'s lines. Throws (leaving nothing behind) on failure.
    static TLinova_Line *Create(TLinova &owner);
    // Leaves the chart's lines, frees tweens, releases buffers.
    ~TLinova_Line();

    // ---- geometry (ChartGeometry.cpp) ----
    void UpdateWorld();
    void UpdateClip();

    uint32_t Handle = 0;

    TLinova *Chart = nullptr;
    framework::PluginVector<TColorVertex> Points;
    IDirect3DVertexBuffer9 *PointBuffer = nullptr;
    D3DMATRIX World{};
    TLineClipTween *ClipTween = nullptr;
    TLineOffsetTween *OffsetTween = nullptr;
    TLineAlphaTween *AlphaTween = nullptr;
    IDirect3DVertexBuffer9 *ClipBuffer = nullptr;

  private:
    explicit TLinova_Line(TLinova &owner) : Chart(&owner) {}
    void Build();
};

// ---- handles: 32-bit ids, never 0, never reused while the library is loaded ----
enum class THandleKind : uint8_t { Chart, Line };

struct THandleEntry {
    uint32_t Handle;
    THandleKind Kind;
    void *Object;
};

// ---- the library's state: the framework's part and the chart plug-in's own ----
struct TChartState : framework::TPluginState {
    framework::PluginVector<TLinova *> ChartSlots; // the slot table, indexed by slot number
    D3DMATRIX IdentityMatrix{};                    // set in Create; the world transform between lines
    bool PendingRepeat = false;                    // the next range command repeats its period
    framework::PluginVector<THandleEntry> Handles; // sorted by handle
    uint32_t NextHandle = 1;
};

extern TChartState Library;

void SetIdentity(D3DMATRIX &m);

uint32_t RegisterHandle(THandleKind kind, void *object);
void ReleaseHandle(uint32_t handle) noexcept;
TLinova *FindChart(uint32_t handle);
TLinova_Line *FindLine(uint32_t handle);

// Scene point to screen pixel through the host's world, view and projection matrices;
// false for a point that does not lie in front of the eye.
bool ProjectToScreen(const float point[3], float screen[2]);

// Creates a 64-byte quad buffer on Device; throws when the device refuses it.
IDirect3DVertexBuffer9 *CreateQuadBuffer();
// Releases a counted reference and clears the pointer.
template <typename T> void ReleaseRef(T *&ref) noexcept {
    if (ref != nullptr) ref->Release();
    ref = nullptr;
}

// ---- what the exports call ----
// Runs command block `block` of `size` (>= 2) bytes; `result` was cleared by the caller.
void RunCommand(const uint8_t *block, uint32_t size, EvalResult &result);
// Stores the time, advances every running animation and reports whether all was at rest.
void GoCharts(uint32_t time, uint8_t &done);
void RenderSlot(int32_t slot);
// Destroys every chart in slot order (Close).
void DestroyAllCharts();

} // namespace chart
