// The stage program run as a user runs it: a command line, its exit code and what it printed.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace testing_files {

struct Outcome {
    int Exit;
    std::string Output; // stdout and stderr together
};

// `environment`: assignments put before the command, such as "LC_ALL=C".
inline Outcome RunStage(const std::string &program, const std::string &args, const std::string &environment = "") {
    const std::string command = environment + " GALLIUM_DRIVER=llvmpipe '" + program + "' " + args + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    std::string out;
    std::array<char, 512> buffer;
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) out += buffer.data();
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

} // namespace testing_files
