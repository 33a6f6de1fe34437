// stage batch: one animation split into parts, or many scenes, rendered by parallel
// processes here or as a Slurm job array, then collected (stage/batch/ does the work).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>

#include "BatchPlanner.h"
#include "BatchStatus.h"
#include "Collect.h"
#include "Commands.h"
#include "FileWatch.h"
#include "LocalRun.h"
#include "PartRunner.h"
#include "Slurm.h"

using namespace host;
using namespace host::batch;

const char *host::BatchHelp = R"(usage:
  stage batch local  INPUT -o OUT [options]   render the parts here, in parallel processes
  stage batch submit INPUT -o OUT [options]   submit the parts to Slurm as a job array
  stage batch plan   INPUT -o OUT [options]   plan only (for another scheduler)
  stage batch part DIR TASK                   render the parts of one task (what each job runs)
  stage batch collect DIR                     gather the finished parts into the outputs
  stage batch status DIR                      parts done, failed, running; the jobs' states

INPUT and OUT:
  SCENE -o OUT                     one animation cut into slices: OUT a folder of frames
                                   (FOLDER/), a video (.mp4 .webm .mov: segments joined
                                   without encoding again), an animated .webp or .gif
  FOLDER -o 'posters/{{scene}}.png'   every *.scene of FOLDER, each to its own output
  TEMPLATE --table T.csv -o 'posters/{{name}}.png'
                                   the template filled by each row of the table: {{COLUMN}}
                                   in the template and in OUT takes the row's value
options:
  --dir DIR          the batch's folder, on storage every node shares (default: beside OUT)
  --parts N          cut the animation into N parts    --part-frames N   or N frames a part
                     (default: local, one part a process; else 30 frames or more a part)
  --per-task N       parts one task renders in turn (default: chosen from the work)
  --retries N        rounds of retries for failed tasks (default 2)
  --jobs N           local: processes at once (default: one a core)
  --quiet            local: no progress lines
  render options given to every part: --size --fps --samples --antialias --quality --at
                     --encoders --chart --camera (see 'stage render --help')
Slurm (submit), each chosen from the work unless given:
  --cpus N  --mem MB  --time MINUTES   a task's CPUs, memory and time limit
  --partition P  --account A  --max-running N  --sbatch ARG (any sbatch option, repeatable)
  --wait             wait for the collect step and end with its result

A part is rendered under a temporary name and recorded (sizes and checksums) when complete;
a re-run renders only the parts that are not done and verified.
)";

namespace {

// The render options a batch hands to every part, each checked here: one bad value must
// not fail every task of a cluster.
bool RenderOption(const std::string &option, const std::string &value, PlanRequest &request, std::string &error) {
    using Check = std::function<bool(const std::string &)>;
    auto number = [](long low, long high) {
        return [=](const std::string &v) {
            char *end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            return !v.empty() && *end == '\0' && n >= low && n <= high;
        };
    };
    const std::map<std::string, std::pair<Check, const char *>> options = {
        {"--size", {[&](const std::string &v) { return ParseSize(v, request.Overrides.Width, request.Overrides.Height); },
                    "WIDTHxHEIGHT or a preset"}},
        {"--fps", {[&](const std::string &v) {
                       request.Overrides.Fps = std::atof(v.c_str());
                       return request.Overrides.Fps > 0 && request.Overrides.Fps <= 240;
                   },
                   "a frame rate above 0 up to 240"}},
        {"--samples", {[](const std::string &v) { return ValidSamples(static_cast<unsigned>(std::atoi(v.c_str()))); },
                       "1, 2, 4 or 8"}},
        {"--antialias", {[](const std::string &v) { return v == "yes" || v == "no"; }, "yes or no"}},
        {"--quality", {number(0, 100), "a number from 0 to 100"}},
        {"--encoders", {number(0, 64), "a number from 0 to 64"}},
        {"--at", {[](const std::string &v) {
                      uint32_t ms;
                      std::string why;
                      return ParseTime(v, ms, why);
                  },
                  "a time, for example 2.5s"}},
        {"--chart", {[](const std::string &v) { return access(v.c_str(), R_OK) == 0; }, "a readable plug-in"}},
        {"--camera", {[](const std::string &v) { return access(v.c_str(), R_OK) == 0; }, "a readable plug-in"}},
    };
    const auto it = options.find(option);
    if (it == options.end()) return false;
    if (!it->second.first(value)) {
        error = option + " needs " + it->second.second;
        return true;
    }
    request.RenderArgs.push_back(option);
    request.RenderArgs.push_back(option == "--chart" || option == "--camera" ? Absolute(value) : value);
    return true;
}

struct Request {
    PlanRequest Plan;
    SlurmOptions Slurm;
    unsigned Jobs = 0;
    bool Wait = false, Quiet = false;
};

bool Count(const std::string &text, unsigned &n, unsigned low) {
    char *end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < low || v > 1000000) return false;
    n = static_cast<unsigned>(v);
    return true;
}

