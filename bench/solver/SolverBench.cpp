// Solver benchmark: the solver's wall time over every shipped level, plain and robust pass (goal:
// at most 20 s with two worker processes, as on a two-core machine), and the frames per second of
// one level played headless without rendering, from the scene load to the level's end (goal: at
// least 2000).
//
//   bench_solver [--jobs N] [--level NAME]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/LevelSolver.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Frames per second of `level` played with its first plan, frames only (the scene load is not timed).
void FramesPerSecond(const std::string& level) {
    Tools::Play::BootGame(level, 1);
    long frames = 0;
    const auto begin = std::chrono::steady_clock::now();
    if (!Tools::Play::RunToInput(1500, &frames)) {
        std::printf("%s: input never opened\n", level.c_str());
        return;
    }
    const Tools::LevelLayout layout = Tools::Play::ReadLayout();
    const std::vector<Tools::RopePlan> plans = Tools::EnumeratePlans(layout);
    Tools::Play::QueuePlan(layout, plans.front());
    const Tools::PlanOutcome outcome = Tools::Play::RunToOutcome(1000, &frames);
    const double s = Seconds(begin);
    std::printf("frames: %s played headless (%s, %s): %ld frames of 0.02 s in %.3f s = %.0f frames/s (goal >= 2000)\n",
                level.c_str(), plans.front().Describe(layout).c_str(), Tools::OutcomeName(outcome), frames, s,
                double(frames) / s);
}

}  // namespace

int main(int argc, char** argv) {
    Tools::SolveOptions options;
    options.jobs = 2;
    std::string fpsLevel = "Level_1";
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--jobs") && i + 1 < argc) options.jobs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--level") && i + 1 < argc) fpsLevel = argv[++i];
        else {
            std::fprintf(stderr, "usage: bench_solver [--jobs N] [--level NAME]\n");
            return 2;
        }
    }
    std::vector<std::string> levels;
    for (int n = 1; std::filesystem::exists(std::filesystem::path(TW_ASSETS_DIR) / "Levels" / ("Level_" + std::to_string(n) + ".json")); ++n)
        levels.push_back("Level_" + std::to_string(n));

    const auto begin = std::chrono::steady_clock::now();
    int plans = 0, variants = 0;
    long frames = 0;
    for (const auto& level : levels) {
        Tools::LevelReport r = Tools::SolveLevel(level, options);
        plans += r.plansTried;
        for (const Tools::RobustCheck& c : r.robust) variants += c.played;
        frames += r.framesSimulated;
        std::printf("  %s\n", r.Line().c_str());
    }
    const double total = Seconds(begin);
    std::printf("solver: %zu levels, %d plans, %d robust variants, %ld frames, %.1f s wall with %d jobs (goal <= 20 s on 2 cores)\n",
                levels.size(), plans, variants, frames, total, options.jobs);
    std::fflush(stdout);
    FramesPerSecond(fpsLevel);
    FramesPerSecond(levels.empty() ? fpsLevel : levels.back());
    return 0;
}
