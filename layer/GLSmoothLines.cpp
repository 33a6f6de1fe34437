#include "GLSmoothLines.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "GLDevice.h"

namespace layer {

// The GLSL both line programs' fragment shaders start with. Blend writes the colour
// Direct3D's blend would write, mixed by coverage with what is there:
// result = coverage * (colour * source factor + target * dest factor) + (1 - coverage) * target,
// which dual-source blending (one, second source colour) computes. Distance is a pixel's
// distance to a segment (its ends as xy and zw).
const char *const CoverageBlendSource = R"(#version 330 core
uniform int SourceFactor, DestFactor; // 0 zero, 1 one, 2 source alpha, 3 its inverse, 4 blend factor, 5 its inverse
uniform vec4 BlendColor;
layout(location = 0, index = 0) out vec4 Color;
layout(location = 0, index = 1) out vec4 TargetFactor;

vec4 Factor(int kind, vec4 colour) {
    if (kind == 0) return vec4(0.0);
    if (kind == 1) return vec4(1.0);
    if (kind == 2) return vec4(colour.a);
    if (kind == 3) return vec4(1.0 - colour.a);
    if (kind == 4) return BlendColor;
    return vec4(1.0) - BlendColor;
}

void Blend(vec4 colour, float coverage) {
    Color = colour * Factor(SourceFactor, colour) * coverage;
    TargetFactor = Factor(DestFactor, colour) * coverage + vec4(1.0 - coverage);
    // The target's alpha composes "over", as the device's blend does: it keeps the share of
    // the target the colour keeps (the mean of its factors), and the rest is covered.
    TargetFactor.a = dot(TargetFactor.rgb, vec3(1.0 / 3.0));
    Color.a = 1.0 - TargetFactor.a;
}

float Distance(vec4 segment, vec2 p) {
    vec2 d = segment.zw - segment.xy, q = p - segment.xy;
    float length2 = dot(d, d);
    float t = length2 > 0.0 ? clamp(dot(q, d) / length2, 0.0, 1.0) : 0.0;
    return length(q - t * d);
}
)";

