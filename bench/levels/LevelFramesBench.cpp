// Simulation and game logic per frame, without rendering: every shipped level is booted headless
// on the solver's fixed 0.02 s frame, played from its first frame through the fall, slow motion
// and its first rope plan to its end, and each frame's CPU time is taken on its own (the scene
// load is not).
// Goal: on the heaviest level a median of at most 0.2 ms and a 95th percentile of at most 0.3 ms
// per frame, and at least 5,000 frames/s on every level. The peer, in the same run: the same
// levels with Bullet's generic narrowphase (GJK/EPA) for capsule–capsule, capsule–sphere and
// capsule–box pairs instead of the closed-form contacts. Each level's line ends with a fingerprint
// of every body's pose when its plan ended, so that two builds can be compared bit for bit.
//
//   bench_levels [--level NAME]... [--no-peer]
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/Samples.h"
#include "engine/core/World.h"
#include "engine/physics/CapsuleCollisionAlgorithm.h"
#include "tools/LevelSolver.h"

namespace {

struct LevelFrames {
    std::string level;
    std::vector<double> ms;  // one per frame
    std::string outcome;
    std::uint64_t pose = 0;  // every body's pose when the plan ended
    double Percentile(double p) const { return Bench::Percentile(ms, p); }
    double FramesPerSecond() const {
        double total = 0;
        for (double v : ms) total += v;
        return total > 0 ? 1000.0 * double(ms.size()) / total : 0;
    }
};

// The thread's CPU time (ms).
double CpuMs() { return Bench::ThreadCpuSeconds() * 1e3; }

LevelFrames Play(const std::string& level) {
    namespace P = Tools::Play;
    LevelFrames r;
    r.level = level;
    P::BootGame(level, 1);
    // Up to the moment input opens, one frame at a time.
    for (int i = 0; i < 1500; ++i) {
        long frames = 0;
        const double t0 = CpuMs();
        const bool open = P::RunToInput(1, &frames);
        if (frames) r.ms.push_back(CpuMs() - t0);
        if (open) break;
    }
    const Tools::LevelLayout layout = P::ReadLayout();
    const std::vector<Tools::RopePlan> plans = Tools::EnumeratePlans(layout);
    if (plans.empty()) {
        r.outcome = "no plan";
        return r;
    }
    P::QueuePlan(layout, plans.front());
    Tools::PlanOutcome outcome = Tools::PlanOutcome::Undecided;
    for (int i = 0; i < 1000 && outcome == Tools::PlanOutcome::Undecided; ++i) {
        const double t0 = CpuMs();
        outcome = P::RunToOutcome(1);
        r.ms.push_back(CpuMs() - t0);
    }
    r.outcome = Tools::OutcomeName(outcome);
    r.pose = P::PoseFingerprint();
    return r;
}

std::vector<LevelFrames> PlayAll(const std::vector<std::string>& levels) {
    std::vector<LevelFrames> out;
    for (const auto& level : levels) out.push_back(Play(level));
    return out;
}

const LevelFrames* Heaviest(const std::vector<LevelFrames>& runs) {
    const LevelFrames* worst = nullptr;
    for (const auto& r : runs)
        if (!worst || r.Percentile(0.5) > worst->Percentile(0.5)) worst = &r;
    return worst;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> levels;
    bool peer = true;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--level") && i + 1 < argc) levels.push_back(argv[++i]);
        else if (!std::strcmp(argv[i], "--no-peer")) peer = false;
        else {
            std::fprintf(stderr, "usage: bench_levels [--level NAME]... [--no-peer]\n");
            return 2;
        }
    }
    if (levels.empty())
        for (int n = 1; std::filesystem::exists(std::filesystem::path(TW_ASSETS_DIR) / "Levels" /
                                                ("Level_" + std::to_string(n) + ".json"));
             ++n)
            levels.push_back("Level_" + std::to_string(n));

    Engine::SetClosedFormContactsInUse(true);
    const std::vector<LevelFrames> ours = PlayAll(levels);
    std::vector<LevelFrames> generic;
    if (peer) {
        Engine::SetClosedFormContactsInUse(false);
        generic = PlayAll(levels);
        Engine::SetClosedFormContactsInUse(true);
    }

    std::printf("Per frame, simulation and game logic, no render (ms of CPU time):\n");
    std::printf("  %-10s %6s  %7s %7s %9s %-8s %-16s", "level", "frames", "median", "p95", "frames/s", "outcome",
                "end pose");
    if (peer) std::printf(" | generic narrowphase: %7s %7s %9s %-8s", "median", "p95", "frames/s", "outcome");
    std::printf("\n");
    int under = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const LevelFrames& r = ours[i];
        if (r.FramesPerSecond() < 5000) ++under;
        std::printf("  %-10s %6zu  %7.3f %7.3f %9.0f %-8s %016llx", r.level.c_str(), r.ms.size(), r.Percentile(0.5),
                    r.Percentile(0.95), r.FramesPerSecond(), r.outcome.c_str(), static_cast<unsigned long long>(r.pose));
        if (peer) {
            const LevelFrames& g = generic[i];
            std::printf(" |                      %7.3f %7.3f %9.0f %-8s", g.Percentile(0.5), g.Percentile(0.95),
                        g.FramesPerSecond(), g.outcome.c_str());
        }
        std::printf("\n");
    }
    if (const LevelFrames* worst = Heaviest(ours)) {
        std::printf("heaviest level %s: median %.3f ms, p95 %.3f ms, %.0f frames/s (goal: median <= 0.2 ms, "
                    "p95 <= 0.3 ms)\n",
                    worst->level.c_str(), worst->Percentile(0.5), worst->Percentile(0.95), worst->FramesPerSecond());
        if (peer) {
            const LevelFrames* g = Heaviest(generic);
            std::printf("  peer, generic narrowphase, heaviest level %s: median %.3f ms, p95 %.3f ms, %.0f frames/s; "
                        "ratio ours / peer (median) %.2f\n",
                        g->level.c_str(), g->Percentile(0.5), g->Percentile(0.95), g->FramesPerSecond(),
                        worst->Percentile(0.5) / g->Percentile(0.5));
        }
    }
    std::printf("levels under 5,000 frames/s: %d of %zu (goal: none)\n", under, ours.size());
    int changed = 0;
    if (peer)
        for (std::size_t i = 0; i < ours.size(); ++i) changed += ours[i].outcome != generic[i].outcome;
    if (peer) std::printf("levels whose first plan ends differently under the generic narrowphase: %d\n", changed);
    // The last level's objects go before the engine's process-wide state does.
    Engine::World::Reset();
    return 0;
}
