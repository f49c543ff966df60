#include "tools/LevelSolver.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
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
#include "engine/tween/Tween.h"
#include "foundation/InternetConnectionController.h"
#include "game/flow/InGameController.h"
#include "game/flow/LevelBehaviour.h"
#include "game/flow/LevelRandom.h"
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
// Reports

std::string LevelReport::WinningPlan() const {
    return firstWinning >= 0 ? plans[firstWinning].Describe(layout) : std::string("none");
}

std::string LevelReport::Line() const {
    char buf[160];
    if (!loaded) return level + ": error: " + error;
    std::snprintf(buf, sizeof buf, ": %d plans tried, %d won (%.0f%%), %.2f s; winning plan: ", plansTried, plansWon,
                  100.0 * WinShare(), seconds);
    return level + buf + WinningPlan();
}

// ---------------------------------------------------------------------------------------------
// Driving the game

namespace Play {

namespace {
std::string LevelName(const std::string& level) {
    if (level.empty()) return level;
    return level.rfind("Level_", 0) == 0 ? level.substr(6) : level;
}

Vec2 ScreenOf(Vec3 world) {
    Camera* cam = Camera::Main();
    if (!cam) throw std::runtime_error("the level has no main camera");
    Vec3 s = cam->WorldToScreenPoint(world);
    return {s.x, s.y};
}
}  // namespace

void BootGame(const std::string& level, std::uint32_t seed) {
    Log::SetConsoleEnabled(std::getenv("TW_SOLVER_LOG") != nullptr);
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

void Frame() { FrameLoop::Main().Step(FrameSeconds, 1); }

bool RunToInput(int maxFrames, long* frames) {
    for (int i = 0; i <= maxFrames; ++i) {
        auto* game = InGameController::Instance();
        auto* input = InputController::Instance();
        if (game && game->CurrentLevel() && input && input->Active() && ScriptedInput::Idle() &&
            World::FindObjectOfType<RopeGenerator>())
            return true;
        if (i == maxFrames) break;
        Frame();
        if (frames) ++*frames;
    }
    return false;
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
        layout.placedRopes.push_back(placed);
    }
    std::map<std::string, int> ropeNames;
    for (auto& r : layout.placedRopes)
        if (int n = ropeNames[r.name]++; n > 0) r.name += " " + std::to_string(n + 1);
    if (auto* gen = World::FindObjectOfType<RopeGenerator>()) layout.budget = gen->GetLeftOverRopeCount();
    return layout;
}

void QueuePlan(const LevelLayout& layout, const RopePlan& plan) {
    constexpr float CutHalfLength = 1.1f;  // world units either side of the rope
    for (int c : plan.cuts) {
        const PlacedRope& r = layout.placedRopes.at(c);
        Vec3 across{-r.direction.y, r.direction.x, 0};
        ScriptedInput::Swipe(ScreenOf(r.middle - across * CutHalfLength), ScreenOf(r.middle + across * CutHalfLength), 8);
        ScriptedInput::Wait(4);
    }
    for (auto [a, b] : plan.ropes) {
        const Vec2 from = ScreenOf(layout.anchors.at(a)), to = ScreenOf(layout.anchors.at(b));
        ScriptedInput::PressAt(from);
        ScriptedInput::Wait(2);
        constexpr int Steps = 10;
        for (int i = 1; i <= Steps; ++i) ScriptedInput::MoveTo(from + (to - from) * (float(i) / Steps));
        ScriptedInput::MoveTo(to);
        ScriptedInput::Release();
        ScriptedInput::Wait(3);
    }
}

PlanOutcome RunToOutcome(int maxFrames, long* frames) {
    int result = -1;
    EventToken token = LevelBehaviour::Completed.Subscribe([&result](bool success) { result = success ? 1 : 0; });
    for (int i = 0; i < maxFrames && result < 0; ++i) {
        Frame();
        if (frames) ++*frames;
    }
    LevelBehaviour::Completed.Unsubscribe(token);
    return result < 0 ? PlanOutcome::Undecided : result ? PlanOutcome::Won : PlanOutcome::Lost;
}

}  // namespace Play

// ---------------------------------------------------------------------------------------------
// Processes

