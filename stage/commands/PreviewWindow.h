// PreviewWindow: an X11 window with an OpenGL 3.3 core context on it through EGL, for
// stage's live preview. The context is current on the creating thread; the GL device
// renders off-screen as always and copies each frame onto the window.
#pragma once

#include <string>

namespace host {

class PreviewWindow {
  public:
    enum class Key { NoKey, Space, Left, Right, Home, Quit };

    // Opens the window on $DISPLAY; on failure Ok() is false and Error() says why.
    PreviewWindow(unsigned width, unsigned height, const std::string &title);
    ~PreviewWindow();
    PreviewWindow(const PreviewWindow &) = delete;
    PreviewWindow &operator=(const PreviewWindow &) = delete;

    bool Ok() const { return Context != nullptr; }
    const std::string &Error() const { return Message; }
    void SetTitle(const std::string &title);
    // The next key the user pressed (or the window being closed); NoKey when no event waits.
    Key NextKey();
    // Shows what was drawn on framebuffer 0.
    void Swap();
    unsigned Width() const { return CurrentWidth; }
    unsigned Height() const { return CurrentHeight; }

  private:
    void *XDisplay = nullptr;
    unsigned long Window = 0, Colormap = 0, DeleteAtom = 0;
    void *EglDisplay = nullptr, *Surface = nullptr, *Context = nullptr;
    unsigned CurrentWidth, CurrentHeight;
    std::string Message;
};

} // namespace host
