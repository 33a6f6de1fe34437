// stage - the reference host: turns scene scripts into chart animations with the chart
// and camera plug-ins, rendered headlessly with OpenGL.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "CheckData.h"
#include "Commands.h"
#include "DataConvert.h"
#include "FileWatch.h"
#include "FramePipeline.h"
#include "GLContext.h"
#include "GLDevice.h"
#include "ImageOutput.h"
#include "NumericLocale.h"
#include "Regional.h"
#include "stroke/DeviceStrokes.h"
#include "Scene.h"
#include "Stage.h"
#include "TableProgress.h"
#include "encode/StraightAlpha.h"

using namespace host;

namespace {

// Turns the command line into an exit code: main picks a command, and render gathers its options
// into a RenderJob that RenderOnce carries out. RenderOnce loads the scene, makes the sink, then
// the GL context and device, shows the sink any sample frames, and lets PlayFrames advance a Stage
// from frame 0 and pass pixels through a FramePipeline. The teardown order matters: a Stage
// finishes before the device it draws on is released. With --watch the same render repeats until
// the Interrupted flag is set, the flag that also ends the frame loops early.
const char *MainHelp = R"(stage - renders chart animations from scene scripts

usage:
  stage render SCENE -o OUT [options]   render the scene to OUT
  stage preview SCENE [options]         play the scene in a window, live as its files change
  stage check SCENE                     parse and check a scene without rendering
  stage check-data FILE                 read a point file as the chart plug-in does
  stage convert TABLE -o FILE x=COL y=COL   write two columns of a CSV file as a point file
  stage batch local|submit SCENE -o OUT  render in parts: parallel processes, or a Slurm job array
  stage COMMAND --help                  help on one command

scene statements (docs/scene-language.md says each one's parameters and defaults):
  canvas fps duration background samples antialias   settings of the whole scene
  theme light|dark|newsroom|minimal (or: theme file=PATH)   the look the scene starts from
  at TIME / after TIME                 the time of the statements that follow
  chart move range style axes font     charts, as the chart plug-in draws them
  line load clip offset alpha          lines; show, hide and destroy for both
  camera look announce withdraw        camera slots
  raw chart|camera HEX...              a command block given in hex

the chart layer stage draws around charts it lays out in the frame (all of them, unless
the scene says layout none, moves the main camera or moves the chart itself):
  layout columns=N margin=LEN gap=LEN text=SCALE font=FACE   (or: layout none)
  place CHART left=LEN top=LEN width=LEN height=LEN          LEN: pixels, or 25% of the canvas
  title CHART text=".." subtitle=".." source=".." size=PT subtitle-size=PT source-size=PT
  xaxis CHART at=bottom|top|both|zero|none   yaxis CHART at=left|right|both|zero|none
        grid=yes|no line=yes|no title=".." format=auto|number|si|percent|date
        dates="%b %Y" decimals=N prefix=$ suffix=" ppm" step=N size=PT
  legend CHART at=auto|top-left|top-right|bottom-left|bottom-right|right|lines|none
  label LINE text=".." color=#RRGGBB
  autoscale CHART x=data|given y=data|follow|given pad=5% zero=yes|no over=TIME

exit codes: 0 success, 1 a runtime failure, 2 bad usage or a bad scene
)";

const char *RenderHelp = R"(usage: stage render SCENE -o OUT [options]

OUT decides what is written:
  NAME.png       one still (the last frame, or the one at --at)
  FOLDER/        numbered PNG frames (frame-00000.png, ...)
  NAME.webp      an animated WebP
  NAME.gif       an animated GIF, written by stage itself (one palette from sampled frames, looping)
  NAME.mp4, NAME.webm, NAME.mov   a video through the ffmpeg program
A background with alpha below FF (background #FFFFFF00) makes transparent frames in the
outputs that keep alpha: PNG, WebP, WebM (VP9) and MOV (ProRes 4444).

options:
  --at TIME        the still's time, for example 2.5s or 800ms
  --size WxH       canvas size, over the scene's own (or 720p, 1080p, 1440p, 4k, square, portrait, story)
  --fps N          frame rate, over the scene's own
  --samples N      samples a pixel, 1, 2, 4 or 8 (default 1); more samples smooth the
                   edges of filled shapes too, at a cost
  --antialias yes|no   lines drawn smooth with one sample a pixel (default yes)
  --chart PATH     the chart plug-in (default: LINOVA.so next to stage)
  --camera PATH    the camera plug-in (default: ORBITA.so next to stage)
  --frames A..B    only frames A to B: into a folder of frames, numbered as in the whole
                   animation and the same bytes, or as a video of their own whose first
                   frame is a key frame (to split a render over machines: stage batch)
  --base FOLDER    find the files the scene loads in FOLDER instead of the scene's own folder
  --quality Q      0 to 100: a lossy WebP at that quality (default lossless, which is
                   faster), or the video's quality (default visually lossless)
  --encoders N     encoder threads (default one a core; 0 encodes on the drawing thread)
  --verbose        what was found in tables (separators, dates), time to the first frame
                   (reading and converting included), drawing and waiting times, peak memory
  --profile        where a frame's time goes: clear, draw, stencil, resolve, read-back (each
                   waited for on its own, so the render runs slower), conversion, compression
                   and writing on the encoder threads, ffmpeg's own CPU
  --quiet          no progress bar
  --strict         exit 1 when the plug-ins leave memory behind
  --watch          render again whenever the scene or a file it loads changes (Ctrl-C ends)
)";