// The options of local, submit and plan; "" or the usage error.
std::string ReadRequest(const std::vector<std::string> &args, Request &r) {
    const std::map<std::string, unsigned *> counts = {
        {"--parts", &r.Plan.Parts},       {"--part-frames", &r.Plan.PartFrames}, {"--per-task", &r.Plan.PerTask},
        {"--retries", &r.Plan.Retries},   {"--jobs", &r.Jobs},                   {"--cpus", &r.Slurm.Cpus},
        {"--mem", &r.Slurm.MemoryMb},     {"--time", &r.Slurm.Minutes},          {"--max-running", &r.Slurm.MaxRunning}};
    const std::map<std::string, std::string *> texts = {{"-o", &r.Plan.Output},        {"--table", &r.Plan.Table},
                                                        {"--dir", &r.Plan.Dir},        {"--partition", &r.Slurm.Partition},
                                                        {"--account", &r.Slurm.Account}};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--wait") r.Wait = true;
        else if (a == "--quiet" || a == "-q") r.Quiet = true;
        else if (!a.empty() && a[0] == '-') {
            if (i + 1 >= args.size()) return a + " needs a value";
            const std::string &v = args[++i];
            std::string error;
            if (counts.count(a) != 0) {
                if (!Count(v, *counts.at(a), a == "--retries" ? 0 : 1)) return a + " needs a whole number";
            } else if (texts.count(a) != 0) {
                if (v.empty()) return a + " needs a value";
                *texts.at(a) = v;
            } else if (a == "--sbatch") {
                r.Slurm.Extra.push_back(v);
            } else if (!RenderOption(a, v, r.Plan, error)) {
                return "unknown option " + a;
            }
            if (!error.empty()) return error;
        } else if (r.Plan.Input.empty()) r.Plan.Input = a;
        else return "more than one input: " + a;
    }
    if (r.Plan.Input.empty()) return "a scene, a folder of scenes or a template is needed";
    if (r.Plan.Output.empty()) return "-o OUT is needed";
    if (r.Plan.Parts != 0 && r.Plan.PartFrames != 0) return "give --parts or --part-frames, not both";
    return "";
}

bool LoadPlan(const std::vector<std::string> &args, size_t count, Plan &plan, int &status) {
    if (args.size() < count || args[0].empty() || args[0][0] == '-') {
        status = UsageError("give the batch's folder", "batch ");
        return false;
    }
    std::string error;
    if (!ReadPlan(args[0], plan, error)) {
        std::fprintf(stderr, "stage batch: %s\n", error.c_str());
        status = BadUsage;
        return false;
    }
    return true;
}

