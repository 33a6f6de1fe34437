#include "ImageOutput.h"
#include "GifAnimation.h"
#include "WebpAnimation.h"
#include "encode/Yuv420.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

extern char **environ;

namespace host {

namespace {

bool EndsWith(const std::string &s, const std::string &suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The outputs written through ffmpeg.
bool IsVideo(const std::string &out) {
    return EndsWith(out, ".mp4") || EndsWith(out, ".webm") || EndsWith(out, ".mov") || EndsWith(out, ".gif");
}

bool IsFolder(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// PNG files, one a frame, by one encoder that reuses the bands frames share.
class PngFrames : public FrameSink {
  public:
    explicit PngFrames(const SinkOptions &o) : Options(o), Encoder(o.Width, o.Height, {o.Png.Level, o.Alpha}) {}
    bool Encode(Frame &frame, std::string &error) override {
        return Encoder.Encode(frame.Rgba.data(), frame.Index, frame.Previous, frame.PreviousIndex, frame.Bytes, error);
    }
    std::vector<TimedPart> Parts() const override {
        return {{"RGB rows", Encoder.RowSeconds(), true}, {"compression", Encoder.CompressSeconds(), true}};
    }

  protected:
    SinkOptions Options;

  private:
    PngEncoder Encoder;
};

class PngStill final : public PngFrames {
  public:
    PngStill(std::string path, const SinkOptions &o) : PngFrames(o), Path(std::move(path)) {}
    bool Wants(unsigned index) const override { return index == Options.StillFrame; }
    bool Write(Frame &frame, std::string &error) override {
        Done = WriteFile(Path, frame.Bytes, error);
        return Done;
    }
    bool Finish(std::string &error) override {
        if (!Done) error = "the scene has no frame " + std::to_string(Options.StillFrame);
        return Done;
    }
    std::string Written() const override { return Path; }

  private:
    std::string Path;
    bool Done = false;
};

class PngFolder final : public PngFrames {
  public:
    PngFolder(std::string folder, const SinkOptions &o) : PngFrames(o), Folder(std::move(folder)) {
        if (Folder.back() != '/') Folder += '/';
    }
    bool Wants(unsigned index) const override { return index >= Options.FirstFrame && index <= Options.LastFrame; }
    bool Write(Frame &frame, std::string &error) override {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%05u.png", frame.Index);
        ++Count;
        return WriteFile(Folder + name, frame.Bytes, error);
    }
    bool Finish(std::string &) override { return true; }
    std::string Written() const override { return std::to_string(Count) + " frames in " + Folder; }

  private:
    std::string Folder;
    unsigned Count = 0;
};

// Raw frames into ffmpeg's standard input: YUV 4:2:0 for MP4 and opaque WebM, converted on
// the encoder threads (ffmpeg would convert RGBA on one thread of its own, and the pipe
// carries half the bytes), RGBA for a MOV and a WebM with alpha (VP9 with its alpha plane,
// yuva420p). A MOV is ProRes 4444, 10 bits a channel, with an alpha plane when the frames
// have alpha. The program is started without a shell: the output name goes to it as one
// argument, whatever it holds.
class FfmpegVideo final : public FrameSink {
  public:
    FfmpegVideo(std::string path, const SinkOptions &o)
        : Path(std::move(path)), Options(o),
          Yuv(EndsWith(Path, ".mp4") || (EndsWith(Path, ".webm") && !o.Alpha)) {}
    ~FfmpegVideo() override {
        std::string ignored;
        if (Pid > 0) Finish(ignored);
    }
    // A slice of the frames makes a video of its own (the first frame a key frame), so
    // videos of consecutive slices join into the whole without encoding again.
    bool Wants(unsigned index) const override { return index >= Options.FirstFrame && index <= Options.LastFrame; }
    bool Start(const std::string &program, std::string &error) {
        int fds[2];
        if (pipe(fds) != 0) {
            error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
            return false;
        }
        const std::string size = std::to_string(Options.Width) + "x" + std::to_string(Options.Height);
        const std::string rate = std::to_string(Options.Fps);
        std::vector<std::string> args = {program, "-y", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt",
                                         Yuv ? "yuv420p" : "rgba", "-s", size, "-r", rate, "-i", "-"};
        // A quality of 0 to 100 becomes the encoder's constant rate factor, 51 to 0 (x264) or
        // 63 to 0 (VP9); without one, visually lossless defaults. x264 runs its fastest preset:
        // measured on the bench animation, veryfast took 1.6-1.8 times the PNG frames' time
        // (268 KB), ultrafast 1.3 times (1.4 MB).
        const int quality = Options.WebpQuality;
        const std::string x264 = std::to_string(quality < 0 ? 18 : (100 - quality) * 51 / 100);
        const std::string vp9 = std::to_string(quality < 0 ? 30 : (100 - quality) * 63 / 100);
        if (EndsWith(Path, ".mp4"))
            args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-crf", x264});
        if (EndsWith(Path, ".webm")) {
            args.insert(args.end(), {"-c:v", "libvpx-vp9", "-b:v", "0", "-crf", vp9});
            // Some libvpx builds refuse alt-ref frames with an alpha plane.
            if (Options.Alpha) args.insert(args.end(), {"-pix_fmt", "yuva420p", "-auto-alt-ref", "0"});
        }
        if (EndsWith(Path, ".mov"))
            args.insert(args.end(), {"-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt",
                                     Options.Alpha ? "yuva444p10le" : "yuv444p10le"});
        args.push_back(Path);
        std::vector<char *> argv;
        for (auto &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        const int rc = posix_spawn(&Pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[0]);
        if (rc != 0) {
            close(fds[1]);
            Pid = -1;
            error = std::string("cannot start ffmpeg: ") + std::strerror(rc);
            return false;
        }
        // A larger pipe takes a frame in a few writes rather than one 64 KiB piece at a time
        // (the system's limit is 1 MiB unless raised; a refusal leaves the default).
        fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
        Pipe = fdopen(fds[1], "wb");
        return true;
    }
    bool Encode(Frame &frame, std::string &) override {
        if (Yuv) RgbaToYuv420(frame.Rgba.data(), Options.Width, Options.Height, frame.Bytes);
        return true;
    }
    bool Write(Frame &frame, std::string &error) override {
        const std::vector<uint8_t> &bytes = Yuv ? frame.Bytes : frame.Rgba;
        if (std::fwrite(bytes.data(), 1, bytes.size(), Pipe) != bytes.size()) {
            error = "ffmpeg stopped taking frames";
            return false;
        }
        ++Count;
        return true;
    }
    bool Finish(std::string &error) override {
        if (Pipe != nullptr) std::fclose(Pipe);
        Pipe = nullptr;
        int status = 0;
        struct rusage usage {};
        if (Pid > 0 && wait4(Pid, &status, 0, &usage) == Pid)
            EncoderSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                             static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
        Pid = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            error = "ffmpeg could not write " + Path;
            return false;
        }
        return true;
    }
    std::string Written() const override { return Path + " (" + std::to_string(Count) + " frames)"; }
    std::vector<TimedPart> Parts() const override { return {{"ffmpeg (its own CPU)", EncoderSeconds, false}}; }

  private:
    std::string Path;
    SinkOptions Options;
    bool Yuv; // frames go to ffmpeg as yuv420p, not RGBA
    pid_t Pid = -1;
    double EncoderSeconds = 0; // ffmpeg's CPU time, once it ended
    FILE *Pipe = nullptr;
    unsigned Count = 0;
};

} // namespace

std::string FindProgram(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0 && !IsFolder(candidate)) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

int CreateBeside(const std::string &path, std::string &tempPath, std::string &error) {
    std::vector<char> name(path.begin(), path.end());
    const char suffix[] = ".XXXXXX";
    name.insert(name.end(), suffix, suffix + sizeof suffix); // with its NUL
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return -1;
    }
    tempPath = name.data();
    // mkstemp makes the file private; the output gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return fd;
}

bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes, std::string &error) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool wrote = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !wrote) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool WritesFolder(const std::string &out) {
    return !out.empty() && !EndsWith(out, ".png") && !EndsWith(out, ".webp") && !IsVideo(out) &&
           (out.back() == '/' || IsFolder(out));
}

