// GLDevice's drawing: the shaders that place vertices as Direct3D 9 does (pixel centres,
// rows top first, lighting with no lights), building them, and DrawPrimitive for points,
// lines and triangles, with antialiased lines through GLSmoothLines and the stencil clear a
// draw can make needless.
#include "GLDevice.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstring>
#include <optional>

namespace layer {

namespace {

const char *VertexShader = R"(#version 330 core
layout(location = 0) in vec3 Position;
layout(location = 1) in vec4 Color;
uniform mat4 Transform;  // world * view * projection in Direct3D's row-major layout
uniform vec2 PixelShift; // half a pixel, in clip units per w
uniform bool Lighting;   // fixed-function lighting with no lights: black, keeping alpha
out vec4 VertexColor;
void main() {
    vec4 p = Transform * vec4(Position, 1.0);
    // Direct3D puts pixel centres on integer coordinates: move by half a pixel. The frame
    // is kept top row first, so y is turned over here and not when reading back.
    gl_Position = vec4(p.x + PixelShift.x * p.w, -p.y + PixelShift.y * p.w, p.z, p.w);
    VertexColor = Lighting ? vec4(0.0, 0.0, 0.0, Color.a) : Color;
}
)";

const char *FragmentShader = R"(#version 330 core
in vec4 VertexColor;
out vec4 FragColor;
void main() { FragColor = VertexColor; }
)";

