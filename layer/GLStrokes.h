// GLStrokes - line strips drawn wider than a pixel, or dashed, for the OpenGL device: the
// stroke a host asks for a strip it knows will be drawn (GLDevice::StrokeLineStrips).
//
// The strip is placed and thinned on the CPU (StripOnScreen), each vertex with its distance
// along the line from the strip's first vertex, and every segment becomes a quad reaching
// half a pixel beyond half the width to its sides and past its end. Each pixel is drawn by the segment nearest to
// it (judged against the segments before and after, as GLSmoothLines does), so joins are
// round and a pixel at a bend is drawn once, with the coverage of a band `Width` wide: the
// share of the pixel the band covers across the line, times the share the dash pattern
// covers along it. The strip's own ends are cut square at its first and last vertex. With
// antialiasing off the coverage is 0 or 1 at the pixel's centre.
//
// Where two segments that are not neighbours both reach a pixel (a dense, noisy series
// drawn wide), the nearest-neighbour rule alone would blend it twice: under a stencil test
// of "equal" (the chart plug-in's clip), the first fragment drawn also inverts the pixel's
// stencil, so no later fragment of the strip passes, and a second pass puts the stencil
// back. A pixel is thus blended at most once, and a faded line shows no darker overlaps.
//
// Dashes are lengths in pixels along the line, on and off in turn, anchored to the strip's
// first vertex: revealing more of a strip (a stencil clip that grows) does not move them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "GLSmoothLines.h"
#include "d3d9.h"

namespace layer {

// How a line strip is stroked: its width in pixels and its dash pattern (pixels on, off, on,
// ...; empty for a solid line). A strip of width 1 without dashes is drawn as any other.
struct LineStroke {
    float Width = 1;
    std::vector<float> Dash;
    bool Plain() const { return Width == 1 && Dash.empty(); }
};

class GLStrokes {
  public:
    bool Build(std::string &error);
    ~GLStrokes();

    // Places `vertices` vertices of a strip and sets the program up to stroke it as `stroke`
    // says, lit and blended as `states` say. False, having set nothing, when a vertex lies
    // behind the eye or the strip has no segment. Leaves its program and vertex array bound
    // and the GL blend state changed, as GLSmoothLines::Draw does.
    // `smooth`: antialiased edges (else each pixel is in or out at its centre).
    bool Prepare(const uint8_t *vertices, uint64_t count, const LineStroke &stroke, const DWORD *states,
                 const D3DMATRIX &transform, const D3DVIEWPORT9 &viewport, bool smooth);
    // Draws the strip prepared last, in batches as GLSmoothLines::Draw does; `restore`: the
    // same quads again, drawing nothing but what the stencil test and operation do.
    void Draw(bool restore = false);

    static constexpr int MostDashes = 8;

  private:
    static constexpr uint64_t BatchSegments = uint64_t{1} << 12;
    std::vector<ScreenVertex> Placed;
    std::vector<uint32_t> Texels;
    uint64_t Segments = 0;
    // The vertex stage's uniforms, in the drawing program and the restoring one.
    struct PlaceUniforms {
        int Segments = -1, Reach = -1, Lighting = -1, HalfViewport = -1;
        void Find(unsigned program);
        void Set(unsigned program, int segments, float reach, bool lighting, const D3DVIEWPORT9 &viewport) const;
    };
    PlaceUniforms Drawing, Restoring;
    unsigned Program = 0, RestoreProgram = 0, VertexArray = 0, Texture = 0, Buffer = 0, Indices = 0;
    uint64_t IndexedSegments = 0;
    int HalfWidthAt = -1, SmoothAt = -1, DashAt = -1, DashCountAt = -1, PeriodAt = -1;
    CoverageBlendUniforms BlendUniforms;
};

} // namespace layer
