/*
 * Handles the files and folders a batch works with. Whatever must appear complete is first made
 * under a temporary name in the target's own folder and then renamed over the target, so a reader
 * sees the old file or the new one. Folder making accepts what exists, and removal ignores what is
 * missing, so a step can be run again after an interruption.
 */
#include "BatchFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "BatchPlan.h"

namespace host::batch {

// Walks the path from the top, making each prefix that ends at a slash: for /r/a/b that is /, /r
// and /r/a, with the full path made after the loop. EEXIST is accepted, so another process may
// make the same folders meanwhile.
bool MakeFolders(const std::string &root, const std::vector<std::string> &names, std::string &error) {
    for (const std::string &name : names) {
        const std::string path = root + name;
        for (size_t slash = 1; slash != std::string::npos; slash = path.find('/', slash + 1)) {
            const std::string step = path.substr(0, slash == std::string::npos ? path.size() : slash);
            if (mkdir(step.c_str(), 0755) != 0 && errno != EEXIST) {
                error = "cannot make the folder " + step + ": " + std::strerror(errno);
                return false;
            }
        }
        if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
            error = "cannot make the folder " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// For /b/out.gif on host n1 with process 42 and ext .x this gives /b/.out.gif.n1-42.x. Staying in
// the same folder keeps the later rename within one file system. Two calls for one path in one
// process give the same name.
std::string TemporaryBeside(const std::string &path, const std::string &ext) {
    std::string body = path;
    while (body.size() > 1 && body.back() == '/') body.pop_back();
    const std::string folder = FolderOf(body), name = body.substr(body.find_last_of('/') + 1);
    char host[256] = "host";
    // One byte less than the array is offered, so the zero at its end survives a long host name.
    gethostname(host, sizeof host - 1);
    return folder + "." + name + "." + host + "-" + std::to_string(getpid()) + ext;
}

bool WriteWhole(const std::string &path, const std::string &text, std::string &error) {
    const std::string temp = TemporaryBeside(path);
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the check, since buffered text may fail to reach the disk only at this point.
    out.close();
    if (!out || std::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

// An empty file and an unreadable one give the same result, so a caller can't tell them apart.
std::string ReadWhole(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void RemoveTree(const std::string &path) {
    // lstat does not follow a symbolic link, so a link to a folder is itself unlinked and the
    // folder behind it keeps its contents.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        for (const std::string &name : ListFiles(path)) RemoveTree(path + "/" + name);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

// The names are appended directly, so `dir` must end in a slash.
void ClearParts(const std::string &dir) {
    RemoveTree(dir + "parts");
    RemoveTree(dir + "scenes");
    RemoveTree(dir + "result");
}

// Subfolders and dot files are listed too, which RemoveTree needs, as rmdir takes only empty
// folders. A folder that can't be opened gives an empty list.
std::vector<std::string> ListFiles(const std::string &folder) {
    std::vector<std::string> names;
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

bool CopyFile(const std::string &from, const std::string &to, std::string &error) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    out.close();
    if (!in || !out) {
        error = "cannot copy " + from + " to " + to;
        return false;
    }
    return true;
}

} // namespace

bool PlaceFile(const std::string &from, const std::string &to, std::string &error) {
    const std::string temp = TemporaryBeside(to);
    // link refuses a name that exists, so a leftover from an earlier try is removed first.
    unlink(temp.c_str());
    // A failed link, as between two file systems, falls through to the copy; only when that fails
    // too is it an error.
    if (link(from.c_str(), temp.c_str()) != 0 && !CopyFile(from, temp, error)) {
        std::remove(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), to.c_str()) != 0) {
        error = "cannot write " + to + ": " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    unlink(temp.c_str()); // left when `to` was a link to `from` already: rename then does nothing
    return true;
}

} // namespace host::batch