// Polls the batch until the collect step wrote its result; its exit code.
int WaitForResult(const Plan &plan) {
    std::string last;
    int idle = 0;
    while (true) {
        const std::string result = Result(plan);
        const PartCounts c = CountParts(plan);
        const std::string line = std::to_string(c.Done) + " of " + std::to_string(plan.Parts.size()) + " parts done, " +
                                 std::to_string(c.Failed) + " failed, " + std::to_string(c.Running) + " running";
        if (line != last) std::fprintf(stderr, "stage batch: %s\n", line.c_str());
        last = line;
        if (!result.empty()) {
            std::printf("%s: %s\n", plan.Shown().c_str(),
                        result.c_str());
            return result == "done" ? Success : RuntimeFailure;
        }
        // No result and no job left for two looks: the jobs were cancelled or lost.
        idle = LiveJobs(plan) == 0 ? idle + 1 : 0;
        if (idle >= 3 && Result(plan).empty()) {
            std::fprintf(stderr, "stage batch: the batch's jobs ended without collecting; see %slogs/\n", plan.Dir.c_str());
            return RuntimeFailure;
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
}

int PlanAndRun(const std::string &mode, const std::vector<std::string> &args) {
    Request r;
    const std::string usage = ReadRequest(args, r);
    if (!usage.empty()) return UsageError(usage, "batch ");
    r.Plan.Stage = ProgramFolder() + "stage";
    // Here every part pays for starting a render and for playing the scene up to its first
    // frame, so by default an animation is cut into one part a process.
    if (r.Jobs == 0) r.Jobs = std::max(1u, std::thread::hardware_concurrency());
    if (mode == "local" && r.Plan.Parts == 0 && r.Plan.PartFrames == 0) r.Plan.Parts = r.Jobs;
    batch::Plan plan;
    std::vector<std::string> errors, notes;
    if (!MakePlan(r.Plan, plan, errors, notes)) {
        for (const std::string &e : errors) std::fprintf(stderr, "%s\n", e.c_str());
        std::fprintf(stderr, "stage batch: nothing was %s\n", mode == "submit" ? "submitted" : "rendered");
        return BadUsage;
    }
    for (const std::string &n : notes) std::fprintf(stderr, "stage batch: %s\n", n.c_str());
    std::printf("planned %zu parts in %u tasks in %s\n", plan.Parts.size(), plan.Tasks(), plan.Dir.c_str());
    std::fflush(stdout); // before the parts write theirs
    if (mode == "plan") {
        std::printf("each task: %s batch part %s TASK (TASK 0 to %u); then: %s batch collect %s\n", plan.Stage.c_str(),
                    plan.Dir.c_str(), plan.Tasks() - 1, plan.Stage.c_str(), plan.Dir.c_str());
        return Success;
    }
    if (mode == "local")
        return RunLocally(plan, r.Jobs, r.Quiet, Interrupted);
    const SlurmOptions slurm = Resources(plan, r.Slurm);
    std::string error;
    if (!SubmitToSlurm(plan, slurm, error)) {
        std::fprintf(stderr, "stage batch: %s\n", error.c_str());
        return RuntimeFailure;
    }
    std::string jobs;
    for (const std::string &job : SlurmJobs(plan)) jobs += (jobs.empty() ? "" : ", ") + job;
    std::printf("submitted: %u CPUs, %u MB and %u minutes a task; jobs: %s; progress: stage batch status %s\n", slurm.Cpus,
                slurm.MemoryMb, slurm.Minutes, jobs.c_str(), plan.Dir.c_str());
    std::fflush(stdout);
    return r.Wait ? WaitForResult(plan) : Success;
}

} // namespace

int host::BatchCommand(const std::vector<std::string> &args) {
    if (args.empty()) return UsageError("batch needs local, submit, plan, part, collect or status", "batch ");
    const std::string mode = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (mode == "--help" || mode == "-h") {
        std::printf("%s", BatchHelp);
        return Success;
    }
    if (mode == "local" || mode == "submit" || mode == "plan") return PlanAndRun(mode, rest);
    batch::Plan plan;
    int status = Success;
    if (mode == "part") {
        unsigned task = 0;
        if (rest.size() != 2 || !Count(rest[1], task, 0)) return UsageError("part needs DIR TASK", "batch ");
        return LoadPlan(rest, 2, plan, status) ? RunTask(plan, task) : status;
    }
    if (mode == "collect") {
        if (!LoadPlan(rest, 1, plan, status)) return status;
        std::string error;
        if (rest.size() > 1 && rest[1] == "--resubmit" && !MissingParts(plan).empty() && ResubmitMissing(plan, error))
            return Success;
        if (!error.empty()) std::fprintf(stderr, "stage batch: %s\n", error.c_str());
        return Collect(plan);
    }
    if (mode == "status") {
        if (!LoadPlan(rest, 1, plan, status)) return status;
        PrintStatus(plan, true);
        return Success;
    }
    return UsageError("unknown batch command '" + mode + "'", "batch ");
}
