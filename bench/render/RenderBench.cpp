// One headless frame of the showcase scene at 540x960: the whole frame (updates, particles,
// world and UI passes) on the software renderer, timed frame by frame, with the debug console
// closed and open over it. Prints the median of each and what the console adds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/assets/AssetDatabase.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Window.h"
#include "engine/sdk/DebugConsole.h"
#include "engine/time/FrameLoop.h"

namespace {

std::vector<double> g_samples[2];  // console closed, open

void BM_ShowcaseFrame(benchmark::State& state) {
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
    const bool console = state.range(0) != 0;
    auto& debugConsole = Engine::Sdk::DebugConsole::Main();
    if (!debugConsole.Attach(*window)) {
        state.SkipWithError("no debug console");
        return;
    }
    debugConsole.SetOpen(console);
    loop.Step(1.0 / 60.0, 60);  // warm: sprites rasterized, text cached, effects running
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        loop.Step(1.0 / 60.0);
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        g_samples[console ? 1 : 0].push_back(s);
    }
    state.counters["world_renderers"] = Engine::RenderPipeline::Main().LastWorldRendererCount();
    debugConsole.SetOpen(false);
    debugConsole.Detach();
    window.reset();
    Engine::World::Reset();
}
BENCHMARK(BM_ShowcaseFrame)->ArgName("console")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(600)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    double medians[2] = {0, 0};
    for (int open = 0; open < 2; ++open) {
        auto& samples = g_samples[open];
        if (samples.empty()) continue;
        std::sort(samples.begin(), samples.end());
        medians[open] = samples[samples.size() / 2] * 1e3;
        double p90 = samples[samples.size() * 9 / 10] * 1e3;
        std::printf("showcase headless frame at 540x960, debug console %s: median %.2f ms, 90th percentile %.2f ms "
                    "over %zu frames (goal <= 4 ms)\n",
                    open ? "open" : "closed", medians[open], p90, samples.size());
    }
    if (!g_samples[0].empty() && !g_samples[1].empty())
        std::printf("the open debug console adds %.2f ms a frame (median open - median closed)\n",
                    medians[1] - medians[0]);
    return 0;
}
