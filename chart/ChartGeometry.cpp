// Data-to-scene mapping, the vertices of every chart and clip quad, a line's world
// matrix, the label font and the projection of scene points to the screen. Rebuilt when
// the values they depend on change, never per frame.
#include <cmath>

#include "Linova.h"
#include "PluginCore.h"
#include "ViewRecord.h"

using namespace framework;

namespace chart {

namespace {

// Locks a whole quad buffer; null when the device gives no memory.
TColorVertex *LockQuad(IDirect3DVertexBuffer9 *buffer) {
    void *data = nullptr;
    if (buffer == nullptr || buffer->Lock(0, QuadBytes, &data, 0) < 0) return nullptr;
    return static_cast<TColorVertex *>(data);
}

void WriteQuad(TColorVertex *v, float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
               float z, uint32_t color) {
    v[0] = {x0, y0, z, color};
    v[1] = {x1, y1, z, color};
    v[2] = {x2, y2, z, color};
    v[3] = {x3, y3, z, color};
}

float Lerp(float a, float b, float fraction) {
    const long double f = fraction;
    return static_cast<float>((1.0L - f) * a + f * b);
}

} // namespace

float TLinova::MapX(double x) const {
    if (XMin == XMax) return PlotLeft;
    const long double width = static_cast<long double>(PlotRight) - PlotLeft;
    return static_cast<float>(PlotRight + width * (static_cast<long double>(XMax) - x) / (static_cast<long double>(XMin) - XMax));
}

float TLinova::MapY(double y) const {
    if (YMin == YMax) return PlotTop;
    const long double height = static_cast<long double>(PlotTop) - PlotBottom;
    return static_cast<float>(PlotTop + height * (static_cast<long double>(YMax) - y) / (static_cast<long double>(YMin) - YMax));
}

void TLinova::UpdateFrame() {
    LockedVertices = LockQuad(BackgroundBuffer);
    if (LockedVertices != nullptr) {
        WriteQuad(LockedVertices, PlotLeft, PlotTop, PlotRight, PlotTop, PlotLeft, PlotBottom, PlotRight, PlotBottom,
                  PlotZ, BackColor);
        BackgroundBuffer->Unlock();
        LockedVertices = nullptr;
    }
    for (TLinova_Line *line : Lines) line->UpdateClip();
}

void TLinova::UpdateAxes() {
    const float h = AxisWidth / 2;
    const float a = MapY(0);
    LockedVertices = LockQuad(XAxisBuffer);
    if (LockedVertices != nullptr) {
        WriteQuad(LockedVertices, PlotLeft, a + h, PlotLeft, a - h, PlotRight, a + h, PlotRight, a - h, PlotZ, XAxisColor);
        XAxisBuffer->Unlock();
    }
    const float b = MapX(0);
    LockedVertices = LockQuad(YAxisBuffer);
    if (LockedVertices != nullptr) {
        WriteQuad(LockedVertices, b + h, PlotBottom, b - h, PlotBottom, b + h, PlotTop, b - h, PlotTop, PlotZ, YAxisColor);
        YAxisBuffer->Unlock();
    }
    LockedVertices = nullptr;
    for (TLinova_Line *line : Lines) line->UpdateWorld();
}

void TLinova::UpdateFont() {
    ReleaseRef(Font);
    const long double height = static_cast<long double>(FontSize) / 2.0L * State.Viewport.Height;
    // Out-of-range sizes are clamped rather than converted with undefined results.
    const long double clamped = std::isnan(height) ? 0.0L : std::fmax(-1e9L, std::fmin(1e9L, height));
    const INT pixels = static_cast<INT>(std::llrint(clamped));
    if (State.Device != nullptr)
        D3DXCreateFontA(State.Device, pixels, 0, FontWeight, 0, FontItalic ? -1 : 0, DEFAULT_CHARSET, 0, 0, 0,
                        FontFace.c_str(), &Font);
}

void TLinova_Line::UpdateClip() {
    const TLinova &c = *Chart;
    const float xL = Lerp(c.PlotLeft, c.PlotRight, ClipLeft);
    const float xR = Lerp(c.PlotLeft, c.PlotRight, ClipRight);
    const float yT = Lerp(c.PlotTop, c.PlotBottom, ClipTop);
    const float yB = Lerp(c.PlotTop, c.PlotBottom, ClipBottom);
    TColorVertex *v = LockQuad(ClipBuffer);
    if (v == nullptr) return;
    // The clip quad only marks the stencil buffer: its colour is never written.
    const float z = c.PlotZ;
    v[0].X = xL, v[0].Y = yT, v[0].Z = z;
    v[1].X = xR, v[1].Y = yT, v[1].Z = z;
    v[2].X = xL, v[2].Y = yB, v[2].Z = z;
    v[3].X = xR, v[3].Y = yB, v[3].Z = z;
    ClipBuffer->Unlock();
}

void TLinova_Line::UpdateWorld() {
    const TLinova &c = *Chart;
    SetIdentity(World);
    World._11 = c.MapX(1) - c.MapX(0);
    World._22 = c.MapY(1) - c.MapY(0);
    World._41 = c.MapX(OffsetX);
    World._42 = c.MapY(OffsetY);
}

bool ProjectToScreen(const float point[3], float screen[2]) {
    D3DXVECTOR4 v{point[0], point[1], point[2], 1.0f};
    for (size_t at : {WorldMatrixAt, ViewMatrixAt, ProjectionMatrixAt}) {
        const D3DXMATRIX m = ReadMatrix(*State.View, at); // read at the moment of the call
        D3DXVec4Transform(&v, &v, &m);
    }
    // A perspective projection leaves the point's distance in w: the screen position needs
    // the division by it (with an orthographic or identity projection w is 1). A point at
    // or behind the eye has no place on the screen.
    if (!(v.w > 0.0f)) return false;
    const long double x = static_cast<long double>(v.x) / v.w, y = static_cast<long double>(v.y) / v.w;
    screen[0] = static_cast<float>((x + 1) * State.Viewport.Width / 2);
    screen[1] = static_cast<float>((1 - y) * State.Viewport.Height / 2);
    return true;
}

} // namespace chart
