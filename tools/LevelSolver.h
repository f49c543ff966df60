// LevelSolver: proves levels can be won, and that winning does not hinge on how exactly the player
// moves. It reads a level's rope layout (free anchors, rope budget, pre-placed ropes), lists every
// rope plan the player could carry out (optionally cut some of the pre-placed ropes, then tie
// budget-many ropes between distinct free anchors, each anchor used once), and plays each plan with
// the real game: the main scene headless on a manual clock, driven by scripted pointer input
// (press on an anchor, drag, release; swipes to cut).
//
// Two passes per level. The plain pass plays every plan once on the fixed step with the finger on
// the ring centres. The robust pass plays the winning plans and some losing ones again under the
// perturbation set of RobustStyles() (render clocks of 1/30, 1/60, 1/144 s and a jittery one; each
// rope drawn either way; releases off the ring centre; cuts at other points and angles; waits;
// the level played after another one in the same process). A plan counts as robustly winning
// (losing) when it wins (loses) in at least RobustShareGoal of the variants.
//
// The engine keeps static state and runs on one thread, so plans are played in processes (at most
// `jobs` of them simulating at once, see WorkerSlots). A level process boots the game up to the
// moment the level is instantiated and forks snapshot processes from there, one per render clock
// (and one that first played another level); each runs the fall up to the moment input opens and
// then forks one child per plan variant it is asked to play, so every variant starts from the very
// same world. Outcomes do not depend on the number of jobs or of levels solved at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>


#include "engine/core/Math.h"

namespace Tools {

// One pre-placed rope of the level, as the player sees it when input opens.
struct PlacedRope {
    std::string name;
    Engine::Vec3 middle;      // a point on the rope, where a swipe cuts it
    Engine::Vec3 direction;   // unit vector along the rope there
    std::vector<Engine::Vec3> points;  // the rope from its start to its end (element ends)

    // The point at `fraction` of the rope's length from its start, and the rope's direction
    // there; `middle`/`direction` when no points are known.
    void At(float fraction, Engine::Vec3& point, Engine::Vec3& dir) const;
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

// What ended a played plan variant: the level's own judgement, or one of the solver's early ends
// (a figure of the player dead; everything at rest; everything settled clear of hazards; the
// gestures done with ropes still to tie, so the figures are never released), the frame budget
// running out, or a process that failed.
enum class PlanEnd : std::uint8_t { Judged, FriendDead, AtRest, Settled, NeverReleased, OutOfFrames, Failed };
constexpr int PlanEndCount = 7;
const char* EndName(PlanEnd e);

// Where the simulated work of one pass went: variants played, frames of their clocks, physics
// steps and CPU time (those after the release apart), and per kind of end the variants and their
// steps.
struct PassCounts {
    int variants = 0;
    long frames = 0;
    long steps = 0;
    long stepsAfterRelease = 0;
    double cpuSeconds = 0, cpuAfterRelease = 0;
    int ends[PlanEndCount] = {};
    long endSteps[PlanEndCount] = {};

    void Add(const PassCounts& other);
    std::string Line() const;
};

// How the frame loop is clocked while a plan is played: `Step` is one physics step per frame
// (0.02 s); the others are render rates, `Jittery` frames between 1/144 and 1/24 s.
enum class RenderClock : std::uint8_t { Step, Hz30, Hz60, Hz144, Jittery };
const char* ClockName(RenderClock c);

// How a person carries out a plan. The default is the solver's plain way: the fixed step, each
// rope drawn from its first anchor to its second and let go on the ring centre, cuts square across
// the middle of the rope, no pauses. Plain data (it travels through pipes).
struct PlayStyle {
    static constexpr int MaxRopes = 8;
    RenderClock clock = RenderClock::Step;
    bool afterLevel = false;                // played after another level in the same process
    std::uint32_t reversed = 0;             // bit i: rope i drawn from its second anchor to its first
    float releaseAlong[MaxRopes] = {};      // world units past the target ring's centre, along the drag
    float releaseAcross[MaxRopes] = {};     // world units to the left of the drag at the target ring
    float cutAt = 0.5f;                     // where a swipe crosses a rope, as a fraction from its start
    float cutAngle = 0;                     // degrees the swipe turns away from square to the rope
    float firstWait = 0;                    // seconds before the first gesture, after input opens
    float wait = 0;                         // seconds between gestures

