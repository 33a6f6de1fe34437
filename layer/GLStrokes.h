// GLStrokes - line strips drawn wider than a pixel, or dashed, for the OpenGL device: the
// stroke a host asks for a strip it knows will be drawn (GLDevice::StrokeLineStrips).
//
// The strip is placed and thinned on the CPU (StripOnScreen), each vertex with its distance
// along the line from the strip's first vertex, and every segment becomes a quad reaching
// half a pixel beyond half the width to its sides and past its end. Each pixel is drawn by
// the segment nearest to it (judged against the segments before and after, as GLSmoothLines
// does), so joins are round and a pixel at a bend is drawn once, with the coverage of a band
// `Width` wide: the share of the pixel the band covers across the line, times the share the
// dash pattern covers along it. The strip's own ends are cut square at its first and last vertex. With
// antialiasing off the coverage is 0 or 1 at the pixel's centre.
//
// Where two segments that are not neighbours both reach a pixel (a dense, noisy series
// drawn wide), the nearest-neighbour rule alone blends it twice. An opaque line is drawn so:
// the pixel takes the union of both coverages, never less than either. A faded one (blended)
// under a stencil test of "equal" (the chart plug-in's clip) is drawn in passes: the pixels
// its band covers wholly, then those it covers in part, each fragment drawn also inverting
// the pixel's stencil so that no later fragment of the strip passes, and a last pass puts the
// stencil back. A pixel of a faded line is thus blended once, and the line shows no darker
// overlaps; where only edges overlap, a pixel keeps the first edge's coverage, which may be a
// little less than the nearer one's. Under other stencil states only the nearest-neighbour
// rule holds.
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
    // Draws the strip prepared last, in batches as GLSmoothLines::Draw does: every pixel, only
    // those its band covers wholly or only those it covers in part, or (Restore) the same
    // quads again drawing nothing but what the stencil test and operation do.
    enum class Pass { Whole, Inside, Edge, Restore };
    void Draw(Pass pass = Pass::Whole);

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
    int HalfWidthAt = -1, SmoothAt = -1, DashAt = -1, DashCountAt = -1, PeriodAt = -1, PartAt = -1;
    CoverageBlendUniforms BlendUniforms;
};

} // namespace layer
