// Starting other programs without a shell: every argument reaches the program as it is,
// whatever characters a scene's name or a folder's path holds.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace host::batch {

// Starts args[0] (a path, or a name looked up on PATH) with the rest as its arguments, its
// standard streams this process's. Its process id, or -1 with `error`.
pid_t StartProgram(const std::vector<std::string> &args, std::string &error);

// Waits for a started program: its exit code, or 128 + the signal that ended it.
int WaitProgram(pid_t pid);

// Runs a program to its end with its standard output and error collected (standard input
// reads nothing). Its exit code (as WaitProgram), or -1 when it could not start (`error`).
struct ProgramOutput {
    int Status = -1;
    std::string Out, Err;
};
ProgramOutput RunProgram(const std::vector<std::string> &args, std::string &error);

} // namespace host::batch
