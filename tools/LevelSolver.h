// LevelSolver: proves levels can be won. It reads a level's rope layout (free anchors, rope budget,
// pre-placed ropes), lists every rope plan the player could carry out (optionally cut some of the
// pre-placed ropes, then tie budget-many ropes between distinct free anchors, each anchor used
// once), and plays each plan with the real game: the main scene headless on a manual clock at the
// fixed step, driven by scripted pointer input (press on an anchor, drag, release; swipes to cut).
//
// The engine keeps static state and runs on one thread, so plans are played in processes: a
// level process boots the game and runs the level up to the moment input opens (the slow-motion
// moment), then forks one child per plan from that state, up to `jobs` at a time. Every plan
// starts from the very same world, and the results do not depend on the number of jobs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace Tools {

// One pre-placed rope of the level, as the player sees it when input opens.
struct PlacedRope {
    std::string name;
    Engine::Vec3 middle;      // a point on the rope, where a swipe cuts it
    Engine::Vec3 direction;   // unit vector along the rope there
};

// What the player can do in a level once input is on.
struct LevelLayout {
    std::string level;                       // "Level_3" style name (without "Levels/")
    std::vector<std::string> anchorNames;    // every anchor of the level
    std::vector<Engine::Vec3> anchors;       // world positions, same order
    std::vector<int> freeAnchors;            // indices of anchors holding no rope
    std::vector<PlacedRope> placedRopes;
    int budget = 0;                          // ropes the player may still tie
};

struct RopePlan {
    std::vector<int> cuts;                   // indices into placedRopes, cut first, in order
    std::vector<std::pair<int, int>> ropes;  // anchor indices (from, to), tied in order

    std::string Describe(const LevelLayout& layout) const;
};

enum class PlanOutcome : std::uint8_t { Won, Lost, Undecided, Failed };
const char* OutcomeName(PlanOutcome o);

// Every plan of the layout: for each subset of pre-placed ropes to cut (none first), every set of
// min(budget, free/2) ropes between distinct free anchors. The order is fixed (lexicographic), so
// "the first winning plan" is the same on every run.
std::vector<RopePlan> EnumeratePlans(const LevelLayout& layout, bool withCuts = true);

struct SolveOptions {
    int jobs = 0;               // worker processes; 0 = one per core
    std::uint32_t seed = 1;     // seeds the game's random generators
    int frameBudget = 700;      // frames of 0.02 s per plan after input opens
    int bootFrameBudget = 1500; // frames to reach the level's input moment
    bool withCuts = true;
    // Bytes the level process sets aside before booting, to check that no outcome hinges on
    // where the game's objects happen to lie in memory.
    int heapJitter = 0;
    // Stop at the first winning plan: plans are played in order, `jobs` at a time, and none is
    // started after one has won; the report then lists only the plans played.
    bool firstWinOnly = false;
};

struct LevelReport {
    std::string level;
    bool loaded = false;
    std::string error;
    LevelLayout layout;
    std::vector<RopePlan> plans;
    std::vector<PlanOutcome> outcomes;       // same order as plans
    int plansTried = 0;
    int plansWon = 0;
    int firstWinning = -1;                   // index into plans, -1 when none won
    double seconds = 0;                      // wall time of the level
    long framesSimulated = 0;                // frames run in total (boot once + every plan)

    double WinShare() const { return plansTried ? double(plansWon) / plansTried : 0.0; }
    std::string WinningPlan() const;
    std::string Line() const;                // the solver's one-line report
};

// Solves one level in a forked level process (the calling process's engine state is untouched).
LevelReport SolveLevel(const std::string& level, const SolveOptions& options);

// Levels played one after the other in one process, as a player goes through them: each with its
// plan (indices into that level's layout as ReadLayout gives it), then left through the
// game-over panel's claim button into the next. Several such sequences run in forked processes,
// `options.jobs` at a time. Per sequence, the outcome of each level in order; a level that was
// not reached or whose input never opened reads Failed, and so does every level after it.
struct LevelSequence {
    std::vector<std::string> levels;
    std::vector<RopePlan> plans;  // one per level
};
struct SequenceResult {
    std::vector<PlanOutcome> outcomes;
    // Per level: a hash of every body's pose, bit for bit, when the level was judged (0 when it
    // was not played to its end). Equal hashes: the level played out the same.
    std::vector<std::uint64_t> fingerprints;
};
std::vector<SequenceResult> PlaySequences(const std::vector<LevelSequence>& sequences, const SolveOptions& options);

// In-process driving of the real game, used by the level process, the autoplay and the benchmark.
namespace Play {
// Fixed frame of the solver's manual clock: one physics step per frame at normal speed.
constexpr double FrameSeconds = 0.02;

// Boots the main scene headless and offline with saved data in memory only, starting at `level`
// ("Level_3" or "3"; empty keeps the saved progress). The world is reset first.
void BootGame(const std::string& level, std::uint32_t seed);
// Runs frames until the current level's input is on; false when `maxFrames` ran out first.
bool RunToInput(int maxFrames, long* frames = nullptr);
// The layout of the current level (valid once input is on).
LevelLayout ReadLayout();
// Queues the plan as scripted pointer input (swipes across the cut ropes, then a press on each
// rope's first anchor, a drag to the second and a release).
void QueuePlan(const LevelLayout& layout, const RopePlan& plan);
// Runs frames until the current level reports its end or `maxFrames` ran out.
PlanOutcome RunToOutcome(int maxFrames, long* frames = nullptr);
// Runs one frame of the fixed step.
void Frame();
}  // namespace Play

}  // namespace Tools
