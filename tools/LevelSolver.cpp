#include "tools/LevelSolver.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits.h>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/assets/AssetDatabase.h"
#include "engine/core/World.h"
#include "engine/input/ScriptedInput.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/platform/Log.h"
#include "engine/platform/PreferencesStore.h"
#include "engine/platform/Reachability.h"
#include "engine/render/Camera.h"
#include "engine/rope/Rope.h"
#include "engine/time/FrameLoop.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "foundation/InternetConnectionController.h"
#include "game/flow/InGameController.h"
#include "game/flow/EnemyStickmanListHandler.h"
#include "game/flow/LevelBehaviour.h"
#include "game/flow/LevelController.h"
#include "game/ragdolls/LevelRandom.h"
#include "game/flow/StickmanListHandler.h"
#include "game/ragdolls/EnemyRagdollBehaviour.h"
#include "game/ragdolls/RagdollController.h"
#include "game/ragdolls/SpikeBehaviour.h"
#include "game/ragdolls/TNTBehaviour.h"
#include "engine/physics/Collider.h"
#include "game/flow/ListExtensions.h"
#include "game/input/InputController.h"
#include "game/ropes/RopeBehaviour.h"
#include "game/ropes/RopeGenerator.h"
#include "game/ropes/RopePointBehaviour.h"
#include "game/screens/ScreenRandom.h"
#include "game/stats/PlayerData.h"
#include "gm/GmSettings.h"
#include "gm/ZorGm.h"
#include "gm/ZorGmControllerBase.h"
#include "tools/GameOverTap.h"
#include "tools/WorkerSlots.h"

