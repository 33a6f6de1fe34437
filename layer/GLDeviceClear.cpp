// GLDevice's clearing: Clear of target, z and stencil over the viewport or rectangles, and the
// stencil tracking behind it - what the stencil is known to hold and where draws may have
// written it - so that a clip's stencil clear writes only where the stencil can differ, and a
// clear followed by the same stencil-only draw is skipped.
#include "GLDevice.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "GLStateCodes.h"

namespace layer {

HRESULT GLDevice::Clear(DWORD Count, const D3DRECT *pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil) {
    std::optional<ProfiledPart> profiled;
    if (Profiling) profiled.emplace(*this, Flags == D3DCLEAR_STENCIL ? &FrameTimes::Stencil : &FrameTimes::Clear);
    // Direct3D clears the viewport, or the given rectangles inside it; write masks do not apply.
    // The rectangles are read in place: a clip's clear runs for every line of every frame.
    const PixelRect view = ViewportRect();
    const bool wholeView = Count == 0 || pRects == nullptr;
    const DWORD rectCount = wholeView ? 1 : Count;
    auto rectAt = [&](DWORD i) {
        if (wholeView) return view;
        const D3DRECT &r = pRects[i];
        return PixelRect{std::max(r.x1, view.X1), std::max(r.y1, view.Y1), std::min(r.x2, view.X2), std::min(r.y2, view.Y2)};
    };
    const PixelRect whole{0, 0, static_cast<LONG>(TargetWidth), static_cast<LONG>(TargetHeight)};
    const bool wholeStencil = (Flags & D3DCLEAR_STENCIL) && rectCount == 1 && rectAt(0).Covers(whole);
    if (Flags == D3DCLEAR_STENCIL && wholeStencil && LastMark.Valid && LastMark.Value == (Stencil & 0xFF)) {
        // Put off: if the same stencil-only draw follows, the two together change nothing.
        StencilClearPending = true;
        return D3D_OK;
    }
    if (StencilClearPending && !wholeStencil) FlushStencilClear();
    StencilClearPending = false;
    if (Flags == D3DCLEAR_STENCIL) {
        // A clip's stencil clear alone: only where the stencil may hold another value.
        for (DWORD i = 0; i < rectCount; ++i) ClearStencilRect(rectAt(i), Stencil);
        glDisable(GL_SCISSOR_TEST);
        ApplyState(D3DRS_STENCILWRITEMASK);
        return D3D_OK;
    }
    GLbitfield mask = 0;
    if (Flags & D3DCLEAR_TARGET) {
        float c[4];
        Channels(Color, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (Flags & D3DCLEAR_ZBUFFER) {
        glClearDepthf(Z);
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (Flags & D3DCLEAR_STENCIL) {
        glClearStencil(static_cast<GLint>(Stencil & 0xFF));
        glStencilMask(0xFF);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    for (DWORD i = 0; i < rectCount; ++i) {
        const PixelRect r = rectAt(i);
        if (r.Empty()) continue;
        ClearArea(r, mask);
        if (Flags & D3DCLEAR_STENCIL) NoteStencilClear(r, Stencil);
    }
    glDisable(GL_SCISSOR_TEST);
    ApplyState(D3DRS_COLORWRITEENABLE);
    ApplyState(D3DRS_ZWRITEENABLE);
    ApplyState(D3DRS_STENCILWRITEMASK);
    return D3D_OK;
}

// A clear of the whole target goes without a scissor: drivers clear whole buffers far
// faster than a scissored part (llvmpipe only notes the value per tile).
void GLDevice::ClearArea(const PixelRect &area, unsigned mask) {
    const PixelRect whole{0, 0, static_cast<LONG>(TargetWidth), static_cast<LONG>(TargetHeight)};
    if (area.Covers(whole)) {
        glDisable(GL_SCISSOR_TEST);
    } else {
        glEnable(GL_SCISSOR_TEST);
        glScissor(area.X1, area.Y1, area.X2 - area.X1, area.Y2 - area.Y1);
    }
    glClear(mask);
}

GLDevice::PixelRect GLDevice::ViewportRect() const {
    return {static_cast<LONG>(Viewport.X), static_cast<LONG>(Viewport.Y), static_cast<LONG>(Viewport.X + Viewport.Width),
            static_cast<LONG>(Viewport.Y + Viewport.Height)};
}

void GLDevice::PixelRect::Add(const PixelRect &r) {
    if (r.Empty()) return;
    if (Empty()) {
        *this = r;
        return;
    }
    X1 = std::min(X1, r.X1), Y1 = std::min(Y1, r.Y1), X2 = std::max(X2, r.X2), Y2 = std::max(Y2, r.Y2);
}

// Clears `rect` of the stencil to `value`. When the whole buffer outside the area written
// since the last clear already holds `value`, only that area's part of `rect` is cleared:
// the same stencil, at a fraction of a full clear's cost (much of it with multisampling).
void GLDevice::ClearStencilRect(PixelRect rect, DWORD value) {
    value &= 0xFF;
    if (rect.Empty()) return;
    const bool known = StencilKnown && StencilValue == value;
    PixelRect area = rect;
    if (known) {
        area = {std::max(rect.X1, StencilDirty.X1), std::max(rect.Y1, StencilDirty.Y1), std::min(rect.X2, StencilDirty.X2),
                std::min(rect.Y2, StencilDirty.Y2)};
    }
    if (!area.Empty()) {
        glClearStencil(static_cast<GLint>(value));
        glStencilMask(0xFF);
        ClearArea(area, GL_STENCIL_BUFFER_BIT);
    }
    NoteStencilClear(rect, value);
}

void GLDevice::FlushStencilClear() {
    StencilClearPending = false;
    ClearStencilRect({0, 0, static_cast<LONG>(TargetWidth), static_cast<LONG>(TargetHeight)}, LastMark.Value);
    glDisable(GL_SCISSOR_TEST);
    ApplyState(D3DRS_STENCILWRITEMASK);
}

bool GLDevice::FailsStencilFor(DWORD value) const {
    const DWORD mask = States[D3DRS_STENCILMASK] & 0xFF;
    const DWORD ref = States[D3DRS_STENCILREF] & mask, stored = value & mask;
    switch (States[D3DRS_STENCILFUNC]) {
    case D3DCMP_NEVER: return true;
    case D3DCMP_LESS: return !(ref < stored);
    case D3DCMP_EQUAL: return ref != stored;
    case D3DCMP_LESSEQUAL: return !(ref <= stored);
    case D3DCMP_GREATER: return !(ref > stored);
    case D3DCMP_NOTEQUAL: return ref == stored;
    case D3DCMP_GREATEREQUAL: return !(ref >= stored);
    default: return false;
    }
}

// What decides the stencil a draw leaves when its test fails everywhere: the samples it
// covers (vertices, transform, viewport, culling) and the fail operation under the write mask.
GLDevice::StencilMark GLDevice::MarkOf(D3DPRIMITIVETYPE type, UINT startVertex, uint64_t vertices, DWORD value) const {
    StencilMark mark;
    mark.Valid = true;
    mark.Value = value;
    mark.Type = type;
    const BYTE *first = Stream->Bytes() + StreamOffset + static_cast<size_t>(startVertex) * StreamStride;
    for (uint64_t i = 0; i < vertices; ++i) mark.Vertices.insert(mark.Vertices.end(), first + i * StreamStride, first + i * StreamStride + 12);
    mark.Transform = Combined;
    mark.View = Viewport;
    const D3DRENDERSTATETYPE states[7] = {D3DRS_STENCILFUNC, D3DRS_STENCILREF, D3DRS_STENCILMASK, D3DRS_STENCILFAIL,
                                          D3DRS_STENCILWRITEMASK, D3DRS_CULLMODE, D3DRS_STENCILENABLE};
    for (int i = 0; i < 7; ++i) mark.States[i] = States[states[i]];
    return mark;
}

void GLDevice::NoteStencilClear(const PixelRect &rect, DWORD value) {
    value &= 0xFF;
    LastMark.Valid = false;
    const PixelRect whole{0, 0, static_cast<LONG>(TargetWidth), static_cast<LONG>(TargetHeight)};
    if (rect.Covers(whole)) {
        StencilKnown = true, StencilValue = value, StencilDirty = {};
    } else if (StencilKnown && StencilValue == value) {
        if (rect.Covers(StencilDirty)) StencilDirty = {};
    } else if (StencilKnown) {
        StencilDirty.Add(rect); // other values now there too
    }
}

// Called before a draw: widens the written area by the draw's screen rectangle when the
// draw can write the stencil. The rectangle comes from the vertices as the vertex shader
// places them, with a margin for pixel shifts, points and samples; anything unsure (many
// vertices, a vertex behind the eye) counts as the whole viewport.
void GLDevice::NoteStencilWrites(UINT startVertex, uint64_t vertices) {
    if (!StencilKnown || States[D3DRS_STENCILENABLE] == 0 || (States[D3DRS_STENCILWRITEMASK] & 0xFF) == 0) return;
    if (States[D3DRS_STENCILFAIL] == D3DSTENCILOP_KEEP && States[D3DRS_STENCILZFAIL] == D3DSTENCILOP_KEEP &&
        States[D3DRS_STENCILPASS] == D3DSTENCILOP_KEEP)
        return;
    const PixelRect view = ViewportRect();
    const D3DMATRIX &m = Combined;
    PixelRect box;
    bool whole = vertices > 64;
    for (uint64_t i = 0; i < vertices && !whole; ++i) {
        float v[3];
        std::memcpy(v, Stream->Bytes() + StreamOffset + (startVertex + i) * StreamStride, sizeof v);
        float p[4];
        for (int j = 0; j < 4; ++j) p[j] = v[0] * m.m[0][j] + v[1] * m.m[1][j] + v[2] * m.m[2][j] + m.m[3][j];
        if (!(p[3] > 1e-6f) || !std::isfinite(p[0] / p[3]) || !std::isfinite(p[1] / p[3])) {
            whole = true;
            break;
        }
        const double x = view.X1 + (p[0] / p[3] + 1) / 2 * (view.X2 - view.X1);
        const double y = view.Y1 + (-p[1] / p[3] + 1) / 2 * (view.Y2 - view.Y1);
        if (std::fabs(x) > 1e8 || std::fabs(y) > 1e8) {
            whole = true;
            break;
        }
        box.Add({static_cast<LONG>(std::floor(x)) - 3, static_cast<LONG>(std::floor(y)) - 3,
                 static_cast<LONG>(std::ceil(x)) + 3, static_cast<LONG>(std::ceil(y)) + 3});
    }
    if (whole) box = view;
    StencilDirty.Add({std::max(box.X1, view.X1), std::max(box.Y1, view.Y1), std::min(box.X2, view.X2),
                      std::min(box.Y2, view.Y2)});
}
} // namespace layer
