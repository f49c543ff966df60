/*
 * Plays the game unattended: for each level it asks a separate solver program for a winning plan,
 * queues that plan as scripted input, then taps the game-over panel's claim button to move on.
 * Start hooks Tick into the frame loop and subscribes to the game's events; from then on the
 * frames drive a small state machine, from waiting for input through playing, panel and leaving,
 * back to the start or to finishing. OnCompleted, not Tick, ends the playing state. Results go to
 * the options' output stream, one line per level and a summary once the level limit is reached.
 */
#include "tools/AutoPlayer.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/assets/AssetDatabase.h"
#include "engine/core/World.h"
#include "engine/input/ScriptedInput.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/Log.h"
#include "engine/platform/PreferencesStore.h"
#include "engine/time/FrameLoop.h"
#include "engine/time/Time.h"
#include "game/flow/InGameController.h"
#include "game/flow/LevelBehaviour.h"
#include "game/input/InputController.h"
#include "game/ropes/RopeGenerator.h"
#include "gm/ZorGm.h"
#include "gm/ZorGmPlayerProgress.h"
#include "tools/GameOverTap.h"

extern char** environ;

namespace Tools {

using Game::Scripts::Controllers::InGameController;
using Game::Scripts::Helpers::InputController;
using Game::Scripts::Level::LevelBehaviour;

AutoPlayer::AutoPlayer(Options options) : _options(std::move(options)) {}

// The events are static and outlive this object, and their handlers capture this, so each must be
// taken off here. A token that is still zero was never subscribed, as when Start was not called.
AutoPlayer::~AutoPlayer() {
    if (_completedToken) LevelBehaviour::Completed.Unsubscribe(_completedToken);
    if (_startedToken) InGameController::GameStarted.Unsubscribe(_startedToken);
    if (_endedToken) InGameController::GameEnded.Unsubscribe(_endedToken);
}

// Call once per object: each token member has room for a single subscription.
void AutoPlayer::Start() {
    _startedAt = Engine::Time::RealtimeSinceStartup();
    _system = Engine::FrameLoop::Main().AddSystem(Engine::FramePhase::PreUpdate, [this] { Tick(); });
    _completedToken = LevelBehaviour::Completed.Subscribe([this](bool success) { OnCompleted(success); });
    // The game closes its progress steps in its own handlers of these events, which run after
    // these: what is noted here is logged on the next frame, once the step is closed and stored.
    using ZorbetGM::ZorGmPlayerProgress;
    // The preference is read before the game's own handler stores the step, so a value other than
    // 1 means this start is the one that closes it. Later starts find 1 and note nothing.
    _startedToken = InGameController::GameStarted.Subscribe([this] {
        if (ZorbetGM::ZorGm::PlayerProgress() &&
            Engine::PreferencesStore::Main().GetInt(ZorGmPlayerProgress::ProgressGameStartKey, 0) != 1)
            _closing.emplace_back(ZorGmPlayerProgress::GameStartStepName, 1);
    });
    _endedToken = InGameController::GameEnded.Subscribe([this](bool success) {
        if (ZorbetGM::ZorGm::PlayerProgress())
            _closing.emplace_back(ZorGmPlayerProgress::LevelStepName(ZorGmPlayerProgress::GmLevel()), success ? 1 : 0);
    });
}

// Empties the list after writing it, so a step noted by either event handler is logged once.
void AutoPlayer::LogClosedSteps() {
    for (const auto& [name, status] : _closing)
        Engine::Log::Info("[AutoPlayer]: progress step closed " + name + " status " + std::to_string(status));
    _closing.clear();
}

// Every completed level that is not a win counts as lost: 11 played and 8 won gives 3 lost. The
// time is real time since Start, so the waits for the solver are in it.
std::string AutoPlayer::Summary() const {
    char buf[160];
    std::snprintf(buf, sizeof buf, "autoplay: %d levels played, %d won, %d lost, %.1f s", _played, _won, _played - _won,
                  Engine::Time::RealtimeSinceStartup() - _startedAt);
    return buf;
}

void AutoPlayer::PrintSummary() {
    if (_summaryPrinted) return;
    _summaryPrinted = true;
    std::fprintf(_options.out, "%s\n", Summary().c_str());
    std::fflush(_options.out);
}

// Without a path in the options, the solver is looked for beside the running executable, or in the
// working directory when the executable's link cannot be read.
std::string AutoPlayer::SolverPath() const {
    if (!_options.solverPath.empty()) return _options.solverPath;
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ((ec ? std::filesystem::path(".") : self.parent_path()) / "tumblewick-solve").string();
}

// Runs the solver and blocks the calling frame until it has ended. True means both lists were
// filled from its winning plan; on false, error says why and the lists are not to be used.
bool AutoPlayer::SolvePlan(const std::string& level, std::vector<std::string>& cuts,
                           std::vector<std::pair<std::string, std::string>>& ropes, std::string& error) const {
    const std::string path = SolverPath();
    int fds[2];
    if (::pipe(fds) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end. The parent closes its own copy
    // after the spawn, since otherwise the read loop would never see the end of the stream.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string jobs = std::to_string(_options.jobs), seed = std::to_string(_options.seed);
    // The solver proves the level files this game reads, wherever they come from.
    const std::string assets = Engine::AssetDatabase::Root().string();
    std::vector<std::string> args = {path, "--json", "--seed", seed, "--assets-dir", assets};
    if (_options.jobs > 0) args.insert(args.end(), {"--jobs", jobs});
    args.push_back(level);
    // These pointers lead into the strings of args, which must stay unchanged until the spawn
    // returns.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // posix_spawn returns its error code rather than setting errno, hence strerror on rc.
    if (rc != 0) {
        ::close(fds[0]);
        error = "cannot run " + path + ": " + std::strerror(rc);
        return false;
    }
    std::string text;
    char buf[4096];
    // Reads to the end before waiting for the child: a solver with more output than the pipe holds
    // would otherwise block on writing while this side waited for its exit.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buf, size_t(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    try {
        // Only the first line is parsed, or the whole text when it has no newline. The exit status
        // is not consulted; a solver that printed nothing ends up in the catch below as an
        // unreadable answer.
        auto nl = text.find('\n');
        auto j = nlohmann::json::parse(text.substr(0, nl));
        if (!j.value("loaded", false)) {
            error = j.value("error", std::string("the solver could not load the level"));
            return false;
        }
        if (!j.contains("winning") || j["winning"].is_null()) {
            error = "no winning plan";
            return false;
        }
        cuts = j["winning"].at("cuts").get<std::vector<std::string>>();
        ropes = j["winning"].at("ropes").get<std::vector<std::pair<std::string, std::string>>>();
        return true;
    } catch (const std::exception& e) {
        error = "unreadable solver answer (" + std::string(e.what()) + ")";
        return false;
    }
}

void AutoPlayer::Tick() {
    LogClosedSteps();
    auto* game = InGameController::Instance();
    LevelBehaviour* level = game ? game->CurrentLevel() : nullptr;
    switch (_state) {
        case State::WaitForInput: {
            // An ID equal to the stored one means this level has already been planned.
            if (!level || level->GetInstanceID() == _levelId) return;
            // The clock starts when the level is first seen, before input opens, so the reported
            // seconds include that wait and the solver's run.
            if (!_levelStart || _levelName != game->CurrentLevelPath()) {
                _levelName = game->CurrentLevelPath();
                _levelStart = Engine::Time::RealtimeSinceStartup();
            }
            auto* input = InputController::Instance();
            if (!input || !input->Active() || !Engine::ScriptedInput::Idle() ||
                !Engine::World::FindObjectOfType<CpiTemplate::Game::Scripts::RopeGenerator>())
                return;
            // Stored only once everything above is ready; until then each frame returns early and
            // tries again.
            _levelId = level->GetInstanceID();
            // The solver takes the bare name: "Levels/Level_3" becomes "Level_3".
            std::string name = _levelName.rfind("Levels/", 0) == 0 ? _levelName.substr(7) : _levelName;
            const LevelLayout layout = Play::ReadLayout();
            std::vector<std::string> cuts;
            std::vector<std::pair<std::string, std::string>> ropes;
            std::string error;
            RopePlan plan;
            if (SolvePlan(name, cuts, ropes, error)) {
                // A plan refers to anchors and placed ropes by their index in this layout, while
                // the solver answers with names. An unknown anchor gives -1 and its rope is left
                // out; a cut whose name matches no placed rope adds nothing.
                auto anchor = [&](const std::string& n) {
                    for (size_t i = 0; i < layout.anchorNames.size(); ++i)
                        if (layout.anchorNames[i] == n) return int(i);
                    return -1;
                };
                for (auto& c : cuts)
                    for (size_t i = 0; i < layout.placedRopes.size(); ++i)
                        if (layout.placedRopes[i].name == c) plan.cuts.push_back(int(i));
                for (auto& [a, b] : ropes)
                    if (anchor(a) >= 0 && anchor(b) >= 0) plan.ropes.emplace_back(anchor(a), anchor(b));
            } else {
                Engine::Log::Warning("[AutoPlayer]: " + name + ": " + error + "; playing the first plan");
                // With no plan to enumerate either, the empty plan is queued and the bot still
                // moves to Playing.
                auto plans = EnumeratePlans(layout);
                if (!plans.empty()) plan = plans.front();
            }
            _ropes = int(plan.ropes.size());
            Engine::Log::Info("[AutoPlayer]: " + name + ": " + plan.Describe(layout));
            Play::QueuePlan(layout, plan);
            _state = State::Playing;
            return;
        }
        case State::Playing:
            return;  // OnCompleted moves on
        case State::WaitForPanel: {
            if (!GameOver::IsOpen()) {
                _panelFrames = 0;
                // A level that started again without a panel (or the next one) is picked up.
                if (level && level->GetInstanceID() != _levelId) _state = State::WaitForInput;
                return;
            }
            // The panel drops in; once its claim button can be pressed, one tap on it.
            if (!Engine::ScriptedInput::Idle() || !GameOver::Claim()) return;
            Engine::Log::Info("[AutoPlayer]: claim tapped");
            _panelFrames = 0;
            _state = State::Leaving;
            return;
        }
        case State::Leaving:
            // A new instance ID shows that the tap worked. The level limit is checked here, so the
            // run ends only after the next level has appeared; a limit of 0 never ends it.
            if (level && level->GetInstanceID() != _levelId) {
                _state = State::WaitForInput;
                if (_options.levels > 0 && _listLevelsPlayed >= _options.levels) {
                    _done = true;
                    PrintSummary();
                    _state = State::Finishing;
                    // From here the counter measures frames without a transfer, no longer frames
                    // since the tap.
                    _panelFrames = 0;
                    _finishDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                }
            } else if (++_panelFrames > 600) {
                _state = State::WaitForPanel;  // the tap did not take: try again
                _panelFrames = 0;
            }
            return;
        case State::Finishing:
            // The last result's GM report goes out within a few frames, and a report closed while
            // another was being sent follows it: quit once no request has been in flight for
            // kQuietFrames frames in a row, or after 10 s of real time.
            _panelFrames = Engine::HttpClient::ActiveTransfers() > 0 ? 0 : _panelFrames + 1;
            if (_panelFrames >= kQuietFrames || std::chrono::steady_clock::now() > _finishDeadline)
                Engine::FrameLoop::Main().RequestQuit();
            return;
    }
}

void AutoPlayer::OnCompleted(bool success) {
    // Ignores a completion outside Playing, so a repeated event for one level is not counted
    // twice.
    if (_state != State::Playing) return;
    const double seconds = Engine::Time::RealtimeSinceStartup() - _levelStart;
    std::string name = _levelName.rfind("Levels/", 0) == 0 ? _levelName.substr(7) : _levelName;
    // A line reads like "Level_3 won ropes=2 seconds=14.2", where ropes counts those the plan
    // draws, not its cuts. The flush lets a reader of the stream follow the run as it goes.
    std::fprintf(_options.out, "%s %s ropes=%d seconds=%.1f\n", name.c_str(), success ? "won" : "lost", _ropes, seconds);
    std::fflush(_options.out);
    ++_played;
    _won += success;
    // The tutorial counts as played but not towards the limit: with a limit of 10 and one
    // tutorial, the summary can say 11.
    if (name != "Level_Tutorial") ++_listLevelsPlayed;
    // Zero makes the next level take a fresh start time even when it has the same name, as after a
    // restart.
    _levelStart = 0;
    _panelFrames = 0;
    _state = State::WaitForPanel;
}

}  // namespace Tools
