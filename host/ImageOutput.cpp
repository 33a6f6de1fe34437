/*
 * Turns RGBA frames into a PNG still, a folder of numbered PNGs or a video. MakeSink picks the
 * FrameSink by the output name and leaves .webp to MakeWebpAnimation. The PNG sinks compress in
 * Encode, which leaves its result in frame.Bytes for Write to store, so Encode has to come first;
 * the video sink pipes the raw pixels to ffmpeg in Write. The compressor and the large scratch
 * buffers belong to the calling thread, so threads encoding different frames do not share them.
 */
#include "ImageOutput.h"
#include "WebpAnimation.h"

#include <libdeflate.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

// POSIX leaves this declaration to the program; it is passed on so that ffmpeg gets this process's
// environment.
extern char **environ;

namespace host {

namespace {

// The length test keeps the subtraction from wrapping. The comparison is case-sensitive, so
// "A.PNG" does not end with ".png".
bool EndsWith(const std::string &s, const std::string &suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// stat follows symbolic links, so a link to a folder counts as one. A path that cannot be examined
// does not.
bool IsFolder(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class PngStill final : public FrameSink {
  public:
    PngStill(std::string path, const SinkOptions &o) : Path(std::move(path)), Options(o) {}
    bool Wants(unsigned index) const override { return index == Options.StillFrame; }
    bool Encode(Frame &frame, std::string &error) override {
        return EncodePng(frame.Rgba.data(), Options.Width, Options.Height, Options.Png, frame.Bytes, error);
    }
    bool Write(Frame &frame, std::string &error) override {
        // Done is set nowhere else, which is how Finish notices a scene that ended before
        // StillFrame.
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
    SinkOptions Options;
    bool Done = false;
};

class PngFolder final : public FrameSink {
  public:
    PngFolder(std::string folder, const SinkOptions &o) : Folder(std::move(folder)), Options(o) {
        // back() needs a non-empty name; MakeSink turns an empty one away before it gets here.
        if (Folder.back() != '/') Folder += '/';
    }
    // Both ends are included: 10 to 12 gives three frames.
    bool Wants(unsigned index) const override { return index >= Options.FirstFrame && index <= Options.LastFrame; }
    bool Encode(Frame &frame, std::string &error) override {
        return EncodePng(frame.Rgba.data(), Options.Width, Options.Height, Options.Png, frame.Bytes, error);
    }
    bool Write(Frame &frame, std::string &error) override {
        char name[32];
        // The name comes from the frame's own index, not from Count, so it does not depend on the
        // order of writing: frame 10 is frame-00010.png even when it is the first one written.
        std::snprintf(name, sizeof name, "frame-%05u.png", frame.Index);
        ++Count;
        return WriteFile(Folder + name, frame.Bytes, error);
    }
    bool Finish(std::string &) override { return true; }
    std::string Written() const override { return std::to_string(Count) + " frames in " + Folder; }

  private:
    std::string Folder;
    SinkOptions Options;
    unsigned Count = 0;
};

// Raw RGBA frames into ffmpeg's standard input. The program is started without a shell:
// the output name goes to it as one argument, whatever it holds.
class FfmpegVideo final : public FrameSink {
  public:
    FfmpegVideo(std::string path, const SinkOptions &o) : Path(std::move(path)), Options(o) {}
    ~FfmpegVideo() override {
        std::string ignored;
        // Closes the pipe and collects the process when the sink is dropped before Finish. After
        // Finish, Pid is -1 and nothing is left to do.
        if (Pid > 0) Finish(ignored);
    }
    // Has to succeed before the first Write, since Pipe is null until then.
    bool Start(const std::string &program, std::string &error) {
        int fds[2];
        if (pipe(fds) != 0) {
            error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
            return false;
        }
        const std::string size = std::to_string(Options.Width) + "x" + std::to_string(Options.Height);
        const std::string rate = std::to_string(Options.Fps);
        // Raw video carries no header, so the pixel format, size and rate must be given ahead of
        // "-i". "-y" overwrites an existing file without asking; a question could not be answered,
        // as standard input carries the frames.
        std::vector<std::string> args = {program, "-y", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "rgba",
                                         "-s", size, "-r", rate, "-i", "-"};
        // A quality of 0 to 100 becomes the encoder's constant rate factor, 51 to 0 (x264) or
        // 63 to 0 (VP9); without one, visually lossless defaults. x264 runs a fast preset.
        const int quality = Options.WebpQuality;
        // The scale is reversed, as a lower factor means better quality: 75 gives 25 * 51 / 100 =
        // 12 here and 25 * 63 / 100 = 15 for VP9, both rounded down.
        const std::string x264 = std::to_string(quality < 0 ? 18 : (100 - quality) * 51 / 100);
        const std::string vp9 = std::to_string(quality < 0 ? 30 : (100 - quality) * 63 / 100);
        if (EndsWith(Path, ".mp4"))
            args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-crf", x264});
        // For VP9 the zero bit rate selects constant quality; with a bit rate set, -crf would only
        // limit the quality within it.
        if (EndsWith(Path, ".webm")) args.insert(args.end(), {"-c:v", "libvpx-vp9", "-b:v", "0", "-crf", vp9});
        // A GIF has at most 256 colours a palette, so one copy of the stream builds a palette and
        // the other is drawn with it.
        if (EndsWith(Path, ".gif"))
            args.insert(args.end(), {"-vf", "split[a][b];[a]palettegen[p];[b][p]paletteuse"});
        args.push_back(Path);
        // The pointers lead into the strings of `args`, which must not change or go away before
        // posix_spawn returns.
        std::vector<char *> argv;
        for (auto &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
        // If the child kept the write end open, ffmpeg would itself hold its input open and would
        // not see the end of the frames.
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        const int rc = posix_spawn(&Pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // Only the child should read. If this end stayed open here, writes after ffmpeg had ended
        // would block once the pipe was full.
        close(fds[0]);
        // posix_spawn returns the error number instead of setting errno, hence strerror(rc).
        if (rc != 0) {
            close(fds[1]);
            // Keeps the destructor from waiting for a process that was not started.
            Pid = -1;
            error = std::string("cannot start ffmpeg: ") + std::strerror(rc);
            return false;
        }
        Pipe = fdopen(fds[1], "wb");
        return true;
    }
    bool Write(Frame &frame, std::string &error) override {
        // The stream has no frame marks: frames must arrive in order, each exactly width * height
        // * 4 bytes, or all later ones would be shifted. The output is buffered, so a failure may
        // show a few writes late.
        if (std::fwrite(frame.Rgba.data(), 1, frame.Rgba.size(), Pipe) != frame.Rgba.size()) {
            error = "ffmpeg stopped taking frames";
            return false;
        }
        ++Count;
        return true;
    }
    bool Finish(std::string &error) override {
        // The close must come before waitpid: ffmpeg finishes its file when its input ends, so
        // waiting first would leave both processes waiting for each other.
        if (Pipe != nullptr) std::fclose(Pipe);
        Pipe = nullptr;
        int status = 0;
        if (Pid > 0) waitpid(Pid, &status, 0);
        Pid = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            error = "ffmpeg could not write " + Path;
            return false;
        }
        return true;
    }
    std::string Written() const override { return Path + " (" + std::to_string(Count) + " frames)"; }

  private:
    std::string Path;
    SinkOptions Options;
    pid_t Pid = -1;
    FILE *Pipe = nullptr;
    unsigned Count = 0;
};

} // namespace

std::string FindProgram(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // With <=, a PATH ending in ':' still yields its empty last entry, which stands for the
    // current folder, as an empty entry elsewhere does.
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        // Folders pass the X_OK test too, so they are ruled out separately.
        if (access(candidate.c_str(), X_OK) == 0 && !IsFolder(candidate)) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

namespace {

void PutBigEndian(uint8_t *out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value >> 24), out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8), out[3] = static_cast<uint8_t>(value);
}

// Appends a PNG chunk of `size` bytes whose data already sits at the end of `png`, after
// room left for its length and type: fills those in and appends the CRC of type and data.
void CloseChunk(std::vector<uint8_t> &png, size_t start, const char *type) {
    // `start` is where the chunk's length field begins, and 8 bytes are its length and type. For
    // the header chunk, 29 - 8 - 8 = 13.
    const size_t size = png.size() - start - 8;
    PutBigEndian(&png[start], static_cast<uint32_t>(size));
    std::memcpy(&png[start + 4], type, 4);
    uint8_t crc[4];
    // The CRC covers the type and the data but not the length, hence the offset of 4 and size + 4.
    PutBigEndian(crc, libdeflate_crc32(0, &png[start + 4], size + 4));
    png.insert(png.end(), crc, crc + 4);
}

// One compressor an encoder thread, made again only when the level changes.
struct Compressor {
    libdeflate_compressor *Deflate = nullptr;
    int Level = -1;
    ~Compressor() { libdeflate_free_compressor(Deflate); }
    libdeflate_compressor *At(int level) {
        // A failed allocation leaves Deflate null, so the next call tries again even at the same
        // level.
        if (Level != level || Deflate == nullptr) {
            libdeflate_free_compressor(Deflate);
            Deflate = libdeflate_alloc_compressor(level);
            Level = level;
        }
        return Deflate;
    }
};

// The image as PNG filters it, into `rows`: each row a filter byte (0, none) and its RGB
// bytes (the frames are opaque: the fourth byte of each pixel is dropped). Each pixel is
// copied as 4 bytes, the fourth overwritten by the next pixel (one byte to spare at the
// end): quicker than 3 single bytes. Returns the image's size, without the spare byte.
size_t FilterRows(const uint8_t *rgba, unsigned width, unsigned height, std::vector<uint8_t> &rows) {
    // Widening width first makes the products size_t; in unsigned arithmetic a large image could
    // wrap.
    const size_t rowSize = 1 + size_t{width} * 3, imageSize = rowSize * height;
    rows.resize(imageSize + 1);
    // Rows must go from top to bottom: the fourth byte of a row's last pixel lands on the next
    // row's filter byte, which that row then sets to 0. At 2x2 a row is 7 bytes and the last copy
    // fills bytes 11 to 14, where 14 is the spare one.
    for (unsigned y = 0; y < height; ++y) {
        uint8_t *out = &rows[y * rowSize];
        *out++ = 0;
        const uint8_t *in = rgba + size_t{y} * width * 4;
        for (unsigned x = 0; x < width; ++x, in += 4, out += 3) std::memcpy(out, in, 4);
    }
    return imageSize;
}

bool BuildPng(const uint8_t *rgba, unsigned width, unsigned height, const PngSettings &settings,
              std::vector<uint8_t> &png, std::string &error) {
    // Kept from frame to frame: large, and filled afresh each time.
    static thread_local Compressor compressor;
    static thread_local std::vector<uint8_t> rows, packed;
    libdeflate_compressor *deflate = compressor.At(settings.Level);
    if (deflate == nullptr) {
        error = "cannot encode a frame as PNG: no memory for the compressor (level " +
                std::to_string(settings.Level) + ")";
        return false;
    }
    const size_t imageSize = FilterRows(rgba, width, height, rows);
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    png.assign(signature, signature + 8);
    // Leaves room for the length and type of the first chunk, which CloseChunk fills in once the
    // data is there.
    png.resize(png.size() + 8);
    uint8_t header[13] = {};
    PutBigEndian(header, width), PutBigEndian(header + 4, height);
    header[8] = 8, header[9] = 2; // 8 bits a sample, RGB; deflate, adaptive filters, no interlace
    png.insert(png.end(), header, header + sizeof header);
    CloseChunk(png, 8, "IHDR");
    // Chart frames pack to a few percent: room for an eighth first, the worst case only when
    // that is not enough.
    const size_t bound = libdeflate_zlib_compress_bound(deflate, imageSize);
    size_t size = 0;
    // libdeflate returns 0 when the output does not fit, which leads to a second pass with the
    // full bound; the break ends the loop after that one. At 1000x500 the image is 1500500 bytes
    // and the first try gets 191658. For a small image the bound may already be the smaller, and
    // one pass is enough.
    for (size_t room = std::min(bound, imageSize / 8 + 4096); size == 0; room = bound) {
        packed.resize(room);
        size = libdeflate_zlib_compress(deflate, rows.data(), imageSize, packed.data(), packed.size());
        if (room == bound) break;
    }
    // PNG limits a chunk's length to 2^31 - 1 bytes, and the whole image goes into a single IDAT
    // chunk.
    if (size == 0 || size > 0x7fffffff) {
        error = "cannot encode a frame as PNG: the compressed image does not fit one chunk";
        return false;
    }
    const size_t idat = png.size();
    // Room for the IDAT length and type, its data and CRC, and the 12 bytes of IEND, so the vector
    // grows once at most from here on.
    png.reserve(idat + 8 + size + 4 + 12);
    png.resize(idat + 8);
    png.insert(png.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
    CloseChunk(png, idat, "IDAT");
    const size_t iend = png.size();
    // IEND has no data: CloseChunk writes a length of 0 and a CRC of the type alone.
    png.resize(iend + 8);
    CloseChunk(png, iend, "IEND");
    return true;
}

} // namespace

bool EncodePng(const uint8_t *rgba, unsigned width, unsigned height, const PngSettings &settings,
               std::vector<uint8_t> &png, std::string &error) {
    png.clear();
    // PNG allows neither a zero side nor one above 2^31 - 1.
    if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff) {
        error = "cannot encode a frame of " + std::to_string(width) + "x" + std::to_string(height) + " as PNG";
        return false;
    }
    // The buffers grow with the frame and may throw. Callers get an ordinary failure instead, with
    // `png` emptied because it may hold half an image.
    try {
        return BuildPng(rgba, width, height, settings, png, error);
    } catch (const std::bad_alloc &) {
        png.clear();
        error = "cannot encode a frame as PNG: out of memory";
        return false;
    }
}

bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes, std::string &error) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool wrote = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that it runs even after a short write. It also flushes, so a full
    // disk may show only here.
    if (std::fclose(file) != 0 || !wrote) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool WritesFolder(const std::string &out) {
    // The known endings go before the look at the disk, so an existing folder named clip.mp4 is
    // not taken as a folder of frames.
    return !out.empty() && !EndsWith(out, ".png") && !EndsWith(out, ".webp") && !EndsWith(out, ".mp4") &&
           !EndsWith(out, ".webm") && !EndsWith(out, ".gif") && (out.back() == '/' || IsFolder(out));
}

std::unique_ptr<FrameSink> MakeSink(const std::string &out, const SinkOptions &options, std::string &error) {
    if (out.empty()) {
        error = "no output: give -o FILE.png, FILE.webp, FILE.mp4 or a folder";
        return nullptr;
    }
    if (EndsWith(out, ".png")) return std::make_unique<PngStill>(out, options);
    if (EndsWith(out, ".webp")) return MakeWebpAnimation(out, options);
    if (EndsWith(out, ".mp4") || EndsWith(out, ".webm") || EndsWith(out, ".gif")) {
        const std::string ffmpeg = FindProgram("ffmpeg");
        if (ffmpeg.empty()) {
            error = "writing " + out + " needs the ffmpeg program, which is not installed (apt-get install ffmpeg); "
                    "write a .webp animation or PNG frames into a folder instead";
            return nullptr;
        }
        auto video = std::make_unique<FfmpegVideo>(out, options);
        // On failure the sink is destroyed here, and its destructor finds Pid at -1 and does
        // nothing.
        if (!video->Start(ffmpeg, error)) return nullptr;
        return video;
    }
    if (WritesFolder(out)) {
        // An existing folder is used as it is. mkdir makes one level, so the parent folder must
        // already exist.
        if (!IsFolder(out) && mkdir(out.c_str(), 0755) != 0) {
            error = "cannot make the folder " + out + ": " + std::strerror(errno);
            return nullptr;
        }
        return std::make_unique<PngFolder>(out, options);
    }
    error = "cannot tell what to write from '" + out + "': use a name ending in .png, .webp, .mp4, .webm or .gif, "
            "or a folder ending in '/'";
    return nullptr;
}

} // namespace host