unsigned Compile(GLenum kind, const char *source, std::string &error) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = "";
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        error = std::string("shader does not compile: ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

unsigned LinkProgram(const char *vertex, const char *fragment, std::string &error) {
    const unsigned vs = Compile(GL_VERTEX_SHADER, vertex, error);
    if (vs == 0) return 0;
    const unsigned fs = Compile(GL_FRAGMENT_SHADER, fragment, error);
    if (fs == 0) {
        glDeleteShader(vs);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        error = "shader program does not link";
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// The program and vertex array of DrawPrimitive and the rasterisation conventions it needs.
bool GLDevice::BuildDrawing(std::string &error) {
    Program = LinkProgram(VertexShader, FragmentShader, error);
    if (Program == 0 || !SmoothLines.Build(error) || !Stroker.Build(error)) return false;
    TransformLocation = glGetUniformLocation(Program, "Transform");
    PixelShiftLocation = glGetUniformLocation(Program, "PixelShift");
    LightingLocation = glGetUniformLocation(Program, "Lighting");
    glGenVertexArrays(1, &VertexArray);
    // Clip z from 0 to 1 as Direct3D has it (OpenGL 4.5 or ARB_clip_control).
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    if (glGetError() != GL_NO_ERROR) {
        error = "the OpenGL driver has no clip control";
        return false;
    }
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glPointSize(1.0f);
    return true;
}

void GLDevice::PrepareDraw() {
    glUseProgram(Program);
    glBindVertexArray(VertexArray);
    if (TransformDirty) {
        glUniformMatrix4fv(TransformLocation, 1, GL_FALSE, &Combined.m[0][0]);
        TransformDirty = false;
    }
    glUniform2f(PixelShiftLocation, 1.0f / static_cast<float>(Viewport.Width), 1.0f / static_cast<float>(Viewport.Height));
    glUniform1i(LightingLocation, States[D3DRS_LIGHTING] != 0);
    glBindBuffer(GL_ARRAY_BUFFER, Stream->Uploaded());
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    const auto offset = static_cast<uintptr_t>(StreamOffset);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(StreamStride), reinterpret_cast<void *>(offset));
    // The ARGB word lies in memory as B, G, R, A: GL_BGRA reads it into rgba.
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, static_cast<GLsizei>(StreamStride),
                          reinterpret_cast<void *>(offset + 12));
}

HRESULT GLDevice::DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) {
    const LineStroke *stroke =
        PrimitiveType == D3DPT_LINESTRIP && NextStroke < StrokeQueue.size() ? &StrokeQueue[NextStroke++] : nullptr;
    if (Stream == nullptr || PrimitiveCount == 0) return D3DERR_INVALIDCALL;
    GLenum mode;
    uint64_t vertices;
    switch (PrimitiveType) {
    case D3DPT_POINTLIST: mode = GL_POINTS, vertices = PrimitiveCount; break;
    case D3DPT_LINELIST: mode = GL_LINES, vertices = 2ull * PrimitiveCount; break;
    case D3DPT_LINESTRIP: mode = GL_LINE_STRIP, vertices = PrimitiveCount + 1ull; break;
    case D3DPT_TRIANGLELIST: mode = GL_TRIANGLES, vertices = 3ull * PrimitiveCount; break;
    case D3DPT_TRIANGLESTRIP: mode = GL_TRIANGLE_STRIP, vertices = PrimitiveCount + 2ull; break;
    case D3DPT_TRIANGLEFAN: mode = GL_TRIANGLE_FAN, vertices = PrimitiveCount + 2ull; break;
    default: return D3DERR_INVALIDCALL;
    }
    const uint64_t available = Stream->Length > StreamOffset ? (Stream->Length - StreamOffset) / StreamStride : 0;
    if (StartVertex + vertices > available) return D3DERR_INVALIDCALL;
    const bool writesStencil = States[D3DRS_STENCILENABLE] != 0 && (States[D3DRS_STENCILWRITEMASK] & 0xFF) != 0 &&
                               !(States[D3DRS_STENCILFAIL] == D3DSTENCILOP_KEEP &&
                                 States[D3DRS_STENCILZFAIL] == D3DSTENCILOP_KEEP && States[D3DRS_STENCILPASS] == D3DSTENCILOP_KEEP);
    std::optional<ProfiledPart> profiled;
    if (Profiling && writesStencil) profiled.emplace(*this, &FrameTimes::Stencil);
    if (StencilClearPending) {
        // A stencil clear was put off: the same stencil-only draw after it leaves the stencil
        // as it is now, so both are skipped; anything else gets the clear first.
        const bool same = writesStencil && vertices <= 64 && FailsStencilFor(LastMark.Value) &&
                          [&] {
                              const StencilMark now = MarkOf(PrimitiveType, StartVertex, vertices, LastMark.Value);
                              return now.Type == LastMark.Type && now.Vertices == LastMark.Vertices &&
                                     std::memcmp(&now.Transform, &LastMark.Transform, sizeof now.Transform) == 0 &&
                                     std::memcmp(&now.View, &LastMark.View, sizeof now.View) == 0 &&
                                     std::memcmp(now.States, LastMark.States, sizeof now.States) == 0;
                          }();
        if (same) {
            StencilClearPending = false;
            return D3D_OK;
        }
        FlushStencilClear();
    }
    if (writesStencil) {
        const bool uniform = StencilKnown && StencilDirty.Empty();
        if (uniform && vertices <= 64 && FailsStencilFor(StencilValue))
            LastMark = MarkOf(PrimitiveType, StartVertex, vertices, StencilValue);
        else
            LastMark.Valid = false;
    }
    NoteStencilWrites(StartVertex, vertices);
    if (stroke != nullptr && !stroke->Plain() && DrawStroke(*stroke, StartVertex, vertices)) return D3D_OK;
    if ((mode == GL_LINES || mode == GL_LINE_STRIP) && States[D3DRS_ANTIALIASEDLINEENABLE] != 0 && SampleCount == 1 &&
        GLSmoothLines::Supports(States) &&
        SmoothLines.Draw({[this] { return Stream->Uploaded(); }, Stream->Bytes(), StreamOffset, StreamStride},
                         mode == GL_LINE_STRIP,
                         StartVertex, vertices, States, Combined, Viewport)) {
        ApplyState(D3DRS_ALPHABLENDENABLE);
        ApplyState(D3DRS_BLENDOP);
        ApplyBlendFunc();
        return D3D_OK;
    }
    PrepareDraw();
    glDrawArrays(mode, static_cast<GLint>(StartVertex), static_cast<GLsizei>(vertices));
    // OpenGL leaves out the last pixel of a line; Direct3D draws it.
    if (mode == GL_LINE_STRIP) glDrawArrays(GL_POINTS, static_cast<GLint>(StartVertex + vertices - 1), 1);
    if (mode == GL_LINES)
        for (uint64_t v = 1; v < vertices; v += 2) glDrawArrays(GL_POINTS, static_cast<GLint>(StartVertex + v), 1);
    return D3D_OK;
}
} // namespace layer
