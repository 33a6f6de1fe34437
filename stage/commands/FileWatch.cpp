#include "FileWatch.h"

#include <sys/stat.h>
#include <time.h>

namespace host {

volatile std::sig_atomic_t Interrupted = 0;

namespace {
void OnInterrupt(int) { Interrupted = 1; }
} // namespace

void CatchInterrupts() {
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
}

FileWatch::Seen FileWatch::Look(const std::string &path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {path, false, 0, 0};
    // Nanoseconds count: an editor may save twice within one second.
    const long long modified = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return {path, true, modified, static_cast<long long>(st.st_size)};
}

long long FileWatch::Now() {
    // The kernel stamps files from its coarse clock, which may lag the fine one.
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void FileWatch::Watch(const std::vector<std::string> &paths, long long since) {
    Files.clear();
    for (const std::string &p : paths) {
        Files.push_back(Look(p));
        if (since >= 0 && Files.back().Exists && Files.back().Modified >= since) Files.back().Modified = -1;
    }
}

bool FileWatch::Changed() {
    bool changed = false;
    for (Seen &s : Files) {
        const Seen now = Look(s.Path);
        if (now.Exists != s.Exists || now.Modified != s.Modified || now.Size != s.Size) {
            changed = true;
            s = now;
        }
    }
    return changed;
}

} // namespace host
