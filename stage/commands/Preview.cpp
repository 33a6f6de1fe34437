// stage preview: plays a scene in a window in real time with the same renderer as render,
// and reloads it when the scene or a file it loads changes; a scene that does not parse
// (or that a plug-in refuses) is shown as text in the window until it is mended.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#include <d3dx9.h>

#include "Commands.h"
#include "DataConvert.h"
#include "FileWatch.h"
#include "PreviewWindow.h"
#include "Stage.h"
#include "stroke/DeviceStrokes.h"

namespace host {

namespace {

const char *PreviewHelp = R"(usage: stage preview SCENE [options]

Plays SCENE in a window (on the X display that DISPLAY names) in real time, and reloads
it whenever the scene or a file it loads changes; errors show in the window.

keys: space pauses and plays, Left and Right step one frame, Home goes back to the start,
      Escape or q closes the window

options:
  --samples N      samples a pixel, 1, 2, 4 or 8 (default 1)
  --antialias yes|no   lines drawn smooth with one sample a pixel (default yes)
  --size WxH       canvas size, over the scene's own (or 720p, 1080p, 1440p, 4k, square, portrait, story)
  --chart PATH     the chart plug-in (default: LINOVA.so next to stage)
  --camera PATH    the camera plug-in (default: ORBITA.so next to stage)
)";

using Clock = std::chrono::steady_clock;

int Usage(const std::string &message) { return UsageError(message, "preview "); }

class Player {
  public:
    Player(std::string path, SceneOverrides overrides, std::string chart, std::string camera)
        : Path(std::move(path)), Overrides(overrides), ChartLibrary(std::move(chart)), CameraLibrary(std::move(camera)) {}
    ~Player() {
        Playing.reset(); // the plug-ins let go of the device first
        if (Device != nullptr) Device->Release();
    }

    // Reads the scene (and its tables) anew and starts it from frame 0.
    void Load();
    void Run(PreviewWindow &window);

  private:
    bool Restart();
    void Show(unsigned frame);
    void ShowError();
    void Present(PreviewWindow &window);
    std::string Title() const;

    const std::string Path;
    const SceneOverrides Overrides;
    const std::string ChartLibrary, CameraLibrary;
    Scene Script;
    layer::GLDevice *Device = nullptr;
    std::unique_ptr<Stage> Playing;
    unsigned Sent = 0;    // frames the stage has advanced through
    unsigned Current = 0; // the frame on show
    std::string Failure;  // what the window shows instead of the scene
    FileWatch Watch;
};

void Player::Load() {
    RemoveDataFolder(); // tables are converted anew
    const long long started = FileWatch::Now();
    Script = LoadScene(Path, Overrides);
    std::vector<std::string> files = Script.DataFiles;
    files.insert(files.begin(), Path);
    Watch.Watch(files, started);
    Failure = Script.Ok() ? std::string() : Script.ErrorText();
    if (Failure.empty()) Restart();
    Current = 0;
    if (Failure.empty()) Show(0);
}

// A fresh stage (and a device of the scene's size) at frame 0.
bool Player::Restart() {
    Playing.reset();
    std::string error;
    const unsigned samples = Script.Samples != 0 ? Script.Samples : std::min(DefaultSamples, layer::GLDevice::MaxSamples());
    if (Device == nullptr || Device->Width() != Script.Width || Device->Height() != Script.Height ||
        (Device->Samples() > 1) != (samples > 1)) {
        if (Device != nullptr) Device->Release();
        Device = MakeDevice(Script, error);
        if (Device == nullptr) {
            Failure = "cannot render: " + error;
            return false;
        }
    }
    Playing = std::make_unique<Stage>();
    Playing->StrokeWith(stroke::StrokesOn(*Device));
    Sent = 0;
    if (!Playing->Start(Script, Device, ChartLibrary, CameraLibrary, error)) {
        Failure = error;
        Playing.reset();
        return false;
    }
    return true;
}

// Advances to `frame` (from the start again when it lies behind) and draws it.
void Player::Show(unsigned frame) {
    if (!Failure.empty() || Playing == nullptr) return;
    if (frame + 1 < Sent && !Restart()) return;
    std::string error;
    for (; Sent <= frame; ++Sent)
        if (!Playing->Advance(Script.FrameTime(Sent), error)) {
            Failure = error;
            return;
        }
    Current = frame;
    Device->BeginFrame();
    Playing->Draw();
}

// The failure's text, line by line, over a dark red frame.
void Player::ShowError() {
    if (Device == nullptr) {
        Scene fallback; // the default canvas
        std::string error;
        Device = MakeDevice(fallback, error);
        if (Device == nullptr) return;
    }
    Device->BeginFrame();
    Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF401010, 1.0f, 0);
    Device->BeginScene();
    ID3DXFont *font = nullptr;
    const INT height = static_cast<INT>(std::max(14u, Device->Height() / 36));
    if (D3DXCreateFontA(Device, height, 0, FW_NORMAL, 0, 0, DEFAULT_CHARSET, 0, 0, 0, "DejaVu Sans Mono", &font) == D3D_OK) {
        std::istringstream lines("stage: the scene is not shown:\n" + Failure + "\n(fix it and save: the preview reloads)");
        std::string line;
        LONG top = height;
        while (std::getline(lines, line)) {
            RECT r{height, top, static_cast<LONG>(Device->Width()), top + height * 2};
            font->DrawTextA(nullptr, line.c_str(), -1, &r, DT_LEFT | DT_TOP | DT_NOCLIP, 0xFFFFFFFF);
            top += height * 3 / 2;
        }
        font->Release();
    }
    Device->EndScene();
}

