/*
 * Carries out the installer's file operations with POSIX calls. The copy goes to a file that must
 * be new, and the move links it to its final name, so neither step replaces an existing file.
 */
#include "PosixPlatform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace installer {

std::string TPosixPlatform::CurrentDirectory() {
    if (!Current.empty()) return Current;
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

// stat follows symbolic links, so a link to a regular file counts as a file.
bool TPosixPlatform::FileExists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TCopyResult TPosixPlatform::CopyToNew(const std::string &from, const std::string &to) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return TCopyResult::Failed;
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        // Saved first because close may change errno, which tells a taken name from a real
        // failure.
        const int error = errno;
        close(in);
        return error == EEXIST ? TCopyResult::NameTaken : TCopyResult::Failed;
    }
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n == 0) break;
        // A short write counts as a failure too; the loop doesn't retry the rest.
        if (n < 0 || write(out, buffer, static_cast<size_t>(n)) != n) {
            ok = false;
            break;
        }
    }
    close(in);
    // close stands left of && so that it runs even after a failed copy; its own error also fails
    // the copy.
    ok = close(out) == 0 && ok;
    if (!ok) unlink(to.c_str()); // the file this call created
    return ok ? TCopyResult::Copied : TCopyResult::Failed;
}

// rename would replace an existing target, hence link and unlink. Between the two calls the file
// has both names.
bool TPosixPlatform::MoveNoReplace(const std::string &from, const std::string &to) {
    // A hard link fails when the target exists; then the temporary name goes.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}

void TPosixPlatform::Remove(const std::string &path) { unlink(path.c_str()); }

unsigned long TPosixPlatform::ProcessId() { return static_cast<unsigned long>(getpid()); }

} // namespace installer
