// RecordingDevice - the recording backend of our Direct3D 9 layer, for tests and benchmarks.
//
// Supports:
//  - every IDirect3DDevice9 call of the layer; each call is recorded in order as one line of
//    text with its arguments ("SetRenderState(22,1)"), unless recording is off (null device);
//  - vertex buffers that keep their bytes (Lock/Unlock on the whole or part of a buffer);
//  - fonts (through D3DXCreateFontA) that record each DrawTextA and DrawTextW call: text
//    (DrawTextA's bytes as given, DrawTextW's as UTF-8), rectangle, format flags and colour,
//    in Calls and, for text drawn, in Texts; DT_CALCRECT measures each character as half
//    the font's height wide and the line as its height high, and is recorded in Calls only,
//    with the rectangle it gives ("DrawTextW(font1,\"x\",{0,0,0,0},0x00000400,...)->{0,0,8,16}");
//  - reference counting of the device, every buffer and every font; misuse (a release past
//    zero, a use after the last release, an unbalanced lock) is collected in Problems.
// Does not draw anything.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "d3dx9.h"

namespace layer {

class RecordingDevice;

class RecordingVertexBuffer final : public IDirect3DVertexBuffer9 {
  public:
    RecordingVertexBuffer(RecordingDevice &owner, int id, UINT length);
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, void **ppbData, DWORD Flags) override;
    HRESULT Unlock() override;

    const int Id;
    std::vector<BYTE> Bytes;
    ULONG Refs = 1;
    bool Locked = false;

  private:
    RecordingDevice &Owner;
};

struct TextDraw {
    int FontId;
    std::string Text;
    RECT Rect;
    DWORD Format;
    D3DCOLOR Color;
    bool Wide = false; // drawn by DrawTextW; Text is then UTF-8
};

class RecordingFont final : public ID3DXFont {
  public:
    RecordingFont(RecordingDevice &owner, int id, const D3DXFONT_DESCA &desc);
    ULONG AddRef() override;
    ULONG Release() override;
    INT DrawTextA(LPD3DXSPRITE pSprite, LPCSTR pString, INT Count, LPRECT pRect, DWORD Format,
                  D3DCOLOR Color) override;
    INT DrawTextW(LPD3DXSPRITE pSprite, LPCWSTR pString, INT Count, LPRECT pRect, DWORD Format,
                  D3DCOLOR Color) override;
    // The measure DT_CALCRECT gives: a line is this many pixels high (the height asked for,
    // either sign; 16 for 0) and each character half of it, rounded up, wide.
    INT LineHeight() const;

    const int Id;
    const D3DXFONT_DESCA Desc;
    ULONG Refs = 1;

  private:
    INT Record(bool wide, std::string_view bytes, RECT &rect, DWORD Format, D3DCOLOR Color);
    RecordingDevice &Owner;
    std::vector<uint32_t> Codepoints;
};

class RecordingDevice : public IDirect3DDevice9 {
  public:
    // record = false gives the null device: same behaviour, nothing kept but state.
    // `multiSample` is the host's request at creation, kept for inspection; nothing is drawn.
    explicit RecordingDevice(D3DVIEWPORT9 viewport = {0, 0, 640, 480, 0.0f, 1.0f},
                             bool record = true, D3DMULTISAMPLE_TYPE multiSample = D3DMULTISAMPLE_NONE);
    ~RecordingDevice() override;
    RecordingDevice(const RecordingDevice &) = delete;
    RecordingDevice &operator=(const RecordingDevice &) = delete;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetViewport(D3DVIEWPORT9 *pViewport) override;
    HRESULT SetViewport(const D3DVIEWPORT9 *pViewport) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                               IDirect3DVertexBuffer9 **ppVertexBuffer,
                               HANDLE *pSharedHandle) override;
    HRESULT SetFVF(DWORD FVF) override;
    HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9 *pStreamData,
                            UINT OffsetInBytes, UINT Stride) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                          UINT PrimitiveCount) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
    HRESULT Clear(DWORD Count, const D3DRECT *pRects, DWORD Flags, D3DCOLOR Color, float Z,
                  DWORD Stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX *pMatrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX *pMatrix) override;
    HRESULT LayerCreateFont(const D3DXFONT_DESCA *pDesc, ID3DXFont **ppFont) override;

    // ---- inspection ----
    ULONG Refs() const { return DeviceRefs; }
    // The multisample type the device was created with.
    D3DMULTISAMPLE_TYPE MultiSampleType() const { return MultiSample; }
    // References still held on buffers and fonts (0 when everything was released).
    ULONG LiveReferences() const;
    DWORD RenderState(D3DRENDERSTATETYPE state) const;
    const D3DMATRIX &Transform(D3DTRANSFORMSTATETYPE state) const;
    // The buffer bound to stream 0, or nullptr.
    RecordingVertexBuffer *Stream() const { return StreamBuffer; }
    bool Recording() const { return Record; }
    void Note(std::string call); // appends a call line when recording
    void Problem(std::string text) { Problems.push_back(std::move(text)); }
    void ClearRecord();
    // Forgets buffers and fonts whose last reference is gone (long runs such as fuzzing).
    void DropReleased();

    std::vector<std::string> Calls;
    std::vector<TextDraw> Texts;
    std::vector<std::unique_ptr<RecordingVertexBuffer>> Buffers; // every buffer made, in order
    std::vector<std::unique_ptr<RecordingFont>> Fonts;           // every font made, in order
    std::vector<std::string> Problems;
    unsigned long DrawCalls = 0; // counted even when not recording

  private:
    D3DVIEWPORT9 Viewport;
    bool Record;
    D3DMULTISAMPLE_TYPE MultiSample;
    ULONG DeviceRefs = 1;
    DWORD FVF = 0;
    RecordingVertexBuffer *StreamBuffer = nullptr;
    DWORD States[256] = {};     // by D3DRENDERSTATETYPE (all used states are below 256)
    D3DMATRIX Transforms[3];    // view, projection, world
};

// "[1,0,0,0,...]" with each float in shortest round-trip form.
std::string FormatMatrix(const D3DMATRIX &m);

} // namespace layer
