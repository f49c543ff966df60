// Cost of one frame with 10,000 frame-driven tasks that each wait one frame: bare tasks on the
// frame loop's runner, and the same tasks started under keys through the scheduler (which adds
// its step wrapper). Goal: at most 1 ms per frame. Run: build/bench/bench_foundation
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/time/FrameLoop.h"
#include "foundation/CoroutineController.h"

namespace {

constexpr int kTasks = 10000;

Engine::Routine EveryFrame() {
    while (true) co_yield nullptr;
}

void Fresh() {
    Engine::Log::SetConsoleEnabled(false);
    Engine::World::Reset();
    Engine::FrameLoop::Main().UseManualClock();
}

void BM_FrameWithBareTasks(benchmark::State& state) {
    Fresh();
    for (int i = 0; i < kTasks; ++i) Engine::FrameLoop::Main().Tasks().Start(EveryFrame());
    Engine::FrameLoop::Main().Step(1.0 / 60.0);
    for (auto _ : state) Engine::FrameLoop::Main().Step(1.0 / 60.0);
    state.counters["tasks"] = static_cast<double>(Engine::FrameLoop::Main().Tasks().Count());
    Fresh();
}

void BM_FrameWithKeyedTasks(benchmark::State& state) {
    Fresh();
    for (int i = 0; i < kTasks; ++i)
        ZorbetCoroutine::CoroutineController::StartCoroutine(EveryFrame(), "task-" + std::to_string(i));
    Engine::FrameLoop::Main().Step(1.0 / 60.0);
    Engine::FrameLoop::Main().Step(1.0 / 60.0);
    for (auto _ : state) Engine::FrameLoop::Main().Step(1.0 / 60.0);
    state.counters["tasks"] = static_cast<double>(ZorbetCoroutine::CoroutineController::Coroutines().size());
    Fresh();
}

}  // namespace

BENCHMARK(BM_FrameWithBareTasks)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameWithKeyedTasks)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
