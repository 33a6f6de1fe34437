// Drawing a chart into the host's frame: background, then each line clipped to its own
// rectangle through the stencil buffer and blended by its opacity, then the axes.
#include "AxisTicks.h"
#include "Linova.h"
#include "PluginCore.h"

using namespace framework;

namespace chart {

namespace {

void DrawQuad(IDirect3DVertexBuffer9 *buffer) {
    State.Device->SetStreamSource(0, buffer, 0, sizeof(TColorVertex));
    State.Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
}

void DrawLine(TLinova_Line &l) {
    if (!l.Visible || l.Points.empty() || l.PointBuffer == nullptr) return;
    IDirect3DDevice9 &d = *State.Device;
    // Mark the clip quad in an emptied stencil buffer: every pixel of it fails the
    // EQUAL 1 test, so no colour is written and its stencil rises to 1.
    d.Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0);
    d.SetRenderState(D3DRS_STENCILENABLE, 1);
    d.SetRenderState(D3DRS_STENCILREF, 1);
    d.SetRenderState(D3DRS_STENCILMASK, 255);
    d.SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    d.SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT);
    d.SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_INCRSAT);
    d.SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_INCRSAT);
    DrawQuad(l.ClipBuffer);
    d.SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    d.SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    d.SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    d.SetTransform(D3DTS_WORLD, &l.World);
    if (l.Alpha != 255) {
        const DWORD a = l.Alpha;
        d.SetRenderState(D3DRS_BLENDFACTOR, 0xFF000000u | (a << 16) | (a << 8) | a);
        d.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BLENDFACTOR);
        d.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVBLENDFACTOR);
        d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    }
    d.SetStreamSource(0, l.PointBuffer, 0, sizeof(TColorVertex));
    d.DrawPrimitive(D3DPT_LINESTRIP, 0, static_cast<UINT>(l.Points.size() - 1));
    d.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    d.SetTransform(D3DTS_WORLD, &Library.IdentityMatrix);
    d.SetRenderState(D3DRS_STENCILENABLE, 0);
}

void DrawChart(TLinova &c) {
    if (!c.Visible || State.Device == nullptr) return;
    State.Device->SetFVF(ChartFVF);
    State.Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    if (c.BackColor != 0) DrawQuad(c.BackgroundBuffer);
    for (c.DrawIndex = 0; static_cast<size_t>(c.DrawIndex) < c.Lines.size(); ++c.DrawIndex)
        DrawLine(*c.Lines[c.DrawIndex]);
    if (c.AxesVisible) DrawAxes(c);
}

} // namespace

void RenderSlot(int32_t slot) {
    if (slot < 0 || static_cast<size_t>(slot) >= Library.ChartSlots.size() || Library.ChartSlots[slot] == nullptr) return;
    DrawChart(*Library.ChartSlots[slot]);
}

} // namespace chart
