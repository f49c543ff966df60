// The frame cost at quality levels 1, 5 and 10 in one run: the showcase scene headless at a
// 540x960 output, drawn at 540x960 x (level + 8) / 18 (the render resolution the GM controller
// sets for a level) and scaled to the output. CPU time of the thread per frame; prints the median
// and 95th percentile of each level and each level's median as a ratio of level 10's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

#include "bench/support/Samples.h"
#include "engine/assets/AssetDatabase.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/render/Screen.h"
#include "engine/render/Window.h"
#include "engine/time/FrameLoop.h"

namespace {

constexpr int kOutputW = 540, kOutputH = 960;
std::map<int, std::vector<double>> g_samples;

int Scaled(int initial, int level) { return static_cast<int>(std::nearbyint(initial * (level + 8) / 18.0)); }

void BM_QualityFrame(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    Engine::Log::SetConsoleEnabled(false);
    Engine::World::Reset();
    auto& loop = Engine::FrameLoop::Main();
    loop.UseManualClock();
    Engine::WindowOptions options;
    options.headless = true;
    options.width = kOutputW;
    options.height = kOutputH;
    auto window = Engine::Window::Create(options);
    if (!window) {
        state.SkipWithError("no offscreen target");
        return;
    }
    Engine::AssetDatabase::LoadScene("Scenes/Showcase");
    Engine::Screen::SetResolution(Scaled(kOutputW, level), Scaled(kOutputH, level), true);
    loop.Step(1.0 / 60.0, 60);  // warm: sprites rasterized at this size, text cached
    for (auto _ : state) {
        const double t0 = Bench::ThreadCpuSeconds();
        loop.Step(1.0 / 60.0);
        const double s = Bench::ThreadCpuSeconds() - t0;
        state.SetIterationTime(s);
        g_samples[level].push_back(s);
    }
    state.counters["render_w"] = window->RenderWidth();
    state.counters["render_h"] = window->RenderHeight();
    window.reset();
    Engine::World::Reset();
}
BENCHMARK(BM_QualityFrame)
    ->ArgName("quality")
    ->Arg(1)
    ->Arg(5)
    ->Arg(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(400)
    ->Repetitions(3);

}  // namespace

using Bench::PercentileMs;

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_samples.count(10) == 0 || g_samples[10].empty()) return 0;
    const double top = PercentileMs(g_samples[10], 0.5);
    std::printf("showcase headless frame, output %dx%d, CPU time per frame by quality level:\n", kOutputW, kOutputH);
    for (const auto& [level, samples] : g_samples) {
        if (samples.empty()) continue;
        const double median = PercentileMs(samples, 0.5);
        std::printf("  quality %2d, drawn at %dx%d: median %.2f ms, p95 %.2f ms; ratio to quality 10 %.2f\n", level,
                    Scaled(kOutputW, level), Scaled(kOutputH, level), median, PercentileMs(samples, 0.95), median / top);
    }
    return 0;
}