const char *CheckHelp = R"(usage: stage check SCENE

Parses and checks SCENE as render would, reads every point file it loads as the chart
plug-in will, and lists every error as file:line:column (a missing file, a line that stops
a load).
)";

const char *CheckDataHelp = R"(usage: stage check-data FILE

Reads a point file (x TAB y TAB RRGGBBAA, lines ended by CR LF, '.' before decimals) with
the chart plug-in's own rules, says how many points load and, where loading stops early, at
which line and why.
)";

} // namespace

// Zero samples means neither the scene nor the command line chose a number, so the default
// applies, lowered to what the device can do. A number that was chosen is passed on as it is,
// without that limit. On failure the result is null with the reason in `error`; otherwise the
// caller owns the device and ends it with Release().
layer::GLDevice *host::MakeDevice(const Scene &scene, std::string &error) {
    const unsigned samples = scene.Samples != 0 ? scene.Samples : std::min(DefaultSamples, layer::GLDevice::MaxSamples());
    // stage draws every plane with the depth test off, in order: its targets need a stencil
    // (clipping), not a depth buffer.
    return layer::GLDevice::Create(scene.Width, scene.Height, error, static_cast<D3DMULTISAMPLE_TYPE>(samples),
                                   layer::GLDevice::Depth::StencilOnly);
}

// Keeps the final slash, so a file name can be appended directly: "/opt/stage/stage" gives
// "/opt/stage/". When the link cannot be read the result is the current folder, "./".
std::string host::ProgramFolder() {
    char buffer[4096];
    // readlink writes no terminating zero, so the string below is built from the returned length,
    // not from the buffer alone.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "./";
    std::string path(buffer, static_cast<size_t>(n));
    return path.substr(0, path.find_last_of('/') + 1);
}

// `command` carries its own trailing space: "render " yields 'stage render --help', while ""
// yields 'stage --help'. The exit code is returned so that a caller can report and leave in one
// statement.
int host::UsageError(const std::string &message, const char *command) {
    std::fprintf(stderr, "stage: %s (see 'stage %s--help')\n", message.c_str(), command);
    return BadUsage;
}

namespace {

// ---- render ----


class Progress {
  public:
    Progress(unsigned total, bool show) : Total(total), Show(show), Start(std::chrono::steady_clock::now()) {}
    // `done` runs from 1 to Total, as PlayFrames calls this after handing over a frame it counted
    // in advance. With 45 of 180 frames done after 3 s, the rate is 15 fps, 135 / 15 = 9 s are
    // left, and 7 of the 30 cells are filled (7.5 cut down).
    void Step(unsigned done) {
        if (!Show) return;
        const double elapsed = Seconds();
        const double rate = elapsed > 0 ? done / elapsed : 0;
        const double left = rate > 0 ? (Total - done) / rate : 0;
        const int width = 30, filled = static_cast<int>(width * static_cast<double>(done) / Total);
        // The carriage return redraws the bar in place, and the newline comes only with the last
        // frame. That is why messages printed during the frame loop start with a newline of their
        // own.
        std::fprintf(stderr, "\r[%s%s] %u/%u frames  %.1f fps  %.0f s left ", std::string(filled, '#').c_str(),
                     std::string(width - filled, '.').c_str(), done, Total, rate, left);
        if (done == Total) std::fprintf(stderr, "\n");
    }
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    }

  private:
    unsigned Total;
    bool Show;
    std::chrono::steady_clock::time_point Start;
};