namespace {

struct PlanRecord {
    std::int32_t index;
    std::int32_t outcome;
    std::int64_t frames;
};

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

int Jobs(int jobs) {
    if (jobs > 0) return jobs;
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? int(n) : 1;
}

nlohmann::json ToJson(const LevelReport& r) {
    nlohmann::json j;
    j["loaded"] = r.loaded;
    j["error"] = r.error;
    j["budget"] = r.layout.budget;
    j["anchorNames"] = r.layout.anchorNames;
    j["freeAnchors"] = r.layout.freeAnchors;
    nlohmann::json anchors = nlohmann::json::array();
    for (auto a : r.layout.anchors) anchors.push_back({a.x, a.y, a.z});
    j["anchors"] = anchors;
    nlohmann::json ropes = nlohmann::json::array();
    for (auto& p : r.layout.placedRopes)
        ropes.push_back({{"name", p.name}, {"middle", {p.middle.x, p.middle.y, p.middle.z}},
                         {"direction", {p.direction.x, p.direction.y, p.direction.z}}});
    j["placedRopes"] = ropes;
    nlohmann::json plans = nlohmann::json::array();
    for (auto& p : r.plans) plans.push_back({{"cuts", p.cuts}, {"ropes", p.ropes}});
    j["plans"] = plans;
    std::vector<int> outcomes;
    for (auto o : r.outcomes) outcomes.push_back(int(o));
    j["outcomes"] = outcomes;
    j["frames"] = r.framesSimulated;
    return j;
}

void FromJson(const nlohmann::json& j, LevelReport& r) {
    r.loaded = j.at("loaded").get<bool>();
    r.error = j.at("error").get<std::string>();
    r.layout.budget = j.at("budget").get<int>();
    r.layout.anchorNames = j.at("anchorNames").get<std::vector<std::string>>();
    r.layout.freeAnchors = j.at("freeAnchors").get<std::vector<int>>();
    for (auto& a : j.at("anchors")) r.layout.anchors.push_back({a[0].get<float>(), a[1].get<float>(), a[2].get<float>()});
    for (auto& p : j.at("placedRopes"))
        r.layout.placedRopes.push_back(
            {p.at("name").get<std::string>(),
             {p["middle"][0].get<float>(), p["middle"][1].get<float>(), p["middle"][2].get<float>()},
             {p["direction"][0].get<float>(), p["direction"][1].get<float>(), p["direction"][2].get<float>()}});
    for (auto& p : j.at("plans"))
        r.plans.push_back({p.at("cuts").get<std::vector<int>>(), p.at("ropes").get<std::vector<std::pair<int, int>>>()});
    for (int o : j.at("outcomes").get<std::vector<int>>()) r.outcomes.push_back(PlanOutcome(o));
    r.framesSimulated = j.at("frames").get<long>();
}

// Plays every plan from the current state in forked children, at most `jobs` at a time.
std::vector<PlanOutcome> PlayForked(const LevelLayout& layout, const std::vector<RopePlan>& plans, int jobs,
                                    int frameBudget, long& frames, bool firstWinOnly) {
    std::vector<PlanOutcome> outcomes(plans.size(), PlanOutcome::Failed);
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    std::fflush(nullptr);
    std::map<pid_t, int> running;
    size_t next = 0;
    auto reap = [&](bool block) {
        int status = 0;
        pid_t pid = ::waitpid(-1, &status, block ? 0 : WNOHANG);
        if (pid > 0) running.erase(pid);
        return pid > 0;
    };
    std::string buffer;
    auto drain = [&](bool block) {
        if (!block) {
            pollfd pfd{fds[0], POLLIN, 0};
            if (::poll(&pfd, 1, 0) <= 0) return;
        }
        PlanRecord rec;
        ssize_t n = ::read(fds[0], &rec, sizeof rec);
        if (n == ssize_t(sizeof rec) && rec.index >= 0 && size_t(rec.index) < plans.size()) {
            outcomes[rec.index] = PlanOutcome(rec.outcome);
            frames += rec.frames;
        }
    };
    auto someWon = [&] { return std::find(outcomes.begin(), outcomes.end(), PlanOutcome::Won) != outcomes.end(); };
    while ((next < plans.size() && !(firstWinOnly && someWon())) || !running.empty()) {
        while (next < plans.size() && int(running.size()) < jobs && !(firstWinOnly && someWon())) {
            const int index = int(next++);
            pid_t pid = ::fork();
            if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
            if (pid == 0) {
                ::close(fds[0]);
                PlanRecord rec{index, int(PlanOutcome::Failed), 0};
                try {
                    Play::QueuePlan(layout, plans[index]);
                    long f = 0;
                    rec.outcome = int(Play::RunToOutcome(frameBudget, &f));
                    rec.frames = f;
                } catch (...) {
                }
                WriteAll(fds[1], &rec, sizeof rec);
                ::_exit(0);
            }
            running[pid] = index;
        }
        // Wait for a record (children write exactly one each, atomically) or a child's end.
        pollfd pfd{fds[0], POLLIN, 0};
        if (::poll(&pfd, 1, 50) > 0) drain(true);
        while (reap(false)) {
        }
    }
    for (;;) {  // records written just before the last children ended
        pollfd pfd{fds[0], POLLIN, 0};
        if (::poll(&pfd, 1, 0) <= 0) break;
        drain(true);
    }
    ::close(fds[0]);
    ::close(fds[1]);
    outcomes.resize(next);  // the plans never started (after a win, with firstWinOnly)
    return outcomes;
}

}  // namespace

