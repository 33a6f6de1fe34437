#include "GLContext.h"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <cstring>

namespace layer {

std::string EglError(const char *what) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (EGL error 0x%04X)", what, eglGetError());
    return text;
}

void *MakeCoreContext(void *display, void *config, void *surface, std::string &error) {
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = "no OpenGL on EGL: " + EglError("eglBindAPI");
        return nullptr;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    const auto egl = static_cast<EGLDisplay>(display);
    EGLContext context = eglCreateContext(egl, config != nullptr ? static_cast<EGLConfig>(config) : EGL_NO_CONFIG_KHR,
                                          EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        error = "no OpenGL 3.3 core context: " + EglError("eglCreateContext");
        return nullptr;
    }
    const auto drawable = surface != nullptr ? static_cast<EGLSurface>(surface) : EGL_NO_SURFACE;
    if (!eglMakeCurrent(egl, drawable, drawable, context)) {
        eglDestroyContext(egl, context);
        error = "cannot use the OpenGL context: " + EglError("eglMakeCurrent");
        return nullptr;
    }
    return context;
}

GLContext::GLContext() {
    const char *extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (extensions == nullptr || std::strstr(extensions, "EGL_MESA_platform_surfaceless") == nullptr) {
        Message = "no EGL display: the EGL_MESA_platform_surfaceless platform is missing (install libegl-mesa0 "
                  "and libgl1-mesa-dri)";
        return;
    }
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        Message = "no EGL display: eglGetPlatformDisplayEXT is missing";
        return;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        Message = "no EGL display: " + EglError("eglInitialize");
        return;
    }
    Display = display;
    Context = MakeCoreContext(display, nullptr, nullptr, Message);
}

GLContext::~GLContext() {
    if (Display == nullptr) return;
    auto display = static_cast<EGLDisplay>(Display);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (Context != nullptr) eglDestroyContext(display, static_cast<EGLContext>(Context));
    // The display stays initialised: terminating it unloads Mesa's driver, which leaves a
    // few of its blocks unreachable, and the process is about to end with it anyway.
}

std::string GLContext::Renderer() const {
    if (!Ok()) return {};
    const auto *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
    const auto *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    return std::string(renderer ? renderer : "?") + ", OpenGL " + (version ? version : "?");
}

} // namespace layer