// What one render does, from the command line.
struct RenderJob {
    std::string ScenePath, Out, ChartLibrary, CameraLibrary;
    // HasAt tells a given time from none, because an At of 0 is a valid time (the first frame).
    bool Quiet = false, Strict = false, HasAt = false;
    // In milliseconds; RenderOnce turns it into a frame number once the scene's frame rate is
    // known.
    uint32_t At = 0;
    SceneOverrides Overrides;
    bool Verbose = false, HasFrames = false, Profile = false;
    // Both ends are included, and they count only when HasFrames is set. LastFrame may lie past
    // the scene's end, where RenderOnce cuts it, but a FirstFrame past the end is an error.
    unsigned FirstFrame = 0, LastFrame = 0;
    // -1 means no --quality was given; a given one is 0 to 100.
    int WebpQuality = -1;
    unsigned Encoders = FramePipeline::DefaultEncoders();
};

// "A..B" with A <= B.
bool ParseFrameRange(const std::string &text, unsigned &first, unsigned &last) {
    const size_t dots = text.find("..");
    if (dots == std::string::npos || dots == 0 || dots + 2 >= text.size()) return false;
    const std::string a = text.substr(0, dots), b = text.substr(dots + 2);
    // Digits alone rule out signs and spaces, and at most nine of them keep the value at or below
    // 999,999,999. So stoul cannot throw, the casts lose nothing, and LastFrame + 1 cannot wrap
    // later.
    if (a.find_first_not_of("0123456789") != std::string::npos || b.find_first_not_of("0123456789") != std::string::npos ||
        a.size() > 9 || b.size() > 9)
        return false;
    first = static_cast<unsigned>(std::stoul(a));
    last = static_cast<unsigned>(std::stoul(b));
    return first <= last;
}

// A whole number from `low` to `high` in `text` (which may be missing).
bool WholeNumber(const std::string *text, long low, long high, long &number) {
    if (text == nullptr || text->empty()) return false;
    char *end = nullptr;
    number = std::strtol(text->c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "80x" fails on the end test. A number
    // too large for a long comes back as the limit of the type and fails the range test.
    return *end == '\0' && number >= low && number <= high;
}

// The largest resident set of this process so far, in bytes.
size_t PeakMemory() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in KiB, hence the factor.
    return static_cast<size_t>(usage.ru_maxrss) * 1024;
}

int RenderOnce(const RenderJob &job, std::vector<std::string> &dataFiles);

// --watch: renders, then again whenever the scene or a file it loads changes, until Ctrl-C.
int RenderAndWatch(const RenderJob &job) {
    CatchInterrupts();
    int status = Success;
    FileWatch watch;
    while (!Interrupted) {
        std::vector<std::string> files;
        // Taken before the scene is read, so the time given to Watch lies before every read of
        // this round. A time taken after the render would also lie after edits saved while it ran.
        const long long started = FileWatch::Now();
        status = RenderOnce(job, files);
        // The scene goes in front of the files it loads and is watched even if it did not parse;
        // the message below subtracts it from the count.
        files.insert(files.begin(), job.ScenePath);
        watch.Watch(files, started);
        std::fprintf(stderr, "stage: watching %s and %zu data files for changes (Ctrl-C ends)\n", job.ScenePath.c_str(),
                     files.size() - 1);
        while (!Interrupted && !watch.Changed()) usleep(150000);
        usleep(100000); // let an editor finish writing
        RemoveDataFolder(); // the next render converts its tables anew
    }
    return status;
}

