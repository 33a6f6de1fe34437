#include "GLStrokes.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "GLDevice.h"

namespace layer {

namespace {

// Four corners a segment, reaching `Reach` pixels (half the width and half a pixel) to each
// side of it and past its end, where the round of a join lies; not back past its start, where
// every pixel is as near to the segment before (which draws it), except half a pixel at the
// strip's first vertex. The vertices are already in pixels from the viewport's centre, two
// texels each: x, y, z and the distance along the line from the strip's first vertex
// (floats), then the ARGB word.
const char *VertexShader = R"(#version 330 core
uniform usamplerBuffer Points;
uniform int Segments;
uniform float Reach;
uniform bool Lighting;
uniform vec2 HalfViewport;
out vec4 LineColor;
noperspective out vec2 Where;
flat out vec4 Own, Before, After;
flat out vec2 Arc;   // the distance along the line at the segment's two ends
flat out int Ends;   // 1: the strip's first segment, 2: its last

vec2 At(int v) { return uintBitsToFloat(texelFetch(Points, 2 * v).xy); }

vec4 Colour(uint argb) {
    vec4 c = vec4((argb >> 16) & 255u, (argb >> 8) & 255u, argb & 255u, argb >> 24) / 255.0;
    return Lighting ? vec4(0.0, 0.0, 0.0, c.a) : c;
}

void main() {
    int segment = gl_VertexID / 4, corner = gl_VertexID % 4;
    bool atEnd = corner >= 2;
    uvec4 a = texelFetch(Points, 2 * segment), b = texelFetch(Points, 2 * segment + 2);
    vec2 pa = uintBitsToFloat(a.xy), pb = uintBitsToFloat(b.xy);
    Own = vec4(pa, pb);
    const vec4 none = vec4(1e6);
    Before = segment > 0 ? vec4(At(segment - 1), pa) : none;
    After = segment < Segments - 1 ? vec4(pb, At(segment + 2)) : none;
    Arc = vec2(uintBitsToFloat(a.w), uintBitsToFloat(b.w));
    Ends = (segment == 0 ? 1 : 0) | (segment == Segments - 1 ? 2 : 0);
    float len = length(pb - pa);
    vec2 along = len > 1e-6 ? (pb - pa) / len : vec2(1.0, 0.0), side = vec2(-along.y, along.x);
    float sign = (corner & 1) == 0 ? -1.0 : 1.0;
    float past = atEnd ? (segment == Segments - 1 ? 0.5 : Reach) : (segment == 0 ? -0.5 : 0.0);
    vec2 at = (atEnd ? pb : pa) + along * past + side * sign * Reach;
    gl_Position = vec4(at / HalfViewport, uintBitsToFloat(atEnd ? b.z : a.z), 1.0);
    Where = at;
    LineColor = Colour(texelFetch(Points, 2 * segment + (atEnd ? 3 : 1)).x);
}
)";

// After CoverageBlendSource. Coverage is the band's across the line (HalfWidth each side),
// times the dash pattern's along it, each as the share of the pixel covered (or 0 or 1 at
// its centre without Smooth).
const char *FragmentShader = R"(
in vec4 LineColor;
noperspective in vec2 Where;
flat in vec4 Own, Before, After;
flat in vec2 Arc;
flat in int Ends;
uniform float HalfWidth;
uniform bool Smooth;
uniform float Dash[8];   // on, off, on, ... in pixels
uniform int DashCount;   // 0: solid
uniform float Period;    // the pattern's length
uniform int Part;        // 0 every pixel, 1 those the band covers wholly, 2 those it covers in part

// The share of a pixel inside an edge, `inside` pixels from it.
float Edge(float inside) { return Smooth ? clamp(inside + 0.5, 0.0, 1.0) : (inside >= 0.0 ? 1.0 : 0.0); }

// The share of the pixel at distance s along the line that the dashes cover.
float Dashes(float s) {
    if (DashCount == 0) return 1.0;
    float x = mod(s, Period), covered = 0.0, from = 0.0;
    for (int i = 0; i < DashCount; i += 2) {
        float to = from + Dash[i];
        for (float shift = -Period; shift <= Period; shift += Period) {
            if (Smooth) covered += max(0.0, min(to + shift, x + 0.5) - max(from + shift, x - 0.5));
            else if (x >= from + shift && x < to + shift) covered = 1.0;
        }
        from = to + (i + 1 < DashCount ? Dash[i + 1] : 0.0);
    }
    return min(covered, 1.0);
}

void main() {
    float distance = Distance(Own, Where);
    if (distance >= HalfWidth + 0.5) discard;
    // A neighbour nearer to this pixel draws it instead; an earlier one also when as near.
    const float tie = 1.0 / 4096.0;
    if (Distance(Before, Where) <= distance + tie || Distance(After, Where) < distance - tie) discard;
    vec2 d = Own.zw - Own.xy;
    float len = length(d);
    float u = len > 0.0 ? dot(Where - Own.xy, d) / len : 0.0; // pixels along the segment from its start
    float along = 1.0;
    // The strip's own ends are cut square: past them only the distance across counts.
    if ((Ends & 1) != 0 && u < 0.0) along = Edge(u), distance = abs(dot(Where - Own.xy, vec2(-d.y, d.x))) / max(len, 1e-6);
    if ((Ends & 2) != 0 && u > len) along = Edge(len - u), distance = abs(dot(Where - Own.xy, vec2(-d.y, d.x))) / max(len, 1e-6);
    float coverage = Edge(HalfWidth - distance) * along * Dashes(Arc.x + clamp(u, 0.0, len));
    if (coverage <= 0.0 || (Part == 1 && coverage < 1.0) || (Part == 2 && coverage >= 1.0)) discard;
    Blend(LineColor, coverage);
}
)";