namespace Tools {

using namespace Engine;
using CpiTemplate::Game::Scripts::RopeBehaviour;
using CpiTemplate::Game::Scripts::RopeGenerator;
using CpiTemplate::Game::Scripts::RopePointBehaviour;
using Game::Scripts::Controllers::InGameController;
using Game::Scripts::Helpers::InputController;
using Game::Scripts::Level::LevelBehaviour;

const char* OutcomeName(PlanOutcome o) {
    switch (o) {
        case PlanOutcome::Won: return "won";
        case PlanOutcome::Lost: return "lost";
        case PlanOutcome::Undecided: return "undecided";
        case PlanOutcome::Failed: return "failed";
    }
    return "?";
}

const char* EndName(PlanEnd e) {
    switch (e) {
        case PlanEnd::Judged: return "judged";
        case PlanEnd::FriendDead: return "friend dead";
        case PlanEnd::AtRest: return "at rest";
        case PlanEnd::Settled: return "settled";
        case PlanEnd::NeverReleased: return "never released";
        case PlanEnd::OutOfFrames: return "out of frames";
        case PlanEnd::Failed: return "failed";
    }
    return "?";
}

void PassCounts::Add(const PassCounts& o) {
    variants += o.variants;
    frames += o.frames;
    steps += o.steps;
    stepsAfterRelease += o.stepsAfterRelease;
    cpuSeconds += o.cpuSeconds;
    cpuAfterRelease += o.cpuAfterRelease;
    for (int e = 0; e < PlanEndCount; ++e) {
        ends[e] += o.ends[e];
        endSteps[e] += o.endSteps[e];
    }
}

std::string PassCounts::Line() const {
    char buf[200];
    std::snprintf(buf, sizeof buf, "%d variants, %ld frames, %ld steps (%ld after the release), %.1f s CPU (%.1f s after the release)",
                  variants, frames, steps, stepsAfterRelease, cpuSeconds, cpuAfterRelease);
    std::string line = buf;
    for (int e = 0; e < PlanEndCount; ++e) {
        if (!ends[e]) continue;
        std::snprintf(buf, sizeof buf, "; %s %d (%ld steps)", EndName(PlanEnd(e)), ends[e], endSteps[e]);
        line += buf;
    }
    return line;
}

std::string RopePlan::Describe(const LevelLayout& layout) const {
    auto name = [&](int i) {
        return i >= 0 && i < int(layout.anchorNames.size()) ? layout.anchorNames[i] : "#" + std::to_string(i);
    };
    std::string s;
    for (int c : cuts) {
        if (!s.empty()) s += ", ";
        s += "cut " + (c >= 0 && c < int(layout.placedRopes.size()) ? layout.placedRopes[c].name : "#" + std::to_string(c));
    }
    for (auto [a, b] : ropes) {
        if (!s.empty()) s += ", ";
        s += name(a) + " - " + name(b);
    }
    return s.empty() ? "(nothing)" : s;
}

// ---------------------------------------------------------------------------------------------
// Plan enumeration

namespace {

// Every set of `k` disjoint pairs from `items`, each pair and the list of pairs in ascending order.
void Matchings(const std::vector<int>& items, int k, std::vector<std::pair<int, int>>& current,
               std::vector<bool>& used, int firstFree, std::vector<std::vector<std::pair<int, int>>>& out) {
    if (int(current.size()) == k) {
        out.push_back(current);
        return;
    }
    const int n = int(items.size());
    // Anchors still free after `firstFree` must be enough for the pairs still to be chosen.
    for (int i = firstFree; i < n; ++i) {
        if (used[i]) continue;
        int freeLeft = 0;
        for (int t = i; t < n; ++t) freeLeft += !used[t];
        if (freeLeft < 2 * (k - int(current.size()))) break;
        used[i] = true;
        for (int j = i + 1; j < n; ++j) {
            if (used[j]) continue;
            used[j] = true;
            current.emplace_back(items[i], items[j]);
            Matchings(items, k, current, used, i + 1, out);
            current.pop_back();
            used[j] = false;
        }
        used[i] = false;
    }
}

}  // namespace

std::vector<RopePlan> EnumeratePlans(const LevelLayout& layout, bool withCuts) {
    const int k = std::min(layout.budget, int(layout.freeAnchors.size()) / 2);
    std::vector<std::vector<std::pair<int, int>>> matchings;
    if (k > 0) {
        std::vector<std::pair<int, int>> current;
        std::vector<bool> used(layout.freeAnchors.size(), false);
        Matchings(layout.freeAnchors, k, current, used, 0, matchings);
    } else {
        matchings.emplace_back();
    }
    const int m = withCuts ? int(layout.placedRopes.size()) : 0;
    // Subsets of the pre-placed ropes by size, then lexicographically: no cut first.
    std::vector<std::vector<int>> cutSets;
    for (int size = 0; size <= m; ++size)
        for (unsigned mask = 0; mask < (1u << m); ++mask) {
            if (__builtin_popcount(mask) != size) continue;
            std::vector<int> set;
            for (int i = 0; i < m; ++i)
                if (mask & (1u << i)) set.push_back(i);
            cutSets.push_back(set);
        }
    std::sort(cutSets.begin(), cutSets.end(), [](const auto& a, const auto& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    std::vector<RopePlan> plans;
    for (const auto& cuts : cutSets)
        for (const auto& ropes : matchings) {
            if (cuts.empty() && ropes.empty()) continue;
            plans.push_back(RopePlan{cuts, ropes});
        }
    return plans;
}

// ---------------------------------------------------------------------------------------------
// Ropes and styles

void PlacedRope::At(float fraction, Vec3& point, Vec3& dir) const {
    point = middle;
    dir = direction;
    if (points.size() < 2) return;
    float total = 0;
    for (size_t i = 1; i < points.size(); ++i) total += (points[i] - points[i - 1]).Length();
    float want = std::clamp(fraction, 0.0f, 1.0f) * total;
    for (size_t i = 1; i < points.size(); ++i) {
        Vec3 d = points[i] - points[i - 1];
        float len = d.Length();
        if (len <= 1e-6f) continue;
        if (want <= len || i + 1 == points.size()) {
            point = points[i - 1] + d * (std::min(want, len) / len);
            dir = d * (1.0f / len);
            return;
        }
        want -= len;
    }
}

const char* ClockName(RenderClock c) {
    switch (c) {
        case RenderClock::Step: return "step";
        case RenderClock::Hz30: return "30Hz";
        case RenderClock::Hz60: return "60Hz";
        case RenderClock::Hz144: return "144Hz";
        case RenderClock::Jittery: return "jittery";
    }
    return "?";
}

std::string PlayStyle::Describe() const {
    char buf[200];
    std::snprintf(buf, sizeof buf, "%s%s, reversed %#x, release (%+.2f, %+.2f), cut at %.1f %+.0f deg, waits %.1f/%.1f s",
                  ClockName(clock), afterLevel ? " after another level" : "", reversed, releaseAlong[0], releaseAcross[0],
                  cutAt, cutAngle, firstWait, wait);
    return buf;
}

std::vector<PlayStyle> RobustStyles() {
    // Four variants on each of five snapshots: the four render clocks fresh, and 60 Hz after
    // another level. The other dimensions walk through their tables at different strides, so
    // every value meets several clocks and the extremes all occur.
    constexpr RenderClock Clocks[] = {RenderClock::Hz30, RenderClock::Hz60, RenderClock::Hz144, RenderClock::Jittery,
                                      RenderClock::Hz60};
    constexpr std::uint32_t Directions[] = {0u, ~0u, 0x55555555u, 0xAAAAAAAAu};
    constexpr float Offsets[][2] = {{0, 0},        {0.2f, 0},     {-0.2f, 0},   {0, 0.2f},   {0, -0.2f},
                                    {0.2f, 0.2f},  {-0.2f, -0.2f}, {0.2f, -0.2f}, {-0.2f, 0.2f}};
    constexpr float CutAt[] = {0.3f, 0.4f, 0.5f, 0.6f, 0.7f};
    constexpr float CutAngle[] = {-45, -20, 0, 20, 45};
    constexpr float Waits[] = {0, 0.5f, 1, 1.5f, 2};
    std::vector<PlayStyle> styles;
    for (int i = 0; i < 20; ++i) {
        PlayStyle s;
        s.clock = Clocks[i / 4];
        s.afterLevel = i / 4 == 4;
        s.reversed = Directions[(i + i / 4) % 4];
        for (int k = 0; k < PlayStyle::MaxRopes; ++k) {
            const auto& o = Offsets[(2 * i + 5 * k + 1) % 9];
            s.releaseAlong[k] = o[0];
            s.releaseAcross[k] = o[1];
        }
        s.cutAt = CutAt[i % 5];
        s.cutAngle = CutAngle[(i + i / 5) % 5];
        s.firstWait = Waits[(3 * i) % 5];
        s.wait = Waits[(3 * i + 2) % 5];
        styles.push_back(s);
    }
    return styles;
}

// ---------------------------------------------------------------------------------------------
// Reports

int LevelReport::BestPlan() const {
    if (robustWinner >= 0 && robust[robustWinner].won > 0) return robust[robustWinner].plan;
    return firstWinning;
}

std::string LevelReport::WinningPlan() const {
    const int best = BestPlan();
    return best >= 0 ? plans[best].Describe(layout) : std::string("none");
}

std::string LevelReport::Line() const {
    char buf[240];
    if (!loaded) return level + ": error: " + error;
    std::snprintf(buf, sizeof buf, ": %d plans tried, %d won (%.0f%%), %.2f s, %ld frames", plansTried, plansWon,
                  100.0 * WinShare(), seconds, framesSimulated);
    std::string line = level + buf;
    if (!robust.empty()) {
        auto part = [&](int index, bool win) {
            if (index < 0) return std::string(win ? "none wins" : "none loses");
            const RobustCheck& c = robust[index];
            std::snprintf(buf, sizeof buf, "%s %d/%d (%.0f%%)", win ? "wins" : "loses", win ? c.won : c.lost, c.played,
                          100.0 * (win ? c.WinShare() : c.LossShare()));
            return std::string(buf);
        };
        line += "; robust share: best plan " + part(robustWinner, true) + ", a losing plan " + part(robustLoser, false);
    }
    return line + "; winning plan: " + WinningPlan();
}

// ---------------------------------------------------------------------------------------------
// Driving the game

namespace {
// "Level_3" -> "3" (the start-level name of the game flow).
std::string LevelName(const std::string& level) {
    if (level.empty()) return level;
    return level.rfind("Level_", 0) == 0 ? level.substr(6) : level;
}
}  // namespace

namespace Play {

namespace {

Vec2 ScreenOf(Vec3 world) {
    Camera* cam = Camera::Main();
    if (!cam) throw std::runtime_error("the level has no main camera");
    Vec3 s = cam->WorldToScreenPoint(world);
    return {s.x, s.y};
}

RenderClock gClock = RenderClock::Step;
std::uint32_t gJitter = 1;

double NextFrameSeconds() {
    switch (gClock) {
        case RenderClock::Step: return FrameSeconds;
        case RenderClock::Hz30: return 1.0 / 30;
        case RenderClock::Hz60: return 1.0 / 60;
        case RenderClock::Hz144: return 1.0 / 144;
        case RenderClock::Jittery: {
            gJitter = gJitter * 1664525u + 1013904223u;  // the same frames on every run
            const double u = double(gJitter >> 8) / double(1u << 24);
            return 1.0 / 144 + u * (1.0 / 24 - 1.0 / 144);
        }
    }
    return FrameSeconds;
}

// Frames of the clock in use that last about `seconds`.
int FramesFor(double seconds) { return int(std::lround(seconds / MeanFrameSeconds())); }
}  // namespace

void UseClock(RenderClock clock, std::uint32_t seed) {
    gClock = clock;
    gJitter = seed * 2654435761u + 12345u;
}

double MeanFrameSeconds() {
    switch (gClock) {
        case RenderClock::Step: return FrameSeconds;
        case RenderClock::Hz30: return 1.0 / 30;
        case RenderClock::Hz60: return 1.0 / 60;
        case RenderClock::Hz144: return 1.0 / 144;
        case RenderClock::Jittery: return (1.0 / 144 + 1.0 / 24) / 2;
    }
    return FrameSeconds;
}

void BootGame(const std::string& level, std::uint32_t seed) {
    Log::SetConsoleEnabled(std::getenv("TW_SOLVER_LOG") != nullptr);
    UseClock(RenderClock::Step);
    ScriptedInput::Clear();
    Tweens::Clear();
    World::Reset();
    FrameLoop::Main().Reset();
    FrameLoop::Main().UseManualClock();
    Reachability::SetProvider([] { return NetworkReachability::NotReachable; });
    ZorbetGM::ZorGm::ResetForTests();
    ZorbetGM::ZorGmControllerBase::ResetForTests();
    ZorbetGM::GmSettings gm;
    gm.trackerUrl = "https://127.0.0.1:9/tracker";  // never reached: the network is reported down
    gm.gameId = 1;
    gm.secretKey = "offline-solver";
    ZorbetGM::ZorGmControllerBase::UseGmSettings(gm);
    ZorbetUtils::InternetConnectionController::ResetForTests();
    PreferencesStore::Main().Close();  // saved data in memory only
    Game::Scripts::Models::PlayerData::Instance().Stats = Game::Scripts::Models::PlayerData().Stats;
    std::srand(seed);
    Game::Scripts::Helpers::ListExtensions::Seed(seed);
    Game::Scripts::Helpers::ScreenRandom::Seed(seed);
    Game::Scripts::Helpers::LevelRandom::SetGameSeed(seed);
    InGameController::SetStartLevel(LevelName(level));
    World::RunStartHooks();
    AssetDatabase::LoadScene("Scenes/Main");
}

namespace {
long gSteps = 0;
}

double CpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void Frame() {
    const double dt = NextFrameSeconds();
    const double before = Time::FixedTime();
    FrameLoop::Main().Step(dt, 1);
    gSteps += std::lround((Time::FixedTime() - before) / double(Time::FixedDeltaTime()));
}

long StepsRun() { return gSteps; }

namespace {
// Runs frames until `done` holds or `seconds` of clock time have passed.
template <class Done>
bool RunUntil(double seconds, long* frames, Done done) {
    const double end = FrameLoop::Main().Clock().Now() + seconds;
    for (;;) {
        if (done()) return true;
        if (FrameLoop::Main().Clock().Now() >= end - 1e-9) return false;
        Frame();
        if (frames) ++*frames;
    }
}
}  // namespace

bool RunToLevel(int maxFrames, long* frames) {
    for (int i = 0; i <= maxFrames; ++i) {
        auto* game = InGameController::Instance();
        if (game && game->CurrentLevel()) return true;
        if (i == maxFrames) break;
        Frame();
        if (frames) ++*frames;
    }
    return false;
}

bool RunToInput(int maxSteps, long* frames) {
    return RunUntil(maxSteps * FrameSeconds, frames, [] {
        auto* game = InGameController::Instance();
        auto* input = InputController::Instance();
        return game && game->CurrentLevel() && input && input->Active() && ScriptedInput::Idle() &&
               World::FindObjectOfType<RopeGenerator>();
    });
}

LevelLayout ReadLayout() {
    LevelLayout layout;
    if (auto* game = InGameController::Instance()) {
        layout.level = game->CurrentLevelPath();
        if (layout.level.rfind("Levels/", 0) == 0) layout.level = layout.level.substr(7);
    }
    std::map<std::string, int> seen;
    for (RopePointBehaviour* p : World::FindObjectsOfType<RopePointBehaviour>()) {
        std::string name = p->GetSceneObject().Name();
        if (int n = seen[name]++; n > 0) name += " " + std::to_string(n + 1);
        if (!p->ConnectedRope()) layout.freeAnchors.push_back(int(layout.anchors.size()));
        layout.anchorNames.push_back(name);
        layout.anchors.push_back(p->GetTransform().Position());
    }
    for (RopeBehaviour* r : World::FindObjectsOfType<RopeBehaviour>()) {
        Rope* rope = r->GetRope();
        if (!rope || r->FollowsPointer() || r->IsDespawning() || rope->IsTorn() || rope->ElementCount() == 0) continue;
        PlacedRope placed;
        placed.name = r->GetSceneObject().Name();
        Vec3 p1, p2;
        rope->ElementPositions(rope->ElementCount() / 2, p1, p2);
        placed.middle = (p1 + p2) * 0.5f;
        Vec3 d = p2 - p1;
        float len = d.Length();
        placed.direction = len > 1e-5f ? d * (1.0f / len) : Vec3{1, 0, 0};
        for (int e = 0; e < rope->ElementCount(); ++e)
            if (rope->ElementPositions(e, p1, p2)) {
                if (placed.points.empty()) placed.points.push_back(p1);
                placed.points.push_back(p2);
            }
        layout.placedRopes.push_back(placed);
    }
    std::map<std::string, int> ropeNames;
    for (auto& r : layout.placedRopes)
        if (int n = ropeNames[r.name]++; n > 0) r.name += " " + std::to_string(n + 1);
    if (auto* gen = World::FindObjectOfType<RopeGenerator>()) layout.budget = gen->GetLeftOverRopeCount();
    return layout;
}

void QueuePlan(const LevelLayout& layout, const RopePlan& plan, const PlayStyle& style) {
    constexpr float CutHalfLength = 1.1f;   // world units either side of the rope
    constexpr double SwipeSeconds = 0.15;  // a quick flick
    constexpr double DragSeconds = 0.2;  // ten moves on the plain clock
    bool first = true;
    auto pause = [&] {
        const int frames = FramesFor(first ? style.firstWait : style.wait);
        if (frames > 0) ScriptedInput::Wait(frames);
        first = false;
    };
    for (int c : plan.cuts) {
        const PlacedRope& r = layout.placedRopes.at(c);
        Vec3 at = r.middle, dir = r.direction;  // the plain cut: across the middle element
        if (style.cutAt != 0.5f) r.At(style.cutAt, at, dir);
        const float a = style.cutAngle * 3.14159265f / 180.0f;
        const Vec3 across{-dir.y, dir.x, 0};
        // Square to the rope turned by the angle; longer when slanted, so it still reaches past.
        const Vec3 line = across * std::cos(a) + dir * std::sin(a);
        const float half = CutHalfLength / std::max(0.5f, std::cos(a));
        pause();
        ScriptedInput::Swipe(ScreenOf(at - line * half), ScreenOf(at + line * half), std::max(4, FramesFor(SwipeSeconds)));
        ScriptedInput::Wait(std::max(2, FramesFor(0.08)));
    }
    int k = 0;
    for (auto [a, b] : plan.ropes) {
        const bool reversed = k < 32 && (style.reversed >> k & 1u);
        const Vec3 fromWorld = layout.anchors.at(reversed ? b : a), toWorld = layout.anchors.at(reversed ? a : b);
        Vec3 along = toWorld - fromWorld;
        const float len = along.Length();
        along = len > 1e-5f ? along * (1.0f / len) : Vec3{1, 0, 0};
        const Vec3 left{-along.y, along.x, 0};
        const int slot = std::min(k, PlayStyle::MaxRopes - 1);
        const Vec3 releaseWorld = toWorld + along * style.releaseAlong[slot] + left * style.releaseAcross[slot];
        const Vec2 from = ScreenOf(fromWorld), to = ScreenOf(releaseWorld);
        pause();
        ScriptedInput::PressAt(from);
        ScriptedInput::Wait(std::max(1, FramesFor(0.04)));
        const int steps = std::max(5, FramesFor(DragSeconds));
        for (int i = 1; i <= steps; ++i) ScriptedInput::MoveTo(from + (to - from) * (float(i) / steps));
        ScriptedInput::MoveTo(to);
        ScriptedInput::Release();
        ScriptedInput::Wait(std::max(2, FramesFor(0.06)));
        ++k;
    }
}

namespace {
// Watches a level after the release for a result that can no longer change.
class EarlyEnd {
public:
    EarlyEnd() {
        _token = Game::Scripts::Level::LevelController::RagdollsSlowed.Subscribe([this](bool slowed) {
            _released = !slowed;
            _releasedAt = FrameLoop::Main().Clock().Now();
            _restingSince = -1;
            _settleSince = -1;
        });
    }
    ~EarlyEnd() { Game::Scripts::Level::LevelController::RagdollsSlowed.Unsubscribe(_token); }
    EarlyEnd(const EarlyEnd&) = delete;
    EarlyEnd& operator=(const EarlyEnd&) = delete;

    // Won or Lost once the judgement is certain, Undecided before. `never` is set when the level
    // can no longer be judged at all: the figures are only released a moment after the last rope
    // of the budget is tied, and with the scripted gestures done, ropes still to tie and none of
    // the budget ever used up (no release on its way), no rope will be. Bodies and ropes move
    // only in physics steps, so after the release only frames that ran one are looked at.
    PlanOutcome Check(bool& never) {
        if (!_released) {
            if (!_generator || !_generator->GetSceneObject().ActiveInHierarchy())
                _generator.Reset(World::FindObjectOfType<RopeGenerator>());
            const int left = _generator ? _generator->GetLeftOverRopeCount() : 0;
            if (left <= 0) _budgetUsedUp = true;
            if (ScriptedInput::Idle() && !_budgetUsedUp) never = true;
            return PlanOutcome::Undecided;
        }
        const long steps = StepsRun();
        if (steps == _lastSteps) return PlanOutcome::Undecided;
        _lastSteps = steps;
        if (!_friends || !_enemies) {
            _friends.Reset(World::FindObjectOfType<Game::Scripts::Level::StickmanListHandler>());
            _enemies.Reset(World::FindObjectOfType<Game::Scripts::Level::EnemyStickmanListHandler>());
            if (!_friends || !_enemies) return PlanOutcome::Undecided;
        }
        // Death is final and any dead figure of the player loses the level.
        if (_friends->IsAnyDead()) {
            _how = PlanEnd::FriendDead;
            return PlanOutcome::Lost;
        }
        const double now = FrameLoop::Main().Clock().Now();
        // While an enemy lives, its lunge is still to come; a dead one never lunges, so with
        // every enemy dead only moving bodies could still change the result.
        const bool enemyAlive = _enemies->IsAnyAlive();
        if (enemyAlive && now - _releasedAt < Game::Scripts::Ragdolls::EnemyRagdollBehaviour::LungeDelay + 0.2)
            return PlanOutcome::Undecided;
        const PlanOutcome verdict = enemyAlive ? PlanOutcome::Lost : PlanOutcome::Won;
        _ropeNow.clear();
        RopePoints(_ropeNow);
        // Everything at rest for a while.
        if (AllAtRest()) {
            if (_restingSince < 0) _restingSince = now;
            if (now - _restingSince >= RestSeconds) {
                _how = PlanEnd::AtRest;
                return verdict;
            }
        } else {
            _restingSince = -1;
        }
        // Or settled: nothing has gone anywhere for a while (figures cradled on ropes still
        // sway a little), and nothing is near what could still kill a figure.
        if (Settled(now) && Clear()) {
            _how = PlanEnd::Settled;
            return verdict;
        }
        return PlanOutcome::Undecided;
    }

    // Which rule reached the verdict Check returned.
    PlanEnd How() const { return _how; }

private:
    static constexpr float RestSpeed = 0.06f;         // m/s
    static constexpr float RestAngularSpeed = 0.15f;  // rad/s
    static constexpr double RestSeconds = 0.5;
    // Settled: no body or rope particle farther than SettleDistance from where it was
    // SettleSeconds ago, and every moving collider and figure at least ClearMargin away from a
    // live hazard and from the edges of the play area.
    static constexpr float SettleDistance = 0.1f;
    static constexpr double SettleSeconds = 0.75;
    static constexpr float ClearMargin = 0.5f;

    bool AllAtRest() {
        for (Rigidbody* rb : PhysicsWorld::Instance().Rigidbodies()) {
            if (rb->IsKinematic() || rb->IsSleeping()) continue;
            if (rb->Velocity().Length() > RestSpeed || rb->AngularVelocity().Length() > RestAngularSpeed) return false;
        }
        // Ropes, by how far their particles moved since the last check.
        const std::vector<Vec3>& now = _ropeNow;
        const double t = FrameLoop::Main().Clock().Now();
        bool still = now.size() == _ropePoints.size() && t > _ropeTime;
        for (size_t i = 0; still && i < now.size(); ++i)
            still = (now[i] - _ropePoints[i]).Length() <= RestSpeed * float(t - _ropeTime);
        _ropePoints = now;
        _ropeTime = t;
        return still;
    }

    // Every rope particle. Ropes are only made while input is on, so the ropes found at the
    // first look after the release are all there are; they are looked for again only when one
    // of them is gone.
    void RopePoints(std::vector<Vec3>& out) {
        const bool gone = std::any_of(_ropes.begin(), _ropes.end(), [](const ObjectRef<Rope>& r) {
            return !r || r->IsDestroying() || r->GetSceneObject().IsDestroying();
        });
        if (!_ropesFound || gone) {
            _ropes.clear();
            for (Rope* rope : World::FindObjectsOfType<Rope>()) _ropes.emplace_back(rope);
            _ropesFound = true;
        }
        for (const ObjectRef<Rope>& ref : _ropes) {
            Rope* rope = ref.Get();
            if (!rope->GetSceneObject().ActiveInHierarchy()) continue;
            rope->CollectPieces(_pieces);
            for (auto& piece : _pieces) out.insert(out.end(), piece.begin(), piece.end());
            _pieces.clear();
        }
    }

    // Whether every body and rope particle has stayed within SettleDistance of where it was
    // when the current window began, for SettleSeconds; a move past it starts a new window.
    bool Settled(double now) {
        _current.clear();
        for (Rigidbody* rb : PhysicsWorld::Instance().Rigidbodies()) _current.push_back(rb->GetTransform().Position());
        const size_t bodies = _current.size();
        _current.insert(_current.end(), _ropeNow.begin(), _ropeNow.end());
        bool within = _settleSince >= 0 && _current.size() == _settleFrom.size() && bodies == _settleBodies &&
                      ScriptedInput::Idle();
        for (size_t i = 0; within && i < _current.size(); ++i)
            within = (_current[i] - _settleFrom[i]).Length() <= SettleDistance;
        if (!within) {
            _settleFrom.swap(_current);
            _settleBodies = bodies;
            _settleSince = now;
            return false;
        }
        return now - _settleSince >= SettleSeconds;
    }

    // Whether no moving collider of a living figure or of anything else is within ClearMargin of
    // a spike or an unexploded barrel, and every living figure is ClearMargin inside the play area.
    bool Clear() {
        using Game::Scripts::Ragdolls::RagdollController;
        using Game::Scripts::Ragdolls::RagdollPartBehaviour;
        _hazards.clear();
        _moving.clear();
        for (Collider* c : PhysicsWorld::Instance().Colliders()) {
            if (!c->IsActiveAndEnabled()) continue;
            const SceneObject& o = c->GetSceneObject();
            if (c->IsTrigger()) {
                auto* tnt = o.GetComponent<Game::Scripts::Ragdolls::TNTBehaviour>();
                if (o.GetComponent<Game::Scripts::Ragdolls::SpikeBehaviour>() || (tnt && !tnt->HasExploded()))
                    _hazards.push_back({c->GetBounds(), c->AttachedRigidbody()});
                continue;
            }
            Rigidbody* rb = c->AttachedRigidbody();
            if (!rb || rb->IsKinematic()) continue;
            if (auto* part = o.GetComponent<RagdollPartBehaviour>())
                if (auto* figure = part->GetRagdollController(); figure && figure->IsDead()) continue;
            Bounds b = c->GetBounds();
            b.min = b.min - Vec3{ClearMargin, ClearMargin, ClearMargin};
            b.max = b.max + Vec3{ClearMargin, ClearMargin, ClearMargin};
            _moving.push_back({b, rb});
        }
        // A barrel's own body does not set it off.
        for (const Extent& m : _moving)
            for (const Extent& h : _hazards)
                if (m.body != h.body && m.bounds.Intersects(h.bounds)) return false;
        for (RagdollController* figure : World::FindObjectsOfType<RagdollController>()) {
            if (figure->IsDead()) continue;
            const Vec3 p = figure->Position();
            for (Vec3 d : {Vec3{0, -ClearMargin, 0}, Vec3{-ClearMargin, 0, 0}, Vec3{ClearMargin, 0, 0}})
                if (!RagdollController::InPlayArea(p + d)) return false;
        }
        return true;
    }

    std::vector<std::vector<Vec3>> _pieces;
    std::vector<ObjectRef<Rope>> _ropes;
    bool _ropesFound = false;
    std::vector<Vec3> _ropeNow;  // every rope particle, this frame
    std::vector<Vec3> _ropePoints;
    double _ropeTime = -1;
    std::vector<Vec3> _current, _settleFrom;
    size_t _settleBodies = 0;
    double _settleSince = -1;
    struct Extent {
        Bounds bounds;
        Rigidbody* body = nullptr;
    };
    std::vector<Extent> _hazards, _moving;
    ObjectRef<RopeGenerator> _generator;
    ObjectRef<Game::Scripts::Level::StickmanListHandler> _friends;
    ObjectRef<Game::Scripts::Level::EnemyStickmanListHandler> _enemies;
    long _lastSteps = -1;

    EventToken _token = 0;
    PlanEnd _how = PlanEnd::Judged;
    bool _budgetUsedUp = false;
    bool _released = false;
    double _releasedAt = 0;
    double _restingSince = -1;
};
}  // namespace

PlanOutcome RunToOutcome(int maxSteps, long* frames, bool endEarly, PlanOutcome* earlyVerdict, PlanEnd* end) {
    int result = -1;
    EventToken token = LevelBehaviour::Completed.Subscribe([&result](bool success) { result = success ? 1 : 0; });
    std::optional<EarlyEnd> early;
    if (endEarly || earlyVerdict) early.emplace();
    PlanOutcome decided = PlanOutcome::Undecided;
    bool never = false;
    RunUntil(maxSteps * FrameSeconds, frames, [&] {
        if (result >= 0) return true;
        if (early && decided == PlanOutcome::Undecided && !never) decided = early->Check(never);
        return endEarly && (decided != PlanOutcome::Undecided || never);
    });
    LevelBehaviour::Completed.Unsubscribe(token);
    const PlanOutcome judged = result < 0 ? PlanOutcome::Undecided : result ? PlanOutcome::Won : PlanOutcome::Lost;
    if (earlyVerdict) *earlyVerdict = decided;
    if (end) {
        *end = endEarly && decided != PlanOutcome::Undecided ? early->How()
               : endEarly && never                           ? PlanEnd::NeverReleased
               : result >= 0                                 ? PlanEnd::Judged
                                                             : PlanEnd::OutOfFrames;
    }
    if (endEarly && decided != PlanOutcome::Undecided) return decided;
    return endEarly && never ? PlanOutcome::Undecided : judged;
}

bool LeaveGameOver(int maxSteps, long* frames) {
    auto* game = InGameController::Instance();
    const int before = game && game->CurrentLevel() ? game->CurrentLevel()->GetInstanceID() : 0;
    bool tapped = false;
    return RunUntil(maxSteps * FrameSeconds, frames, [&] {
        auto* g = InGameController::Instance();
        if (g && g->CurrentLevel() && g->CurrentLevel()->GetInstanceID() != before) return true;
        if (!tapped && ScriptedInput::Idle() && GameOver::ClaimReady()) tapped = GameOver::Claim();
        return false;
    });
}

}  // namespace Play

// ---------------------------------------------------------------------------------------------
// Processes

namespace {

bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool ReadExactly(int fd, void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

std::string ReadAll(int fd) {
    std::string s;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        s.append(buf, size_t(n));
    }
    return s;
}

// The cores this process may run on (its affinity, which `taskset` and container limits set),
// else the machine's.
int Jobs(int jobs) {
    if (jobs > 0) return jobs;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? int(n) : 1;
}

nlohmann::json Vec(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 Vec(const nlohmann::json& j) { return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()}; }

nlohmann::json LayoutToJson(const LevelLayout& l) {
    nlohmann::json j;
    j["budget"] = l.budget;
    j["anchorNames"] = l.anchorNames;
    j["freeAnchors"] = l.freeAnchors;
    nlohmann::json anchors = nlohmann::json::array();
    for (auto a : l.anchors) anchors.push_back(Vec(a));
    j["anchors"] = anchors;
    nlohmann::json ropes = nlohmann::json::array();
    for (auto& p : l.placedRopes) {
        nlohmann::json points = nlohmann::json::array();
        for (auto q : p.points) points.push_back(Vec(q));
        ropes.push_back({{"name", p.name}, {"middle", Vec(p.middle)}, {"direction", Vec(p.direction)}, {"points", points}});
    }
    j["placedRopes"] = ropes;
    return j;
}

LevelLayout LayoutFromJson(const nlohmann::json& j) {
    LevelLayout l;
    l.budget = j.at("budget").get<int>();
    l.anchorNames = j.at("anchorNames").get<std::vector<std::string>>();
    l.freeAnchors = j.at("freeAnchors").get<std::vector<int>>();
    for (auto& a : j.at("anchors")) l.anchors.push_back(Vec(a));
    for (auto& p : j.at("placedRopes")) {
        PlacedRope r{p.at("name").get<std::string>(), Vec(p.at("middle")), Vec(p.at("direction")), {}};
        for (auto& q : p.at("points")) r.points.push_back(Vec(q));
        l.placedRopes.push_back(std::move(r));
    }
    return l;
}

// One variant of one plan for a snapshot process to play (plain data, written in one piece).
struct Command {
    static constexpr int MaxCuts = 8;
    std::int32_t id = 0;
    std::int32_t cutCount = 0, ropeCount = 0;
    std::int32_t cuts[MaxCuts] = {};
    std::int32_t ropes[PlayStyle::MaxRopes][2] = {};
    PlayStyle style;
};
struct Record {
    std::int32_t id;
    std::int32_t outcome;
    std::int64_t frames;
    std::int32_t early = int(PlanOutcome::Undecided);  // what ending early decided (when checked)
    std::int32_t end = int(PlanEnd::Failed);
    std::int64_t steps = 0, stepsAfterRelease = 0;
    float cpuSeconds = 0, cpuAfterRelease = 0;
};
static_assert(sizeof(Command) <= PIPE_BUF && sizeof(Record) <= PIPE_BUF, "pipe messages must be written atomically");

struct SnapshotOptions {
    int frameBudget = 700;
    bool endEarly = true;
    bool checkEarlyEnd = false;  // play to the judgement, and say what ending early would have decided
};

// A snapshot process: the game at the moment input opens. It sends its layout (JSON, then closes
// `layoutFd`), then plays each command it reads from `commandFd` in a forked child that writes
// one Record to `resultFd`; a child that dies without writing is reported as Failed. Never returns.
[[noreturn]] void ServeSnapshot(bool ready, const std::string& error, int layoutFd, int commandFd, int resultFd,
                                const SnapshotOptions& options, long bootFrames, long bootSteps, double bootCpu) {
    nlohmann::json hello;
    hello["ready"] = ready;
    hello["error"] = error;
    hello["frames"] = bootFrames;
    hello["steps"] = bootSteps;
    hello["cpu"] = bootCpu;
    LevelLayout layout;
    if (ready) {
        layout = Play::ReadLayout();
        hello["layout"] = LayoutToJson(layout);
    }
    const std::string text = hello.dump();
    WriteAll(layoutFd, text.data(), text.size());
    ::close(layoutFd);
    std::map<pid_t, std::int32_t> children;
    // The server sleeps until a command comes or a child ends (SIGCHLD, read through a signalfd),
    // never waking on a timer; the children get the signal mask back.
    sigset_t childEnded, before;
    ::sigemptyset(&childEnded);
    ::sigaddset(&childEnded, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &childEnded, &before);
    const int endedFd = ::signalfd(-1, &childEnded, SFD_CLOEXEC | SFD_NONBLOCK);
    auto reap = [&](bool block) {
        int status = 0;
        for (pid_t pid; (pid = ::waitpid(-1, &status, block ? 0 : WNOHANG)) > 0;) {
            auto it = children.find(pid);
            if (it == children.end()) continue;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                Record rec{it->second, int(PlanOutcome::Failed), 0};
                rec.end = int(PlanEnd::Failed);
                WriteAll(resultFd, &rec, sizeof rec);
            }
            children.erase(it);
            if (block) break;
        }
    };
    for (;;) {
        pollfd pfd[2] = {{commandFd, POLLIN, 0}, {endedFd, POLLIN, 0}};
        // Without a signalfd, a look for ended children every 20 ms instead.
        const int n = ::poll(pfd, endedFd >= 0 ? 2 : 1, endedFd >= 0 ? -1 : 20);
        if (endedFd >= 0 && n > 0 && (pfd[1].revents & POLLIN)) {
            signalfd_siginfo info;
            while (::read(endedFd, &info, sizeof info) == ssize_t(sizeof info)) {
            }
        }
        reap(false);
        if (n <= 0 || !(pfd[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        Command cmd;
        if (!ReadExactly(commandFd, &cmd, sizeof cmd)) break;  // the level process is done
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid < 0) {
            Record rec{cmd.id, int(PlanOutcome::Failed), 0};
            WriteAll(resultFd, &rec, sizeof rec);
            continue;
        }
        if (pid == 0) {
            ::close(commandFd);
            if (endedFd >= 0) ::close(endedFd);
            ::sigprocmask(SIG_SETMASK, &before, nullptr);
            Record rec{cmd.id, int(PlanOutcome::Failed), 0};
            WorkerSlots::Take();  // given back when this child ends
            try {
                if (!ready) throw std::runtime_error(error);
                RopePlan plan;
                for (int i = 0; i < cmd.cutCount; ++i) plan.cuts.push_back(cmd.cuts[i]);
                for (int i = 0; i < cmd.ropeCount; ++i) plan.ropes.emplace_back(cmd.ropes[i][0], cmd.ropes[i][1]);
                Play::QueuePlan(layout, plan, cmd.style);
                long f = 0;
                const int waits = int(std::ceil((cmd.style.firstWait + cmd.style.wait * 8) / Play::FrameSeconds));
                PlanOutcome early = PlanOutcome::Undecided;
                PlanEnd end = PlanEnd::Failed;
                const long stepsBefore = Play::StepsRun();
                const double cpuBefore = Play::CpuSeconds();
                long releasedAt = -1;
                double cpuAtRelease = 0;
                EventToken released = Game::Scripts::Level::LevelController::RagdollsSlowed.Subscribe([&](bool slowed) {
                    if (slowed || releasedAt >= 0) return;
                    releasedAt = Play::StepsRun();
                    cpuAtRelease = Play::CpuSeconds();
                });
                rec.outcome = int(Play::RunToOutcome(options.frameBudget + waits, &f, options.endEarly && !options.checkEarlyEnd,
                                                     options.checkEarlyEnd ? &early : nullptr, &end));
                Game::Scripts::Level::LevelController::RagdollsSlowed.Unsubscribe(released);
                rec.early = int(early);
                rec.frames = f;
                rec.end = int(end);
                rec.steps = Play::StepsRun() - stepsBefore;
                rec.stepsAfterRelease = releasedAt < 0 ? 0 : Play::StepsRun() - releasedAt;
                const double cpuEnd = Play::CpuSeconds();
                rec.cpuSeconds = float(cpuEnd - cpuBefore);
                rec.cpuAfterRelease = releasedAt < 0 ? 0.0f : float(cpuEnd - cpuAtRelease);
            } catch (...) {
            }
            ::_exit(WriteAll(resultFd, &rec, sizeof rec) ? 0 : 1);
        }
        children[pid] = cmd.id;
    }
    while (!children.empty()) reap(true);
    ::_exit(0);
}

// The level process's handle of a snapshot process.
struct Snapshot {
    pid_t pid = -1;
    int layoutFd = -1, commandFd = -1;
    bool heard = false;   // its layout has been read
    bool ready = false;
    std::string error;
    LevelLayout layout;
    std::vector<int> anchorMap;   // plain layout's anchor index -> this snapshot's
    std::vector<int> ropeMap;     // plain layout's placed rope index -> this snapshot's
};

// The level process's ends of the pipes to its snapshot processes; a snapshot process closes
// those of its siblings, so each sees the end of its commands when the level process closes them.
std::vector<int>& SiblingFds() {
    static std::vector<int> fds;
    return fds;
}

// Forks a snapshot process; `prepare` brings the game to the moment input opens in the child
// and returns false (with an error) when it cannot.
Snapshot StartSnapshot(int resultFd, const SnapshotOptions& options, const std::function<bool(std::string&, long&)>& prepare) {
    Snapshot s;
    int layoutPipe[2], commandPipe[2];
    if (::pipe(layoutPipe) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    if (::pipe(commandPipe) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    std::fflush(nullptr);
    s.pid = ::fork();
    if (s.pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (s.pid == 0) {
        ::close(layoutPipe[0]);
        ::close(commandPipe[1]);
        for (int fd : SiblingFds()) ::close(fd);
        SiblingFds().clear();
        std::string error;
        long frames = 0;
        bool ready = false;
        const long stepsBefore = Play::StepsRun();
        const double cpuBefore = Play::CpuSeconds();
        try {
            WorkerSlot slot;
            ready = prepare(error, frames);
        } catch (const std::exception& e) {
            error = e.what();
        }
        ServeSnapshot(ready, error, layoutPipe[1], commandPipe[0], resultFd, options, frames, Play::StepsRun() - stepsBefore,
                      Play::CpuSeconds() - cpuBefore);
    }
    ::close(layoutPipe[1]);
    ::close(commandPipe[0]);
    s.layoutFd = layoutPipe[0];
    s.commandFd = commandPipe[1];
    SiblingFds().push_back(s.layoutFd);
    SiblingFds().push_back(s.commandFd);
    return s;
}

// Reads the snapshot's layout (waiting for it) and maps the plain layout's anchors and ropes onto it by name.
void Hear(Snapshot& s, const LevelLayout* plain, LevelReport& r) {
    if (s.heard) return;
    s.heard = true;
    const std::string text = ReadAll(s.layoutFd);
    ::close(s.layoutFd);
    s.layoutFd = -1;
    try {
        auto j = nlohmann::json::parse(text);
        s.ready = j.at("ready").get<bool>();
        s.error = j.at("error").get<std::string>();
        const long frames = j.at("frames").get<long>();
        r.framesSimulated += frames;
        r.bootFrames += frames;
        r.bootSteps += j.at("steps").get<long>();
        r.bootCpuSeconds += j.at("cpu").get<double>();
        if (s.ready) s.layout = LayoutFromJson(j.at("layout"));
    } catch (const std::exception&) {
        s.ready = false;
        s.error = "the snapshot process ended without a layout";
    }
    if (!s.ready || !plain) return;
    for (const auto& name : plain->anchorNames) {
        auto it = std::find(s.layout.anchorNames.begin(), s.layout.anchorNames.end(), name);
        s.anchorMap.push_back(it == s.layout.anchorNames.end() ? -1 : int(it - s.layout.anchorNames.begin()));
    }
    for (const auto& rope : plain->placedRopes) {
        int found = -1;
        for (size_t i = 0; i < s.layout.placedRopes.size(); ++i)
            if (s.layout.placedRopes[i].name == rope.name) found = int(i);
        s.ropeMap.push_back(found);
    }
}

void Stop(Snapshot& s) {
    if (s.commandFd >= 0) ::close(s.commandFd);
    if (s.layoutFd >= 0) ::close(s.layoutFd);
    s.commandFd = s.layoutFd = -1;
    if (s.pid > 0) {
        int status = 0;
        ::waitpid(s.pid, &status, 0);
    }
    s.pid = -1;
}

// Sends one plan variant; false when the snapshot cannot play it (its layout lacks an anchor or
// rope of the plan, or it never reached input).
bool Send(Snapshot& s, std::int32_t id, const RopePlan& plan, const PlayStyle& style, bool mapped) {
    if (!s.ready) return false;
    Command cmd;
    cmd.id = id;
    cmd.style = style;
    if (int(plan.cuts.size()) > Command::MaxCuts || int(plan.ropes.size()) > PlayStyle::MaxRopes) return false;
    cmd.cutCount = int(plan.cuts.size());
    cmd.ropeCount = int(plan.ropes.size());
    for (int i = 0; i < cmd.cutCount; ++i) {
        const int c = mapped ? s.ropeMap.at(plan.cuts[i]) : plan.cuts[i];
        if (c < 0) return false;
        cmd.cuts[i] = c;
    }
    for (int i = 0; i < cmd.ropeCount; ++i) {
        const int a = mapped ? s.anchorMap.at(plan.ropes[i].first) : plan.ropes[i].first;
        const int b = mapped ? s.anchorMap.at(plan.ropes[i].second) : plan.ropes[i].second;
        if (a < 0 || b < 0) return false;
        cmd.ropes[i][0] = a;
        cmd.ropes[i][1] = b;
    }
    return WriteAll(s.commandFd, &cmd, sizeof cmd);
}

bool ReadRecord(int fd, Record& rec, int timeoutMs) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, timeoutMs) <= 0) return false;
    return ReadExactly(fd, &rec, sizeof rec);
}

std::string LevelPath(const std::string& level) {
    return "Levels/" + (level.rfind("Level_", 0) == 0 ? level : "Level_" + level);
}

// The level played before `level` for the after-another-level variants.
std::string LevelBefore(const std::string& level) {
    std::string name = level.rfind("Level_", 0) == 0 ? level.substr(6) : level;
    char* end = nullptr;
    const long n = std::strtol(name.c_str(), &end, 10);
    if (end && *end == 0 && n > 1 && AssetDatabase::Exists("Levels/Level_" + std::to_string(n - 1)))
        return "Level_" + std::to_string(n - 1);
    return name == "Tutorial" ? "Level_1" : "Tutorial";
}

// The level process: both passes. Writes the report's JSON to `out`.
void SolveInProcess(const std::string& level, const SolveOptions& options, LevelReport& r) {
    const std::string path = LevelPath(level);
    if (!AssetDatabase::Exists(path)) throw std::runtime_error("no level file assets/" + path + ".json");
    const int jobs = Jobs(options.jobs);
    int results[2];
    if (::pipe(results) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    SnapshotOptions so{options.frameBudget, options.endEarly, options.checkEarlyEnd};
    const std::string notOpened = "input never opened (no slow-motion moment within " +
                                  std::to_string(options.bootFrameBudget) + " steps)";
    // A quick answer (the first winning plan) has no robust pass.
    const bool robust = options.robust && !options.firstWinOnly;
    const std::vector<PlayStyle> styles = robust ? RobustStyles() : std::vector<PlayStyle>{};

    // Snapshot 0: the plain clock. 1-4: the render clocks. 5: 60 Hz after another level, which
    // boots on its own (before this process boots, so it starts as clean as the others).
    constexpr RenderClock ServerClocks[] = {RenderClock::Step, RenderClock::Hz30, RenderClock::Hz60, RenderClock::Hz144,
                                            RenderClock::Jittery};
    std::vector<Snapshot> snaps(6);
    r.afterLevel = options.afterLevel.empty() ? LevelBefore(level) : options.afterLevel;
    if (robust) {
        const std::string before = r.afterLevel;
        snaps[5] = StartSnapshot(results[1], so, [&](std::string& error, long& frames) {
            Play::BootGame(before, options.seed);
            Play::UseClock(RenderClock::Hz60);
            if (!Play::RunToInput(options.bootFrameBudget, &frames)) {
                error = "the level played before (" + before + "): " + notOpened;
                return false;
            }
            const LevelLayout first = Play::ReadLayout();
            const std::vector<RopePlan> plans = EnumeratePlans(first, options.withCuts);
            if (!plans.empty()) Play::QueuePlan(first, plans.front());
            Play::RunToOutcome(options.frameBudget, &frames, false);
            InGameController::SetStartLevel(LevelName(level));
            if (!Play::LeaveGameOver(3000, &frames)) {
                error = "the level played before (" + before + ") never led to the next one";
                return false;
            }
            if (!Play::RunToInput(options.bootFrameBudget, &frames)) {
                error = notOpened + " after " + before;
                return false;
            }
            return true;
        });
    }
    // Everything up to the level's instantiation is shared by the other snapshots.
    long bootFrames = 0;
    {
        WorkerSlot slot;
        Play::BootGame(level, options.seed);
        if (!Play::RunToLevel(options.bootFrameBudget, &bootFrames)) throw std::runtime_error("the level never loaded");
    }
    r.framesSimulated += bootFrames;
    r.bootFrames += bootFrames;
    r.bootSteps += Play::StepsRun();
    r.bootCpuSeconds += Play::CpuSeconds();
    for (int k = 0; k < (robust ? 5 : 1); ++k) {
        const RenderClock clock = ServerClocks[k];
        snaps[k] = StartSnapshot(results[1], so, [&, clock](std::string& error, long& frames) {
            Play::UseClock(clock, options.seed);
            if (!Play::RunToInput(options.bootFrameBudget, &frames)) {
                error = notOpened;
                return false;
            }
            return true;
        });
    }
    ::close(results[1]);
    Hear(snaps[0], nullptr, r);
    if (!snaps[0].ready) {
        for (auto& s : snaps) Stop(s);
        ::close(results[0]);
        throw std::runtime_error(snaps[0].error);
    }
    r.layout = snaps[0].layout;
    r.plans = EnumeratePlans(r.layout, options.withCuts);
    r.outcomes.assign(r.plans.size(), PlanOutcome::Failed);

    // Work items: id < plans.size() is a plain play; above, robust check c (in the order checks
    // are opened) variant v is plans.size() + c * styles.size() + v.
    const int plainCount = int(r.plans.size());
    const int variants = int(styles.size());
    std::vector<bool> known(size_t(plainCount), false);  // the plain outcome has come back
    std::vector<RobustCheck> checks;
    std::vector<int> sent;  // per check: variants handed out (or failed to be)
    int inFlight = 0;
    auto collect = [&](int timeoutMs) {
        Record rec;
        if (!ReadRecord(results[0], rec, timeoutMs)) return false;
        --inFlight;
        r.framesSimulated += rec.frames;
        PassCounts& counts = rec.id < plainCount ? r.plainCounts : r.robustCounts;
        const int end = std::clamp(rec.end, 0, PlanEndCount - 1);
        ++counts.variants;
        counts.frames += rec.frames;
        counts.steps += rec.steps;
        counts.stepsAfterRelease += rec.stepsAfterRelease;
        counts.cpuSeconds += rec.cpuSeconds;
        counts.cpuAfterRelease += rec.cpuAfterRelease;
        ++counts.ends[end];
        counts.endSteps[end] += rec.steps;
        r.earlyEndDecided += rec.early != int(PlanOutcome::Undecided);
        if (options.checkEarlyEnd && rec.early != int(PlanOutcome::Undecided) && rec.early != rec.outcome) {
            std::string what = rec.id < plainCount ? r.plans[size_t(rec.id)].Describe(r.layout) + " (plain)" : std::string();
            if (rec.id >= plainCount) {
                const int c = (rec.id - plainCount) / variants, v = (rec.id - plainCount) % variants;
                what = r.plans[size_t(checks.at(size_t(c)).plan)].Describe(r.layout) + " (" + styles[size_t(v)].Describe() + ")";
            }
            r.earlyEndMisses.push_back(what + ": ended early as " + OutcomeName(PlanOutcome(rec.early)) + ", judged " +
                                       OutcomeName(PlanOutcome(rec.outcome)));
        }
        if (rec.id < plainCount) {
            r.outcomes[size_t(rec.id)] = PlanOutcome(rec.outcome);
            known[size_t(rec.id)] = true;
        } else {
            const int c = (rec.id - plainCount) / variants, v = (rec.id - plainCount) % variants;
            RobustCheck& check = checks.at(size_t(c));
            check.outcomes[size_t(v)] = PlanOutcome(rec.outcome);
            ++check.played;
            check.won += rec.outcome == int(PlanOutcome::Won);
            check.lost += rec.outcome == int(PlanOutcome::Lost);
        }
        return true;
    };

    // The robust pass looks for a winner and a loser at the same time. Each search tries the
    // plain pass's plans of its outcome in plan order, one candidate at a time: a candidate that
    // has missed more variants than a robust plan may is given up at once (its variants still out
    // are collected, and cannot make it robust), one that has played every variant ends the
    // search when it is robust enough (a winner that won every variant, a loser in the share),
    // else the next candidate follows. The checks opened, and the outcomes of those played
    // through, are therefore the same whatever the timing (misses only grow, so a candidate given
    // up would have ended given up whenever its variants came back); only how many variants a
    // given-up candidate played depends on it.
    const int allowed = variants - int(std::ceil(RobustShareGoal * variants - 1e-9));
    auto serverOf = [&](const PlayStyle& s) {
        if (s.afterLevel) return 5;
        for (int k = 1; k < 5; ++k)
            if (ServerClocks[k] == s.clock) return k;
        return 0;
    };
    struct Search {
        bool win = true;
        int nextPlan = 0;   // the next plan to consider as a candidate
        int tried = 0;
        int current = -1;   // index into checks
        bool done = false;
        int bestMisses = INT_MAX;  // fewest misses of a candidate played through
    };
    Search searches[2];
    searches[1].win = false;
    auto misses = [&](const Search& s, const RobustCheck& k) { return k.played - (s.win ? k.won : k.lost); };
    // Brings the search to a candidate with a variant to hand out; false when it has none now.
    auto ready = [&](Search& s) {
        for (;;) {
            if (s.done) return false;
            if (s.current < 0) {
                if (s.tried >= options.robustCandidates) {
                    s.done = true;
                    return false;
                }
                const PlanOutcome want = s.win ? PlanOutcome::Won : PlanOutcome::Lost;
                while (s.nextPlan < plainCount && known[size_t(s.nextPlan)] && r.outcomes[size_t(s.nextPlan)] != want)
                    ++s.nextPlan;
                if (s.nextPlan >= plainCount) {
                    s.done = true;
                    return false;
                }
                if (!known[size_t(s.nextPlan)]) return false;  // its plain outcome is still out
                RobustCheck check;
                check.plan = s.nextPlan++;
                check.winning = s.win;
                check.outcomes.assign(size_t(variants), PlanOutcome::Undecided);
                s.current = int(checks.size());
                checks.push_back(check);
                sent.push_back(0);
                ++s.tried;
            }
            RobustCheck& k = checks[size_t(s.current)];
            // Given up once it can be neither robust nor of use: a winner that has missed a
            // variant can no longer end the search, and once it has missed as many as the most
            // robust winner played through, it can no longer take that one's place (the first of
            // equal shares stays the most robust). A loser that stays within the share always
            // ends the search.
            const int missed = misses(s, k);
            if (missed > allowed || (s.win && missed > 0 && missed >= s.bestMisses)) {
                s.current = -1;  // given up
                continue;
            }
            if (k.played == variants) {
                k.complete = true;
                s.current = -1;
                s.bestMisses = std::min(s.bestMisses, missed);
                if (s.win ? k.won == variants : k.LossShare() >= RobustShareGoal) s.done = true;
                continue;
            }
            return sent[size_t(s.current)] < variants;
        }
    };
    auto sendVariant = [&](Search& s) {
        const int c = s.current, v = sent[size_t(c)]++;
        RobustCheck& k = checks[size_t(c)];
        const int id = plainCount + c * variants + v;
        if (Send(snaps[size_t(serverOf(styles[size_t(v)]))], id, r.plans[size_t(k.plan)], styles[size_t(v)], true)) {
            ++inFlight;
        } else {
            k.outcomes[size_t(v)] = PlanOutcome::Failed;
            ++k.played;
        }
    };

    // The plain pass first (with firstWinOnly: in order, and none started after one has won),
    // then the robust pass's variants, `jobs` at a time.
    auto someWon = [&] { return std::find(r.outcomes.begin(), r.outcomes.end(), PlanOutcome::Won) != r.outcomes.end(); };
    int started = 0;
    bool heard = !robust;
    for (;;) {
        while (inFlight < jobs) {
            if (started < plainCount && !(options.firstWinOnly && someWon())) {
                if (Send(snaps[0], started, r.plans[size_t(started)], PlayStyle{}, false)) ++inFlight;
                else known[size_t(started)] = true;  // Failed
                ++started;
                continue;
            }
            if (!robust) break;
            if (!heard) {
                for (int k = 1; k < 6; ++k) Hear(snaps[size_t(k)], &r.layout, r);
                heard = true;
            }
            Search* s = nullptr;
            // Alternate between the searches, so neither waits for the other.
            for (Search& t : searches)
                if (ready(t) && (!s || sent[size_t(t.current)] < sent[size_t(s->current)])) s = &t;
            if (!s) break;
            sendVariant(*s);
        }
        // Nothing out and nothing to hand out: both passes are through.
        if (inFlight == 0) break;
        collect(100);
    }
    if (options.firstWinOnly) {
        r.outcomes.resize(size_t(started));
        r.plans.resize(size_t(started));
    }
    // The checks as the report lists them: the winning candidates, then the losing ones, each in
    // the order they were tried; the most robust of each is the first with the highest share of
    // those played through.
    for (bool win : {true, false})
        for (const RobustCheck& k : checks) {
            if (k.winning != win) continue;
            const int c = int(r.robust.size());
            r.robust.push_back(k);
            const double share = win ? k.WinShare() : k.LossShare();
            int& best = win ? r.robustWinner : r.robustLoser;
            if (k.complete && (best < 0 || share > (win ? r.robust[size_t(best)].WinShare() : r.robust[size_t(best)].LossShare())))
                best = c;
        }
    for (auto& s : snaps) Stop(s);
    ::close(results[0]);
}

nlohmann::json ToJson(const LevelReport& r) {
    nlohmann::json j;
    j["loaded"] = r.loaded;
    j["error"] = r.error;
    j["layout"] = LayoutToJson(r.layout);
    nlohmann::json plans = nlohmann::json::array();
    for (auto& p : r.plans) plans.push_back({{"cuts", p.cuts}, {"ropes", p.ropes}});
    j["plans"] = plans;
    std::vector<int> outcomes;
    for (auto o : r.outcomes) outcomes.push_back(int(o));
    j["outcomes"] = outcomes;
    j["frames"] = r.framesSimulated;
    j["afterLevel"] = r.afterLevel;
    nlohmann::json robust = nlohmann::json::array();
    for (auto& c : r.robust) {
        std::vector<int> o;
        for (auto x : c.outcomes) o.push_back(int(x));
        robust.push_back({{"plan", c.plan}, {"winning", c.winning}, {"outcomes", o}, {"played", c.played}, {"won", c.won}, {"lost", c.lost},
                          {"complete", c.complete}});
    }
    j["robust"] = robust;
    j["robustWinner"] = r.robustWinner;
    j["robustLoser"] = r.robustLoser;
    j["earlyEndMisses"] = r.earlyEndMisses;
    j["earlyEndDecided"] = r.earlyEndDecided;
    j["bootFrames"] = r.bootFrames;
    j["bootSteps"] = r.bootSteps;
    j["bootCpu"] = r.bootCpuSeconds;
    auto counts = [](const PassCounts& c) {
        return nlohmann::json{{"variants", c.variants}, {"frames", c.frames}, {"steps", c.steps},
                              {"stepsAfterRelease", c.stepsAfterRelease}, {"cpu", c.cpuSeconds},
                              {"cpuAfterRelease", c.cpuAfterRelease},
                              {"ends", std::vector<int>(c.ends, c.ends + PlanEndCount)},
                              {"endSteps", std::vector<long>(c.endSteps, c.endSteps + PlanEndCount)}};
    };
    j["plainCounts"] = counts(r.plainCounts);
    j["robustCounts"] = counts(r.robustCounts);
    return j;
}

void FromJson(const nlohmann::json& j, LevelReport& r) {
    r.loaded = j.at("loaded").get<bool>();
    r.error = j.at("error").get<std::string>();
    r.layout = LayoutFromJson(j.at("layout"));
    for (auto& p : j.at("plans"))
        r.plans.push_back({p.at("cuts").get<std::vector<int>>(), p.at("ropes").get<std::vector<std::pair<int, int>>>()});
    for (int o : j.at("outcomes").get<std::vector<int>>()) r.outcomes.push_back(PlanOutcome(o));
    r.framesSimulated = j.at("frames").get<long>();
    r.afterLevel = j.at("afterLevel").get<std::string>();
    for (auto& c : j.at("robust")) {
        RobustCheck k;
        k.plan = c.at("plan").get<int>();
        k.winning = c.at("winning").get<bool>();
        for (int o : c.at("outcomes").get<std::vector<int>>()) k.outcomes.push_back(PlanOutcome(o));
        k.played = c.at("played").get<int>();
        k.won = c.at("won").get<int>();
        k.lost = c.at("lost").get<int>();
        k.complete = c.at("complete").get<bool>();
        r.robust.push_back(k);
    }
    r.robustWinner = j.at("robustWinner").get<int>();
    r.robustLoser = j.at("robustLoser").get<int>();
    r.earlyEndMisses = j.at("earlyEndMisses").get<std::vector<std::string>>();
    r.earlyEndDecided = j.at("earlyEndDecided").get<int>();
    r.bootFrames = j.at("bootFrames").get<long>();
    r.bootSteps = j.at("bootSteps").get<long>();
    r.bootCpuSeconds = j.at("bootCpu").get<double>();
    auto counts = [](const nlohmann::json& c, PassCounts& out) {
        out.variants = c.at("variants").get<int>();
        out.frames = c.at("frames").get<long>();
        out.steps = c.at("steps").get<long>();
        out.stepsAfterRelease = c.at("stepsAfterRelease").get<long>();
        out.cpuSeconds = c.at("cpu").get<double>();
        out.cpuAfterRelease = c.at("cpuAfterRelease").get<double>();
        const auto ends = c.at("ends").get<std::vector<int>>();
        const auto endSteps = c.at("endSteps").get<std::vector<long>>();
        for (size_t e = 0; e < size_t(PlanEndCount) && e < ends.size() && e < endSteps.size(); ++e) {
            out.ends[e] = ends[e];
            out.endSteps[e] = endSteps[e];
        }
    };
    counts(j.at("plainCounts"), r.plainCounts);
    counts(j.at("robustCounts"), r.robustCounts);
}

}  // namespace

namespace {

// Plays one sequence in this process (a forked child), level after level.
SequenceResult PlaySequenceHere(const LevelSequence& sequence, const SolveOptions& options) {
    SequenceResult result;
    result.outcomes.assign(sequence.levels.size(), PlanOutcome::Failed);
    result.fingerprints.assign(sequence.levels.size(), 0);
    auto& out = result.outcomes;
    if (sequence.levels.empty() || sequence.plans.size() != sequence.levels.size()) return result;
    Play::BootGame(sequence.levels.front(), options.seed);
    for (std::size_t i = 0; i < sequence.levels.size(); ++i) {
        if (!Play::RunToInput(options.bootFrameBudget)) return result;
        auto* game = InGameController::Instance();
        if (!game || game->CurrentLevelPath() != LevelPath(sequence.levels[i]) || !game->CurrentLevel())
            return result;
        const LevelLayout layout = Play::ReadLayout();
        Play::QueuePlan(layout, sequence.plans[i]);
        std::uint64_t judged = 0;
        EventToken token = LevelBehaviour::Completed.Subscribe([&judged](bool) { judged = Play::PoseFingerprint(); });
        out[i] = Play::RunToOutcome(options.frameBudget);
        LevelBehaviour::Completed.Unsubscribe(token);
        result.fingerprints[i] = judged;
        if (out[i] == PlanOutcome::Undecided || i + 1 == sequence.levels.size()) return result;
        // On to the next level through the game-over panel, as a player goes.
        InGameController::SetStartLevel(sequence.levels[i + 1].rfind("Level_", 0) == 0 ? sequence.levels[i + 1].substr(6)
                                                                                        : sequence.levels[i + 1]);
        // The panel drops in; once its claim button can be pressed, a tap on it.
        if (!Play::LeaveGameOver(4000)) return result;
    }
    return result;
}

}  // namespace

std::vector<SequenceResult> PlaySequences(const std::vector<LevelSequence>& sequences, const SolveOptions& options) {
    std::vector<SequenceResult> results(sequences.size());
    for (std::size_t i = 0; i < sequences.size(); ++i) {
        results[i].outcomes.assign(sequences[i].levels.size(), PlanOutcome::Failed);
        results[i].fingerprints.assign(sequences[i].levels.size(), 0);
    }
    const std::size_t wave = std::size_t(Jobs(options.jobs));
    for (std::size_t first = 0; first < sequences.size(); first += wave) {
        std::vector<std::pair<pid_t, int>> children;  // pid, read end
        for (std::size_t i = first; i < std::min(sequences.size(), first + wave); ++i) {
            int fds[2];
            if (::pipe(fds) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
            std::fflush(nullptr);
            pid_t pid = ::fork();
            if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
            if (pid == 0) {
                ::close(fds[0]);
                nlohmann::json j = nlohmann::json::object();
                try {
                    const SequenceResult r = PlaySequenceHere(sequences[i], options);
                    std::vector<int> codes;
                    for (PlanOutcome o : r.outcomes) codes.push_back(int(o));
                    j["outcomes"] = codes;
                    j["fingerprints"] = r.fingerprints;
                } catch (...) {
                }
                const std::string text = j.dump();
                WriteAll(fds[1], text.data(), text.size());
                ::close(fds[1]);
                ::_exit(0);
            }
            ::close(fds[1]);
            children.emplace_back(pid, fds[0]);
        }
        for (std::size_t k = 0; k < children.size(); ++k) {
            const std::string text = ReadAll(children[k].second);
            ::close(children[k].second);
            int status = 0;
            ::waitpid(children[k].first, &status, 0);
            try {
                const auto j = nlohmann::json::parse(text);
                const auto codes = j.at("outcomes").get<std::vector<int>>();
                const auto prints = j.at("fingerprints").get<std::vector<std::uint64_t>>();
                SequenceResult& r = results[first + k];
                for (std::size_t m = 0; m < codes.size() && m < r.outcomes.size(); ++m) r.outcomes[m] = PlanOutcome(codes[m]);
                for (std::size_t m = 0; m < prints.size() && m < r.fingerprints.size(); ++m) r.fingerprints[m] = prints[m];
            } catch (const std::exception&) {
                // A sequence process that died leaves its outcomes Failed.
            }
        }
    }
    return results;
}

namespace {

// A level process being solved, as its coordinator sees it.
struct LevelRun {
    std::string level;
    pid_t pid = -1;
    int fd = -1;
    std::string text;  // its report so far
    std::chrono::steady_clock::time_point begin;
    LevelReport report;
    bool finished = false;
};

// Forks the level process; a failure to do so is the report's error.
void StartLevel(LevelRun& run, const SolveOptions& options) {
    run.report.level = run.level;
    run.begin = std::chrono::steady_clock::now();
    int fds[2];
    if (::pipe(fds) != 0) {
        run.report.error = std::string("pipe: ") + std::strerror(errno);
        run.finished = true;
        return;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        run.report.error = std::string("fork: ") + std::strerror(errno);
        run.finished = true;
        return;
    }
    if (pid == 0) {
        ::close(fds[0]);
        LevelReport r;
        std::vector<char> jitter(size_t(std::max(0, options.heapJitter)), 1);
        try {
            SolveInProcess(run.level, options, r);
            r.loaded = true;
        } catch (const std::exception& e) {
            r.error = e.what();
        }
        std::string text = ToJson(r).dump();
        WriteAll(fds[1], text.data(), text.size());
        ::close(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    run.pid = pid;
    run.fd = fds[0];
}

// Reads what the level process has written; at its end, waits for it and fills the report.
void ReadLevel(LevelRun& run) {
    char buf[65536];
    const ssize_t n = ::read(run.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) return;
    if (n > 0) {
        run.text.append(buf, size_t(n));
        return;
    }
    ::close(run.fd);
    run.fd = -1;
    int status = 0;
    ::waitpid(run.pid, &status, 0);
    LevelReport& report = run.report;
    try {
        FromJson(nlohmann::json::parse(run.text), report);
    } catch (const std::exception&) {
        report.loaded = false;
        report.error = "the level process ended without a report (status " + std::to_string(status) + ")";
    }
    report.layout.level = run.level;
    report.plansTried = int(report.outcomes.size());
    for (size_t i = 0; i < report.outcomes.size(); ++i)
        if (report.outcomes[i] == PlanOutcome::Won) {
            ++report.plansWon;
            if (report.firstWinning < 0) report.firstWinning = int(i);
        }
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - run.begin).count();
    run.finished = true;
}

}  // namespace

std::vector<LevelReport> SolveLevels(const std::vector<std::string>& levels, const SolveOptions& options,
                                     const std::function<void(const LevelReport&)>& each) {
    const int jobs = Jobs(options.jobs);
    // Slots shared by every process of this run; without them, one level at a time.
    const bool shared = WorkerSlots::Create(jobs);
    int atOnce = options.levelsAtOnce > 0 ? options.levelsAtOnce : std::clamp(jobs / 2 + 2, 2, 6);
    if (!shared) atOnce = 1;
    std::vector<LevelRun> runs(levels.size());
    for (size_t i = 0; i < levels.size(); ++i) runs[i].level = levels[i];
    size_t next = 0, reported = 0;
    for (;;) {
        int running = 0;
        for (const LevelRun& run : runs) running += run.pid > 0 && !run.finished;
        while (running < atOnce && next < runs.size()) {
            StartLevel(runs[next++], options);
            running += !runs[next - 1].finished;
        }
        // Reports in level order, each as soon as it and those before it are in.
        while (reported < runs.size() && runs[reported].finished) {
            if (each) each(runs[reported].report);
            ++reported;
        }
        if (reported == runs.size()) break;
        std::vector<pollfd> fds;
        std::vector<LevelRun*> polled;
        for (LevelRun& run : runs)
            if (run.fd >= 0) {
                fds.push_back({run.fd, POLLIN, 0});
                polled.push_back(&run);
            }
        if (fds.empty()) continue;
        if (::poll(fds.data(), nfds_t(fds.size()), -1) < 0) continue;
        for (size_t k = 0; k < fds.size(); ++k)
            if (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) ReadLevel(*polled[k]);
    }
    WorkerSlots::Destroy();
    std::vector<LevelReport> reports;
    for (LevelRun& run : runs) reports.push_back(std::move(run.report));
    return reports;
}

LevelReport SolveLevel(const std::string& level, const SolveOptions& options) {
    return SolveLevels({level}, options).front();
}

std::uint64_t Play::PoseFingerprint() {
    std::uint64_t h = 1469598103934665603ull;
    auto add = [&h](float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        for (int k = 0; k < 4; ++k) {
            h ^= (bits >> (8 * k)) & 0xFFu;
            h *= 1099511628211ull;
        }
    };
    for (Rigidbody* rb : PhysicsWorld::Instance().Rigidbodies()) {
        const Vec3 p = rb->GetTransform().Position();
        const Quat q = rb->GetTransform().Rotation();
        for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) add(f);
    }
    return h;
}

}  // namespace Tools