// Walks the arguments once, then checks the whole request before any file is read, so a usage
// mistake costs no loading. An option given twice keeps its last value, but a second scene is an
// error.
int Render(const std::vector<std::string> &args) {
    std::string scenePath, out, chartLibrary = ProgramFolder() + "LINOVA.so", cameraLibrary = ProgramFolder() + "ORBITA.so";
    bool quiet = false, strict = false, hasAt = false, watch = false;
    uint32_t at = 0;
    SceneOverrides overrides;
    // Options with no local variable of their own are stored here directly; the locals are added
    // after the loop, when `job` is made from it.
    RenderJob extra;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // Takes the argument after the option and moves `i` past it, so the loop does not see it
        // again. It must be called at most once an option. The value is taken even if it begins
        // with '-', and null means the arguments ended.
        auto value = [&](const char *option) -> const std::string * {
            if (i + 1 >= args.size()) return nullptr;
            (void)option;
            return &args[++i];
        };
        if (a == "--help" || a == "-h") {
            std::printf("%s", RenderHelp);
            return Success;
        } else if (a == "-o" || a == "--output") {
            const std::string *v = value("-o");
            if (v == nullptr) return UsageError("-o needs the output", "render ");
            out = *v;
        } else if (a == "--at") {
            const std::string *v = value("--at");
            std::string why;
            if (v == nullptr || !ParseTime(*v, at, why)) return UsageError(("--at needs a time: " + why), "render ");
            hasAt = true;
        } else if (a == "--size") {
            const std::string *v = value("--size");
            if (v == nullptr || !ParseSize(*v, overrides.Width, overrides.Height))
                return UsageError("--size needs WIDTHxHEIGHT, for example 1280x720, or a preset such as 1080p or story", "render ");
        } else if (a == "--fps") {
            const std::string *v = value("--fps");
            // atof gives 0 for text that is no number, so the test for a rate above 0 refuses that
            // as well.
            if (v == nullptr || (overrides.Fps = std::atof(v->c_str())) <= 0 || overrides.Fps > 240)
                return UsageError("--fps needs a frame rate above 0 up to 240", "render ");
        } else if (a == "--samples") {
            const std::string *v = value("--samples");
            // atoi gives 0 for text that is no number, and 0 elsewhere means "not chosen" (see
            // MakeDevice), so it is refused here before the list of valid counts is asked.
            if (v == nullptr || (overrides.Samples = static_cast<unsigned>(std::atoi(v->c_str()))) == 0 ||
                !ValidSamples(overrides.Samples))
                return UsageError("--samples needs 1, 2, 4 or 8", "render ");
        } else if (a == "--antialias") {
            const std::string *v = value("--antialias");
            if (v == nullptr || (*v != "yes" && *v != "no")) return UsageError("--antialias needs yes or no", "render ");
            overrides.Antialias = *v == "yes";
        } else if (a == "--chart" || a == "--camera") {
            const std::string *v = value(a.c_str());
            if (v == nullptr) return UsageError((a + " needs a library path"), "render ");
            (a == "--chart" ? chartLibrary : cameraLibrary) = *v;
        } else if (a == "--frames") {
            const std::string *v = value("--frames");
            if (v == nullptr || !ParseFrameRange(*v, extra.FirstFrame, extra.LastFrame))
                return UsageError("--frames needs FIRST..LAST, for example 0..44", "render ");
            extra.HasFrames = true;
        } else if (a == "--base") {
            const std::string *v = value("--base");
            if (v == nullptr || v->empty()) return UsageError("--base needs a folder", "render ");
            overrides.Folder = *v;
        } else if (a == "--quality") {
            long q;
            if (!WholeNumber(value("--quality"), 0, 100, q))
                return UsageError("--quality needs a number from 0 to 100", "render ");
            extra.WebpQuality = static_cast<int>(q);
        } else if (a == "--encoders") {
            long n;
            if (!WholeNumber(value("--encoders"), 0, 64, n))
                return UsageError("--encoders needs a number from 0 to 64", "render ");
            extra.Encoders = static_cast<unsigned>(n);
        } else if (a == "--verbose" || a == "-v") {
            extra.Verbose = true;
        } else if (a == "--profile") {
            extra.Profile = true;
        } else if (a == "--quiet" || a == "-q") {
            quiet = true;
        } else if (a == "--strict") {
            strict = true;
        } else if (a == "--watch") {
            watch = true;
        } else if (!a.empty() && a[0] == '-') {
            return UsageError(("unknown option " + a), "render ");
        } else if (scenePath.empty()) {
            scenePath = a;
        } else {
            return UsageError(("more than one scene: " + a), "render ");
        }
    }
    if (scenePath.empty()) return UsageError("render needs a scene", "render ");
    if (out.empty()) return UsageError("render needs -o OUT", "render ");
    if (!KnownOutput(out))
        return UsageError("cannot tell what to write from '" + out +
                         "': use a name ending in .png, .webp, .mp4, .webm, .mov or .gif, or a folder ending in '/'",
                     "render ");
    // A still or a single animated image cannot be made of a part of the frames, so this
    // combination is refused before the scene is loaded.
    if (extra.HasFrames && !WritesSlices(out))
        return UsageError("--frames needs a folder of frames (-o FOLDER/) or a video (.mp4, .webm, .mov) as the output", "render ");
    RenderJob job = extra;
    job.ScenePath = scenePath, job.Out = out, job.ChartLibrary = chartLibrary, job.CameraLibrary = cameraLibrary;
    job.Quiet = quiet, job.Strict = strict, job.HasAt = hasAt, job.At = at, job.Overrides = overrides;
    std::vector<std::string> dataFiles;
    // Only the watching loop needs the list of data files; a single render fills it and drops it.
    return watch ? RenderAndWatch(job) : RenderOnce(job, dataFiles);
}