void Player::Present(PreviewWindow &window) {
    if (Device == nullptr) return;
    Device->PresentToWindow(window.Width(), window.Height());
    window.Swap();
    window.SetTitle(Title());
}

std::string Player::Title() const {
    char text[160];
    if (!Failure.empty())
        std::snprintf(text, sizeof text, "stage preview: %s (error)", Path.c_str());
    else
        std::snprintf(text, sizeof text, "stage preview: %s  %.2f s  frame %u/%u", Path.c_str(),
                      Script.FrameTime(Current) / 1000.0, Current, Script.FrameCount() - 1);
    return text;
}

void Player::Run(PreviewWindow &window) {
    bool paused = false, dirty = true;
    Clock::time_point playStart = Clock::now();
    unsigned playFrom = 0;
    while (!Interrupted) {
        const unsigned last = Script.FrameCount() - 1;
        unsigned wanted = Current;
        switch (window.NextKey()) {
        case PreviewWindow::Key::Quit: return;
        case PreviewWindow::Key::Space:
            paused = !paused;
            playFrom = Current, playStart = Clock::now();
            dirty = true;
            break;
        case PreviewWindow::Key::Left: paused = true, wanted = Current > 0 ? Current - 1 : 0; break;
        case PreviewWindow::Key::Right: paused = true, wanted = std::min(last, Current + 1); break;
        case PreviewWindow::Key::Home: wanted = 0, playFrom = 0, playStart = Clock::now(); break;
        case PreviewWindow::Key::NoKey: break;
        }
        if (Watch.Changed()) {
            usleep(100000); // let an editor finish writing
            Load();
            playFrom = 0, playStart = Clock::now();
            wanted = 0;
            dirty = true;
        }
        if (!paused && Failure.empty()) {
            const double seconds = std::chrono::duration<double>(Clock::now() - playStart).count();
            wanted = playFrom + static_cast<unsigned>(seconds * Script.Fps);
            if (wanted > last) { // play again from the start
                wanted = 0, playFrom = 0, playStart = Clock::now();
            }
        }
        if (wanted != Current || dirty) {
            if (Failure.empty()) Show(wanted);
            if (!Failure.empty()) ShowError();
            Present(window);
            dirty = false;
        }
        usleep(static_cast<useconds_t>(std::min(20000.0, 500000.0 / Script.Fps)));
    }
}

} // namespace

int PreviewCommand(const std::vector<std::string> &args) {
    std::string scenePath, chart = ProgramFolder() + "LINOVA.so", camera = ProgramFolder() + "ORBITA.so";
    SceneOverrides overrides;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--help" || a == "-h") {
            std::printf("%s", PreviewHelp);
            return Success;
        } else if (a == "--samples") {
            if (!hasValue || (overrides.Samples = static_cast<unsigned>(std::atoi(args[++i].c_str()))) == 0 ||
                !ValidSamples(overrides.Samples))
                return Usage("--samples needs 1, 2, 4 or 8");
        } else if (a == "--antialias") {
            if (!hasValue || (args[i + 1] != "yes" && args[i + 1] != "no")) return Usage("--antialias needs yes or no");
            overrides.Antialias = args[++i] == "yes";
        } else if (a == "--size") {
            if (!hasValue || !ParseSize(args[++i], overrides.Width, overrides.Height))
                return Usage("--size needs WIDTHxHEIGHT, for example 1280x720, or a preset such as 1080p or story");
        } else if (a == "--chart" || a == "--camera") {
            if (!hasValue) return Usage(a + " needs a library path");
            (a == "--chart" ? chart : camera) = args[++i];
        } else if (!a.empty() && a[0] == '-') {
            return Usage("unknown option " + a);
        } else if (scenePath.empty()) {
            scenePath = a;
        } else {
            return Usage("more than one scene: " + a);
        }
    }
    if (scenePath.empty()) return Usage("preview needs a scene");
    const char *display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::fprintf(stderr, "stage: preview needs a display, and DISPLAY is not set; render to a file instead "
                             "(stage render %s -o out.webp), or use render --watch\n",
                     scenePath.c_str());
        return RuntimeFailure;
    }
    Player player(scenePath, overrides, chart, camera);
    const Scene first = LoadScene(scenePath, overrides);
    PreviewWindow window(first.Width, first.Height, "stage preview: " + scenePath);
    if (!window.Ok()) {
        std::fprintf(stderr, "stage: cannot open the preview window on %s: %s\n", display, window.Error().c_str());
        return RuntimeFailure;
    }
    player.Load();
    player.Run(window);
    return Success;
}

} // namespace host