namespace {

std::string LevelPath(const std::string& level) {
    return "Levels/" + (level.rfind("Level_", 0) == 0 ? level : "Level_" + level);
}

// Every body's pose, bit for bit, hashed (FNV-1a over the raw floats, in registration order).
std::uint64_t PoseFingerprint() {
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
        EventToken token = LevelBehaviour::Completed.Subscribe([&judged](bool) { judged = PoseFingerprint(); });
        out[i] = Play::RunToOutcome(options.frameBudget);
        LevelBehaviour::Completed.Unsubscribe(token);
        result.fingerprints[i] = judged;
        if (out[i] == PlanOutcome::Undecided || i + 1 == sequence.levels.size()) return result;
        // On to the next level through the game-over panel, as a player goes.
        InGameController::SetStartLevel(sequence.levels[i + 1].rfind("Level_", 0) == 0 ? sequence.levels[i + 1].substr(6)
                                                                                        : sequence.levels[i + 1]);
        const int leaving = game->CurrentLevel()->GetInstanceID();
        int panelFrames = 0;
        bool arrived = false;
        for (int frame = 0; frame < 4000 && !arrived; ++frame) {
            Play::Frame();
            Game::Scripts::Level::LevelBehaviour* now = game->CurrentLevel();
            arrived = now && now->GetInstanceID() != leaving;
            // The panel drops in and becomes interactive; then a tap on its claim button (again
            // if it did not take).
            panelFrames = GameOver::IsOpen() ? panelFrames + 1 : 0;
            if ((panelFrames == 90 || panelFrames % 600 == 0) && panelFrames > 0 && ScriptedInput::Idle())
                GameOver::Claim();
        }
        if (!arrived) return result;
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

LevelReport SolveLevel(const std::string& level, const SolveOptions& options) {
    LevelReport report;
    report.level = level;
    const auto begin = std::chrono::steady_clock::now();
    int fds[2];
    if (::pipe(fds) != 0) {
        report.error = std::string("pipe: ") + std::strerror(errno);
        return report;
    }
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) {
        report.error = std::string("fork: ") + std::strerror(errno);
        return report;
    }
    if (pid == 0) {
        ::close(fds[0]);
        LevelReport r;
        std::vector<char> jitter(size_t(std::max(0, options.heapJitter)), 1);
        try {
            const std::string path = "Levels/" + (level.rfind("Level_", 0) == 0 ? level : "Level_" + level);
            if (!AssetDatabase::Exists(path)) throw std::runtime_error("no level file assets/" + path + ".json");
            Play::BootGame(level, options.seed);
            if (!Play::RunToInput(options.bootFrameBudget, &r.framesSimulated))
                throw std::runtime_error("input never opened (no slow-motion moment within " +
                                         std::to_string(options.bootFrameBudget) + " frames)");
            r.layout = Play::ReadLayout();
            r.plans = EnumeratePlans(r.layout, options.withCuts);
            r.outcomes = PlayForked(r.layout, r.plans, Jobs(options.jobs), options.frameBudget, r.framesSimulated,
                                    options.firstWinOnly);
            r.plans.resize(r.outcomes.size());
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
    std::string text = ReadAll(fds[0]);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    try {
        FromJson(nlohmann::json::parse(text), report);
    } catch (const std::exception& e) {
        report.loaded = false;
        report.error = "the level process ended without a report (status " + std::to_string(status) + ")";
    }
    report.layout.level = level;
    report.plansTried = int(report.outcomes.size());
    for (size_t i = 0; i < report.outcomes.size(); ++i)
        if (report.outcomes[i] == PlanOutcome::Won) {
            ++report.plansWon;
            if (report.firstWinning < 0) report.firstWinning = int(i);
        }
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return report;
}

}  // namespace Tools