// Milliseconds a frame for each part of the render: the driver's parts, timed one by one,
// then the encoder threads' (CPU, on any thread) and the sink's own.
void PrintProfile(const layer::GLDevice::FrameTimes &gl, const FramePipeline &pipeline, const FrameSink &sink) {
    const double frames = std::max(1u, gl.Frames);
    auto row = [&](const char *part, double seconds) { std::printf("  %-22s %7.2f\n", part, seconds * 1e3 / frames); };
    std::printf("profile, ms a frame (each GL part waited for on its own):\n");
    row("clear", gl.Clear);
    row("draw", gl.Draw);
    row("stencil", gl.Stencil);
    row("resolve", gl.Resolve);
    row("read-back", gl.ReadBack);
    double parts = 0;
    for (const FrameSink::TimedPart &part : sink.Parts()) {
        row(part.Name, part.Seconds);
        // Only parts measured inside encoding are taken off the encoding total, so they are not
        // counted twice. With 3 s of encoding and such parts of 1 s and 1.5 s, "the rest" is 0.5
        // s, or 5.00 ms a frame over 100 frames.
        if (part.InEncode) parts += part.Seconds;
    }
    // Separately measured times can add up to slightly more than the total, so the rest is held at
    // 0.
    row(parts > 0 ? "encoding, the rest" : "encoding", std::max(0.0, pipeline.EncodeTime() - parts));
    row("writing", pipeline.WriteTime());
}

// Shows the sink the frames it looks at before the render (a GIF's palette is chosen from
// them): a stage of its own plays the scene up to the last of them and draws only those.
// A failure here leaves the sink without them (a GIF then gives each frame a palette of its
// own); the render itself meets and reports whatever failed.
void ShowSamples(const RenderJob &job, const Scene &scene, unsigned end, layer::GLDevice &device, FrameSink &sink,
                 bool alpha) {
    // The frame numbers must rise without repeats: the loop below goes forward once and compares
    // each frame with samples[next] only.
    const std::vector<unsigned> samples = sink.SampleFrames(end);
    if (samples.empty()) return;
    std::string error;
    Stage stage;
    stage.KeepAlpha(alpha);
    stage.StrokeWith(stroke::StrokesOn(device));
    bool ok = stage.Start(scene, &device, job.ChartLibrary, job.CameraLibrary, error);
    std::vector<uint8_t> rgba;
    size_t next = 0;
    // Starts at frame 0 even if the first sample is late, because the stage reaches a moment by
    // being advanced through the frames before it. Frames between samples are advanced but not
    // drawn.
    for (unsigned k = 0; ok && next < samples.size() && !Interrupted; ++k) {
        ok = stage.Advance(scene.FrameTime(k), error);
        if (!ok || k != samples[next]) continue;
        device.BeginFrame();
        stage.Draw();
        // Submits and reads back in one go, without the overlap PlayFrames uses, as only a few
        // frames are drawn here.
        device.ReadSubmitted(device.SubmitFrame(), rgba);
        if (alpha) StraightenAlpha(rgba.data(), rgba.size() / 4);
        ++next;
        // The second argument tells the sink that this was the last sample; `next` was raised just
        // above, so it equals the count exactly then.
        ok = sink.Sample(rgba.data(), next == samples.size(), error);
    }
    stage.Finish(); // the render that follows reports what the plug-ins leave behind
}

