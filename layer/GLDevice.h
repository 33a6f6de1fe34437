// GLDevice - the OpenGL backend of our Direct3D 9 layer: draws what the plug-ins draw the
// way Direct3D 9 would, into an off-screen target, with no window and no X server.
//
// Supports:
//  - an off-screen render target (RGBA8 colour, depth 24 / stencil 8) and read-back of the
//    frame as RGBA rows, top row first;
//  - multisampling as a Direct3D 9 device created with a MultiSampleType: colour, depth and
//    stencil are kept per sample (so a stencil clip stays exact at the clip quad's edge),
//    and the target is resolved to one colour a pixel before it is read back;
//  - GetViewport/SetViewport, BeginScene/EndScene, Clear of target, z and stencil;
//  - vertex buffers of the 16-byte XYZ|DIFFUSE vertex (Lock/Unlock, uploaded on Unlock),
//    SetFVF, SetStreamSource, DrawPrimitive for point, line and triangle lists and strips
//    and triangle fans;
//  - SetTransform for world, view and projection (row vectors, clip z from 0 to 1);
//  - render states: lighting (on by default, as in Direct3D; with no lights it gives
//    black, so hosts switch it off), z enable/write/function, cull mode, alpha blending with source and
//    destination factors (blend factor included) and blend op, the stencil test and
//    operations with reference, masks and write mask, colour write mask;
//  - Direct3D 9's rasterisation: pixel centres at integer coordinates, its fill rule for
//    quads with edges on integers, the last pixel of a line strip drawn;
//  - antialiased lines (D3DRS_ANTIALIASEDLINEENABLE) on a target without multisampling
//    (GLSmoothLines.h); with multisampling the samples smooth lines and the state is ignored;
//  - wide and dashed line strips, as the host asks for them (StrokeLineStrips, GLStrokes.h);
//  - fonts through D3DXCreateFontA (GLFont.h): fontconfig faces, FreeType glyphs.
// Not supported: textures, lighting, fixed-function fog, vertex formats other than XYZ|DIFFUSE.
//
// Needs a current OpenGL 3.3 context with clip control (GLContext gives one).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "GLSmoothLines.h"
#include "GLStrokes.h"
#include "d3dx9.h"

namespace layer {

// Compiles and links a program from GLSL sources; 0, with `error`, when one does not
// compile or the program does not link.
unsigned LinkProgram(const char *vertex, const char *fragment, std::string &error);

class GLDevice;
class GLTextRenderer;

class GLVertexBuffer final : public IDirect3DVertexBuffer9 {
  public:
    GLVertexBuffer(UINT length);
    ~GLVertexBuffer() override;
    ULONG AddRef() override { return ++Refs; }
    ULONG Release() override;
    HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, void **ppbData, DWORD Flags) override;
    HRESULT Unlock() override;

    // The GL buffer object with what was last written into it. The writes are uploaded here,
    // when a draw first reads the buffer after them, not on Unlock: a buffer that is only
    // read on this side (a long line strip, which the smooth lines thin from Bytes) never
    // takes the driver's memory or an upload.
    unsigned Uploaded();
    bool InDriver() const { return Stored; } // whether the driver holds a copy
    UINT Length;
    const BYTE *Bytes() const { return Shadow.data(); } // what was last written into it

  private:
    unsigned Name = 0;
    bool Stored = false;      // the GL buffer has storage of Length bytes
    std::vector<BYTE> Shadow; // what Lock hands out
    UINT LockedFrom = 0, LockedSize = 0;
    UINT DirtyFrom = 0, DirtyTo = 0; // written and not yet uploaded
    bool Locked = false;
    ULONG Refs = 1;
};

class GLDevice final : public IDirect3DDevice9 {
  public:
    // Whether targets have a depth buffer beside their stencil. A host that draws with the
    // depth test off (planes drawn in order, as stage does) asks for stencil only: a quarter
    // of the memory, and a quarter of the clearing. Without a depth buffer the depth test
    // passes everywhere.
    enum class Depth { WithDepth, StencilOnly };
    // A device with a width x height target, multisampled when `multiSample` is 2 or more
    // samples. Null, with `error` set, when the target cannot be made (no current context,
    // no clip control, more samples than the driver offers).
    static GLDevice *Create(UINT width, UINT height, std::string &error,
                            D3DMULTISAMPLE_TYPE multiSample = D3DMULTISAMPLE_NONE, Depth depth = Depth::WithDepth);
    // The most samples a target can have with the current context (1 when none is current).
    static UINT MaxSamples();

