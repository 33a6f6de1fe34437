// GLContext - an OpenGL 3.3 core context on EGL's surfaceless platform (Mesa; llvmpipe
// without a GPU). Needs no X server and no window. One context per process is enough
// for a host; it is made current on the creating thread.
#pragma once

#include <string>

namespace layer {

// Binds OpenGL on EGL, creates an OpenGL 3.3 core context on `display` (an EGLDisplay) with
// `config` (an EGLConfig; null for none) and makes it current on `surface` (an EGLSurface;
// null for none). The EGLContext, or null with `error` set.
void *MakeCoreContext(void *display, void *config, void *surface, std::string &error);
// "WHAT failed (EGL error 0x....)" with EGL's latest error.
std::string EglError(const char *what);

class GLContext {
  public:
    // Creates and makes current; on failure Ok() is false and Error() says why.
    GLContext();
    ~GLContext();
    GLContext(const GLContext &) = delete;
    GLContext &operator=(const GLContext &) = delete;

    bool Ok() const { return Context != nullptr; }
    const std::string &Error() const { return Message; }
    // Renderer and version strings, for messages and benchmarks.
    std::string Renderer() const;

  private:
    void *Display = nullptr;
    void *Context = nullptr;
    std::string Message;
};

} // namespace layer
