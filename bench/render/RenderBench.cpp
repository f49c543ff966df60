// One headless frame of the showcase scene at 540x960: the whole frame (updates, particles,
// world and UI passes) on the software renderer, timed frame by frame (CPU time of the thread).
// Prints median and 95th percentile (goal: median <= 1.2 ms) and, as the peer in the same run,
// the same frames with the scenery drawn every frame instead of copied from its cached layer;
// then the frame with the debug console open over it, and what the console adds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

#include "bench/support/Samples.h"
#include "engine/assets/AssetDatabase.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Window.h"
#include "engine/sdk/DebugConsole.h"
#include "engine/time/FrameLoop.h"

namespace {

// Cached scenery with the console closed, scenery drawn every frame, cached with the console open.
enum Variant { kCached = 0, kUncached = 1, kConsoleOpen = 2 };
std::vector<double> g_samples[3];

void BM_ShowcaseFrame(benchmark::State& state) {
    const auto variant = static_cast<Variant>(state.range(0));
    Engine::RenderPipeline::Main().SetCachesScenery(variant != kUncached);
    Engine::Log::SetConsoleEnabled(false);
    Engine::World::Reset();
    auto& loop = Engine::FrameLoop::Main();
    loop.UseManualClock();
    Engine::WindowOptions options;
    options.headless = true;
    auto window = Engine::Window::Create(options);
    if (!window) {
        state.SkipWithError("no offscreen target");
        return;
    }
    Engine::AssetDatabase::LoadScene("Scenes/Showcase");
    auto& debugConsole = Engine::Sdk::DebugConsole::Main();
    if (!debugConsole.Attach(*window)) {
        state.SkipWithError("no debug console");
        return;
    }
    debugConsole.SetOpen(variant == kConsoleOpen);
    loop.Step(1.0 / 60.0, 60);  // warm: sprites rasterized, text cached, effects running
    for (auto _ : state) {
        const double t0 = Bench::ThreadCpuSeconds();
        loop.Step(1.0 / 60.0);
        const double s = Bench::ThreadCpuSeconds() - t0;
        state.SetIterationTime(s);
        g_samples[variant].push_back(s);
    }
    state.counters["world_renderers"] = Engine::RenderPipeline::Main().LastWorldRendererCount();
    debugConsole.SetOpen(false);
    debugConsole.Detach();
    window.reset();
    Engine::RenderPipeline::Main().SetCachesScenery(true);
    Engine::World::Reset();
}
BENCHMARK(BM_ShowcaseFrame)
    ->ArgName("variant")
    ->Arg(kCached)
    ->Arg(kUncached)
    ->Arg(kConsoleOpen)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(600)
    ->Repetitions(3);

}  // namespace

using Bench::PercentileMs;

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto& cached = g_samples[kCached];
    const auto& uncached = g_samples[kUncached];
    const auto& open = g_samples[kConsoleOpen];
    if (!cached.empty() && !uncached.empty()) {
        const double median = PercentileMs(cached, 0.5), peer = PercentileMs(uncached, 0.5);
        std::printf("showcase headless frame at 540x960, CPU time over %zu frames: median %.2f ms, p95 %.2f ms "
                    "(goal: median <= 1.2 ms)\n",
                    cached.size(), median, PercentileMs(cached, 0.95));
        std::printf("  peer, scenery drawn every frame: median %.2f ms, p95 %.2f ms; ratio %.2f\n", peer,
                    PercentileMs(uncached, 0.95), median / peer);
    }
    if (!cached.empty() && !open.empty()) {
        const double closedMedian = PercentileMs(cached, 0.5), openMedian = PercentileMs(open, 0.5);
        std::printf("  debug console open: median %.2f ms, p95 %.2f ms; the open console adds %.2f ms a frame "
                    "(median open - median closed)\n",
                    openMedian, PercentileMs(open, 0.95), openMedian - closedMedian);
    }
    return 0;
}
