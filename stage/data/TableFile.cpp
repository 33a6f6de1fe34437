#include "TableFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "PointFiles.h"

namespace host {

namespace {
constexpr size_t DropStep = size_t{16} << 20; // memory is given back in steps of this many bytes
}

TableFile::TableFile(const std::string &path) {
    const bool plain = ReadableFile(path, Why);
    if (!plain && Why != "not a plain file") return; // a pipe is read whole below
#if !defined(_WIN32)
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        void *map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            madvise(map, static_cast<size_t>(st.st_size), MADV_SEQUENTIAL);
            Data = static_cast<const char *>(map), Size = static_cast<size_t>(st.st_size);
            Mapped = Ready = true;
        }
    }
    if (fd >= 0) close(fd);
    if (Ready) return;
#endif
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        Why = std::string("cannot be read: ") + (errno != 0 ? std::strerror(errno) : "unknown reason");
        return;
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) {
        Why = std::strerror(errno);
        return;
    }
    Why.clear();
    Whole = bytes.str();
    Data = Whole.data(), Size = Whole.size();
    Ready = true;
}

TableFile::~TableFile() {
#if !defined(_WIN32)
    if (Mapped) munmap(const_cast<char *>(Data), Size);
#endif
}

void TableFile::Done(size_t offset) {
#if !defined(_WIN32)
    if (!Mapped || offset < Dropped + DropStep) return;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t until = offset / page * page;
    madvise(const_cast<char *>(Data) + Dropped, until - Dropped, MADV_DONTNEED);
    Dropped = until;
#else
    (void)offset;
#endif
}

} // namespace host