namespace {

// Four corners a segment (two triangles, indexed) of a quad two pixels wide around it, placed in
// window pixels. The segment's ends are read from the vertex buffer as a buffer texture
// (one 16-byte vertex a texel: x, y, z and the ARGB word) and transformed as the device's
// own vertex shader does (pixel shift, rows top first, lighting with no lights). One draw
// for the whole line: no per-segment draw calls and no geometry shader, both slow on a
// software rasteriser.
//
// Inside a strip, neighbouring quads overlap where the line bends: each reaches a pixel past
// its shared ends, so the pixels round a bend (on the outside of it) are covered too. Each
// pixel is drawn by the segment nearest to it, judged against the segments before and after
// (ties go to the earlier one), and its coverage comes from its distance to that segment.
// So a strip whose vertices sit on pixel centres has neither a pixel missing on one side of
// a bend nor one blended twice on the other, however short its segments (a pixel nearer to
// two segments than to their neighbours, as in a tight zigzag, may still be drawn twice).
// The vertex shader hands the fragments the three segments' ends (flat).
const char *VertexShader = R"(#version 330 core
uniform usamplerBuffer Vertices;
uniform int First;         // the first vertex of the draw
uniform int Step;          // 1 for a strip (segments share ends), 2 for a list
uniform mat4 Transform;
uniform vec2 PixelShift;
uniform bool Lighting;
uniform vec2 HalfViewport; // half the viewport's width and height, in pixels
uniform int Segments;      // segments of the strip; 0 for a list, whose segments stand alone
out vec4 LineColor;
noperspective out vec2 Where;   // the fragment, in pixels from the viewport's centre
flat out vec4 Own;              // this segment's ends
flat out vec4 Before, After;    // the ends of the segments before and after it

vec4 Place(uvec4 v) {
    vec4 p = Transform * vec4(uintBitsToFloat(v.xyz), 1.0);
    return vec4(p.x + PixelShift.x * p.w, -p.y + PixelShift.y * p.w, p.z, p.w);
}

vec4 Colour(uint argb) {
    vec4 c = vec4((argb >> 16) & 255u, (argb >> 8) & 255u, argb & 255u, argb >> 24) / 255.0;
    return Lighting ? vec4(0.0, 0.0, 0.0, c.a) : c;
}

// The segment's direction on screen; along x when it has no length there.
vec2 Along(vec2 pa, vec2 pb) {
    float len = length(pb - pa);
    return len > 1e-6 ? (pb - pa) / len : vec2(1.0, 0.0);
}

// A segment as drawn: its ends in pixels from the viewport's centre, the part in front of
// the eye only, with its depth and colour at each end; false when no part is in front.
// The ends of a strip and of a list's segments reach half a pixel past their vertices.
bool Segment(int segment, out vec2 pa, out vec2 pb, out vec2 depth, out vec4 ca, out vec4 cb) {
    uvec4 va = texelFetch(Vertices, First + segment * Step), vb = texelFetch(Vertices, First + segment * Step + 1);
    vec4 a = Place(va), b = Place(vb);
    ca = Colour(va.w), cb = Colour(vb.w);
    const float nearest = 1e-5;
    if (a.w < nearest && b.w < nearest) return false;
    if (a.w < nearest) {
        float t = (nearest - a.w) / (b.w - a.w);
        a = mix(a, b, t), ca = mix(ca, cb, t);
    } else if (b.w < nearest) {
        float t = (nearest - b.w) / (a.w - b.w);
        b = mix(b, a, t), cb = mix(cb, ca, t);
    }
    pa = a.xy / a.w * HalfViewport, pb = b.xy / b.w * HalfViewport;
    depth = vec2(a.z / a.w, b.z / b.w);
    vec2 along = Along(pa, pb);
    if (Segments == 0 || segment == 0) pa -= along * 0.5;
    if (Segments == 0 || segment == Segments - 1) pb += along * 0.5;
    return true;
}

// The ends of a neighbouring segment of the strip; where there is none, a segment far off
// screen, which is never nearer to a pixel.
vec4 Neighbour(int segment) {
    vec2 pa, pb, depth;
    vec4 ca, cb;
    const vec4 none = vec4(1e6);
    if (Segments == 0 || segment < 0 || segment >= Segments || !Segment(segment, pa, pb, depth, ca, cb)) return none;
    return vec4(pa, pb);
}

void main() {
    int segment = gl_VertexID / 4, corner = gl_VertexID % 4;
    vec2 pa, pb, depth;
    vec4 ca, cb;
    if (!Segment(segment, pa, pb, depth, ca, cb)) {
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
        Where = vec2(0.0);
        LineColor = ca;
        Own = Before = After = vec4(0.0);
        return;
    }
    Own = vec4(pa, pb);
    Before = Neighbour(segment - 1), After = Neighbour(segment + 1);
    vec2 along = Along(pa, pb), side = vec2(-along.y, along.x);
    // Ends inside a strip reach a pixel further, to hold the round of a bend.
    bool atEnd = corner >= 2;
    float sign = (corner & 1) == 0 ? -1.0 : 1.0;
    bool inside = Segments > 0 && (atEnd ? segment < Segments - 1 : segment > 0);
    vec2 at = (atEnd ? pb : pa) + along * (inside ? (atEnd ? 1.0 : -1.0) : 0.0) + side * sign;
    gl_Position = vec4(at / HalfViewport, atEnd ? depth.y : depth.x, 1.0);
    Where = at;
    LineColor = atEnd ? cb : ca;
}
)";

// Coverage is 1 on the segment, falling to 0 a pixel away from it (after CoverageBlendSource).
const char *FragmentShader = R"(
in vec4 LineColor;
noperspective in vec2 Where;
flat in vec4 Own, Before, After;

