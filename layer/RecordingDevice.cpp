/*
 * Stands in for a Direct3D 9 device by turning calls into text lines and keeping just enough state
 * to answer queries and check use. The device owns its buffers and fonts; both hold a reference
 * back to it and report through Note and Problem, so it must outlive them. A last Release only
 * brings a count to zero: the object stays in Buffers or Fonts until DropReleased, which is how
 * later misuse can still be reported. Most misuse is written to Problems while the call carries
 * on. With recording off, state, counts and Problems are still kept.
 */
#include "RecordingDevice.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "TextCodes.h"

namespace layer {

namespace {

// std::to_chars writes the shortest digits that read back as the same float, whatever the locale,
// so 1.0f gives "1" and 0.5f gives "0.5". It adds no terminating zero, hence the string is built
// up to r.ptr.
std::string Num(float v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Joins the arguments with commas, so Line("Lock", "vb1", "0") gives "Lock(vb1,0)". Pass strings
// only: a bare integer would be appended as a single character, so numbers go through U, Num, Hex
// or std::to_string first.
template <typename... Args> std::string Line(const char *name, const Args &...args) {
    std::string s = name;
    s += '(';
    bool first = true;
    ((s += (first ? "" : ","), s += args, first = false), ...);
    s += ')';
    return s;
}

// For unsigned values and ids; a negative int would wrap to a huge number, so signed fields such
// as a font's Height use std::to_string directly.
std::string U(unsigned long v) { return std::to_string(v); }

std::string Rect(const RECT &r) {
    return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + "}";
}

std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

} // namespace

// Writes the rows one after another: i = 6 reads m[1][2], which is _23.
std::string FormatMatrix(const D3DMATRIX &m) {
    std::string s = "[";
    for (int i = 0; i < 16; ++i) {
        if (i) s += ',';
        s += Num(m.m[i / 4][i % 4]);
    }
    return s + "]";
}

// ---- vertex buffer ----

RecordingVertexBuffer::RecordingVertexBuffer(RecordingDevice &owner, int id, UINT length)
    : Id(id), Bytes(length), Owner(owner) {}

// Reports a revival from zero but still counts it, so Refs becomes 1 again. On the null device the
// bytes dropped by the last Release do not come back.
ULONG RecordingVertexBuffer::AddRef() {
    if (Refs == 0) Owner.Problem("AddRef on released buffer vb" + U(Id));
    return ++Refs;
}

// Never counts below zero, since Refs is unsigned and would wrap. Swapping with an empty vector
// gives the memory back, where clear() would keep the capacity.
ULONG RecordingVertexBuffer::Release() {
    if (Refs == 0) {
        Owner.Problem("Release past zero on buffer vb" + U(Id));
        return 0;
    }
    // The null device keeps no bytes of a released buffer; the recording one keeps them
    // for inspection.
    if (--Refs == 0 && !Owner.Recording()) std::vector<BYTE>().swap(Bytes);
    return Refs;
}

// A released or already locked buffer is reported, yet the lock is still tried. The line is noted
// first, so a lock that fails is recorded too.
HRESULT RecordingVertexBuffer::Lock(UINT OffsetToLock, UINT SizeToLock, void **ppbData, DWORD Flags) {
    if (Owner.Recording()) Owner.Note(Line("Lock", "vb" + U(Id), U(OffsetToLock), U(SizeToLock), U(Flags)));
    if (Refs == 0) Owner.Problem("Lock on released buffer vb" + U(Id));
    if (Locked) Owner.Problem("Lock on locked buffer vb" + U(Id));
    // Size 0 means the rest of the buffer. If the offset lies past the end this subtraction wraps,
    // but the offset test below then rejects the call. The size is compared with the space left
    // rather than added to the offset, which could overflow: with 64 bytes, offset 48 and size 32,
    // 32 > 16 fails.
    const UINT size = SizeToLock == 0 ? static_cast<UINT>(Bytes.size()) - OffsetToLock : SizeToLock;
    if (ppbData == nullptr || OffsetToLock > Bytes.size() || size > Bytes.size() - OffsetToLock)
        return D3DERR_INVALIDCALL;
    // Set only on success, so a rejected Lock needs no Unlock.
    Locked = true;
    *ppbData = Bytes.data() + OffsetToLock;
    return D3D_OK;
}

HRESULT RecordingVertexBuffer::Unlock() {
    if (Owner.Recording()) Owner.Note(Line("Unlock", "vb" + U(Id)));
    if (!Locked) Owner.Problem("Unlock without Lock on buffer vb" + U(Id));
    Locked = false;
    return D3D_OK;
}

// ---- font ----

RecordingFont::RecordingFont(RecordingDevice &owner, int id, const D3DXFONT_DESCA &desc)
    : Id(id), Desc(desc), Owner(owner) {}

ULONG RecordingFont::AddRef() {
    if (Refs == 0) Owner.Problem("AddRef on released font" + U(Id));
    return ++Refs;
}

ULONG RecordingFont::Release() {
    if (Refs == 0) {
        Owner.Problem("Release past zero on font" + U(Id));
        return 0;
    }
    return --Refs;
}

// Null text or a null rectangle returns 0 before anything is recorded or counted.
INT RecordingFont::DrawTextA(LPD3DXSPRITE, LPCSTR pString, INT Count, LPRECT pRect, DWORD Format,
                             D3DCOLOR Color) {
    if (Refs == 0) Owner.Problem("DrawTextA on released font" + U(Id));
    if (pString == nullptr || pRect == nullptr) return 0;
    DecodeCp1252(pString, Count, Codepoints);
    // DecodeCp1252 yields one code point per byte, so the size of Codepoints is also the byte
    // length, even when Count is negative.
    return Record(false, std::string_view(pString, Codepoints.size()), *pRect, Format, Color);
}

INT RecordingFont::DrawTextW(LPD3DXSPRITE, LPCWSTR pString, INT Count, LPRECT pRect, DWORD Format,
                             D3DCOLOR Color) {
    if (Refs == 0) Owner.Problem("DrawTextW on released font" + U(Id));
    if (pString == nullptr || pRect == nullptr) return 0;
    DecodeUtf16(pString, Count, Codepoints);
    return Record(true, {}, *pRect, Format, Color);
}

// Makes a negative Height positive: -15 and 15 both give 15.
INT RecordingFont::LineHeight() const {
    const INT h = Desc.Height < 0 ? -Desc.Height : Desc.Height;
    return h == 0 ? 16 : h;
}

// Records the line in Codepoints, drawn (by DrawTextW when `wide`) or measured (DT_CALCRECT).
// DrawTextA's text is recorded as given (`bytes`), DrawTextW's as UTF-8.
INT RecordingFont::Record(bool wide, std::string_view bytes, RECT &rect, DWORD Format, D3DCOLOR Color) {
    const bool measure = (Format & DT_CALCRECT) != 0;
    if (!measure) ++Owner.DrawCalls;
    // Copied before measuring overwrites the caller's rectangle, so that the recorded line can
    // show both the input and the result.
    const RECT given = rect;
    if (measure) {
        const auto characters = std::count_if(Codepoints.begin(), Codepoints.end(),
                                              [](uint32_t c) { return c != '\r' && c != '\n'; });
        // Height 15 gives (15 + 1) / 2 = 8 pixels a character, so "ab" from left 10 ends at right
        // 26. Line breaks add no width, and a surrogate pair counts once because code points are
        // counted, not UTF-16 units.
        rect.right = rect.left + static_cast<LONG>(characters) * ((LineHeight() + 1) / 2);
        rect.bottom = rect.top + LineHeight();
    }
    const INT result = measure ? LineHeight() : Desc.Height;
    // The null device stops here, after the draw count and the measured rectangle are updated, so
    // callers get the same results without the cost of building strings.
    if (!Owner.Recording()) return result;
    std::string text = wide ? EncodeUtf8(Codepoints) : std::string(bytes);
    const std::string call = Line(wide ? "DrawTextW" : "DrawTextA", "font" + U(Id), "\"" + text + "\"", Rect(given),
                                  Hex(Format), Hex(Color));
    if (measure) {
        Owner.Note(call + "->" + Rect(rect));
    } else {
        Owner.Note(call);
        Owner.Texts.push_back({Id, std::move(text), rect, Format, Color, wide});
    }
    return result;
}

// ---- device ----

namespace {
// Slot in Transforms for a state, or -1 for one that has no slot.
int TransformIndex(D3DTRANSFORMSTATETYPE state) {
    switch (state) {
    case D3DTS_VIEW: return 0;
    case D3DTS_PROJECTION: return 1;
    case D3DTS_WORLD: return 2;
    default: return -1;
    }
}
} // namespace

// Transforms has no initializer of its own, so it is filled here; a GetTransform before any
// SetTransform then gives the identity.
RecordingDevice::RecordingDevice(D3DVIEWPORT9 viewport, bool record, D3DMULTISAMPLE_TYPE multiSample)
    : Viewport(viewport), Record(record), MultiSample(multiSample) {
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    for (D3DMATRIX &m : Transforms) m = identity;
}

RecordingDevice::~RecordingDevice() = default;

ULONG RecordingDevice::AddRef() { return ++DeviceRefs; }

// Only counts. Reaching zero does not destroy the device, whose lifetime belongs to whoever
// constructed it.
ULONG RecordingDevice::Release() {
    if (DeviceRefs == 0) {
        Problem("Release past zero on the device");
        return 0;
    }
    return --DeviceRefs;
}

// Callers with arguments test Record themselves before calling, which spares the null device the
// formatting; fixed strings come straight here.
void RecordingDevice::Note(std::string call) {
    if (Record) Calls.push_back(std::move(call));
}

// Starts a fresh record while Problems, device state, buffers and fonts stay as they are.
void RecordingDevice::ClearRecord() {
    Calls.clear();
    Texts.clear();
    DrawCalls = 0;
}

void RecordingDevice::DropReleased() {
    // Must come before the erase, which destroys the buffer and would leave StreamBuffer dangling.
    // Pointers that callers still hold to dropped objects become invalid too.
    if (StreamBuffer != nullptr && StreamBuffer->Refs == 0) StreamBuffer = nullptr;
    std::erase_if(Buffers, [](const auto &b) { return b->Refs == 0; });
    std::erase_if(Fonts, [](const auto &f) { return f->Refs == 0; });
}

ULONG RecordingDevice::LiveReferences() const {
    ULONG n = 0;
    for (const auto &b : Buffers) n += b->Refs;
    for (const auto &f : Fonts) n += f->Refs;
    return n;
}

DWORD RecordingDevice::RenderState(D3DRENDERSTATETYPE state) const {
    return state >= 0 && state < 256 ? States[state] : 0;
}

// Returns a reference, so the fallback identity has to be static. A reference to a kept state
// shows later SetTransform calls.
const D3DMATRIX &RecordingDevice::Transform(D3DTRANSFORMSTATETYPE state) const {
    static const D3DMATRIX identity = [] { // of a state the device does not keep
        D3DXMATRIX m;
        return D3DMATRIX(*D3DXMatrixIdentity(&m));
    }();
    const int i = TransformIndex(state);
    return i < 0 ? identity : Transforms[i];
}

HRESULT RecordingDevice::GetViewport(D3DVIEWPORT9 *pViewport) {
    Note("GetViewport()");
    if (pViewport == nullptr) return D3DERR_INVALIDCALL;
    *pViewport = Viewport;
    return D3D_OK;
}

HRESULT RecordingDevice::SetViewport(const D3DVIEWPORT9 *pViewport) {
    if (pViewport == nullptr) return D3DERR_INVALIDCALL;
    if (Record) Note(Line("SetViewport", U(pViewport->X), U(pViewport->Y), U(pViewport->Width), U(pViewport->Height)));
    Viewport = *pViewport;
    return D3D_OK;
}

HRESULT RecordingDevice::BeginScene() {
    Note("BeginScene()");
    return D3D_OK;
}

HRESULT RecordingDevice::EndScene() {
    Note("EndScene()");
    return D3D_OK;
}

HRESULT RecordingDevice::CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF_, D3DPOOL Pool,
                                            IDirect3DVertexBuffer9 **ppVertexBuffer, HANDLE *pSharedHandle) {
    if (ppVertexBuffer == nullptr || Length == 0) return D3DERR_INVALIDCALL;
    // Ids start at 1 and are taken before the push, so the first buffer is vb1. Holding buffers by
    // unique_ptr keeps the pointers handed out valid when the vector grows.
    const int id = static_cast<int>(Buffers.size()) + 1;
    if (Record) Note(Line("CreateVertexBuffer", U(Length), U(Usage), U(FVF_), U(Pool),
              pSharedHandle ? "handle" : "null") + "->vb" + U(id));
    Buffers.push_back(std::make_unique<RecordingVertexBuffer>(*this, id, Length));
    *ppVertexBuffer = Buffers.back().get();
    return D3D_OK;
}

HRESULT RecordingDevice::SetFVF(DWORD FVF_) {
    if (Record) Note(Line("SetFVF", U(FVF_)));
    FVF = FVF_;
    return D3D_OK;
}

// The cast requires a buffer made by a RecordingDevice. No reference is taken on it, null unbinds,
// and streams other than 0 are recorded but not kept.
HRESULT RecordingDevice::SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9 *pStreamData,
                                         UINT OffsetInBytes, UINT Stride) {
    auto *buffer = static_cast<RecordingVertexBuffer *>(pStreamData);
    if (Record) Note(Line("SetStreamSource", U(StreamNumber), buffer ? "vb" + U(buffer->Id) : "null",
              U(OffsetInBytes), U(Stride)));
    if (buffer != nullptr && buffer->Refs == 0) Problem("SetStreamSource with released buffer vb" + U(buffer->Id));
    if (StreamNumber == 0) StreamBuffer = buffer;
    return D3D_OK;
}

