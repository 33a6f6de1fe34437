// One frame of a chart on the OpenGL device at 1280 x 720 (llvmpipe): background, 100
// lines of 10,000 points, each stencil-clipped, half of them faded, and both axes with
// labels, drawn by the chart plug-in through our layer. In the same run the same
// geometry (without the labels) is drawn by a bare OpenGL loop; the difference is the
// layer's overhead (goal: under 10 %).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "ChartCommands.h"
#include "GLContext.h"
#include "GLDevice.h"

using namespace testing_host;

namespace {

// Points must stay above 1, since both generators divide by Points - 1 to make x end exactly at 1.
constexpr int Lines = 100, Points = 10000, Width = 1280, Height = 720, Frames = 10;

// A line's point file name, "l<index>.txt" (appended, not concatenated: GCC 12 warns falsely on
// "literal" + std::string in an optimised build).
std::string LineName(int l) {
    std::string name = "l";
    name += std::to_string(l);
    name += ".txt";
    return name;
}

// Each line is the same sine shifted by 0.1 per index, so the lines do not coincide. The first
// colour byte is l * 2, at most 198 (C6) for 100 lines; from 128 lines on it would need a third
// hex digit and break the eight-digit colour.
std::string LineFile(int l) {
    std::string s;
    char row[64];
    for (int i = 0; i < Points; ++i) {
        const double x = -1 + 2.0 * i / (Points - 1);
        std::snprintf(row, sizeof row, "%.6f\t%.6f\t%02X80FFFF\r\n", x, 0.8 * std::sin(6 * x + l * 0.1), l * 2);
        s += row;
    }
    return s;
}

double Milliseconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// The same draws without the layer: one program, one buffer per line, stencil and blend
// set directly.
double BareLoop() {
    // Vertices are already in clip space, so no matrix is needed; the shader only negates y, which
    // puts a point at 0.9 at -0.9.
    const char *vs = "#version 330 core\nlayout(location=0) in vec3 P; layout(location=1) in vec4 C; out vec4 c;"
                     "void main(){ gl_Position = vec4(P.x, -P.y, P.z, 1.0); c = C; }";
    const char *fs = "#version 330 core\nin vec4 c; out vec4 o; void main(){ o = c; }";
    auto compile = [](GLenum kind, const char *src) {
        GLuint s = glCreateShader(kind);
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        return s;
    };
    GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, vs));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, fs));
    glLinkProgram(program);
    // Drawing goes to an off-screen framebuffer of the same size as the layer's device. It needs
    // the context that main made current.
    GLuint fbo, rb[2], vao;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(2, rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, Width, Height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    // The stencil clipping below needs these eight stencil bits; depth and stencil share one
    // renderbuffer.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, Width, Height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    glViewport(0, 0, Width, Height);
    glGenVertexArrays(1, &vao);
    // A core profile context takes vertex attribute state only while a vertex array object is
    // bound.
    glBindVertexArray(vao);
    // 16 bytes without padding: the position at offset 0 and the colour at 12. The stride and
    // offset in bind and the buffer size Points * 16 rely on this layout.
    struct Vtx {
        float x, y, z;
        uint32_t c;
    };
    // One buffer per line, then the background quad at index Lines and the rewritten tick quad at
    // Lines + 1.
    std::vector<GLuint> buffers(Lines + 2);
    glGenBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
    for (int l = 0; l < Lines; ++l) {
        std::vector<Vtx> v(Points);
        for (int i = 0; i < Points; ++i) {
            const float x = -1 + 2.0f * i / (Points - 1);
            // On a little-endian machine the colour lies in memory as 00 80 FF FF, which GL_BGRA
            // reads as blue 0, green 128, red 255, alpha 255: opaque orange.
            v[i] = {x, 0.8f * std::sin(6 * x + l * 0.1f), 0, 0xFFFF8000u};
        }
        glBindBuffer(GL_ARRAY_BUFFER, buffers[l]);
        glBufferData(GL_ARRAY_BUFFER, Points * 16, v.data(), GL_STATIC_DRAW);
    }
    const Vtx quad[4] = {{-1, 1, 0, 0xFF101010}, {1, 1, 0, 0xFF101010}, {-1, -1, 0, 0xFF101010}, {1, -1, 0, 0xFF101010}};
    glBindBuffer(GL_ARRAY_BUFFER, buffers[Lines]);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[Lines + 1]);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_DYNAMIC_DRAW);
    // Spans -0.9 to 0.9, the counterpart of the 0.05 to 0.95 clip set through the layer: 2 * 0.05
    // - 1 is -0.9. Its colour never reaches the target, because the quad's fragments fail the
    // stencil test.
    const Vtx clip[4] = {{-0.9f, 0.9f, 0, 0}, {0.9f, 0.9f, 0, 0}, {-0.9f, -0.9f, 0, 0}, {0.9f, -0.9f, 0, 0}};
    GLuint clipBuffer;
    glGenBuffers(1, &clipBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, clipBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof clip, clip, GL_STATIC_DRAW);
    glUseProgram(program);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    // glVertexAttribPointer records the buffer bound at the time of the call, so both attributes
    // are set again at every buffer switch; binding alone would keep drawing the old buffer.
    auto bind = [](GLuint b) {
        glBindBuffer(GL_ARRAY_BUFFER, b);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 16, nullptr);
        glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 16, reinterpret_cast<void *>(12));
    };
    double best = 1e9;
    for (int frame = 0; frame < Frames; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        bind(buffers[Lines]);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        for (int l = 0; l < Lines; ++l) {
            // Each line starts from stencil 0; with the previous line's marks left in place, the
            // clip quad would pass the test and paint itself.
            glClear(GL_STENCIL_BUFFER_BIT);
            glEnable(GL_STENCIL_TEST);
            // The reference is 1 but the stencil holds 0, so the clip quad fails the test: no
            // colour is written, yet GL_INCR on failure raises its pixels to 1. With GL_KEEP set
            // afterwards, the line passes only on those pixels.
            glStencilFunc(GL_EQUAL, 1, 255);
            glStencilOp(GL_INCR, GL_INCR, GL_INCR);
            bind(clipBuffer);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
            if (l % 2) {
                // The constant 0.5 weighs both sides, so a faded line's pixel is half line colour
                // and half what was there, whatever the vertex alpha.
                glBlendColor(0.5f, 0.5f, 0.5f, 1);
                glBlendFunc(GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR);
                glEnable(GL_BLEND);
            }
            bind(buffers[l]);
            glDrawArrays(GL_LINE_STRIP, 0, Points);
            // OpenGL leaves out the final pixel of a line strip, so the last vertex is drawn once
            // more as a point.
            glDrawArrays(GL_POINTS, Points - 1, 1);
            glDisable(GL_BLEND);
            glDisable(GL_STENCIL_TEST);
        }
        for (int t = 0; t < 2 + 28; ++t) { // axis bands and tick quads, rewritten per tick
            glBindBuffer(GL_ARRAY_BUFFER, buffers[Lines + 1]);
            glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof quad, quad);
            bind(buffers[Lines + 1]);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        uint8_t pixel[4];
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel); // waits for the frame
        // The fastest of the ten frames is kept, which drops first-frame costs and disturbances
        // from other processes.
        best = std::min(best, Milliseconds(start));
    }
    glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
    glDeleteBuffers(1, &clipBuffer);
    glDeleteVertexArrays(1, &vao);
    glDeleteRenderbuffers(2, rb);
    glDeleteFramebuffers(1, &fbo);
    glDeleteProgram(program);
    return best;
}

} // namespace