void main() {
    float distance = Distance(Own, Where);
    if (distance >= 1.0) discard;
    // A neighbour nearer to this pixel draws it instead; an earlier one also when as near.
    const float tie = 1.0 / 4096.0;
    if (Distance(Before, Where) <= distance + tie || Distance(After, Where) < distance - tie) discard;
    Blend(LineColor, 1.0 - distance);
}
)";

} // namespace

bool GLSmoothLines::Build(std::string &error) {
    Program = LinkProgram(VertexShader, (std::string(CoverageBlendSource) + FragmentShader).c_str(), error);
    if (Program == 0) return false;
    glGenVertexArrays(1, &VertexArray);
    glGenTextures(1, &Texture);
    glGenBuffers(1, &Indices);
    glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &MaxTexels);
    glUseProgram(Program);
    glUniform1i(glGetUniformLocation(Program, "Vertices"), 1);
    FirstAt = glGetUniformLocation(Program, "First");
    StepAt = glGetUniformLocation(Program, "Step");
    TransformAt = glGetUniformLocation(Program, "Transform");
    PixelShiftAt = glGetUniformLocation(Program, "PixelShift");
    LightingAt = glGetUniformLocation(Program, "Lighting");
    HalfViewportAt = glGetUniformLocation(Program, "HalfViewport");
    SegmentsAt = glGetUniformLocation(Program, "Segments");
    BlendUniforms.Find(Program);
    return true;
}

GLSmoothLines::~GLSmoothLines() {
    if (Program != 0) glDeleteProgram(Program);
    if (VertexArray != 0) glDeleteVertexArrays(1, &VertexArray);
    if (Texture != 0) glDeleteTextures(1, &Texture);
    if (Indices != 0) glDeleteBuffers(1, &Indices);
    if (ThinBuffer != 0) glDeleteBuffers(1, &ThinBuffer);
}

int BlendFactorKind(DWORD blend) {
    switch (blend) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_ONE: return 1;
    case D3DBLEND_SRCALPHA: return 2;
    case D3DBLEND_INVSRCALPHA: return 3;
    case D3DBLEND_BLENDFACTOR: return 4;
    case D3DBLEND_INVBLENDFACTOR: return 5;
    default: return -1;
    }
}

void CoverageBlendUniforms::Find(unsigned program) {
    Source = glGetUniformLocation(program, "SourceFactor");
    Dest = glGetUniformLocation(program, "DestFactor");
    Color = glGetUniformLocation(program, "BlendColor");
}

void CoverageBlendUniforms::Set(const DWORD *states) const {
    const bool blending = states[D3DRS_ALPHABLENDENABLE] != 0;
    glUniform1i(Source, blending ? BlendFactorKind(states[D3DRS_SRCBLEND]) : 1);
    glUniform1i(Dest, blending ? BlendFactorKind(states[D3DRS_DESTBLEND]) : 0);
    const D3DCOLOR c = states[D3DRS_BLENDFACTOR];
    glUniform4f(Color, ((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
                ((c >> 24) & 0xFF) / 255.0f);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_SRC1_COLOR);
}

void GrowQuadIndices(unsigned buffer, uint64_t &indexed, uint64_t segments) {
    if (segments <= indexed) return;
    const uint64_t count = std::max<uint64_t>(segments, 2 * indexed);
    std::vector<uint32_t> indices(6 * count);
    for (uint64_t s = 0; s < count; ++s) {
        const auto c = static_cast<uint32_t>(4 * s);
        const uint32_t quad[6] = {c, c + 1, c + 2, c + 2, c + 1, c + 3};
        std::copy(quad, quad + 6, indices.begin() + static_cast<std::ptrdiff_t>(6 * s));
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 4), indices.data(), GL_STATIC_DRAW);
    indexed = count;
}

