// The chart plug-in's hot paths, driven through the real library on the null device:
// Go with many running tweens, and Render of a chart with 100 lines and labelled axes.
// Each reports the host allocator's calls during the timed loop (expected: 0).
#include <benchmark/benchmark.h>

#include <cstring>

#include "ChartCommands.h"

using namespace testing_host;

namespace {

// Copies the first four bytes of the reply in the machine's byte order, so the reply must hold at
// least four; memcpy spares the data any alignment need.
uint32_t HandleOf(const Reply &r) {
    uint32_t h = 0;
    std::memcpy(&h, r.Data.data(), 4);
    return h;
}

void BM_GoWithRunningTweens(benchmark::State &state) {
    const int charts = static_cast<int>(state.range(0));
    TestHost host(LINOVA_LIBRARY, {0, 0, 1280, 720, 0, 1}, false);
    host.Create();
    // Time starts at 1 and rises by one per iteration, so tweens given this length stay in flight
    // for the whole loop, which the fixed tween count below relies on.
    const uint32_t forever = 0x7FFFFFFF;
    for (int c = 0; c < charts; ++c) {
        const uint32_t chart = HandleOf(host.Eval(cmd::CreateChart()));
        host.Eval(cmd::MoveChart(chart, forever, 3, 0.5f, -0.5f, 1, 1));
        host.Eval(cmd::SetChartRange(chart, forever, 1, 0, 0, 10, 10));
        for (int l = 0; l < 10; ++l) {
            const uint32_t line = HandleOf(host.Eval(cmd::CreateLine(chart)));
            host.Eval(cmd::SetLineClip(line, 0, 0, 0.5f, 1, forever, 2));
            host.Eval(cmd::SetLineOffset(line, 1, 1, forever, 0));
            host.Eval(cmd::SetLineAlpha(line, 0, forever, 5));
        }
    }
    // Two tweens per chart and three per line: 1000 charts with 10 lines each give 32,000.
    const size_t tweens = static_cast<size_t>(charts) * (2 + 10 * 3);
    // Read after the setup, so that only what the loop allocates shows in the difference.
    const size_t allocations = host::HostHeapReport().Allocations;
    uint32_t time = 1;
    for (auto _ : state) benchmark::DoNotOptimize(host.Go(time++));
    state.counters["tweens"] = static_cast<double>(tweens);
    // The rate is tween steps per second and kInvert turns it into seconds per step: 32,000 tweens
    // in a Go of 320 microseconds report 1e-8.
    state.counters["ns_per_tween_step"] = benchmark::Counter(
        static_cast<double>(tweens) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations_in_Go"] = static_cast<double>(host::HostHeapReport().Allocations - allocations);
}
BENCHMARK(BM_GoWithRunningTweens)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_RenderChartWith100Lines(benchmark::State &state) {
    PointFolder folder;
    std::string points;
    // x runs from -1 to 0.998 in steps of 0.002, at a constant y.
    for (int i = 0; i < 1000; ++i) points += std::to_string(i / 500.0 - 1) + "\t0.5\tFF8000FF\r\n";
    folder.Write("p.txt", points);
    TestHost host(LINOVA_LIBRARY, {0, 0, 1280, 720, 0, 1}, false);
    host.BasePath = folder.Path;
    host.Create();
    const uint32_t chart = HandleOf(host.Eval(cmd::CreateChart()));
    host.Eval(cmd::SetChartStyle(chart, 1, 0xFF101010));
    cmd::Axes axes; // 19 x ticks and 9 y ticks, labels on both
    host.Eval(cmd::SetChartAxes(chart, axes));
    for (int l = 0; l < 100; ++l) {
        const uint32_t line = HandleOf(host.Eval(cmd::CreateLine(chart)));
        host.Eval(cmd::LoadLine(line, "p.txt"));
        host.Eval(cmd::ShowLine(line, 1));
        // Odd lines get an alpha of 128, so the frame mixes 50 faded lines with 50 at their
        // default alpha.
        if (l % 2) host.Eval(cmd::SetLineAlpha(line, 128));
    }
    host.Eval(cmd::ShowChart(chart, 1));
    const size_t allocations = host::HostHeapReport().Allocations;
    // Zeroed after the setup, so that the division by the iteration count below gives draws per
    // timed frame.
    host.Device.DrawCalls = 0;
    for (auto _ : state) host.Render(0);
    state.counters["draws_per_frame"] =
        static_cast<double>(host.Device.DrawCalls) / static_cast<double>(state.iterations());
    state.counters["allocations_in_Render"] = static_cast<double>(host::HostHeapReport().Allocations - allocations);
}
BENCHMARK(BM_RenderChartWith100Lines)->Unit(benchmark::kMicrosecond);

} // namespace
