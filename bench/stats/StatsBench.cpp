// Cost of SaveDirtyStats with the game's 8 stats all dirty, written to a preferences store in a
// temporary folder (one committed transaction per stat). Goal: at most 0.5 ms.
// Run: build/bench/bench_stats
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/platform/PreferencesStore.h"
#include "engine/time/FrameLoop.h"
#include "game/stats/PlayerData.h"

namespace {

using Game::Scripts::Models::PlayerData;
using Plugins::QenStats::PlayerStats;

// Times PlayerStats::SaveDirtyStats alone, since the setters that change the stats run with the
// timer paused. The benchmark library may call this function several times to settle the iteration
// count, so each call builds its own store and removes it at the end.
void BM_SaveDirtyStats8(benchmark::State& state) {
    namespace fs = std::filesystem;
    Engine::Log::SetConsoleEnabled(false);
    Engine::World::Reset();
    Engine::FrameLoop::Main().UseManualClock();
    // The process id keeps two runs at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("tumblewick-bench-stats-" + std::to_string(getpid()));
    fs::remove_all(dir);
    Engine::PreferencesStore store;
    store.Open(dir.string());
    PlayerStats::SetStore(&store);
    PlayerData data;
    PlayerStats::Initialize(data.Stats);
    std::int32_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++n;
        // Every setter gets a value that differs from the previous iteration's: n = 6 gives odd =
        // false and league 6, n = 7 gives odd = true and league 0. A repeated value could leave a
        // stat with nothing to save.
        bool odd = n % 2 != 0;
        data.SetCurrencyAmount(n);
        data.SetPlayerLevel(n + 1);
        data.SetFirstLevelCompleted(odd);
        data.SetTutorialPlayed(odd);
        data.SetVibration(!odd);
        data.SetSoundEnabled(!odd);
        data.SetLeaderboardLeagueIndex(n % 7);
        data.SetLeaderboardPosition(n + 2);
        state.ResumeTiming();
        PlayerStats::SaveDirtyStats();
    }
    state.counters["writes/iter"] = static_cast<double>(store.WriteCount() - 8) / static_cast<double>(state.iterations());
    // PlayerStats was given a pointer to the local store, which must be withdrawn before the store
    // is closed and goes out of scope.
    PlayerStats::SetStore(nullptr);
    store.Close();
    Engine::World::Reset();
    fs::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_SaveDirtyStats8)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
