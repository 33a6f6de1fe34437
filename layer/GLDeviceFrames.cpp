// GLDevice's render targets and frames: the off-screen targets (colour and depth-stencil,
// multisampled when asked), the second target frames take turns with, resolving samples,
// reading a frame back as RGBA rows, showing it in a window, and the profiling laps.
#include "GLDevice.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>

namespace layer {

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
} // namespace layer
