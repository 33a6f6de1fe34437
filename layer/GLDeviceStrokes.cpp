// GLDevice's stroked line strips: the stroke drawn by GLStrokes, each pixel blended once.
#include "GLDevice.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

namespace layer {

// False, having drawn nothing, when the strip is drawn as any other instead: a blend the
// coverage cannot mix, a vertex layout other than 16 bytes, a vertex behind the eye.
bool GLDevice::DrawStroke(const LineStroke &stroke, UINT startVertex, uint64_t vertices) {
    if (!GLSmoothLines::Supports(States) || StreamStride != 16) return false;
    const bool smooth = States[D3DRS_ANTIALIASEDLINEENABLE] != 0 || SampleCount > 1;
    if (!Stroker.Prepare(Stream->Bytes() + StreamOffset + 16ull * startVertex, vertices, stroke, States, Combined,
                         Viewport, smooth))
        return false;
    // Under an "equal" stencil test that keeps the stencil, the first fragment at a pixel
    // inverts its stencil (so no later one passes) and a second pass inverts it back.
    const DWORD mask = States[D3DRS_STENCILMASK] & 0xFF, ref = States[D3DRS_STENCILREF] & 0xFF;
    const bool once = States[D3DRS_STENCILENABLE] != 0 && States[D3DRS_STENCILFUNC] == D3DCMP_EQUAL && mask != 0 &&
                      States[D3DRS_STENCILFAIL] == D3DSTENCILOP_KEEP && States[D3DRS_STENCILZFAIL] == D3DSTENCILOP_KEEP &&
                      States[D3DRS_STENCILPASS] == D3DSTENCILOP_KEEP;
    if (once) {
        glStencilMask(mask);
        glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
    }
    Stroker.Draw();
    if (once) {
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glStencilFunc(GL_EQUAL, static_cast<GLint>(~ref & mask), mask);
        Stroker.Draw(true);
        ApplyState(D3DRS_COLORWRITEENABLE);
        ApplyStencilFunc();
        ApplyStencilOp();
        ApplyState(D3DRS_STENCILWRITEMASK);
    }
    ApplyState(D3DRS_ALPHABLENDENABLE);
    ApplyState(D3DRS_BLENDOP);
    ApplyBlendFunc();
    return true;
}

} // namespace layer