// Plays the scene from time 0 and hands the frames the sink wants to the pipeline; frames it
// does not want are advanced (commands and Go calls) but not drawn. `started`: when the
// render began reading its scene, which took `loading` seconds. With `alpha` the frames keep
// theirs, drawn premultiplied and made straight before they go.
int PlayFrames(const RenderJob &job, const Scene &scene, unsigned end, Stage &stage, layer::GLDevice &device,
               FrameSink &sink, bool alpha, std::chrono::steady_clock::time_point started, double loading) {
    // Four bytes a pixel: 1920x1080 takes 8,294,400 bytes a frame. The size_t comes first so that
    // the product is worked out in that type. The pipeline holds a reference to the sink, and
    // being local here it is gone before RenderOnce resets the sink.
    FramePipeline pipeline(sink, job.Encoders, size_t{scene.Width} * scene.Height * 4);
    unsigned wanted = 0;
    // Counted beforehand so that the progress bar has the number of frames that will be drawn,
    // which can be less than `end`.
    for (unsigned k = 0; k < end; ++k) wanted += sink.Wants(k) ? 1 : 0;
    // The bar needs a terminal, so output sent to a log file is not filled with redrawn lines.
    Progress progress(wanted, !job.Quiet && isatty(STDERR_FILENO));
    std::string error;
    double drawing = 0, firstFrame = -1;
    unsigned drawn = 0;
    int status = Success;
    // Each frame is read back after the next one is drawn: the driver finishes frame k
    // while frame k+1 is being drawn.
    Frame pending;
    // -1 means no frame is waiting to be read back. Otherwise this is the target holding the
    // pixels of `pending`.
    int pendingTarget = -1;
    // Reads the waiting frame back and gives it to the encoders; to be called only while
    // pendingTarget is 0 or more. It returns false after printing the error, and the caller then
    // just leaves with RuntimeFailure.
    auto handOver = [&]() {
        // The pixels go into the buffer of a frame already written, once there is room.
        if (!pipeline.WaitForRoom(error)) {
            std::fprintf(stderr, "\nstage: %s\n", error.c_str());
            return false;
        }
        pending.Rgba = pipeline.Buffer();
        // The clock starts after WaitForRoom, so time spent waiting for encoders is not counted as
        // drawing; the pipeline reports it apart as Waited().
        const auto t0 = std::chrono::steady_clock::now();
        device.ReadSubmitted(pendingTarget, pending.Rgba);
        // Done on the drawing thread before Put, because after Put the buffer belongs to the
        // pipeline.
        if (alpha) StraightenAlpha(pending.Rgba.data(), pending.Rgba.size() / 4);
        pendingTarget = -1;
        drawing += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Set once, while still -1, and measured from the start of the scene's loading, not from
        // the start of the loop.
        if (firstFrame < 0) firstFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!pipeline.Put(std::move(pending), error)) {
            std::fprintf(stderr, "\nstage: %s\n", error.c_str());
            return false;
        }
        progress.Step(++drawn);
        return true;
    };
    for (unsigned k = 0; k < end && !Interrupted; ++k) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!stage.Advance(scene.FrameTime(k), error)) {
            std::fprintf(stderr, "%s%s\n", job.Quiet ? "" : "\n", error.c_str());
            return RuntimeFailure;
        }
        // Comes after Advance, so a frame the sink skips has still moved the stage on and later
        // frames look as they do in a full render.
        if (!sink.Wants(k)) continue;
        Frame frame;
        frame.Index = k;
        frame.Time = scene.FrameTime(k);
        device.BeginFrame();
        stage.Draw();
        const int target = device.SubmitFrame();
        // Added before the hand-over, which times its own reading; the other order would count
        // that reading twice and include the wait for room.
        drawing += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Frame 0 finds nothing waiting and becomes the pending one. Frame 1 is drawn and
        // submitted, then frame 0 is read, and frame 1 waits in its place. The new target is kept
        // in `target` meanwhile because handOver still needs the old one.
        if (pendingTarget >= 0 && !handOver()) return RuntimeFailure;
        pending = std::move(frame);
        pendingTarget = target;
        // With one target the next frame is drawn where this one is: it is read now.
        if (device.SingleTarget() && !handOver()) return RuntimeFailure;
    }
    // The loop leaves its last frame waiting when there is more than one target, and without this
    // call that frame would be missing from the output.
    if (pendingTarget >= 0 && !Interrupted && !handOver()) return RuntimeFailure;
    if (Interrupted) {
        std::fprintf(stderr, "\nstage: stopped\n");
        return RuntimeFailure;
    }
    // The pipeline has to finish first, since frames may still be queued for the sink. If it
    // fails, the sink's Finish is not called.
    if (!pipeline.Finish(error) || !sink.Finish(error)) {
        std::fprintf(stderr, "stage: %s\n", error.c_str());
        return RuntimeFailure;
    }
    const double seconds = progress.Seconds();
    std::printf("wrote %s: %u frames in %.2f s (%.1f fps)\n", sink.Written().c_str(), drawn, seconds,
                drawn / std::max(seconds, 1e-9));
    if (job.Profile) PrintProfile(device.Profiled(), pipeline, sink);
    if (job.Verbose)
        std::printf("first frame drawn after %.3f s (%.3f s of it reading the scene and converting its tables); "
                    "drawing %.2f s on the GL thread, %.2f s waiting for %u encoders; peak memory %.1f MB\n",
                    firstFrame, loading, drawing, pipeline.Waited(), job.Encoders, PeakMemory() / 1e6);
    return status;
}

