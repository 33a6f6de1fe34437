#include "CheckData.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ChartCommands.h"
#include "PluginAllocator.h"
#include "PointReader.h"
#include "StopReason.h"

namespace host {

namespace {

// The file read through pread, once for the points; the messages afterwards read only
// what they quote and stream over what they count.
class FileBytes : public chart::TPointSource {
  public:
    explicit FileBytes(const std::string &path) {
        Fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st;
        if (Fd >= 0 && (fstat(Fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            close(Fd);
            Fd = -1;
            errno = EISDIR;
        }
        if (Fd >= 0) Size = st.st_size;
    }
    ~FileBytes() override {
        if (Fd >= 0) close(Fd);
    }
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;
    bool Ok() const { return Fd >= 0; }
    size_t Read(int64_t at, char *to, size_t count) override {
        size_t done = 0;
        while (done < count) {
            const ssize_t got = pread(Fd, to + done, count - done, at + static_cast<int64_t>(done));
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        return done;
    }
    // Up to `count` bytes from `at`, as a string.
    std::string Text(uint64_t at, size_t count) {
        std::string s(count, '\0');
        s.resize(Read(static_cast<int64_t>(at), s.data(), count));
        return s;
    }

  private:
    int Fd = -1;
};

// The editor's line number (CR LF, LF or CR end a line) of byte `at`, streaming the bytes
// before it in chunks.
size_t EditorLine(FileBytes &file, uint64_t at) {
    std::vector<char> chunk(1 << 20);
    size_t line = 1;
    bool afterCR = false;
    for (uint64_t pos = 0; pos < at;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk.size(), at - pos));
        const size_t got = file.Read(static_cast<int64_t>(pos), chunk.data(), want);
        if (got == 0) break;
        for (size_t i = 0; i < got; ++i) {
            const char c = chunk[i];
            if (c == '\n' && !afterCR) ++line;
            if (c == '\r') ++line;
            afterCR = c == '\r';
        }
        pos += got;
    }
    return line;
}

std::string Quote(const std::string &text, size_t from) {
    if (from > text.size()) from = text.size();
    const size_t end = text.find_first_of("\t\r\n", from);
    return "'" + text.substr(from, std::min<size_t>((end == std::string::npos ? text.size() : end) - from, 40)) + "'";
}

std::string Reason(const chart::TReadReport &report, const std::string &line) {
    const std::string text = chart::StopReasonText(report.Reason);
    if (report.Reason == chart::TStopReason::BadX) return text + ": " + Quote(line, 0);
    if (report.Reason == chart::TStopReason::BadY) return text + ": " + Quote(line, line.find('\t') + 1);
    return text;
}

// True when the bytes from `at` to the end are blanks only, streaming them.
bool BlankFrom(FileBytes &file, uint64_t at) {
    std::vector<char> chunk(1 << 16);
    for (uint64_t pos = at;;) {
        const size_t got = file.Read(static_cast<int64_t>(pos), chunk.data(), chunk.size());
        if (got == 0) return true;
        for (size_t i = 0; i < got; ++i)
            if (std::strchr(" \t\r\n", chunk[i]) == nullptr) return false;
        pos += got;
    }
}

// The allocator check-data gives the reader: the points of a large file are one large block
// written once from start to end, and fresh memory faulted in 4 KiB at a time is a good part
// of the work (80 MB took 0.16 s here, 0.035 s in 2 MiB pages). Large blocks are mapped on
// their own and marked for huge pages; the rest come from malloc. Each block keeps its size
// in a header, so Release knows which it was.
constexpr size_t Header = 16, Large = size_t{4} << 20;
void *HOSTABI_CALL Allocate(size_t size) {
    if (size > SIZE_MAX - Header) return nullptr;
    const size_t total = size + Header;
    if (total < Large) {
        void *block = std::malloc(total);
        if (block == nullptr) return nullptr;
        std::memcpy(block, &total, sizeof total);
        return static_cast<char *>(block) + Header;
    }
    void *block = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    madvise(block, total, MADV_HUGEPAGE);
    std::memcpy(block, &total, sizeof total);
    return static_cast<char *>(block) + Header;
}
intptr_t HOSTABI_CALL Release(void *p) {
    if (p == nullptr) return 0;
    char *block = static_cast<char *>(p) - Header;
    size_t total;
    std::memcpy(&total, block, sizeof total);
    if (total >= Large) munmap(block, total);
    else std::free(block);
    return 0;
}

} // namespace

PointFileFindings CheckPointFile(const std::string &path) {
    PointFileFindings found;
    FileBytes file(path);
    if (!file.Ok()) {
        found.OpenError = errno == ENOENT ? "no such file" : errno == EISDIR ? "a folder, not a file" : std::strerror(errno);
        return found;
    }
    static const bool installed = [] { // before the reader allocates anything; kept for the process
        HostAllocatorTable table = framework::BuiltInAllocator();
        table.Allocate = Allocate, table.Release = Release;
        framework::InstallAllocator(table);
        return true;
    }();
    (void)installed;
    chart::TReadReport report;
    {
        framework::PluginVector<chart::TColorVertex> points;
        try {
            chart::ReadPoints(file, 0, points, &report);
        } catch (const std::exception &e) {
            found.OpenError = e.what();
            return found;
        }
        found.Points = points.size();
    }
    const uint64_t start = report.LineStart;
    if (report.Stopped) {
        // The failing line, as far as the messages quote it; where an LF stands alone in
        // it, that is the cause.
        const std::string line = file.Text(start, 4096);
        const size_t cr = line.find('\r'), lf = line.find('\n');
        if (lf != std::string::npos && (cr == std::string::npos || lf < cr)) {
            found.Line = EditorLine(file, start + lf);
            found.Problem = "loading stops here: the line ends in LF alone; point files need CR LF line ends";
        } else {
            found.Line = EditorLine(file, start);
            found.Problem = "loading stops here: " + Reason(report, line);
        }
    } else if (!BlankFrom(file, start)) {
        found.Line = EditorLine(file, start);
        found.Problem = "the last line is not read: it needs a CR LF line end";
    }
    return found;
}

std::string CheckSceneLoads(const Scene &scene) {
    std::string errors;
    for (const SceneEntry &e : scene.Entries) {
        if (e.Target != Plugin::Chart || e.Block.size() <= LoadLineFileAt || (e.Block[0] | e.Block[1] << 8) != ccLoadLine)
            continue;
        const std::string file(reinterpret_cast<const char *>(e.Block.data() + LoadLineFileAt));
        const PointFileFindings found = CheckPointFile(file.empty() || file[0] != '/' ? scene.Folder + file : file);
        const std::string problem = !found.OpenError.empty() ? found.OpenError
                                    : found.Problem.empty()  ? std::string()
                                                             : "line " + std::to_string(found.Line) + ": " + found.Problem;
        if (problem.empty()) continue;
        const size_t column = e.Source.find_first_not_of(" \t") + 1;
        errors += scene.Path + ":" + std::to_string(e.Line) + ":" + std::to_string(column) + ": " +
                  (e.DataFile.empty() ? file : e.DataFile) + ": " + problem + "\n";
    }
    return errors;
}

int CheckData(const std::string &path) {
    const PointFileFindings found = CheckPointFile(path);
    if (!found.OpenError.empty()) {
        std::fprintf(stderr, "stage: %s: %s\n", path.c_str(), found.OpenError.c_str());
        return 1;
    }
    std::printf("%s: %zu points load\n", path.c_str(), found.Points);
    if (found.Problem.empty()) return 0;
    std::printf("%s:%zu: %s\n", path.c_str(), found.Line, found.Problem.c_str());
    return 1;
}

} // namespace host
