// A fresh folder in the system's temporary folder, removed with all it holds at the end,
// and a socket at a path: a file that is there but that no one can open.
#pragma once

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testing_files {

class TempFolder {
  public:
    explicit TempFolder(const std::string &prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder like " + pattern);
        Path = pattern + "/";
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    std::string Path; // with a trailing '/'
};

// A Unix socket bound at `path` (even root cannot open it as a file); closed at the end.
class BoundSocket {
  public:
    explicit BoundSocket(const std::string &path) : Fd(socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (Fd < 0 || bind(Fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot bind a socket at " + path);
    }
    ~BoundSocket() {
        if (Fd >= 0) close(Fd);
    }
    BoundSocket(const BoundSocket &) = delete;
    BoundSocket &operator=(const BoundSocket &) = delete;

  private:
    int Fd;
};

} // namespace testing_files
