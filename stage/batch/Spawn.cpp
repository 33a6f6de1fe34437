/*
 * Starts child processes through posix_spawnp and turns their wait status into one integer.
 * RunProgram gives the child a pipe for each output stream, reads both to their end and then reaps
 * it. StartProgram returns at once, leaving its caller to pass the process id to WaitProgram.
 */
#include "Spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char **environ;

namespace host::batch {

namespace {

pid_t Spawn(const std::vector<std::string> &args, posix_spawn_file_actions_t *actions, std::string &error) {
    if (args.empty()) {
        error = "no program to start";
        return -1;
    }
    std::vector<char *> argv;
    // The pointers borrow from args, which must stay unchanged until the spawn call returns.
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp returns the error number itself, so the message is built from rc, not errno.
    const int rc = posix_spawnp(&pid, args[0].c_str(), actions, nullptr, argv.data(), environ);
    if (rc != 0) {
        error = "cannot start " + args[0] + ": " + std::strerror(rc);
        return -1;
    }
    return pid;
}

// Reads both pipes until both are closed, so that neither side blocks on a full pipe.
void Drain(int out, int err, std::string &outText, std::string &errText) {
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string *texts[2] = {&outText, &errText};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up can arrive with bytes still in the pipe, so it leads to a read too; only a
            // read of 0 or a real error ends the stream.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                // poll skips negative descriptors, so the other pipe can go on alone.
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

} // namespace

pid_t StartProgram(const std::vector<std::string> &args, std::string &error) { return Spawn(args, nullptr, error); }

int WaitProgram(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child killed by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

ProgramOutput RunProgram(const std::vector<std::string> &args, std::string &error) {
    ProgramOutput result;
    int out[2], err[2];
    // Close-on-exec keeps the pipe ends out of the child, while the dup2 copies on its standard
    // streams stay open.
    if (pipe2(out, O_CLOEXEC) != 0) {
        error = std::string("cannot start ") + args.at(0) + ": " + std::strerror(errno);
        return result;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        error = std::string("cannot start ") + args.at(0) + ": " + std::strerror(errno);
        close(out[0]), close(out[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    const pid_t pid = Spawn(args, &actions, error);
    posix_spawn_file_actions_destroy(&actions);
    // While this process holds a write end, Drain would never see end of file.
    close(out[1]), close(err[1]);
    if (pid < 0) {
        close(out[0]), close(err[0]);
        return result;
    }
    Drain(out[0], err[0], result.Out, result.Err);
    result.Status = WaitProgram(pid);
    return result;
}

} // namespace host::batch
