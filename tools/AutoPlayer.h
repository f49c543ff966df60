// AutoPlayer: the autoplay bot. It plays the running game's level list from the saved progress:
// when a level's input opens it asks the level solver (the tumblewick-solve program, run as its
// own process so the game's state is untouched) for the level's most robust winning plan (the
// first winning one when none proved robust), carries it out
// through scripted pointer input (swipes across the ropes to cut, then press on an anchor, drag
// to the other, release), waits for the level's end, prints one line per level (name, won or
// lost, ropes, seconds) and taps the game-over panel's claim button once it can be pressed. Each
// GM progress step the game closes is logged once it is closed (and so stored): "[AutoPlayer]:
// progress step closed L004 status 1", also "GameStart"; the fault soak compares these with what
// the service got. Once `levels` levels after the tutorial have been played and the last game-over
// panel left (so the result is recorded), it prints a summary line ("autoplay: 11 levels played,
// 11 won, 0 lost, 93.4 s") and asks the frame loop to quit as soon as no web request (the result's
// GM report) is in flight.
//
//   Tools::AutoPlayer bot({.levels = 10});
//   bot.Start();                  // after the main scene is loaded
//   ... frame loop ...
//   return bot.ExitCode();        // 0 when every level played was won
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "engine/core/Event.h"
#include "tools/LevelSolver.h"

namespace Tools {

class AutoPlayer {
public:
    struct Options {
        int levels = 0;              // list levels to play after the tutorial; 0 = until the game quits
        std::string solverPath;      // empty: tumblewick-solve beside the running program
        int jobs = 0;                // solver workers; 0 = one per core
        std::uint32_t seed = 1;
        std::FILE* out = stdout;
    };

    explicit AutoPlayer(Options options);
    ~AutoPlayer();
    AutoPlayer(const AutoPlayer&) = delete;
    AutoPlayer& operator=(const AutoPlayer&) = delete;

    // Hooks the bot into the main frame loop.
    void Start();
    // Levels played and won, the tutorial included.
    int Played() const { return _played; }
    int Won() const { return _won; }
    // The asked-for list levels have been played and the last game-over panel left, so their
    // results are recorded.
    bool Done() const { return _done; }
    int ExitCode() const { return _played == _won ? 0 : 1; }
    // The summary line (without a newline), and printing it once (when done, or at exit).
    std::string Summary() const;
    void PrintSummary();

    // Asks the solver program for the first winning plan of `level`, by anchor and rope names.
    // False (and `error` set) when the solver cannot be run or finds no winning plan.
    bool SolvePlan(const std::string& level, std::vector<std::string>& cuts,
                   std::vector<std::pair<std::string, std::string>>& ropes, std::string& error) const;

private:
    enum class State { WaitForInput, Playing, WaitForPanel, Leaving, Finishing };
    static constexpr int kQuietFrames = 30;
    void Tick();
    void OnCompleted(bool success);
    // Logs the steps the game closed since the last frame.
    void LogClosedSteps();
    std::string SolverPath() const;

    Options _options;
    Engine::Subscription _system;
    Engine::EventToken _completedToken = 0;
    Engine::EventToken _startedToken = 0, _endedToken = 0;
    // Steps about to be closed by the game's own handlers of the same events: name and status.
    std::vector<std::pair<std::string, int>> _closing;
    State _state = State::WaitForInput;
    int _levelId = 0;           // instance id of the level being played
    std::string _levelName;
    double _levelStart = 0;
    int _ropes = 0;
    int _played = 0, _won = 0;
    int _listLevelsPlayed = 0;  // levels other than the tutorial
    bool _done = false;
    bool _summaryPrinted = false;
    double _startedAt = 0;      // real time when the bot started
    int _panelFrames = 0;
    std::chrono::steady_clock::time_point _finishDeadline;
};

}  // namespace Tools