HRESULT RecordingDevice::DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) {
    if (Record) Note(Line("DrawPrimitive", U(PrimitiveType), U(StartVertex), U(PrimitiveCount)));
    // Counted before the stream check, so a draw that fails for want of a stream is included.
    ++DrawCalls;
    if (StreamBuffer == nullptr) {
        Problem("DrawPrimitive without a stream");
        return D3DERR_INVALIDCALL;
    }
    if (StreamBuffer->Refs == 0) Problem("DrawPrimitive from released buffer vb" + U(StreamBuffer->Id));
    UINT vertices = 0;
    switch (PrimitiveType) {
    case D3DPT_POINTLIST: vertices = PrimitiveCount; break;
    case D3DPT_LINELIST: vertices = PrimitiveCount * 2; break;
    case D3DPT_LINESTRIP: vertices = PrimitiveCount + 1; break;
    case D3DPT_TRIANGLELIST: vertices = PrimitiveCount * 3; break;
    // Strips and fans: the first triangle takes three vertices, each further one adds one, so 4
    // triangles need 6.
    default: vertices = PrimitiveCount + 2; break;
    }
    // Takes 16 bytes a vertex, whatever stride was set. A list of 2 triangles from vertex 3 needs
    // (3 + 6) * 16 = 144 bytes. The sum is done in 64 bits so a large StartVertex cannot wrap past
    // the check, and an overrun is reported without failing the call.
    if ((static_cast<uint64_t>(StartVertex) + vertices) * 16 > StreamBuffer->Bytes.size())
        Problem("DrawPrimitive reads past the end of buffer vb" + U(StreamBuffer->Id));
    return D3D_OK;
}

HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) {
    if (Record) Note(Line("SetRenderState", U(State), U(Value)));
    // A state outside the table is recorded and accepted but not stored; RenderState then gives 0
    // for it.
    if (State >= 0 && State < 256) States[State] = Value;
    return D3D_OK;
}

HRESULT RecordingDevice::Clear(DWORD Count, const D3DRECT *pRects, DWORD Flags, D3DCOLOR Color, float Z,
                               DWORD Stencil) {
    if (Record) Note(Line("Clear", U(Count), pRects ? "rects" : "null", U(Flags), Hex(Color), Num(Z), U(Stencil)));
    return D3D_OK;
}

HRESULT RecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX *pMatrix) {
    if (pMatrix == nullptr) return D3DERR_INVALIDCALL;
    if (Record) Note(Line("SetTransform", U(State), FormatMatrix(*pMatrix)));
    // States without a slot still succeed; reading them back gives the identity.
    if (const int i = TransformIndex(State); i >= 0) Transforms[i] = *pMatrix;
    return D3D_OK;
}

HRESULT RecordingDevice::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX *pMatrix) {
    if (pMatrix == nullptr) return D3DERR_INVALIDCALL;
    *pMatrix = Transform(State);
    return D3D_OK;
}

// Fonts owns the object while the caller holds its first reference. When recording, FaceName is
// read up to its zero byte, so it must contain one.
HRESULT RecordingDevice::LayerCreateFont(const D3DXFONT_DESCA *pDesc, ID3DXFont **ppFont) {
    if (pDesc == nullptr || ppFont == nullptr) return D3DERR_INVALIDCALL;
    const int id = static_cast<int>(Fonts.size()) + 1;
    if (Record) Note(Line("D3DXCreateFontA", std::to_string(pDesc->Height), U(pDesc->Width), U(pDesc->Weight),
              U(pDesc->MipLevels), std::to_string(pDesc->Italic), U(pDesc->CharSet),
              "\"" + std::string(pDesc->FaceName) + "\"") + "->font" + U(id));
    Fonts.push_back(std::make_unique<RecordingFont>(*this, id, *pDesc));
    *ppFont = Fonts.back().get();
    return D3D_OK;
}

} // namespace layer