    std::string Describe() const;
};

// The perturbation set of the robust pass, the same on every run: every render clock, both drawing
// directions for every rope, releases ±0.2 along and across, cuts from 0.3 to 0.7 of the rope and
// from -45° to 45°, waits from 0 to 2 s, and a share played after another level.
std::vector<PlayStyle> RobustStyles();
// A plan is robust when it keeps its outcome in at least this share of the variants.
constexpr double RobustShareGoal = 0.95;

// Every plan of the layout: for each subset of pre-placed ropes to cut (none first), every set of
// min(budget, free/2) ropes between distinct free anchors. The order is fixed (lexicographic), so
// "the first winning plan" is the same on every run.
std::vector<RopePlan> EnumeratePlans(const LevelLayout& layout, bool withCuts = true);

struct SolveOptions {
    int jobs = 0;               // worker processes simulating at once; 0 = one per core this process may use
    // Levels SolveLevels has in progress at once (they share the `jobs` workers, so one level's
    // boot or last plan never leaves a worker idle); 0 = a few, by the number of jobs.
    int levelsAtOnce = 0;
    std::uint32_t seed = 1;     // seeds the game's random generators
    int frameBudget = 700;      // 0.02 s steps per plan after input opens (plus the style's waits)
    int bootFrameBudget = 1500; // 0.02 s steps to reach the level's input moment
    bool withCuts = true;
    // Play the robust pass (otherwise only the plain pass).
    bool robust = true;
    // Winning (losing) plans the robust pass tries, in plan order, before it gives up looking for
    // one that wins every variant (one that loses in RobustShareGoal of them).
    int robustCandidates = 3;
    // The level played before this one for the variants that play after another level; empty:
    // the level numbered one lower (the tutorial before Level_1 and every other level).
    std::string afterLevel;
    // End a plan as soon as its result can no longer change (a figure of the player dead, or,
    // after the enemies' lunge, everything at rest); the game itself always waits the 5 s.
    bool endEarly = true;
    // Play every plan variant to the level's own judgement while watching it as ending early
    // would, and list in the report every one where the two differ (slower: for checking).
    bool checkEarlyEnd = false;
    // Bytes the level process sets aside before booting, to check that no outcome hinges on
    // where the game's objects happen to lie in memory.
    int heapJitter = 0;
    // Stop at the first winning plan: plans are played in order, `jobs` at a time, and none is
    // started after one has won; the report then lists only the plans played.
    bool firstWinOnly = false;
};

// A plan played under the whole perturbation set (or until its result was clear).
struct RobustCheck {
    int plan = -1;                           // index into LevelReport::plans
    bool winning = false;                    // a winner of the plain pass (else a loser)
    std::vector<PlanOutcome> outcomes;       // per RobustStyles() entry; Undecided when not played
    int played = 0, won = 0, lost = 0;
    bool complete = false;                   // every variant was played
    double WinShare() const { return played ? double(won) / played : 0.0; }
    double LossShare() const { return played ? double(lost) / played : 0.0; }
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
    long framesSimulated = 0;                // frames run in total (boots + every plan variant)
    std::string afterLevel;                  // the level played before, for those variants

    // The robust pass (empty without it).
    std::vector<RobustCheck> robust;         // the plans checked, in the order they were tried
    int robustWinner = -1;                   // index into robust: the most robust winning plan
    int robustLoser = -1;                    // index into robust: the most robust losing plan
    // With SolveOptions::checkEarlyEnd: every plan variant whose early end would have decided
    // otherwise than the level's judgement ("plan (style): ended early as won, judged lost").
    std::vector<std::string> earlyEndMisses;
    int earlyEndDecided = 0;                 // with checkEarlyEnd: variants the early end reached a verdict in
    // Where the work went: the boots and falls to the moment input opens, the plain pass, the
    // robust pass.
    long bootFrames = 0, bootSteps = 0;
    double bootCpuSeconds = 0;
    PassCounts plainCounts, robustCounts;