bool GLSmoothLines::Supports(const DWORD *states) {
    if (states[D3DRS_ALPHABLENDENABLE] == 0) return true;
    return states[D3DRS_BLENDOP] == D3DBLENDOP_ADD && BlendFactorKind(states[D3DRS_SRCBLEND]) >= 0 &&
           BlendFactorKind(states[D3DRS_DESTBLEND]) >= 0;
}

namespace {

struct Vec {
    float X, Y;
};
float Cross(Vec a, Vec b) { return a.X * b.Y - a.Y * b.X; }

// Directions from the last vertex kept along which the line still passes within the
// tolerance of every vertex since: a cone, narrowed by each vertex, kept as its two edges.
class Sleeve {
  public:
    // False when `d` (a vertex seen from the anchor) lies outside the cone; else narrows it.
    bool Take(Vec d, float tolerance) {
        const float r2 = d.X * d.X + d.Y * d.Y;
        if (r2 <= tolerance * tolerance) return true; // within reach of the anchor itself
        const float r = std::sqrt(r2), s = tolerance / r, c = std::sqrt(1 - s * s);
        const Vec lo{(d.X * c + d.Y * s) / r, (-d.X * s + d.Y * c) / r};
        const Vec hi{(d.X * c - d.Y * s) / r, (d.X * s + d.Y * c) / r};
        if (!Open) {
            Lo = lo, Hi = hi, Open = true;
            return true;
        }
        if (Cross(Lo, d) < 0 || Cross(d, Hi) < 0) return false;
        if (Cross(Lo, lo) > 0) Lo = lo;
        if (Cross(hi, Hi) > 0) Hi = hi;
        return true;
    }
    void Reset() { Open = false; }

  private:
    Vec Lo{}, Hi{};
    bool Open = false;
};

} // namespace

// A strip's vertices on screen, and when `thin`, only those that shape the line there: a
// vertex is left out when the segment that replaces it and its neighbours passes within a
// quarter pixel of it (the sleeve method, one pass), and where the colour changes both sides
// stay. A chart line of 200,000 points across 1,000 pixels keeps the few hundred vertices its
// shape needs. False, keeping nothing, when a vertex lies behind the eye.
bool StripOnScreen(const uint8_t *vertices, uint64_t count, const D3DMATRIX &m, const D3DVIEWPORT9 &viewport, bool thin,
                   std::vector<ScreenVertex> &out) {
    constexpr float Tolerance = 0.25f;
    const float hw = static_cast<float>(viewport.Width) / 2, hh = static_cast<float>(viewport.Height) / 2;
    out.clear();
    auto color = [&](uint64_t i) {
        uint32_t c;
        std::memcpy(&c, vertices + 16 * i + 12, 4);
        return c;
    };
    ScreenVertex before{}, anchor{}; // the vertex before this one, and the last vertex kept
    Sleeve sleeve;
    uint64_t anchorAt = 0;
    for (uint64_t i = 0; i < count; ++i) {
        float p[3];
        std::memcpy(p, vertices + 16 * i, sizeof p);
        const float w = p[0] * m.m[0][3] + p[1] * m.m[1][3] + p[2] * m.m[2][3] + m.m[3][3];
        if (!(w > 1e-5f)) return false;
        const ScreenVertex at{(p[0] * m.m[0][0] + p[1] * m.m[1][0] + p[2] * m.m[2][0] + m.m[3][0]) / w * hw,
                              (p[0] * m.m[0][1] + p[1] * m.m[1][1] + p[2] * m.m[2][1] + m.m[3][1]) / w * hh,
                              (p[0] * m.m[0][2] + p[1] * m.m[1][2] + p[2] * m.m[2][2] + m.m[3][2]) / w, i};
        if (!thin || i == 0) {
            out.push_back(at);
            anchor = before = at;
            continue;
        }
        const bool fits = color(i) == color(anchorAt) && sleeve.Take({at.X - anchor.X, at.Y - anchor.Y}, Tolerance);
        if (!fits) {
            // The vertex before this one ends the run and anchors the next; this one starts it.
            if (anchorAt != i - 1) out.push_back(before);
            anchor = before, anchorAt = i - 1;
            sleeve.Reset();
            if (color(i) != color(anchorAt) || !sleeve.Take({at.X - anchor.X, at.Y - anchor.Y}, Tolerance)) {
                out.push_back(at);
                anchor = at, anchorAt = i;
            }
        }
        before = at;
    }
    if (thin && anchorAt != count - 1) out.push_back(before);
    return true;
}