bool KnownOutput(const std::string &out) {
    return EndsWith(out, ".png") || EndsWith(out, ".webp") || IsVideo(out) || WritesFolder(out);
}

bool WritesSlices(const std::string &out) {
    return WritesFolder(out) || (IsVideo(out) && !EndsWith(out, ".gif"));
}

bool HoldsAlpha(const std::string &out) {
    return KnownOutput(out) && !EndsWith(out, ".mp4") && !EndsWith(out, ".gif");
}

std::unique_ptr<FrameSink> MakeSink(const std::string &out, const SinkOptions &options, std::string &error) {
    if (out.empty()) {
        error = "no output: give -o FILE.png, FILE.webp, FILE.mp4 or a folder";
        return nullptr;
    }
    if (EndsWith(out, ".png")) return std::make_unique<PngStill>(out, options);
    if (EndsWith(out, ".webp")) return MakeWebpAnimation(out, options);
    if (EndsWith(out, ".gif")) return MakeGifAnimation(out, options);
    if (EndsWith(out, ".mp4") && (options.Width % 2 != 0 || options.Height % 2 != 0)) {
        // x264 codes 4:2:0 frames in pairs of rows and columns, and refuses others.
        error = "an MP4 needs an even width and height, not " + std::to_string(options.Width) + "x" +
                std::to_string(options.Height) + ": give --size, or write a .webm, .webp or PNG frames";
        return nullptr;
    }
    if (IsVideo(out)) {
        const std::string ffmpeg = FindProgram("ffmpeg");
        if (ffmpeg.empty()) {
            error = "writing " + out + " needs the ffmpeg program, which is not installed (apt-get install ffmpeg); "
                    "write a .webp or .gif animation or PNG frames into a folder instead";
            return nullptr;
        }
        auto video = std::make_unique<FfmpegVideo>(out, options);
        if (!video->Start(ffmpeg, error)) return nullptr;
        return video;
    }
    if (WritesFolder(out)) {
        if (!IsFolder(out) && mkdir(out.c_str(), 0755) != 0) {
            error = "cannot make the folder " + out + ": " + std::strerror(errno);
            return nullptr;
        }
        return std::make_unique<PngFolder>(out, options);
    }
    error = "cannot tell what to write from '" + out + "': use a name ending in .png, .webp, .mp4, .webm, .mov "
            "or .gif, or a folder ending in '/'";
    return nullptr;
}

} // namespace host