// The steps run from cheap to costly, so a bad scene or output is reported before a GL context
// exists. A bad scene or a range starting past its end returns BadUsage, and later failures return
// RuntimeFailure.
int RenderOnce(const RenderJob &job, std::vector<std::string> &dataFiles) {
    const auto started = std::chrono::steady_clock::now();
    ShowLoadProgress(!job.Quiet);
    const Scene scene = LoadScene(job.ScenePath, job.Overrides);
    // Filled in before the scene is checked, so --watch also learns the files of a scene that has
    // errors.
    dataFiles = scene.DataFiles;
    for (const std::string &warning : scene.Warnings) std::fprintf(stderr, "%s\n", warning.c_str());
    if (!scene.Ok()) {
        std::fprintf(stderr, "%s", scene.ErrorText().c_str());
        return BadUsage;
    }
    const double loading = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (job.Verbose)
        for (const std::string &note : scene.Notes) std::printf("%s\n", note.c_str());
    const unsigned frames = scene.FrameCount();
    if (job.HasFrames && job.FirstFrame >= frames) {
        std::fprintf(stderr, "stage: --frames starts at %u but the scene has frames 0 to %u\n", job.FirstFrame, frames - 1);
        return BadUsage;
    }
    // The last field is the still's frame, the scene's last one unless --at replaces it. `frames -
    // 1` counts on an accepted scene having at least one frame.
    SinkOptions sinkOptions{scene.Width, scene.Height, scene.Fps, frames - 1};
    if (job.HasAt)
        sinkOptions.StillFrame = std::min(frames - 1, static_cast<unsigned>(std::lround(job.At * scene.Fps / 1000.0)));
    sinkOptions.WebpQuality = job.WebpQuality;
    if (job.HasFrames) sinkOptions.FirstFrame = job.FirstFrame, sinkOptions.LastFrame = job.LastFrame;
    // The top byte of Background is its alpha, and FF is opaque. Alpha is kept only if the
    // background lets something through and the output can store it; the sink, both stages and the
    // straightening of pixels must all follow this one value.
    sinkOptions.Alpha = (scene.Background >> 24) != 0xFF && HoldsAlpha(job.Out);
    std::string error;
    std::unique_ptr<FrameSink> sink = MakeSink(job.Out, sinkOptions, error);
    if (!sink) {
        std::fprintf(stderr, "stage: %s\n", error.c_str());
        return RuntimeFailure;
    }

    // Declared before the device is made and destroyed when the function returns, so the context
    // is still there at each device->Release().
    layer::GLContext context;
    if (!context.Ok()) {
        std::fprintf(stderr, "stage: cannot render: %s\n", context.Error().c_str());
        return RuntimeFailure;
    }
    layer::GLDevice *device = MakeDevice(scene, error);
    if (device == nullptr) {
        std::fprintf(stderr, "stage: cannot render: %s\n", error.c_str());
        return RuntimeFailure;
    }
    device->Profile(job.Profile);
    int status = Success;
    HeapReport leaks{};
    const bool still = job.Out.size() > 4 && job.Out.compare(job.Out.size() - 4, 4, ".png") == 0;
    // A still needs the scene played only up to its own frame: frame 75 gives an end of 76. `end`
    // is one past the last frame played.
    unsigned end = still ? sinkOptions.StillFrame + 1 : frames;
    // For --frames 30..44 in a scene of 180 frames the end is 45; for 170..500 it is 180.
    if (job.HasFrames) end = std::min(frames, job.LastFrame + 1);
    // Uses a Stage of its own that is finished on return, so the real render starts on a fresh one
    // at time 0.
    ShowSamples(job, scene, end, *device, *sink, sinkOptions.Alpha);
    {
        // The inner block ends the stage's life before the device is released below.
        Stage stage;
        stage.KeepAlpha(sinkOptions.Alpha);
        stage.StrokeWith(stroke::StrokesOn(*device));
        if (!stage.Start(scene, device, job.ChartLibrary, job.CameraLibrary, error)) {
            std::fprintf(stderr, "stage: %s\n", error.c_str());
            stage.Finish(); // what holds the device lets go of it first
            device->Release();
            return RuntimeFailure;
        }
        status = PlayFrames(job, scene, end, stage, *device, *sink, sinkOptions.Alpha, started, loading);
        // Finish is called whether the frames succeeded or not, so the report of leftover blocks
        // also covers a stopped render.
        leaks = stage.Finish();
    }
    sink.reset();
    device->Release();
    if (leaks.LiveBlocks > 0 || leaks.BadReleases > 0) {
        std::fprintf(stderr, "stage: warning: the plug-ins left %zu blocks (%zu bytes) unreleased and released %zu unknown blocks\n",
                     leaks.LiveBlocks, leaks.LiveBytes, leaks.BadReleases);
        // Only a render that succeeded changes its exit code here; an earlier failure keeps its
        // own.
        if (job.Strict && status == Success) status = RuntimeFailure;
    }
    return status;
}