// Thins a long strip (StripOnScreen) and copies the vertices kept into Thinned.
bool GLSmoothLines::Thin(const uint8_t *vertices, uint64_t count, const D3DMATRIX &m, const D3DVIEWPORT9 &viewport) {
    Thinned.clear();
    if (!StripOnScreen(vertices, count, m, viewport, true, Kept)) return false;
    for (const ScreenVertex &v : Kept)
        Thinned.insert(Thinned.end(), vertices + 16 * v.Index, vertices + 16 * v.Index + 16);
    return true;
}

bool GLSmoothLines::Draw(const Stream &stream, bool strip, uint64_t first, uint64_t vertices, const DWORD *states,
                         const D3DMATRIX &transform, const D3DVIEWPORT9 &viewport) {
    // The buffer is read as texels of one 16-byte vertex each.
    if (stream.Stride != 16 || stream.Offset % 16 != 0) return false;
    uint64_t base = stream.Offset / 16 + first;
    if (base + vertices > static_cast<uint64_t>(MaxTexels) || 6 * vertices > 0x7FFFFFFFull) return false;
    unsigned buffer;
    if (strip && vertices > ThinFrom && Thin(stream.Bytes + 16 * base, vertices, transform, viewport)) {
        if (ThinBuffer == 0) glGenBuffers(1, &ThinBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, ThinBuffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(Thinned.size()), Thinned.data(), GL_STREAM_DRAW);
        buffer = ThinBuffer, base = 0, vertices = Thinned.size() / 16;
    } else {
        buffer = stream.Buffer();
    }
    const uint64_t segments = strip ? vertices - 1 : vertices / 2;
    if (segments == 0) return true;
    glUseProgram(Program);
    glBindVertexArray(VertexArray);
    GrowQuadIndices(Indices, IndexedSegments, std::min(segments, BatchSegments));
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_BUFFER, Texture);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32UI, buffer);
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(FirstAt, static_cast<GLint>(base));
    glUniform1i(StepAt, strip ? 1 : 2);
    glUniformMatrix4fv(TransformAt, 1, GL_FALSE, &transform.m[0][0]);
    glUniform2f(PixelShiftAt, 1.0f / static_cast<float>(viewport.Width), 1.0f / static_cast<float>(viewport.Height));
    glUniform1i(LightingAt, states[D3DRS_LIGHTING] != 0);
    glUniform2f(HalfViewportAt, static_cast<float>(viewport.Width) / 2, static_cast<float>(viewport.Height) / 2);
    glUniform1i(SegmentsAt, strip ? static_cast<GLint>(segments) : 0);
    BlendUniforms.Set(states);
    // In batches, each flushed to the rasteriser: llvmpipe keeps the triangles of what it has
    // not yet rasterised binned by tile, about 1 KB a segment of a long line. A strip that
    // stays long after thinning (a series that zigzags across the plot, every point a turn)
    // would otherwise hold all its segments' bins at once: about 1 GB for 2 million.
    // The indices of one batch serve them all: a batch's vertices are counted on from its
    // first segment's (the shader finds a vertex's segment from its number).
    for (uint64_t from = 0; from < segments; from += BatchSegments) {
        const uint64_t count = std::min(BatchSegments, segments - from);
        glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(6 * count), GL_UNSIGNED_INT, nullptr,
                                 static_cast<GLint>(4 * from));
        if (segments > BatchSegments) glFlush();
    }
    return true;
}

} // namespace layer
