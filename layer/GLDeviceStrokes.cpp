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
    // A faded line under an "equal" stencil test that keeps the stencil: the first fragment
    // at a pixel, whole pixels first, inverts its stencil (so no later one passes) and a last
    // pass inverts it back. An opaque line needs none of it: a pixel drawn twice takes the
    // union of the two coverages.
    const DWORD mask = States[D3DRS_STENCILMASK] & 0xFF, ref = States[D3DRS_STENCILREF] & 0xFF;
    const bool once = States[D3DRS_ALPHABLENDENABLE] != 0 && States[D3DRS_STENCILENABLE] != 0 &&
                      States[D3DRS_STENCILFUNC] == D3DCMP_EQUAL && mask != 0 &&
                      States[D3DRS_STENCILFAIL] == D3DSTENCILOP_KEEP && States[D3DRS_STENCILZFAIL] == D3DSTENCILOP_KEEP &&
                      States[D3DRS_STENCILPASS] == D3DSTENCILOP_KEEP;
    if (!once) {
        Stroker.Draw();
    } else {
        glStencilMask(mask);
        glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
        Stroker.Draw(GLStrokes::Pass::Inside);
        if (smooth) Stroker.Draw(GLStrokes::Pass::Edge);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glStencilFunc(GL_EQUAL, static_cast<GLint>(~ref & mask), mask);
        Stroker.Draw(GLStrokes::Pass::Restore);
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
