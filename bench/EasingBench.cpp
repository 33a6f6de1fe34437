// Cost of one EaseFactor call per easing kind: it runs for every running tween on every Go.
#include <benchmark/benchmark.h>

#include "Easing.h"

static void BM_EaseFactor(benchmark::State &state) {
    const auto kind = static_cast<uint32_t>(state.range(0));
    uint32_t now = 1000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(framework::EaseFactor(kind, 1000, now, 5000, framework::emForward));
        now = now == 4999 ? 1000 : now + 1;
    }
}
BENCHMARK(BM_EaseFactor)->DenseRange(0, 5);