    ULONG AddRef() override { return ++Refs; }
    ULONG Release() override;
    HRESULT GetViewport(D3DVIEWPORT9 *pViewport) override;
    HRESULT SetViewport(const D3DVIEWPORT9 *pViewport) override;
    HRESULT BeginScene() override { return D3D_OK; }
    HRESULT EndScene() override;
    HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                               IDirect3DVertexBuffer9 **ppVertexBuffer, HANDLE *pSharedHandle) override;
    HRESULT SetFVF(DWORD FVF) override;
    HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9 *pStreamData, UINT OffsetInBytes,
                            UINT Stride) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
    HRESULT Clear(DWORD Count, const D3DRECT *pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX *pMatrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX *pMatrix) override;
    HRESULT LayerCreateFont(const D3DXFONT_DESCA *pDesc, ID3DXFont **ppFont) override;

    // ---- host side ----
    // Binds the target and sets the full viewport; call at the start of every frame.
    void BeginFrame();
    // The frame as RGBA bytes, width * 4 per row, top row first.
    void ReadPixels(std::vector<uint8_t> &rgba);
    // Ends the frame drawn since BeginFrame and hands it to the driver to finish, while the
    // next BeginFrame draws into a second target: the caller can draw frame k+1 while the
    // driver still rasterises frame k (on a software rasteriser, its threads and the caller's
    // overlap). Gives the frame's number for ReadSubmitted, which reads it until the
    // next-but-one SubmitFrame. The second target starts with no known contents: a frame
    // clears what it uses, as after a Direct3D Present with a discarding swap effect.
    // With one target (large frames, or no memory for a second), the next BeginFrame draws
    // where the frame was: read it before then.
    int SubmitFrame();
    void ReadSubmitted(int frame, std::vector<uint8_t> &rgba);
    bool SingleTarget() const { return Single; }

    // Where the driver's time goes, when profiling: each part of a frame is waited for on
    // its own (glFinish before and after it), so a profiled render is slower than a plain
    // one and shows the split, not the speed. Draw is everything between the other parts
    // (the callers' draw calls, lines, text); Stencil is stencil clears and stencil-only
    // draws. Seconds, summed over the frames submitted.
    struct FrameTimes {
        double Clear = 0, Draw = 0, Stencil = 0, Resolve = 0, ReadBack = 0;
        unsigned Frames = 0;
    };
    void Profile(bool on) { Profiling = on; }
    const FrameTimes &Profiled() const { return Times; }
    // Copies the frame, resolved, upright onto the window surface of the current context
    // (framebuffer 0) of `width` x `height`, scaled to fit. The caller swaps buffers.
    void PresentToWindow(UINT width, UINT height);
    UINT Width() const { return TargetWidth; }
    UINT Height() const { return TargetHeight; }
    // Samples per pixel of the target: 1, or what the driver gave for the request.
    UINT Samples() const { return SampleCount; }

    // ---- strokes ----
    // How the next line strips drawn are stroked, in the order they are drawn: the k-th
    // DrawPrimitive(D3DPT_LINESTRIP) from now (one the device refuses counts too) takes
    // strokes[k]; strips after the last are drawn as usual. An empty list ends it. A host that
    // knows which strips a plug-in's Render draws widens or dashes them (GLStrokes.h).
    void StrokeLineStrips(std::vector<LineStroke> strokes) {
        StrokeQueue = std::move(strokes);
        NextStroke = 0;
    }

    // ---- for fonts ----
    GLTextRenderer &Text();
    // Puts every GL state back to what the Direct3D states say (after text drawing).
    void RestoreState();
    const D3DVIEWPORT9 &CurrentViewport() const { return Viewport; }

  private:
    GLDevice(UINT width, UINT height, UINT samples);
    void Resolve(int target);
    bool MakeTarget(int i, std::string &error);
    void ReadTarget(int i, std::vector<uint8_t> &rgba);
    ~GLDevice() override;
    bool Build(std::string &error);
    bool BuildDrawing(std::string &error); // the program, vertex array and clip conventions of draws
    void ApplyState(D3DRENDERSTATETYPE state);
    void ApplyBlendFunc();
    void ApplyStencilFunc();
    void ApplyStencilOp();
    void PrepareDraw();
    bool DrawStroke(const LineStroke &stroke, UINT startVertex, uint64_t vertices);
    // The stencil buffer is tracked so that a clear writes only where it can differ.
    struct PixelRect {
        LONG X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
        bool Empty() const { return X2 <= X1 || Y2 <= Y1; }
        bool Covers(const PixelRect &r) const { return r.Empty() || (X1 <= r.X1 && Y1 <= r.Y1 && X2 >= r.X2 && Y2 >= r.Y2); }
        void Add(const PixelRect &r);
    };
    void ClearStencilRect(PixelRect rect, DWORD value);
    void ClearArea(const PixelRect &area, unsigned mask);
    void NoteStencilClear(const PixelRect &rect, DWORD value);
    void NoteStencilWrites(UINT startVertex, uint64_t vertices);
    PixelRect ViewportRect() const;
    // A stencil-writing draw whose stencil test failed at every sample (the stencil was one
    // value throughout and the test fails for it): its only effect was the stencil it left,
    // so the same clear followed by the same draw leaves the same stencil again.
    struct StencilMark {
        bool Valid = false;
        DWORD Value = 0;
        D3DPRIMITIVETYPE Type = D3DPT_POINTLIST;
        std::vector<BYTE> Vertices;
        D3DMATRIX Transform{};
        D3DVIEWPORT9 View{};
        DWORD States[7]{};
    };
    StencilMark MarkOf(D3DPRIMITIVETYPE type, UINT startVertex, uint64_t vertices, DWORD value) const;
    bool FailsStencilFor(DWORD value) const;
    void FlushStencilClear();

    // Waits for the driver when profiling, and adds the time since the last lap to `part`.
    void Lap(double FrameTimes::*part);
    void StartLaps(); // the next lap starts now
    // Laps the draws before it, then itself into `Part` when it ends.
    struct ProfiledPart {
        GLDevice &Device;
        double FrameTimes::*Part;
        ProfiledPart(GLDevice &device, double FrameTimes::*part) : Device(device), Part(part) {
            Device.Lap(&FrameTimes::Draw);
        }
        ~ProfiledPart() { Device.Lap(Part); }
        ProfiledPart(const ProfiledPart &) = delete;
        ProfiledPart &operator=(const ProfiledPart &) = delete;
    };
    bool Profiling = false;
    FrameTimes Times;
    std::chrono::steady_clock::time_point LapStart;

    ULONG Refs = 1;
    UINT TargetWidth, TargetHeight;
    UINT SampleCount;
    Depth DepthBuffer = Depth::WithDepth;
    // Two targets when frames are submitted (the second made on the first SubmitFrame);
    // Current is the one being drawn.
    unsigned Framebuffers[2] = {}, ColorBuffers[2] = {}, DepthStencilBuffers[2] = {};
    int Current = 0;
    bool Single = false; // the second target could not be made, or would take too much memory
    // Two targets at most this large together: larger ones (4K, or 1080p with 4 samples)
    // are drawn and read back one frame at a time, which costs a little of the overlap and
    // keeps a render's memory within bounds.
    static constexpr uint64_t TwoTargetsLimit = 64ull << 20;
    uint64_t TargetBytes() const;
    // With multisampling: the single-sample target the frame is resolved into for reading.
    unsigned ResolveFramebuffer = 0, ResolveColorBuffer = 0;
    unsigned Program = 0, VertexArray = 0;
    GLSmoothLines SmoothLines; // lines under D3DRS_ANTIALIASEDLINEENABLE with one sample
    GLStrokes Stroker;         // line strips with a stroke of their own
    std::vector<LineStroke> StrokeQueue;
    size_t NextStroke = 0;
    int TransformLocation = -1, PixelShiftLocation = -1, LightingLocation = -1;
    D3DVIEWPORT9 Viewport;
    DWORD States[256];
    D3DMATRIX World, View, Projection;
    D3DMATRIX Combined; // World * View * Projection, kept as SetTransform changes them
    bool TransformDirty = true;
    GLVertexBuffer *Stream = nullptr;
    UINT StreamOffset = 0, StreamStride = 16;
    std::unique_ptr<GLTextRenderer> TextRenderer;
    // When StencilKnown, every stencil value outside StencilDirty is StencilValue.
    bool StencilKnown = false;
    DWORD StencilValue = 0;
    PixelRect StencilDirty;
    StencilMark LastMark;       // the stencil is what LastMark's draw left on a uniform stencil
    bool StencilClearPending = false; // a clear to LastMark.Value not yet done
};

} // namespace layer