// The second pass's: nothing but the stencil test and operation (no discard, so the test can
// come before the shader).
const char *RestoreShader = R"(#version 330 core
void main() {}
)";

} // namespace

void GLStrokes::PlaceUniforms::Find(unsigned program) {
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "Points"), 1);
    Segments = glGetUniformLocation(program, "Segments");
    Reach = glGetUniformLocation(program, "Reach");
    Lighting = glGetUniformLocation(program, "Lighting");
    HalfViewport = glGetUniformLocation(program, "HalfViewport");
}

void GLStrokes::PlaceUniforms::Set(unsigned program, GLint segments, float reach, bool lighting, const D3DVIEWPORT9 &viewport) const {
    glUseProgram(program);
    glUniform1i(Segments, segments);
    glUniform1f(Reach, reach);
    glUniform1i(Lighting, lighting);
    glUniform2f(HalfViewport, static_cast<float>(viewport.Width) / 2, static_cast<float>(viewport.Height) / 2);
}

bool GLStrokes::Build(std::string &error) {
    Program = LinkProgram(VertexShader, (std::string(CoverageBlendSource) + FragmentShader).c_str(), error);
    if (Program == 0) return false;
    RestoreProgram = LinkProgram(VertexShader, RestoreShader, error);
    if (RestoreProgram == 0) return false;
    glGenVertexArrays(1, &VertexArray);
    glGenTextures(1, &Texture);
    glGenBuffers(1, &Buffer);
    glGenBuffers(1, &Indices);
    Restoring.Find(RestoreProgram);
    Drawing.Find(Program);
    HalfWidthAt = glGetUniformLocation(Program, "HalfWidth");
    SmoothAt = glGetUniformLocation(Program, "Smooth");
    DashAt = glGetUniformLocation(Program, "Dash");
    DashCountAt = glGetUniformLocation(Program, "DashCount");
    PeriodAt = glGetUniformLocation(Program, "Period");
    PartAt = glGetUniformLocation(Program, "Part");
    BlendUniforms.Find(Program);
    return true;
}

GLStrokes::~GLStrokes() {
    if (Program != 0) glDeleteProgram(Program);
    if (RestoreProgram != 0) glDeleteProgram(RestoreProgram);
    if (VertexArray != 0) glDeleteVertexArrays(1, &VertexArray);
    if (Texture != 0) glDeleteTextures(1, &Texture);
    if (Buffer != 0) glDeleteBuffers(1, &Buffer);
    if (Indices != 0) glDeleteBuffers(1, &Indices);
}

bool GLStrokes::Prepare(const uint8_t *vertices, uint64_t count, const LineStroke &stroke, const DWORD *states,
                        const D3DMATRIX &transform, const D3DVIEWPORT9 &viewport, bool smooth) {
    if (count < 2 || !StripOnScreen(vertices, count, transform, viewport, true, Placed) || Placed.size() < 2) return false;
    // Texels: the vertex where the device's shader puts it (Direct3D's half-pixel shift, rows
    // top first), and the distance along the line so far.
    Texels.resize(8 * Placed.size());
    float along = 0;
    for (size_t i = 0; i < Placed.size(); ++i) {
        const ScreenVertex &v = Placed[i];
        const float at[4] = {v.X + 0.5f, -v.Y + 0.5f, v.Z, 0};
        if (i > 0) along += std::hypot(v.X - Placed[i - 1].X, v.Y - Placed[i - 1].Y);
        uint32_t *t = &Texels[8 * i];
        std::memcpy(t, at, 12);
        std::memcpy(t + 3, &along, 4);
        std::memcpy(t + 4, vertices + 16 * v.Index + 12, 4);
        t[5] = t[6] = t[7] = 0;
    }
    Segments = Placed.size() - 1;
    glBindVertexArray(VertexArray);
    GrowQuadIndices(Indices, IndexedSegments, std::min(Segments, BatchSegments));
    glBindBuffer(GL_TEXTURE_BUFFER, Buffer);
    glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(Texels.size() * 4), Texels.data(), GL_STREAM_DRAW);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_BUFFER, Texture);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32UI, Buffer);
    glActiveTexture(GL_TEXTURE0);
    const float half = std::max(stroke.Width, 0.0f) / 2;
    Restoring.Set(RestoreProgram, static_cast<GLint>(Segments), half + 0.5f, states[D3DRS_LIGHTING] != 0, viewport);
    Drawing.Set(Program, static_cast<GLint>(Segments), half + 0.5f, states[D3DRS_LIGHTING] != 0, viewport);
    glUniform1f(HalfWidthAt, half);
    glUniform1i(SmoothAt, smooth);
    float dash[MostDashes] = {};
    float period = 0;
    const size_t dashes = std::min<size_t>(stroke.Dash.size(), MostDashes);
    for (size_t i = 0; i < dashes; ++i) period += dash[i] = std::max(stroke.Dash[i], 0.0f);
    glUniform1fv(DashAt, MostDashes, dash);
    glUniform1i(DashCountAt, period > 0 ? static_cast<GLint>(dashes) : 0);
    glUniform1f(PeriodAt, period);
    BlendUniforms.Set(states);
    return true;
}

void GLStrokes::Draw(Pass pass) {
    glUseProgram(pass == Pass::Restore ? RestoreProgram : Program);
    if (pass != Pass::Restore) glUniform1i(PartAt, static_cast<GLint>(pass));
    for (uint64_t from = 0; from < Segments; from += BatchSegments) {
        const uint64_t count = std::min(BatchSegments, Segments - from);
        glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(6 * count), GL_UNSIGNED_INT, nullptr,
                                 static_cast<GLint>(4 * from));
        if (Segments > BatchSegments) glFlush();
    }
}

} // namespace layer
