/*
 * Runs a plan's unfinished tasks as child processes and then hands over to the collect step. One
 * round fills the free process slots, waits for a child to end and fills again; the tasks it
 * returns as failed are the input of the next round. The stop flag is read before each start and
 * before each round.
 */
#include "LocalRun.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <map>

#include "BatchStatus.h"
#include "Collect.h"
#include "Spawn.h"

namespace host::batch {

namespace {

// Runs `tasks`, at most `jobs` at once; the tasks that failed.
std::vector<unsigned> RunRound(const Plan &plan, const std::vector<unsigned> &tasks, unsigned jobs, bool quiet,
                               const volatile std::sig_atomic_t &stopped) {
    std::vector<unsigned> failed;
    std::map<pid_t, unsigned> running;
    size_t next = 0;
    while (next < tasks.size() || !running.empty()) {
        while (next < tasks.size() && running.size() < jobs && !stopped) {
            std::string error;
            const pid_t pid =
                StartProgram({plan.Stage, "batch", "part", plan.Dir, std::to_string(tasks[next])}, error);
            // A task that cannot be started counts as failed, so the next round tries it again.
            if (pid < 0) {
                std::fprintf(stderr, "stage batch: %s\n", error.c_str());
                failed.push_back(tasks[next]);
            } else {
                running[pid] = tasks[next];
            }
            ++next;
        }
        if (running.empty()) break;
        int status = 0;
        const pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0) {
            // A signal can interrupt the wait; going round again rereads the stop flag before
            // another start.
            if (errno == EINTR) continue;
            break;
        }
        const auto it = running.find(pid);
        // waitpid(-1) reports whichever child ended, so a pid missing from the map is passed over.
        if (it == running.end()) continue;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed.push_back(it->second);
        running.erase(it);
        if (!quiet) {
            const PartCounts c = CountParts(plan);
            std::fprintf(stderr, "stage batch: %u of %zu parts done, %u failed, %zu tasks running\n", c.Done,
                         plan.Parts.size(), c.Failed, running.size());
        }
    }
    return failed;
}

} // namespace

int RunLocally(const Plan &plan, unsigned jobs, bool quiet, const volatile std::sig_atomic_t &stopped) {
    std::vector<unsigned> tasks = TasksNotDone(plan);
    for (unsigned round = 0; !tasks.empty(); ++round) {
        if (stopped) {
            std::fprintf(stderr, "stage batch: stopped; the parts done so far are kept for the next run\n");
            return 1;
        }
        if (round > 0) {
            // Round 0 is the first try: with Retries 2, rounds 0, 1 and 2 run and round 3 breaks
            // off to Collect.
            if (round > plan.Retries) break;
            std::fprintf(stderr, "stage batch: %zu tasks failed: running them again (retry %u of %u)\n", tasks.size(), round,
                         plan.Retries);
        }
        tasks = RunRound(plan, tasks, jobs == 0 ? 1 : jobs, quiet, stopped);
    }
    return Collect(plan);
}

} // namespace host::batch
