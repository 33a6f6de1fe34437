#include "FileSource.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace framework;

namespace chart {

#if defined(_WIN32)

namespace {
HANDLE AsHandle(intptr_t h) { return h == -1 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(h); }
} // namespace

TOpenResult TPointFile::Open(const PluginString &path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return TOpenResult::Nothing;
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return TOpenResult::Failed;
    Handle = reinterpret_cast<intptr_t>(h);
    LARGE_INTEGER size;
    Size = GetFileSizeEx(h, &size) ? size.QuadPart : 0;
    return GetFileType(h) == FILE_TYPE_DISK ? TOpenResult::Opened : TOpenResult::Nothing;
}

TPointFile::~TPointFile() {
    if (Handle != -1) CloseHandle(AsHandle(Handle));
}

size_t TPointFile::Read(int64_t at, char *to, size_t count) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (!ReadFile(AsHandle(Handle), to, static_cast<DWORD>(count), &got, &where)) return 0;
    return got;
}

#else

TOpenResult TPointFile::Open(const PluginString &path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return TOpenResult::Nothing;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return TOpenResult::Failed;
    Handle = fd;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return TOpenResult::Nothing;
    // Others may read the file meanwhile; writers that lock it are kept out.
    flock(fd, LOCK_SH | LOCK_NB);
    Size = st.st_size;
    return TOpenResult::Opened;
}

TPointFile::~TPointFile() {
    if (Handle != -1) close(static_cast<int>(Handle)); // also drops the lock
}

size_t TPointFile::Read(int64_t at, char *to, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t got = pread(static_cast<int>(Handle), to + done, count - done, at + static_cast<int64_t>(done));
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

#endif

} // namespace chart
