#include "TableProgress.h"

#include <chrono>
#include <cstdio>
#include <memory>

#if defined(_WIN32)
#include <io.h>
#define isatty _isatty
#define STDERR_FILENO 2
#else
#include <unistd.h>
#endif

namespace host {

namespace {

bool Show = false;

class Bar {
  public:
    explicit Bar(std::string name) : Name(std::move(name)), Start(std::chrono::steady_clock::now()) {}
    ~Bar() {
        if (Shown) std::fprintf(stderr, "\r%*s\r", Width, "");
    }
    Bar(const Bar &) = delete;
    Bar &operator=(const Bar &) = delete;
    void Step(size_t done, size_t size) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
        if (seconds < 0.5 || size == 0) return;
        const int bars = 30, filled = static_cast<int>(bars * static_cast<double>(done) / static_cast<double>(size));
        Width = std::fprintf(stderr, "\r[%s%s] loading %s  %.0f of %.0f MB  %.0f s ", std::string(filled, '#').c_str(),
                             std::string(bars - filled, '.').c_str(), Name.c_str(), done / 1e6, size / 1e6, seconds);
        Shown = true;
    }

  private:
    std::string Name;
    std::chrono::steady_clock::time_point Start;
    bool Shown = false;
    int Width = 0;
};

} // namespace

void ShowLoadProgress(bool show) { Show = show && isatty(STDERR_FILENO); }

TableProgress TableProgressBar(const std::string &name) {
    if (!Show) return nullptr;
    auto bar = std::make_shared<Bar>(name);
    return [bar](size_t done, size_t size) { bar->Step(done, size); };
}

} // namespace host
