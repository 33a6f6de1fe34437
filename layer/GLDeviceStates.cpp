// GLDevice's render states and transforms: SetRenderState turned into OpenGL state (depth,
// culling, blending, the stencil test and operations, colour write mask), RestoreState after
// other drawing, and the world, view and projection matrices kept multiplied.
#include "GLDevice.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include "GLStateCodes.h"

namespace layer {

namespace {

D3DMATRIX Multiply(const D3DMATRIX &a, const D3DMATRIX &b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

} // namespace

GLenum CompareFunc(DWORD f) {
    switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

GLenum StencilOp(DWORD op) {
    switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

GLenum BlendFactor(DWORD b) {
    switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
    }
}

GLenum BlendOp(DWORD op) {
    switch (op) {
    case 2: return GL_FUNC_SUBTRACT;
    case 3: return GL_FUNC_REVERSE_SUBTRACT;
    case 4: return GL_MIN;
    case 5: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

void Channels(D3DCOLOR c, float out[4]) {
    out[0] = ((c >> 16) & 0xFF) / 255.0f;
    out[1] = ((c >> 8) & 0xFF) / 255.0f;
    out[2] = (c & 0xFF) / 255.0f;
    out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

HRESULT GLDevice::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) {
    if (State < 0 || State >= 256) return D3DERR_INVALIDCALL;
    States[State] = Value;
    ApplyState(State);
    return D3D_OK;
}

// The target's alpha always composes "over" (what Direct3D 9 gives a host that turns on
// D3DRS_SEPARATEALPHABLENDENABLE with ONE and INVSRCALPHA): the share of the target's alpha
// kept is the share of its colour the destination factor keeps, and the rest is covered. A
// frame cleared transparent then holds the coverage of what was drawn, its colour
// premultiplied by it; an opaque target stays opaque. The colour blends as the state says.
namespace {
void AlphaFactors(DWORD destBlend, GLenum &source, GLenum &dest) {
    switch (destBlend) {
    case D3DBLEND_ZERO: source = GL_ONE, dest = GL_ZERO; break;
    case D3DBLEND_ONE: source = GL_ZERO, dest = GL_ONE; break;
    // The blend factor's alpha holds the mean of its colour channels (see D3DRS_BLENDFACTOR).
    case D3DBLEND_BLENDFACTOR: source = GL_ONE_MINUS_CONSTANT_ALPHA, dest = GL_CONSTANT_ALPHA; break;
    case D3DBLEND_INVBLENDFACTOR: source = GL_CONSTANT_ALPHA, dest = GL_ONE_MINUS_CONSTANT_ALPHA; break;
    default: source = GL_ONE, dest = GL_ONE_MINUS_SRC_ALPHA; break;
    }
}
} // namespace

void GLDevice::ApplyBlendFunc() {
    GLenum alphaSource, alphaDest;
    AlphaFactors(States[D3DRS_DESTBLEND], alphaSource, alphaDest);
    glBlendFuncSeparate(BlendFactor(States[D3DRS_SRCBLEND]), BlendFactor(States[D3DRS_DESTBLEND]), alphaSource,
                        alphaDest);
}

void GLDevice::ApplyStencilFunc() {
    glStencilFunc(CompareFunc(States[D3DRS_STENCILFUNC]), static_cast<GLint>(States[D3DRS_STENCILREF] & 0xFF),
                  States[D3DRS_STENCILMASK]);
}

void GLDevice::ApplyStencilOp() {
    glStencilOp(StencilOp(States[D3DRS_STENCILFAIL]), StencilOp(States[D3DRS_STENCILZFAIL]),
                StencilOp(States[D3DRS_STENCILPASS]));
}

void GLDevice::ApplyState(D3DRENDERSTATETYPE state) {
    const DWORD v = States[state];
    auto enable = [](GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); };
    switch (state) {
    case D3DRS_ZENABLE: enable(GL_DEPTH_TEST, v != D3DZB_FALSE); break;
    case D3DRS_ZWRITEENABLE: glDepthMask(v != 0); break;
    case D3DRS_ZFUNC: glDepthFunc(CompareFunc(v)); break;
    case D3DRS_CULLMODE:
        // Clockwise on Direct3D's screen is counter-clockwise in the target's rows.
        enable(GL_CULL_FACE, v == D3DCULL_CW || v == D3DCULL_CCW);
        glFrontFace(GL_CCW);
        glCullFace(v == D3DCULL_CW ? GL_FRONT : GL_BACK);
        break;
    case D3DRS_ALPHABLENDENABLE: enable(GL_BLEND, v != 0); break;
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND: ApplyBlendFunc(); break;
    case D3DRS_BLENDOP: glBlendEquationSeparate(BlendOp(v), GL_FUNC_ADD); break;
    case D3DRS_BLENDFACTOR: {
        // Only the alpha channel reads the constant's alpha, and it composes by the share
        // the colour channels blend with: their mean (a fade's grey is that grey).
        float c[4];
        Channels(v, c);
        glBlendColor(c[0], c[1], c[2], (c[0] + c[1] + c[2]) / 3);
        break;
    }
    case D3DRS_STENCILENABLE: enable(GL_STENCIL_TEST, v != 0); break;
    case D3DRS_STENCILFUNC:
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK: ApplyStencilFunc(); break;
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS: ApplyStencilOp(); break;
    case D3DRS_STENCILWRITEMASK: glStencilMask(v); break;
    case D3DRS_COLORWRITEENABLE: glColorMask((v & 1) != 0, (v & 2) != 0, (v & 4) != 0, (v & 8) != 0); break;
    default: break;
    }
}

void GLDevice::RestoreState() {
    for (D3DRENDERSTATETYPE s : {D3DRS_ZENABLE, D3DRS_ZWRITEENABLE, D3DRS_ZFUNC, D3DRS_CULLMODE, D3DRS_ALPHABLENDENABLE,
                                 D3DRS_SRCBLEND, D3DRS_BLENDOP, D3DRS_BLENDFACTOR, D3DRS_STENCILENABLE, D3DRS_STENCILFUNC,
                                 D3DRS_STENCILFAIL, D3DRS_STENCILWRITEMASK, D3DRS_COLORWRITEENABLE})
        ApplyState(s);
    glDisable(GL_SCISSOR_TEST);
    TransformDirty = true;
}

HRESULT GLDevice::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX *pMatrix) {
    if (pMatrix == nullptr) return D3DERR_INVALIDCALL;
    switch (State) {
    case D3DTS_WORLD: World = *pMatrix; break;
    case D3DTS_VIEW: View = *pMatrix; break;
    case D3DTS_PROJECTION: Projection = *pMatrix; break;
    default: return D3DERR_INVALIDCALL;
    }
    Combined = Multiply(Multiply(World, View), Projection);
    TransformDirty = true;
    return D3D_OK;
}

HRESULT GLDevice::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX *pMatrix) {
    if (pMatrix == nullptr) return D3DERR_INVALIDCALL;
    switch (State) {
    case D3DTS_WORLD: *pMatrix = World; break;
    case D3DTS_VIEW: *pMatrix = View; break;
    case D3DTS_PROJECTION: *pMatrix = Projection; break;
    default: return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}
} // namespace layer