// Needs neither a GL context nor a plug-in path. The point files are read only once the scene
// itself has no errors, and a mistake in either gives exit code 2.
int Check(const std::vector<std::string> &args) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::printf("%s", CheckHelp);
        return Success;
    }
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') return UsageError("check needs one scene", "check ");
    const Scene scene = LoadScene(args[0]);
    for (const std::string &warning : scene.Warnings) std::fprintf(stderr, "%s\n", warning.c_str());
    if (!scene.Ok()) {
        std::fprintf(stderr, "%s", scene.ErrorText().c_str());
        return BadUsage;
    }
    const std::string loads = CheckSceneLoads(scene); // render leaves these to the plug-in's LastError
    if (!loads.empty()) {
        std::fprintf(stderr, "%s", loads.c_str());
        return BadUsage;
    }
    std::printf("%s: %zu commands, %u frames of %ux%u at %g fps\n", args[0].c_str(), scene.Entries.size(),
                scene.FrameCount(), scene.Width, scene.Height, scene.Fps);
    return Success;
}

} // namespace

// A render frees and takes back the same blocks every frame: the OpenGL driver's vertex
// storage (new for every buffer a frame writes), the encoders' band and file buffers. By
// default the C library hands the top of its heap back to the kernel when a large block is
// freed and maps blocks from 128 KiB on afresh, so each frame paid for its pages again
// (120,000 page faults over the 1080p60 demo, 1.2 s of system time). Kept, the render takes
// 15-18 % less time; its peak memory is what it was, within 2 %.
void KeepFreedMemory() {
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20); // the largest the C library takes
}

// llvmpipe rasterises on a thread a core by default, while the drawing thread bins the next
// frame and the encoders take theirs; one thread more keeps both cores of a small machine
// busy (the 1080p60 demo renders about 5 % faster). A setting of the user's stays.
void MoreRasteriserThreads() {
    // hardware_concurrency may return 0 when the number is unknown; that counts as one core and
    // gives two threads. Two cores give three.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // The last argument, 0, leaves a value already in the environment alone.
    setenv("LP_NUM_THREADS", std::to_string(cores + 1).c_str(), 0);
}

// Settings for the whole process come first, then the command name is taken off, so each command
// sees only its own arguments. The value a command returns is the exit code.
int main(int argc, char **argv) {
    std::signal(SIGPIPE, SIG_IGN); // a video encoder that quits must not end us silently
    // Comes before any argument is looked at, because reading the options already turns text into
    // numbers.
    UseNeutralNumbers();
    chart::ReadRegional(); // check-data reads as stage's plug-in does
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return UsageError("no command", "");
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        // Printed through "%s" because the text has percent signs of its own, such as "%b %Y",
        // which must not be taken as formats.
        std::printf("%s", MainHelp);
        return Success;
    }
    CatchInterrupts(); // a stopped render still removes its data folder
    // Only these two commands get the memory and thread settings here, before they start any
    // drawing.
    if (command == "render" || command == "preview") {
        KeepFreedMemory();
        MoreRasteriserThreads();
    }
    if (command == "render") return Render(args);
    if (command == "check") return Check(args);
    if (command == "convert") return ConvertCommand(args);
    if (command == "preview") return PreviewCommand(args);
    if (command == "batch") return BatchCommand(args);
    if (command == "check-data") {
        if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
            std::printf("%s", CheckDataHelp);
            return Success;
        }
        if (args.size() != 1) return UsageError("check-data needs one point file", "check-data ");
        return CheckData(args[0]);
    }
    return UsageError(("unknown command '" + command + "'"), "");
}
