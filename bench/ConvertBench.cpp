// `stage convert` on a generated table (an ISO date and a number a row, as price tables
// are) against a bare read of the same file in the same run: map it, split each row at its
// comma and line end, and convert the number with std::from_chars (the date is only
// skipped). Rounds alternate between the two; prints the median times, their ratio (bare
// over convert: 1 is as fast as the bare read) and convert's peak memory against the size
// of its points as the plug-in holds them (16 bytes each). Then the render: `stage render`
// of one frame of a scene that loads a table of as many rows whose times rise (a random walk
// of prices a minute apart, drawn as a line across the plot), its peak memory against the
// same points' size.
//
//   convert_bench [rows] [rounds]     (default 10,000,000 rows, about 190 MB; 3 rounds)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

size_t Generate(const std::string &path, long rows) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> value(1.0, 1000.0);
    size_t bytes = std::fprintf(f, "Date,Close\n");
    for (long i = 0; i < rows; ++i) {
        const long day = i % 10000;
        bytes += static_cast<size_t>(std::fprintf(f, "%04ld-%02ld-%02ld,%.6g\n", 1990 + day / 336, 1 + day / 28 % 12,
                                                  1 + day % 28, value(random)));
    }
    std::fclose(f);
    return bytes;
}

// The baseline: rows split at comma and line end, the number read.
double BareRead(const std::string &path, long &rows) {
    const auto start = std::chrono::steady_clock::now();
    const int fd = open(path.c_str(), O_RDONLY);
    struct stat st {};
    fstat(fd, &st);
    const size_t size = static_cast<size_t>(st.st_size);
    auto *data = static_cast<const char *>(mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
    madvise(const_cast<char *>(data), size, MADV_SEQUENTIAL);
    const char *p = static_cast<const char *>(std::memchr(data, '\n', size)) + 1, *end = data + size;
    double sum = 0;
    rows = 0;
    while (p < end) {
        const char *comma = static_cast<const char *>(std::memchr(p, ',', static_cast<size_t>(end - p)));
        const char *eol = static_cast<const char *>(std::memchr(comma, '\n', static_cast<size_t>(end - comma)));
        double v = 0;
        std::from_chars(comma + 1, eol, v);
        sum += v;
        ++rows;
        p = eol + 1;
    }
    munmap(const_cast<char *>(data), size);
    close(fd);
    if (sum < 0) std::printf("%g", sum); // keeps the loop
    return Seconds(start);
}

// The table of the render: "Time,Price" rows a minute apart from 2000-01-01, the price a
// random walk.
void GenerateWalk(const std::string &path, long rows) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> step(-1.0, 1.0);
    std::fprintf(f, "Time,Price\n");
    const time_t start = 946684800; // 2000-01-01T00:00:00Z
    double price = 500;
    for (long i = 0; i < rows; ++i) {
        const time_t t = start + 60 * static_cast<time_t>(i);
        struct tm utc {};
        gmtime_r(&t, &utc);
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &utc);
        price += step(random);
        std::fprintf(f, "%s,%.6g\n", when, price);
    }
    std::fclose(f);
}

// `stage` with `args` as a whole process, its output thrown away; its peak memory in
// kilobytes. The seconds it took, or -1 when it failed.
double RunStage(const std::vector<std::string> &args, long &peakKb) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char *> argv{const_cast<char *>(STAGE_PROGRAM)};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(STAGE_PROGRAM, argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    peakKb = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Seconds(start) : -1;
}

// `stage convert` as a whole process; its peak memory in kilobytes.
double Convert(const std::string &table, const std::string &points, long &peakKb) {
    return RunStage({"convert", table, "-o", points, "x=Date", "y=Close", "--quiet"}, peakKb);
}

// One frame of a scene that loads `table` (GenerateWalk's); its peak memory in kilobytes.
double Render(const std::string &folder, const std::string &table, long &peakKb) {
    const std::string scene = folder + "/walk.scene";
    std::FILE *f = std::fopen(scene.c_str(), "wb");
    std::fprintf(f, "canvas 1280x720\nfps 30\nduration 1s\nbackground #FFFFFFFF\n"
                    "camera main slot=0\nlook main eye=0,0,-2.6 at=0,0,0 fov=45\n"
                    "chart c\nstyle c axes=yes background=#FFFFFFFF\n"
                    "range c xmin=2000 xmax=2020 ymin=-2000 ymax=3000\n"
                    "move c top=0.9 left=-1.6 width=3.2 height=1.8\nshow c\n"
                    "line l chart=c\nload l file=%s x=Time y=Price color=#1060C0FF\nshow l\n",
                 table.c_str());
    std::fclose(f);
    const double seconds = RunStage({"render", scene, "-o", folder + "/frames/", "--frames", "0..0", "--quiet"}, peakKb);
    const std::string frame = folder + "/frames/frame-00000.png";
    std::remove(frame.c_str());
    rmdir((folder + "/frames").c_str());
    std::remove(scene.c_str());
    return seconds;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 10000000;
    const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 3);
    char folder[] = "/tmp/convert-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    const std::string table = std::string(folder) + "/table.csv", points = std::string(folder) + "/points.txt";
    const size_t bytes = Generate(table, rows);
    std::printf("table: %ld rows, %.1f MB\n", rows, bytes / 1e6);
    std::vector<double> bare, convert;
    long peakKb = 0, counted = 0;
    for (int r = 0; r < rounds; ++r) {
        bare.push_back(BareRead(table, counted));
        long kb = 0;
        convert.push_back(Convert(table, points, kb));
        peakKb = std::max(peakKb, kb);
        if (convert.back() < 0 || counted != rows) {
            std::printf("convert failed\n");
            return 1;
        }
    }
    const double pointBytes = rows * 16.0;
    std::printf("bare read %.2f s, stage convert %.2f s (medians of %d rounds): ratio %.2f (goal at least 0.5)\n",
                Median(bare), Median(convert), rounds, Median(bare) / Median(convert));
    std::printf("convert's peak memory %.1f MB, %.2f times the points' %.1f MB (16 bytes a point)\n", peakKb / 1e3,
                peakKb * 1e3 / pointBytes, pointBytes / 1e6);
    std::remove(table.c_str());
    std::remove(points.c_str());
    const std::string walk = std::string(folder) + "/walk.csv";
    GenerateWalk(walk, rows);
    long renderKb = 0;
    const double rendered = Render(folder, walk, renderKb);
    std::remove(walk.c_str());
    rmdir(folder);
    if (rendered < 0) {
        std::printf("the render of the walk table failed\n");
        return 1;
    }
    std::printf("render of one 1280x720 frame of %ld rising points from a table: %.2f s, peak memory %.1f MB, %.2f "
                "times the points' size (goal under 1.5)\n",
                rows, rendered, renderKb / 1e3, renderKb * 1e3 / pointBytes);
    return 0;
}