int main() {
    // Must come before the context is created, as the driver is chosen then. The final 0 keeps a
    // value already set in the environment.
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    layer::GLContext context;
    if (!context.Ok()) {
        std::fprintf(stderr, "gl_bench: %s\n", context.Error().c_str());
        return 1;
    }
    std::string error;
    layer::GLDevice *device = layer::GLDevice::Create(Width, Height, error);
    if (device == nullptr) {
        std::fprintf(stderr, "gl_bench: %s\n", error.c_str());
        return 1;
    }
    PointFolder folder;
    for (int l = 0; l < Lines; ++l) folder.Write(LineName(l), LineFile(l));
    double layerBest = 1e9;
    {
        // The enclosing block ends the host's life before the bare loop runs and before main
        // releases the device handed over here.
        TestHost host(LINOVA_LIBRARY, device);
        host.BasePath = folder.Path;
        host.Create();
        uint32_t chart;
        std::memcpy(&chart, host.Eval(cmd::CreateChart()).Data.data(), 4);
        host.Eval(cmd::SetChartStyle(chart, 1, 0xFF101010));
        host.Eval(cmd::SetChartAxes(chart, cmd::Axes{}));
        for (int l = 0; l < Lines; ++l) {
            uint32_t line;
            std::memcpy(&line, host.Eval(cmd::CreateLine(chart)).Data.data(), 4);
            host.Eval(cmd::LoadLine(line, LineName(l)));
            host.Eval(cmd::SetLineClip(line, 0.05f, 0.05f, 0.95f, 0.95f));
            if (l % 2) host.Eval(cmd::SetLineAlpha(line, 128));
            host.Eval(cmd::ShowLine(line, 1));
        }
        host.Eval(cmd::ShowChart(chart, 1));
        std::vector<uint8_t> pixels;
        for (int frame = 0; frame < Frames; ++frame) {
            const auto start = std::chrono::steady_clock::now();
            // The clears count towards the layer's time, as they do in the bare loop.
            device->BeginFrame();
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1, 0);
            device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
            host.Render(0);
            uint8_t pixel[4];
            // The same one-pixel read as in BareLoop: without it the clock could stop while
            // drawing is still pending, and the two times would not compare.
            glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
            layerBest = std::min(layerBest, Milliseconds(start));
        }
        host.Close();
    }
    const double bare = BareLoop();
    std::printf("renderer: %s\n", context.Renderer().c_str());
    std::printf("chart frame through the layer (with 27 labels): %.1f ms\n", layerBest);
    std::printf("same geometry, bare OpenGL loop (no labels):    %.1f ms\n", bare);
    // The layer's time includes its labels, so they count as overhead here: 55 ms against 50 ms
    // prints 10.0 %.
    std::printf("layer overhead: %.1f %% (goal < 10 %%)\n", 100.0 * (layerBest - bare) / bare);
    // Released while context is still alive; context is destroyed only when main returns.
    device->Release();
    return 0;
}
