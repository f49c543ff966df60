// Solver benchmark: the solver's wall time over every shipped level, plain and robust pass (goal:
// at most 20 s with two worker processes, as on a two-core machine), and the frames per second of
// one level played headless without rendering, from the scene load to the level's end (goal: at
// least 2000).
//
//   bench_solver [--jobs N] [--level NAME] [--levels-at-once N] [--no-robust] [--breakdown]
//
// `--levels-at-once 1` solves one level after the other (each level's boot and last plans then
// leave a worker idle); `--no-robust` times the plain pass alone. It also prints where the work
// went (boots and falls, plain pass, robust pass: variants, frames, physics steps and what ended
// the variants), over all levels and with `--breakdown` per level, and what the processes cost
// beyond the simulation (CPU time outside the boots and the plays, page faults, context switches)
// and, with `--breakdown`, how long worker slots stood free with nobody waiting for one.
#include <sys/resource.h>
#include <sys/sem.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/LevelSolver.h"
#include "tools/WorkerSlots.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// CPU seconds (user and system) of the processes this one has waited for: the solver's level,
// snapshot and plan processes.
double ChildCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Page faults and context switches of the same processes.
struct ChildEvents {
    long faults = 0, switches = 0;
};
ChildEvents ChildEventCounts() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return {u.ru_minflt + u.ru_majflt, u.ru_nvcsw + u.ru_nivcsw};
}

// Watches the run's worker slots every 2 ms from a thread of its own: how long slots stood free
// with nobody waiting for one (slot-seconds), per second of the run.
class IdleSampler {
public:
    IdleSampler() : _thread([this] { Run(); }) {}
    ~IdleSampler() { Stop(); }
    void Stop() {
        _stop = true;
        if (_thread.joinable()) _thread.join();
    }
    const std::vector<double>& PerSecond() const { return _idle; }
    double Total() const {
        double t = 0;
        for (double s : _idle) t += s;
        return t;
    }

private:
    void Run() {
        const auto begin = std::chrono::steady_clock::now();
        auto last = begin;
        while (!_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const auto now = std::chrono::steady_clock::now();
            const double dt = std::chrono::duration<double>(now - last).count();
            last = now;
            const int id = _id.load();
            if (id < 0) {
                _id = Tools::WorkerSlots::Id();
                continue;
            }
            const int free = ::semctl(id, 0, GETVAL);
            if (free <= 0) continue;
            const size_t second = size_t(std::chrono::duration<double>(now - begin).count());
            if (_idle.size() <= second) _idle.resize(second + 1, 0.0);
            _idle[second] += dt * free;
        }
    }
    std::atomic<bool> _stop{false};
    std::atomic<int> _id{-1};
    std::vector<double> _idle;
    std::thread _thread;
};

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
    bool breakdown = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--jobs") && i + 1 < argc) options.jobs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--level") && i + 1 < argc) fpsLevel = argv[++i];
        else if (!std::strcmp(argv[i], "--levels-at-once") && i + 1 < argc) options.levelsAtOnce = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--no-robust")) options.robust = false;
        else if (!std::strcmp(argv[i], "--breakdown")) breakdown = true;
        else {
            std::fprintf(stderr, "usage: bench_solver [--jobs N] [--level NAME] [--levels-at-once N] [--no-robust] [--breakdown]\n");
            return 2;
        }
    }
    std::vector<std::string> levels;
    for (int n = 1; std::filesystem::exists(std::filesystem::path(TW_ASSETS_DIR) / "Levels" / ("Level_" + std::to_string(n) + ".json")); ++n)
        levels.push_back("Level_" + std::to_string(n));

    const auto begin = std::chrono::steady_clock::now();
    const double cpuBefore = ChildCpuSeconds();
    const ChildEvents eventsBefore = ChildEventCounts();
    int plans = 0, variants = 0;
    long frames = 0, bootFrames = 0, bootSteps = 0;
    double bootCpu = 0;
    Tools::PassCounts plain, robust;
    std::optional<IdleSampler> idle;
    if (breakdown) idle.emplace();
    Tools::SolveLevels(levels, options, [&](const Tools::LevelReport& r) {
        plans += r.plansTried;
        for (const Tools::RobustCheck& c : r.robust) variants += c.played;
        frames += r.framesSimulated;
        bootFrames += r.bootFrames;
        bootSteps += r.bootSteps;
        bootCpu += r.bootCpuSeconds;
        plain.Add(r.plainCounts);
        robust.Add(r.robustCounts);
        std::printf("  %s\n", r.Line().c_str());
        if (breakdown)
            std::printf("    boots %ld frames, %ld steps, %.1f s CPU; plain: %s\n    robust: %s\n", r.bootFrames, r.bootSteps, r.bootCpuSeconds,
                        r.plainCounts.Line().c_str(), r.robustCounts.Line().c_str());
        std::fflush(stdout);
    });
    const double total = Seconds(begin);
    if (idle) idle->Stop();
    const double cpu = ChildCpuSeconds() - cpuBefore;
    const ChildEvents events = ChildEventCounts();
    std::printf("solver: %zu levels, %d plans, %d robust variants, %ld frames, %.1f s wall with %d jobs%s (goal <= 20 s on 2 cores); "
                "%.1f s CPU, workers busy %.0f %% of the wall time\n",
                levels.size(), plans, variants, frames, total, options.jobs,
                options.levelsAtOnce == 1 ? ", one level at a time" : "", cpu, 100.0 * cpu / (total * std::max(1, options.jobs)));
    std::printf("work: boots and falls %ld frames, %ld steps, %.1f s CPU (%.0f %% of the steps)\n  plain pass: %s\n  robust pass: %s\n",
                bootFrames, bootSteps, bootCpu, 100.0 * double(bootSteps) / double(std::max(1L, bootSteps + plain.steps + robust.steps)),
                plain.Line().c_str(), robust.Line().c_str());
    // What the processes cost beyond the simulation: forks (in the forking process), the
    // children's copy-on-write faults before their play starts, their exits, and the level and
    // snapshot processes' own work.
    const int played = plain.variants + robust.variants;
    std::printf("processes: %.1f s CPU outside the boots and the plays (%.1f ms a variant); %ld page faults (%ld a variant), "
                "%ld context switches\n",
                cpu - bootCpu - plain.cpuSeconds - robust.cpuSeconds,
                1e3 * (cpu - bootCpu - plain.cpuSeconds - robust.cpuSeconds) / std::max(1, played),
                events.faults - eventsBefore.faults, (events.faults - eventsBefore.faults) / std::max(1, played),
                events.switches - eventsBefore.switches);
    if (idle) {
        // Where in the run the slots stood idle: its first and last three seconds apart.
        const std::vector<double>& s = idle->PerSecond();
        double first = 0, last = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            if (i < 3) first += s[i];
            else if (i + 3 >= s.size()) last += s[i];
        }
        std::printf("idle: %.1f slot-seconds with a slot free and nobody waiting for it (%.0f %% of the slots' time): "
                    "%.1f in the first 3 s, %.1f in the last 3 s, %.1f in between\n",
                    idle->Total(), 100.0 * idle->Total() / (total * std::max(1, options.jobs)), first, last,
                    std::max(0.0, idle->Total() - first - last));
    }
    std::fflush(stdout);
    FramesPerSecond(fpsLevel);
    FramesPerSecond(levels.empty() ? fpsLevel : levels.back());
    return 0;
}
