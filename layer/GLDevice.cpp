#include "GLDevice.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "GLFont.h"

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

D3DMATRIX Multiply(const D3DMATRIX &a, const D3DMATRIX &b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

GLenum CompareFunc(DWORD f) {
    switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

GLenum StencilOp(DWORD op) {
    switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

GLenum BlendFactor(DWORD b) {
    switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
    }
}

GLenum BlendOp(DWORD op) {
    switch (op) {
    case 2: return GL_FUNC_SUBTRACT;
    case 3: return GL_FUNC_REVERSE_SUBTRACT;
    case 4: return GL_MIN;
    case 5: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

void Channels(D3DCOLOR c, float out[4]) {
    out[0] = ((c >> 16) & 0xFF) / 255.0f;
    out[1] = ((c >> 8) & 0xFF) / 255.0f;
    out[2] = (c & 0xFF) / 255.0f;
    out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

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

// ---- vertex buffers ----

GLVertexBuffer::GLVertexBuffer(UINT length) : Length(length), Shadow(length) { glGenBuffers(1, &Name); }

GLVertexBuffer::~GLVertexBuffer() { glDeleteBuffers(1, &Name); }

ULONG GLVertexBuffer::Release() {
    if (Refs == 0) return 0;
    const ULONG left = --Refs;
    if (left == 0) delete this;
    return left;
}

HRESULT GLVertexBuffer::Lock(UINT OffsetToLock, UINT SizeToLock, void **ppbData, DWORD) {
    const UINT size = SizeToLock == 0 && OffsetToLock <= Length ? Length - OffsetToLock : SizeToLock;
    if (ppbData == nullptr || Locked || OffsetToLock > Length || size > Length - OffsetToLock) return D3DERR_INVALIDCALL;
    Locked = true;
    LockedFrom = OffsetToLock;
    LockedSize = size;
    *ppbData = Shadow.data() + OffsetToLock;
    return D3D_OK;
}

HRESULT GLVertexBuffer::Unlock() {
    if (!Locked) return D3DERR_INVALIDCALL;
    Locked = false;
    if (LockedSize == 0) return D3D_OK;
    if (DirtyFrom == DirtyTo) DirtyFrom = LockedFrom, DirtyTo = LockedFrom + LockedSize;
    else DirtyFrom = std::min(DirtyFrom, LockedFrom), DirtyTo = std::max(DirtyTo, LockedFrom + LockedSize);
    return D3D_OK;
}

unsigned GLVertexBuffer::Uploaded() {
    if (DirtyFrom == DirtyTo) return Name;
    glBindBuffer(GL_ARRAY_BUFFER, Name);
    // The whole buffer is given new storage rather than written over: a draw of this frame
    // may still read the old contents, and writing into them would make the driver wait for
    // that draw to finish (llvmpipe: every lock of a buffer drawn this frame a full stall).
    if (!Stored || (DirtyFrom == 0 && DirtyTo == Shadow.size()))
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(Shadow.size()), Shadow.data(), GL_STATIC_DRAW);
    else
        glBufferSubData(GL_ARRAY_BUFFER, DirtyFrom, DirtyTo - DirtyFrom, Shadow.data() + DirtyFrom);
    Stored = true;
    DirtyFrom = DirtyTo = 0;
    return Name;
}

// ---- device ----

GLDevice::GLDevice(UINT width, UINT height, UINT samples)
    : TargetWidth(width), TargetHeight(height), SampleCount(samples), Viewport{0, 0, width, height, 0.0f, 1.0f} {
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    World = View = Projection = Combined = identity;
    std::fill(std::begin(States), std::end(States), 0u);
    // Direct3D 9's defaults for a device made with a depth-stencil buffer.
    States[D3DRS_ZENABLE] = D3DZB_TRUE;
    States[D3DRS_ZWRITEENABLE] = 1;
    States[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    States[D3DRS_CULLMODE] = D3DCULL_CCW;
    States[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    States[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    States[D3DRS_STENCILFAIL] = States[D3DRS_STENCILZFAIL] = States[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    States[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    States[D3DRS_STENCILMASK] = States[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    States[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
    States[D3DRS_BLENDOP] = 1;
    States[D3DRS_COLORWRITEENABLE] = 0xF;
    States[D3DRS_LIGHTING] = 1;
}

UINT GLDevice::MaxSamples() {
    if (glGetString(GL_VERSION) == nullptr) return 1;
    GLint most = 1;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    return static_cast<UINT>(std::max(most, 1));
}

GLDevice *GLDevice::Create(UINT width, UINT height, std::string &error, D3DMULTISAMPLE_TYPE multiSample, Depth depth) {
    if (width == 0 || height == 0 || width > 16384 || height > 16384) {
        error = "the target must be between 1 x 1 and 16384 x 16384 pixels";
        return nullptr;
    }
    if (glGetString(GL_VERSION) == nullptr) {
        error = "no current OpenGL context";
        return nullptr;
    }
    // NONMASKABLE asks for the driver's own quality levels; it has none here, so it is as NONE.
    const UINT samples = multiSample >= D3DMULTISAMPLE_2_SAMPLES ? static_cast<UINT>(multiSample) : 1;
    if (samples > 16 || samples > MaxSamples()) {
        error = "the OpenGL driver offers at most " + std::to_string(MaxSamples()) + " samples a pixel, not " +
                std::to_string(static_cast<unsigned>(multiSample));
        return nullptr;
    }
    auto *device = new GLDevice(width, height, samples);
    device->DepthBuffer = depth;
    if (!device->Build(error)) {
        device->Release();
        return nullptr;
    }
    return device;
}

uint64_t GLDevice::TargetBytes() const {
    return uint64_t{TargetWidth} * TargetHeight * SampleCount * (DepthBuffer == Depth::WithDepth ? 8 : 5);
}

// Makes target `i`: colour and depth-stencil with the device's sample count, so that the
// stencil test runs per sample.
bool GLDevice::MakeTarget(int i, std::string &error) {
    const GLsizei samples = SampleCount > 1 ? static_cast<GLsizei>(SampleCount) : 0;
    const auto width = static_cast<GLsizei>(TargetWidth), height = static_cast<GLsizei>(TargetHeight);
    glGenFramebuffers(1, &Framebuffers[i]);
    glBindFramebuffer(GL_FRAMEBUFFER, Framebuffers[i]);
    glGenRenderbuffers(1, &ColorBuffers[i]);
    glBindRenderbuffer(GL_RENDERBUFFER, ColorBuffers[i]);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, ColorBuffers[i]);
    glGenRenderbuffers(1, &DepthStencilBuffers[i]);
    glBindRenderbuffer(GL_RENDERBUFFER, DepthStencilBuffers[i]);
    const bool depth = DepthBuffer == Depth::WithDepth;
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, depth ? GL_DEPTH24_STENCIL8 : GL_STENCIL_INDEX8, width,
                                     height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, depth ? GL_DEPTH_STENCIL_ATTACHMENT : GL_STENCIL_ATTACHMENT,
                              GL_RENDERBUFFER, DepthStencilBuffers[i]);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error = "the off-screen target is not complete";
        return false;
    }
    return true;
}

bool GLDevice::Build(std::string &error) {
    const auto width = static_cast<GLsizei>(TargetWidth), height = static_cast<GLsizei>(TargetHeight);
    if (!MakeTarget(0, error)) return false;
    if (SampleCount > 1) {
        // The driver may round a request up; keep what it gave.
        GLint given = 0;
        glBindRenderbuffer(GL_RENDERBUFFER, ColorBuffers[0]);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &given);
        SampleCount = static_cast<UINT>(std::max(given, 1));
        glEnable(GL_MULTISAMPLE);
        glGenFramebuffers(1, &ResolveFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, ResolveFramebuffer);
        glGenRenderbuffers(1, &ResolveColorBuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, ResolveColorBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, ResolveColorBuffer);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            error = "the resolve target is not complete";
            return false;
        }
    }
    Single = 2 * TargetBytes() > TwoTargetsLimit; // too large for two: frames take turns in one
    Program = LinkProgram(VertexShader, FragmentShader, error);
    if (Program == 0 || !SmoothLines.Build(error)) return false;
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
    BeginFrame();
    RestoreState();
    return true;
}

GLDevice::~GLDevice() {
    if (Stream != nullptr) Stream->Release();
    TextRenderer.reset();
    glDeleteVertexArrays(1, &VertexArray);
    glDeleteProgram(Program);
    glDeleteRenderbuffers(2, ColorBuffers);
    glDeleteRenderbuffers(2, DepthStencilBuffers);
    glDeleteFramebuffers(2, Framebuffers);
    glDeleteRenderbuffers(1, &ResolveColorBuffer);
    glDeleteFramebuffers(1, &ResolveFramebuffer);
}

ULONG GLDevice::Release() {
    if (Refs == 0) return 0;
    const ULONG left = --Refs;
    if (left == 0) delete this;
    return left;
}

void GLDevice::Lap(double FrameTimes::*part) {
    if (!Profiling) return;
    glFinish();
    const auto now = std::chrono::steady_clock::now();
    Times.*part += std::chrono::duration<double>(now - LapStart).count();
    LapStart = now;
}

void GLDevice::StartLaps() {
    if (!Profiling) return;
    glFinish();
    LapStart = std::chrono::steady_clock::now();
}

void GLDevice::BeginFrame() {
    StartLaps();
    glBindFramebuffer(GL_FRAMEBUFFER, Framebuffers[Current]);
    const D3DVIEWPORT9 full{0, 0, TargetWidth, TargetHeight, 0.0f, 1.0f};
    SetViewport(&full);
}

// Averages the samples of every pixel of target `i` into the single-sample target.
void GLDevice::Resolve(int i) {
    const auto width = static_cast<GLint>(TargetWidth), height = static_cast<GLint>(TargetHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, Framebuffers[i]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, ResolveFramebuffer);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

void GLDevice::ReadTarget(int i, std::vector<uint8_t> &rgba) {
    rgba.resize(static_cast<size_t>(TargetWidth) * TargetHeight * 4);
    StartLaps();
    if (SampleCount > 1) Resolve(i);
    Lap(&FrameTimes::Resolve);
    glBindFramebuffer(GL_FRAMEBUFFER, SampleCount > 1 ? ResolveFramebuffer : Framebuffers[i]);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Row 0 of the target is the top row of the frame (y is turned over when drawing).
    glReadPixels(0, 0, static_cast<GLsizei>(TargetWidth), static_cast<GLsizei>(TargetHeight), GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba.data());
    Lap(&FrameTimes::ReadBack);
    glBindFramebuffer(GL_FRAMEBUFFER, Framebuffers[Current]);
}

void GLDevice::ReadPixels(std::vector<uint8_t> &rgba) { ReadTarget(Current, rgba); }

int GLDevice::SubmitFrame() {
    std::string error;
    if (!Single && Framebuffers[1] == 0 && !MakeTarget(1, error)) {
        // No room for a second target: frames are read where they were drawn.
        glDeleteRenderbuffers(1, &ColorBuffers[1]);
        glDeleteRenderbuffers(1, &DepthStencilBuffers[1]);
        glDeleteFramebuffers(1, &Framebuffers[1]);
        Framebuffers[1] = ColorBuffers[1] = DepthStencilBuffers[1] = 0;
        Single = true;
    }
    if (StencilClearPending) FlushStencilClear();
    glFlush();
    Lap(&FrameTimes::Draw);
    ++Times.Frames;
    const int submitted = Current;
    if (!Single) Current = 1 - Current;
    // What is known of the stencil was known of the other target.
    StencilKnown = false, StencilDirty = {}, LastMark.Valid = false;
    glBindFramebuffer(GL_FRAMEBUFFER, Framebuffers[Current]);
    return submitted;
}

void GLDevice::ReadSubmitted(int frame, std::vector<uint8_t> &rgba) { ReadTarget(frame == 1 ? 1 : 0, rgba); }

void GLDevice::PresentToWindow(UINT width, UINT height) {
    if (SampleCount > 1) Resolve(Current);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, SampleCount > 1 ? ResolveFramebuffer : Framebuffers[Current]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glClearColor(0, 0, 0, 1);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT);
    // The largest upright copy that fits, centred; the target keeps the top row at GL row 0.
    const double scale = std::min(static_cast<double>(width) / TargetWidth, static_cast<double>(height) / TargetHeight);
    const auto w = static_cast<GLint>(TargetWidth * scale), h = static_cast<GLint>(TargetHeight * scale);
    const GLint x = (static_cast<GLint>(width) - w) / 2, y = (static_cast<GLint>(height) - h) / 2;
    glBlitFramebuffer(0, 0, static_cast<GLint>(TargetWidth), static_cast<GLint>(TargetHeight), x, y + h, x + w, y,
                      GL_COLOR_BUFFER_BIT, scale == 1.0 ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, Framebuffers[Current]);
    ApplyState(D3DRS_COLORWRITEENABLE);
    SetViewport(&Viewport);
}

HRESULT GLDevice::EndScene() {
    glFlush();
    return D3D_OK;
}

HRESULT GLDevice::GetViewport(D3DVIEWPORT9 *pViewport) {
    if (pViewport == nullptr) return D3DERR_INVALIDCALL;
    *pViewport = Viewport;
    return D3D_OK;
}

HRESULT GLDevice::SetViewport(const D3DVIEWPORT9 *pViewport) {
    if (pViewport == nullptr || pViewport->Width == 0 || pViewport->Height == 0) return D3DERR_INVALIDCALL;
    Viewport = *pViewport;
    // Rows count from the top in both: the target keeps the frame's top row at GL row 0.
    glViewport(static_cast<GLint>(Viewport.X), static_cast<GLint>(Viewport.Y), static_cast<GLsizei>(Viewport.Width),
               static_cast<GLsizei>(Viewport.Height));
    glDepthRangef(Viewport.MinZ, Viewport.MaxZ);
    return D3D_OK;
}

HRESULT GLDevice::CreateVertexBuffer(UINT Length, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9 **ppVertexBuffer,
                                     HANDLE *) {
    if (ppVertexBuffer == nullptr) return D3DERR_INVALIDCALL;
    *ppVertexBuffer = nullptr;
    if (Length == 0) return D3DERR_INVALIDCALL;
    *ppVertexBuffer = new GLVertexBuffer(Length);
    return D3D_OK;
}

HRESULT GLDevice::SetFVF(DWORD FVF) {
    return FVF == (D3DFVF_XYZ | D3DFVF_DIFFUSE) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT GLDevice::SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9 *pStreamData, UINT OffsetInBytes,
                                  UINT Stride) {
    if (StreamNumber != 0) return D3DERR_INVALIDCALL;
    auto *buffer = static_cast<GLVertexBuffer *>(pStreamData);
    if (buffer != nullptr) buffer->AddRef(); // the stream holds the buffer, as Direct3D's does
    if (Stream != nullptr) Stream->Release();
    Stream = buffer;
    StreamOffset = OffsetInBytes;
    StreamStride = Stride == 0 ? 16 : Stride;
    return D3D_OK;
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

HRESULT GLDevice::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) {
    if (State < 0 || State >= 256) return D3DERR_INVALIDCALL;
    States[State] = Value;
    ApplyState(State);
    return D3D_OK;
}

void GLDevice::ApplyBlendFunc() { glBlendFunc(BlendFactor(States[D3DRS_SRCBLEND]), BlendFactor(States[D3DRS_DESTBLEND])); }

void GLDevice::ApplyStencilFunc() {
    glStencilFunc(CompareFunc(States[D3DRS_STENCILFUNC]), static_cast<GLint>(States[D3DRS_STENCILREF] & 0xFF),
                  States[D3DRS_STENCILMASK]);
}

void GLDevice::ApplyStencilOp() {
    glStencilOp(StencilOp(States[D3DRS_STENCILFAIL]), StencilOp(States[D3DRS_STENCILZFAIL]),
                StencilOp(States[D3DRS_STENCILPASS]));
}

void GLDevice::ApplyState(D3DRENDERSTATETYPE state) {
    const DWORD v = States[state];
    auto enable = [](GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); };
    switch (state) {
    case D3DRS_ZENABLE: enable(GL_DEPTH_TEST, v != D3DZB_FALSE); break;
    case D3DRS_ZWRITEENABLE: glDepthMask(v != 0); break;
    case D3DRS_ZFUNC: glDepthFunc(CompareFunc(v)); break;
    case D3DRS_CULLMODE:
        // Clockwise on Direct3D's screen is counter-clockwise in the target's rows.
        enable(GL_CULL_FACE, v == D3DCULL_CW || v == D3DCULL_CCW);
        glFrontFace(GL_CCW);
        glCullFace(v == D3DCULL_CW ? GL_FRONT : GL_BACK);
        break;
    case D3DRS_ALPHABLENDENABLE: enable(GL_BLEND, v != 0); break;
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND: ApplyBlendFunc(); break;
    case D3DRS_BLENDOP: glBlendEquation(BlendOp(v)); break;
    case D3DRS_BLENDFACTOR: {
        float c[4];
        Channels(v, c);
        glBlendColor(c[0], c[1], c[2], c[3]);
        break;
    }
    case D3DRS_STENCILENABLE: enable(GL_STENCIL_TEST, v != 0); break;
    case D3DRS_STENCILFUNC:
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK: ApplyStencilFunc(); break;
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS: ApplyStencilOp(); break;
    case D3DRS_STENCILWRITEMASK: glStencilMask(v); break;
    case D3DRS_COLORWRITEENABLE: glColorMask((v & 1) != 0, (v & 2) != 0, (v & 4) != 0, (v & 8) != 0); break;
    default: break;
    }
}

void GLDevice::RestoreState() {
    for (D3DRENDERSTATETYPE s : {D3DRS_ZENABLE, D3DRS_ZWRITEENABLE, D3DRS_ZFUNC, D3DRS_CULLMODE, D3DRS_ALPHABLENDENABLE,
                                 D3DRS_SRCBLEND, D3DRS_BLENDOP, D3DRS_BLENDFACTOR, D3DRS_STENCILENABLE, D3DRS_STENCILFUNC,
                                 D3DRS_STENCILFAIL, D3DRS_STENCILWRITEMASK, D3DRS_COLORWRITEENABLE})
        ApplyState(s);
    glDisable(GL_SCISSOR_TEST);
    TransformDirty = true;
}

HRESULT GLDevice::Clear(DWORD Count, const D3DRECT *pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil) {
    std::optional<ProfiledPart> profiled;
    if (Profiling) profiled.emplace(*this, Flags == D3DCLEAR_STENCIL ? &FrameTimes::Stencil : &FrameTimes::Clear);
    // Direct3D clears the viewport, or the given rectangles inside it; write masks do not apply.
    // The rectangles are read in place: a clip's clear runs for every line of every frame.
    const PixelRect view = ViewportRect();
    const bool wholeView = Count == 0 || pRects == nullptr;
    const DWORD rectCount = wholeView ? 1 : Count;
    auto rectAt = [&](DWORD i) {
        if (wholeView) return view;
        const D3DRECT &r = pRects[i];
        return PixelRect{std::max(r.x1, view.X1), std::max(r.y1, view.Y1), std::min(r.x2, view.X2), std::min(r.y2, view.Y2)};
    };
    const PixelRect whole{0, 0, static_cast<LONG>(TargetWidth), static_cast<LONG>(TargetHeight)};
    const bool wholeStencil = (Flags & D3DCLEAR_STENCIL) && rectCount == 1 && rectAt(0).Covers(whole);
    if (Flags == D3DCLEAR_STENCIL && wholeStencil && LastMark.Valid && LastMark.Value == (Stencil & 0xFF)) {
        // Put off: if the same stencil-only draw follows, the two together change nothing.
        StencilClearPending = true;
        return D3D_OK;
    }
    if (StencilClearPending && !wholeStencil) FlushStencilClear();
    StencilClearPending = false;
    if (Flags == D3DCLEAR_STENCIL) {
        // A clip's stencil clear alone: only where the stencil may hold another value.
        for (DWORD i = 0; i < rectCount; ++i) ClearStencilRect(rectAt(i), Stencil);
        glDisable(GL_SCISSOR_TEST);
        ApplyState(D3DRS_STENCILWRITEMASK);
        return D3D_OK;
    }
    GLbitfield mask = 0;
    if (Flags & D3DCLEAR_TARGET) {
        float c[4];
        Channels(Color, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (Flags & D3DCLEAR_ZBUFFER) {
        glClearDepthf(Z);
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (Flags & D3DCLEAR_STENCIL) {
        glClearStencil(static_cast<GLint>(Stencil & 0xFF));
        glStencilMask(0xFF);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    for (DWORD i = 0; i < rectCount; ++i) {
        const PixelRect r = rectAt(i);
        if (r.Empty()) continue;
        ClearArea(r, mask);
        if (Flags & D3DCLEAR_STENCIL) NoteStencilClear(r, Stencil);
    }
    glDisable(GL_SCISSOR_TEST);
    ApplyState(D3DRS_COLORWRITEENABLE);
    ApplyState(D3DRS_ZWRITEENABLE);
    ApplyState(D3DRS_STENCILWRITEMASK);
    return D3D_OK;
}

// A clear of the whole target goes without a scissor: drivers clear whole buffers far
// faster than a scissored part (llvmpipe only notes the value per tile).
void GLDevice::ClearArea(const PixelRect &area, unsigned mask) {
    const PixelRect whole{0, 0, static_cast<LONG>(TargetWidth), static_cast<LONG>(TargetHeight)};
    if (area.Covers(whole)) {
        glDisable(GL_SCISSOR_TEST);
    } else {
        glEnable(GL_SCISSOR_TEST);
        glScissor(area.X1, area.Y1, area.X2 - area.X1, area.Y2 - area.Y1);
    }
    glClear(mask);
}

GLDevice::PixelRect GLDevice::ViewportRect() const {
    return {static_cast<LONG>(Viewport.X), static_cast<LONG>(Viewport.Y), static_cast<LONG>(Viewport.X + Viewport.Width),
            static_cast<LONG>(Viewport.Y + Viewport.Height)};
}

void GLDevice::PixelRect::Add(const PixelRect &r) {
    if (r.Empty()) return;
    if (Empty()) {
        *this = r;
        return;
    }
    X1 = std::min(X1, r.X1), Y1 = std::min(Y1, r.Y1), X2 = std::max(X2, r.X2), Y2 = std::max(Y2, r.Y2);
}

// Clears `rect` of the stencil to `value`. When the whole buffer outside the area written
// since the last clear already holds `value`, only that area's part of `rect` is cleared:
// the same stencil, at a fraction of a full clear's cost (much of it with multisampling).
void GLDevice::ClearStencilRect(PixelRect rect, DWORD value) {
    value &= 0xFF;
    if (rect.Empty()) return;
    const bool known = StencilKnown && StencilValue == value;
    PixelRect area = rect;
    if (known) {
        area = {std::max(rect.X1, StencilDirty.X1), std::max(rect.Y1, StencilDirty.Y1), std::min(rect.X2, StencilDirty.X2),
                std::min(rect.Y2, StencilDirty.Y2)};
    }
    if (!area.Empty()) {
        glClearStencil(static_cast<GLint>(value));
        glStencilMask(0xFF);
        ClearArea(area, GL_STENCIL_BUFFER_BIT);
    }
    NoteStencilClear(rect, value);
}

void GLDevice::FlushStencilClear() {
    StencilClearPending = false;
    ClearStencilRect({0, 0, static_cast<LONG>(TargetWidth), static_cast<LONG>(TargetHeight)}, LastMark.Value);
    glDisable(GL_SCISSOR_TEST);
    ApplyState(D3DRS_STENCILWRITEMASK);
}

bool GLDevice::FailsStencilFor(DWORD value) const {
    const DWORD mask = States[D3DRS_STENCILMASK] & 0xFF;
    const DWORD ref = States[D3DRS_STENCILREF] & mask, stored = value & mask;
    switch (States[D3DRS_STENCILFUNC]) {
    case D3DCMP_NEVER: return true;
    case D3DCMP_LESS: return !(ref < stored);
    case D3DCMP_EQUAL: return ref != stored;
    case D3DCMP_LESSEQUAL: return !(ref <= stored);
    case D3DCMP_GREATER: return !(ref > stored);
    case D3DCMP_NOTEQUAL: return ref == stored;
    case D3DCMP_GREATEREQUAL: return !(ref >= stored);
    default: return false;
    }
}

// What decides the stencil a draw leaves when its test fails everywhere: the samples it
// covers (vertices, transform, viewport, culling) and the fail operation under the write mask.
GLDevice::StencilMark GLDevice::MarkOf(D3DPRIMITIVETYPE type, UINT startVertex, uint64_t vertices, DWORD value) const {
    StencilMark mark;
    mark.Valid = true;
    mark.Value = value;
    mark.Type = type;
    const BYTE *first = Stream->Bytes() + StreamOffset + static_cast<size_t>(startVertex) * StreamStride;
    for (uint64_t i = 0; i < vertices; ++i) mark.Vertices.insert(mark.Vertices.end(), first + i * StreamStride, first + i * StreamStride + 12);
    mark.Transform = Combined;
    mark.View = Viewport;
    const D3DRENDERSTATETYPE states[7] = {D3DRS_STENCILFUNC, D3DRS_STENCILREF, D3DRS_STENCILMASK, D3DRS_STENCILFAIL,
                                          D3DRS_STENCILWRITEMASK, D3DRS_CULLMODE, D3DRS_STENCILENABLE};
    for (int i = 0; i < 7; ++i) mark.States[i] = States[states[i]];
    return mark;
}

void GLDevice::NoteStencilClear(const PixelRect &rect, DWORD value) {
    value &= 0xFF;
    LastMark.Valid = false;
    const PixelRect whole{0, 0, static_cast<LONG>(TargetWidth), static_cast<LONG>(TargetHeight)};
    if (rect.Covers(whole)) {
        StencilKnown = true, StencilValue = value, StencilDirty = {};
    } else if (StencilKnown && StencilValue == value) {
        if (rect.Covers(StencilDirty)) StencilDirty = {};
    } else if (StencilKnown) {
        StencilDirty.Add(rect); // other values now there too
    }
}

// Called before a draw: widens the written area by the draw's screen rectangle when the
// draw can write the stencil. The rectangle comes from the vertices as the vertex shader
// places them, with a margin for pixel shifts, points and samples; anything unsure (many
// vertices, a vertex behind the eye) counts as the whole viewport.
void GLDevice::NoteStencilWrites(UINT startVertex, uint64_t vertices) {
    if (!StencilKnown || States[D3DRS_STENCILENABLE] == 0 || (States[D3DRS_STENCILWRITEMASK] & 0xFF) == 0) return;
    if (States[D3DRS_STENCILFAIL] == D3DSTENCILOP_KEEP && States[D3DRS_STENCILZFAIL] == D3DSTENCILOP_KEEP &&
        States[D3DRS_STENCILPASS] == D3DSTENCILOP_KEEP)
        return;
    const PixelRect view = ViewportRect();
    const D3DMATRIX &m = Combined;
    PixelRect box;
    bool whole = vertices > 64;
    for (uint64_t i = 0; i < vertices && !whole; ++i) {
        float v[3];
        std::memcpy(v, Stream->Bytes() + StreamOffset + (startVertex + i) * StreamStride, sizeof v);
        float p[4];
        for (int j = 0; j < 4; ++j) p[j] = v[0] * m.m[0][j] + v[1] * m.m[1][j] + v[2] * m.m[2][j] + m.m[3][j];
        if (!(p[3] > 1e-6f) || !std::isfinite(p[0] / p[3]) || !std::isfinite(p[1] / p[3])) {
            whole = true;
            break;
        }
        const double x = view.X1 + (p[0] / p[3] + 1) / 2 * (view.X2 - view.X1);
        const double y = view.Y1 + (-p[1] / p[3] + 1) / 2 * (view.Y2 - view.Y1);
        if (std::fabs(x) > 1e8 || std::fabs(y) > 1e8) {
            whole = true;
            break;
        }
        box.Add({static_cast<LONG>(std::floor(x)) - 3, static_cast<LONG>(std::floor(y)) - 3,
                 static_cast<LONG>(std::ceil(x)) + 3, static_cast<LONG>(std::ceil(y)) + 3});
    }
    if (whole) box = view;
    StencilDirty.Add({std::max(box.X1, view.X1), std::max(box.Y1, view.Y1), std::min(box.X2, view.X2),
                      std::min(box.Y2, view.Y2)});
}

HRESULT GLDevice::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX *pMatrix) {
    if (pMatrix == nullptr) return D3DERR_INVALIDCALL;
    switch (State) {
    case D3DTS_WORLD: World = *pMatrix; break;
    case D3DTS_VIEW: View = *pMatrix; break;
    case D3DTS_PROJECTION: Projection = *pMatrix; break;
    default: return D3DERR_INVALIDCALL;
    }
    Combined = Multiply(Multiply(World, View), Projection);
    TransformDirty = true;
    return D3D_OK;
}

HRESULT GLDevice::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX *pMatrix) {
    if (pMatrix == nullptr) return D3DERR_INVALIDCALL;
    switch (State) {
    case D3DTS_WORLD: *pMatrix = World; break;
    case D3DTS_VIEW: *pMatrix = View; break;
    case D3DTS_PROJECTION: *pMatrix = Projection; break;
    default: return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

GLTextRenderer &GLDevice::Text() {
    if (!TextRenderer) TextRenderer = std::make_unique<GLTextRenderer>(*this);
    return *TextRenderer;
}

HRESULT GLDevice::LayerCreateFont(const D3DXFONT_DESCA *pDesc, ID3DXFont **ppFont) {
    if (pDesc == nullptr || ppFont == nullptr) return D3DERR_INVALIDCALL;
    *ppFont = new GLFont(*this, *pDesc);
    return D3D_OK;
}

} // namespace layer
