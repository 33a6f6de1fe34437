// GLSmoothLines - antialiased lines for the OpenGL device: what Direct3D 9 calls
// D3DRS_ANTIALIASEDLINEENABLE on a device without multisampling.
//
// Each segment of a line list or strip becomes a quad two pixels wide around the one-pixel
// line (placed in window pixels by the vertex shader, one draw for the whole line), and
// every fragment gets the coverage of a one-pixel-wide line: 1 on the line's centre, falling
// to 0 a pixel away. The coverage mixes
// the colour Direct3D's blend would give with what is already there, so the line's blending
// (off, source alpha, the blend factor) is kept and only its edge softens. The stencil and
// depth tests are the device's own, per pixel: a stencil clip still cuts a line sharply.
//
// Supports: blending off, or on with the add operation and factors zero, one, source alpha
// and its inverse, blend factor and its inverse. Other blends, and points and triangles,
// are drawn by the device as they are without smoothing (the caller asks Supports first).
// Inside a strip, the quads overlap where segments meet and each pixel is drawn once, by the
// segment nearest to it, with the coverage of its distance to the line: bends are round,
// with no pixel left out beside them (a notch on a near-flat line) and none blended twice
// (a dot on a steep dense one). The two ends of a strip and of each list segment reach half
// a pixel further, as Direct3D's last pixel does, and end square. A long strip is first thinned on the CPU to the vertices that
// shape it within a quarter pixel on screen: a chart line of 200,000 points across 1,000
// pixels draws a few hundred quads, not 200,000.
//
// Needs OpenGL 3.3 (buffer textures, dual-source blending), as the device does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "d3d9.h"

namespace layer {

// A vertex of a line strip as the viewport shows it: x and y in pixels from the viewport's
// centre (y up, before Direct3D's half-pixel shift), z after the divide, and its number in
// the strip.
struct ScreenVertex {
    float X, Y, Z;
    uint64_t Index;
};
// The strip's `count` 16-byte XYZ|DIFFUSE vertices placed by `transform` in `viewport`; when
// `thin`, only those that shape the line on screen (within a quarter pixel, both sides of a
// change of colour kept). False, with nothing in `out`, when a vertex lies behind the eye.
bool StripOnScreen(const uint8_t *vertices, uint64_t count, const D3DMATRIX &transform, const D3DVIEWPORT9 &viewport,
                   bool thin, std::vector<ScreenVertex> &out);

// The blend factor's number in the line programs' coverage blend, or -1 when it has none.
int BlendFactorKind(DWORD blend);
// The uniforms of a line program's coverage blend (CoverageBlend in GLSmoothLines.cpp): Set
// gives them the device's blend states and turns on the GL blend that mixes by coverage.
struct CoverageBlendUniforms {
    int Source = -1, Dest = -1, Color = -1;
    void Find(unsigned program);
    void Set(const DWORD *states) const;
};
// Indices of two triangles a segment over its four corners, for at least `segments`
// segments, into the element buffer `buffer` (which holds `indexed`).
void GrowQuadIndices(unsigned buffer, uint64_t &indexed, uint64_t segments);
// The GLSL both line programs' fragment shaders start with: `void Blend(vec4 colour, float coverage)`.
extern const char *const CoverageBlendSource;

class GLSmoothLines {
  public:
    // Compiles the program; false, with `error`, on failure.
    bool Build(std::string &error);
    ~GLSmoothLines();

    // True when lines drawn under these render states can be smoothed.
    static bool Supports(const DWORD *states);
    // Where the vertices are: what a GL buffer of 16-byte XYZ|DIFFUSE vertices holds, and
    // that buffer, asked for only when the draw reads it there (a thinned strip does not).
    struct Stream {
        std::function<unsigned()> Buffer;
        const uint8_t *Bytes;
        uint64_t Offset, Stride;
    };
    // Draws `vertices` vertices from `first` of `stream` as a line list (`strip` false) or
    // strip, placed by `transform` (world * view * projection) in `viewport`, lit and blended
    // as `states` say. It leaves its own program and vertex array bound and the GL blend
    // state changed: the caller restores its own afterwards. False, having drawn nothing,
    // when the stream's layout is not 16-byte vertices at a multiple of 16 bytes, or the
    // buffer is larger than a buffer texture may be: the caller draws plain lines then.
    bool Draw(const Stream &stream, bool strip, uint64_t first, uint64_t vertices, const DWORD *states,
              const D3DMATRIX &transform, const D3DVIEWPORT9 &viewport);

  private:
    bool Thin(const uint8_t *vertices, uint64_t count, const D3DMATRIX &transform, const D3DVIEWPORT9 &viewport);
    static constexpr uint64_t ThinFrom = 256; // strips with more vertices are thinned
    static constexpr uint64_t BatchSegments = uint64_t{1} << 12; // drawn and flushed at a time
    std::vector<uint8_t> Thinned;
    std::vector<ScreenVertex> Kept;
    unsigned ThinBuffer = 0;
    unsigned Program = 0, VertexArray = 0, Texture = 0, Indices = 0;
    uint64_t IndexedSegments = 0;
    int MaxTexels = 0;
    int FirstAt = -1, StepAt = -1, TransformAt = -1, PixelShiftAt = -1, LightingAt = -1, HalfViewportAt = -1, SegmentsAt = -1;
    CoverageBlendUniforms BlendUniforms;
};

} // namespace layer
