// FileWatch: notices when files change on disk (modification time, size, or the file
// appearing or going), by looking when asked; for stage's preview and --watch. And the
// Ctrl-C flag their loops end on, so that a stopped stage still cleans up after itself.
#pragma once

#include <csignal>
#include <string>
#include <vector>

namespace host {

class FileWatch {
  public:
    // Starts watching `paths` as they are now. A file modified at or after `since` (Now()
    // taken before the files were read) counts as changed at once: it may have changed
    // while it was being read.
    void Watch(const std::vector<std::string> &paths, long long since = -1);
    // The clock of file modification times, in nanoseconds.
    static long long Now();
    // True once any watched file differs from when it was watched (or last reported).
    bool Changed();

  private:
    struct Seen {
        std::string Path;
        bool Exists;
        long long Modified, Size;
    };
    static Seen Look(const std::string &path);
    std::vector<Seen> Files;
};

// Set by SIGINT and SIGTERM once CatchInterrupts ran.
extern volatile std::sig_atomic_t Interrupted;
void CatchInterrupts();

} // namespace host
