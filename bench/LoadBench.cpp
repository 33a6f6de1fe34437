// LoadLine end to end (decode, resolve, read, parse, upload to the null device) on a
// generated point file, against a bare loop in the same run that only splits the same
// bytes on TAB and CR LF and converts the two numbers with std::from_chars. Prints both
// rates, their ratio, and the peak memory the load took per point. The first load pays
// for touching fresh memory (Points and the device's copy); later loads show the rate of
// the loader itself. `stage check-data` on the same file is timed too, as a whole process
// (its peak memory from the kernel's accounting of the child).
//
//   load_bench [points]     (default 10,000,000)
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ChartCommands.h"

using namespace testing_host;

namespace {

long StatusKb(const char *field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return -1;
}

void ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// x and y with 6 to 9 significant digits, random colours, CR LF.
size_t Generate(const std::string &path, long points) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> value(-1000.0, 1000.0);
    std::uniform_int_distribution<int> digits(6, 9);
    char line[96];
    size_t bytes = 0;
    for (long i = 0; i < points; ++i) {
        const int n = std::snprintf(line, sizeof line, "%.*g\t%.*g\t%08X\r\n", digits(random), value(random), digits(random),
                                    value(random), static_cast<unsigned>(random()));
        std::fwrite(line, 1, static_cast<size_t>(n), f);
        bytes += static_cast<size_t>(n);
    }
    std::fclose(f);
    return bytes;
}

// The baseline: split on TAB and CR LF, two from_chars per line.
long BareLoop(const std::string &path, double &checksum) {
    const int fd = open(path.c_str(), O_RDONLY);
    struct stat st;
    fstat(fd, &st);
    const size_t size = static_cast<size_t>(st.st_size);
    auto *data = static_cast<const char *>(mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
    long points = 0;
    const char *p = data, *end = data + size;
    while (p < end) {
        const char *tab1 = p;
        while (tab1 < end && *tab1 != '\t') ++tab1;
        const char *tab2 = tab1 + 1;
        while (tab2 < end && *tab2 != '\t') ++tab2;
        const char *cr = tab2 + 1;
        while (cr < end && *cr != '\r') ++cr;
        if (cr >= end) break;
        float x = 0, y = 0;
        std::from_chars(p, tab1, x);
        std::from_chars(tab1 + 1, tab2, y);
        checksum += x + y;
        ++points;
        p = cr + 2;
    }
    munmap(const_cast<char *>(data), size);
    close(fd);
    return points;
}

// Seconds of `stage check-data path` as a process, and its peak memory in kilobytes.
double CheckDataSeconds(const std::string &path, long &peakKb) {
    const auto start = std::chrono::steady_clock::now();
    const std::string command = "'" STAGE_PROGRAM "' check-data '" + path + "' > /dev/null";
    const int status = std::system(command.c_str());
    const double seconds = Seconds(start);
    struct rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    peakKb = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

} // namespace

int main(int argc, char **argv) {
    // A host heap that keeps what is freed: first touches of fresh pages are slow on
    // virtual machines and would hide the loader's own rate.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    const long points = argc > 1 ? std::atol(argv[1]) : 10000000;
    PointFolder folder;
    const std::string path = folder.Path + "points.txt";
    std::printf("generating %ld points...\n", points);
    const double megabytes = static_cast<double>(Generate(path, points)) / 1e6;

    // Warm the page cache so that both loops read from memory.
    double checksum = 0;
    BareLoop(path, checksum);

    // The bare loop and stage check-data in turn, five rounds: the machine's speed drifts, so
    // each round gives a ratio and the median is quoted. check-data runs first, while this
    // process is small: a child forked from a process holding the loaded points would be
    // charged their pages and the time to copy its page tables.
    long bare = 0, checkKb = 0;
    double bareSeconds = 1e9;
    std::vector<double> checkRatios;
    for (int round = 0; round < 5; ++round) {
        auto start = std::chrono::steady_clock::now();
        bare = BareLoop(path, checksum);
        const double seconds = Seconds(start);
        bareSeconds = std::min(bareSeconds, seconds);
        ResetPeak(); // a forked child starts from its parent's peak, which the bare loop's mapping raised
        const double check = CheckDataSeconds(path, checkKb);
        if (check < 0) break;
        checkRatios.push_back(seconds / check);
    }

    TestHost host(LINOVA_LIBRARY, {0, 0, 1280, 720, 0, 1}, false);
    host.BasePath = folder.Path;
    host.Create();
    uint32_t chart = 0;
    std::memcpy(&chart, host.Eval(cmd::CreateChart()).Data.data(), 4);
    auto newLine = [&] {
        uint32_t line = 0;
        std::memcpy(&line, host.Eval(cmd::CreateLine(chart)).Data.data(), 4);
        return line;
    };

    // Cold: the first load into memory the process never touched (peak memory from here).
    uint32_t line = newLine();
    const long baseKb = StatusKb("VmRSS:");
    ResetPeak();
    auto start = std::chrono::steady_clock::now();
    host.Eval(cmd::LoadLine(line, "points.txt"));
    const double coldSeconds = Seconds(start);
    const long peakKb = StatusKb("VmHWM:");
    const size_t loaded = host.Device.Buffers.back()->Bytes.size() / 16;

    // Warm: loads into a fresh line after the previous one was destroyed, with a host
    // allocator that keeps freed memory, as a host reloading data would see it.
    double warmSeconds = 1e9;
    for (int round = 0; round < 3; ++round) {
        host.Eval(cmd::DestroyLine(line));
        line = newLine();
        const Bytes load = cmd::LoadLine(line, "points.txt");
        start = std::chrono::steady_clock::now();
        host.Eval(load);
        warmSeconds = std::min(warmSeconds, Seconds(start));
    }

    const double bareRate = megabytes / bareSeconds, coldRate = megabytes / coldSeconds,
                 warmRate = megabytes / warmSeconds;
    std::printf("file: %.1f MB, %ld points (bare loop read %ld, LoadLine %zu)\n", megabytes, points, bare, loaded);
    std::printf("bare loop: %.1f MB/s\n", bareRate);
    std::printf("LoadLine, first load (fresh memory): %.1f MB/s   ratio %.2f\n", coldRate, coldRate / bareRate);
    std::printf("LoadLine, later loads:               %.1f MB/s   ratio %.2f (goal >= 0.70)\n", warmRate,
                warmRate / bareRate);
    std::printf("peak memory above baseline: %.1f bytes per point (goal <= 40)\n",
                (peakKb - baseKb) * 1024.0 / static_cast<double>(points));
    if (checkRatios.size() == 5) {
        std::sort(checkRatios.begin(), checkRatios.end());
        std::printf("stage check-data, ratio to the bare loop of its round: median %.2f (%.2f to %.2f; goal >= 0.70), "
                    "peak %.0f MB\n",
                    checkRatios[2], checkRatios[0], checkRatios[4], checkKb / 1024.0);
    } else {
        std::printf("stage check-data failed on the file\n");
    }
    std::printf("(checksum %g)\n", checksum);
    return loaded == static_cast<size_t>(points) ? 0 : 1;
}
