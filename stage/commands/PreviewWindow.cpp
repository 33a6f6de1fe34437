#include "PreviewWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "GLContext.h"

namespace host {

using layer::EglError;

PreviewWindow::PreviewWindow(unsigned width, unsigned height, const std::string &title)
    : CurrentWidth(width), CurrentHeight(height) {
    Display *x = XOpenDisplay(nullptr);
    if (x == nullptr) {
        Message = "cannot open the X display";
        return;
    }
    XDisplay = x;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = getPlatformDisplay != nullptr ? getPlatformDisplay(EGL_PLATFORM_X11_KHR, x, nullptr)
                                                       : eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(x));
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        Message = "no EGL on the X display: " + EglError("eglInitialize");
        return;
    }
    EglDisplay = display;
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE, 8,
                             EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLConfig config;
    EGLint found = 0;
    if (!eglChooseConfig(display, wanted, &config, 1, &found) || found == 0) {
        Message = "no EGL configuration for an OpenGL window";
        return;
    }
    EGLint visualId = 0;
    eglGetConfigAttrib(display, config, EGL_NATIVE_VISUAL_ID, &visualId);
    XVisualInfo pattern{};
    pattern.visualid = static_cast<VisualID>(visualId);
    int count = 0;
    XVisualInfo *visual = XGetVisualInfo(x, VisualIDMask, &pattern, &count);
    if (visual == nullptr) {
        Message = "no X visual for the EGL configuration";
        return;
    }
    const ::Window root = RootWindow(x, visual->screen);
    XSetWindowAttributes attributes{};
    Colormap = XCreateColormap(x, root, visual->visual, AllocNone);
    attributes.colormap = Colormap;
    attributes.event_mask = KeyPressMask | StructureNotifyMask | ExposureMask;
    Window = XCreateWindow(x, root, 0, 0, width, height, 0, visual->depth, InputOutput, visual->visual,
                           CWColormap | CWEventMask, &attributes);
    XFree(visual);
    Atom deleteAtom = XInternAtom(x, "WM_DELETE_WINDOW", False);
    DeleteAtom = deleteAtom;
    XSetWMProtocols(x, Window, &deleteAtom, 1);
    XStoreName(x, Window, title.c_str());
    XMapWindow(x, Window);
    XFlush(x);

    Surface = eglCreateWindowSurface(display, config, static_cast<EGLNativeWindowType>(Window), nullptr);
    if (Surface == EGL_NO_SURFACE) {
        Surface = nullptr;
        Message = "no EGL window surface: " + EglError("eglCreateWindowSurface");
        return;
    }
    Context = layer::MakeCoreContext(display, config, Surface, Message);
    if (Context != nullptr) eglSwapInterval(display, 0); // the preview paces itself
}

PreviewWindow::~PreviewWindow() {
    if (EglDisplay != nullptr) {
        eglMakeCurrent(EglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (Context != nullptr) eglDestroyContext(EglDisplay, Context);
        if (Surface != nullptr) eglDestroySurface(EglDisplay, Surface);
        // Not terminated: as with the off-screen context, that unloads Mesa's driver and
        // leaves blocks of its own behind, and the process ends with the window anyway.
    }
    if (XDisplay != nullptr) {
        auto *x = static_cast<Display *>(XDisplay);
        if (Window != 0) XDestroyWindow(x, Window);
        if (Colormap != 0) XFreeColormap(x, Colormap);
        XCloseDisplay(x);
    }
}

void PreviewWindow::SetTitle(const std::string &title) {
    XStoreName(static_cast<Display *>(XDisplay), Window, title.c_str());
    XFlush(static_cast<Display *>(XDisplay));
}

PreviewWindow::Key PreviewWindow::NextKey() {
    auto *x = static_cast<Display *>(XDisplay);
    while (XPending(x) > 0) {
        XEvent e;
        XNextEvent(x, &e);
        if (e.type == ConfigureNotify) {
            CurrentWidth = static_cast<unsigned>(e.xconfigure.width);
            CurrentHeight = static_cast<unsigned>(e.xconfigure.height);
        } else if (e.type == ClientMessage && static_cast<unsigned long>(e.xclient.data.l[0]) == DeleteAtom) {
            return Key::Quit;
        } else if (e.type == KeyPress) {
            switch (XLookupKeysym(&e.xkey, 0)) {
            case XK_space: return Key::Space;
            case XK_Left: return Key::Left;
            case XK_Right: return Key::Right;
            case XK_Home: return Key::Home;
            case XK_Escape:
            case XK_q: return Key::Quit;
            default: break;
            }
        }
    }
    return Key::NoKey;
}

void PreviewWindow::Swap() { eglSwapBuffers(EglDisplay, Surface); }

} // namespace host
