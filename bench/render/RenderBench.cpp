// One headless frame of the showcase scene at 540x960: the whole frame (updates, particles,
// world and UI passes) on the software renderer, timed frame by frame. Prints the median.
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
#include "engine/time/FrameLoop.h"

namespace {

std::vector<double> g_samples;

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
    loop.Step(1.0 / 60.0, 60);  // warm: sprites rasterized, text cached, effects running
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        loop.Step(1.0 / 60.0);
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        g_samples.push_back(s);
    }
    state.counters["world_renderers"] = Engine::RenderPipeline::Main().LastWorldRendererCount();
    window.reset();
    Engine::World::Reset();
}
BENCHMARK(BM_ShowcaseFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_samples.empty()) {
        std::sort(g_samples.begin(), g_samples.end());
        double median = g_samples[g_samples.size() / 2] * 1e3;
        double p90 = g_samples[g_samples.size() * 9 / 10] * 1e3;
        std::printf("showcase headless frame at 540x960: median %.2f ms, 90th percentile %.2f ms over %zu frames "
                    "(goal <= 4 ms)\n",
                    median, p90, g_samples.size());
    }
    return 0;
}
