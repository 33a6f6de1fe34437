// GLDevice's making and unmaking: the device with Direct3D 9's default render states, its
// target and drawing resources built on a current context, the viewport, scenes and fonts.
// The other parts of the device are in GLDeviceFrames.cpp (targets, frames, read-back),
// GLDeviceStates.cpp (render states, transforms), GLDeviceDraw.cpp (shaders, draws),
// GLDeviceClear.cpp (clears and the stencil they track) and GLVertexBuffer.cpp.
#include "GLDevice.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>

#include "GLFont.h"

namespace layer {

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
    if (!BuildDrawing(error)) return false;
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