    double WinShare() const { return plansTried ? double(plansWon) / plansTried : 0.0; }
    // Share of the variants won by the most robust winning plan (0 when none was checked).
    double RobustWinShare() const { return robustWinner >= 0 ? robust[robustWinner].WinShare() : 0.0; }
    double RobustLossShare() const { return robustLoser >= 0 ? robust[robustLoser].LossShare() : 0.0; }
    bool RobustlyWinnable() const { return robustWinner >= 0 && RobustWinShare() >= RobustShareGoal; }
    bool RobustlyLosable() const { return robustLoser >= 0 && RobustLossShare() >= RobustShareGoal; }
    // The plan autoplay should play: the most robust winning plan, else the first winning one;
    // -1 when none won.
    int BestPlan() const;
    std::string WinningPlan() const;         // BestPlan() described
    std::string Line() const;                // the solver's one-line report
};

// Solves one level in a forked level process (the calling process's engine state is untouched).
LevelReport SolveLevel(const std::string& level, const SolveOptions& options);
// Solves the levels, several at once in their own level processes, with `options.jobs` workers
// shared by all of them. The reports come in the order of `levels`, each handed to `each` (when
// given) as soon as it and every one before it are in. A level's report is the same as
// SolveLevel gives it, but for its wall time.
std::vector<LevelReport> SolveLevels(const std::vector<std::string>& levels, const SolveOptions& options,
                                     const std::function<void(const LevelReport&)>& each = {});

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
// Fixed frame of the solver's plain clock: one physics step per frame at normal speed.
constexpr double FrameSeconds = 0.02;

// The clock Frame() advances the game by (RenderClock::Step after BootGame); `seed` draws the
// jittery clock's frame lengths.
void UseClock(RenderClock clock, std::uint32_t seed = 1);
// The mean frame length of the clock in use (seconds).
double MeanFrameSeconds();

// Boots the main scene headless and offline with saved data in memory only, starting at `level`
// ("Level_3" or "3"; empty keeps the saved progress). The world is reset first.
void BootGame(const std::string& level, std::uint32_t seed);
// Runs frames until a level is in the scene; false when `maxFrames` ran out first.
bool RunToLevel(int maxFrames, long* frames = nullptr);
// Runs frames until the current level's input is on; false when `maxSteps` steps of 0.02 s of
// clock time ran out first.
bool RunToInput(int maxSteps, long* frames = nullptr);
// The layout of the current level (valid once input is on).
LevelLayout ReadLayout();
// Queues the plan as scripted pointer input in the given style (swipes across the cut ropes, then
// a press on each rope's first anchor, a drag to the second and a release).
void QueuePlan(const LevelLayout& layout, const RopePlan& plan, const PlayStyle& style = {});
// Runs frames until the current level reports its end or `maxSteps` steps of 0.02 s of clock
// time ran out. With `endEarly`, stops as soon as the result can no longer change: a figure of
// the player is dead (lost), or, from the enemies' lunge on after the release, every body has
// been at rest for a while, or has settled where nothing can kill a figure any more (judged as
// the level would judge it). `earlyVerdict`, when given, receives what ending early decides
// (Undecided when it would not have ended the plan); without `endEarly` the plan still runs to
// the level's own judgement, so the two can be compared.
// `end`, when given, receives what ended the run.
PlanOutcome RunToOutcome(int maxSteps, long* frames = nullptr, bool endEarly = false, PlanOutcome* earlyVerdict = nullptr,
                         PlanEnd* end = nullptr);
// After the current level's end: taps the game-over panel's claim button once it can be pressed
// and runs until another level is in the scene; false when `maxSteps` ran out first.
bool LeaveGameOver(int maxSteps, long* frames = nullptr);
// Runs one frame of the clock in use.
void Frame();
// Physics steps Frame() has run in this process.
long StepsRun();
// CPU time of this process so far (seconds).
double CpuSeconds();
// Every body's pose, bit for bit, hashed (FNV-1a over the raw floats, in registration order):
// equal fingerprints at a level's judgement mean it played out the same.
std::uint64_t PoseFingerprint();
}  // namespace Play

}  // namespace Tools
