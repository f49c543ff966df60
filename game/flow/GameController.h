// GameController: the game's spine. When its instance is established it loads the player's
// data, opens the loading panel and waits until the system is GM-ready; then it runs the level
// loop: load the level under a crossfade, open a progress record when the level starts, and when
// the player leaves the game-over panel record the result (first-level report, progress record
// closed, level advanced on a win once the tutorial has been played) at once, and under the
// crossfade's cover destroy the level, close the panel and load the next one. It also saves
// changed stats when the application is paused or quits.
#pragma once

#include <functional>

#include "engine/core/Event.h"
#include "foundation/SingletonBehaviour.h"
#include "game/stats/CurrencyEvents.h"

namespace Game::Scripts::Controllers {

class GameController : public ZorbetUtils::SingletonBehaviour<GameController> {
public:
    std::string TypeName() const override { return "GameController"; }

    // Raised with the new value whenever IsInitialized changes.
    static inline Engine::Event<bool> Initialized;
    // Raised when the player tries to spend more coins than the balance holds (spelled so); the
    // event itself is CurrencyEvents' so that screens listen without including the game loop.
    static inline Engine::Event<>& InsufficientFundOccured = Models::CurrencyEvents::InsufficientFundOccured;

    bool IsInitialized() const { return _isInitialized; }
    // Stores a new value and raises Initialized(value); an equal value does nothing.
    void SetIsInitialized(bool value);
    // Runs `action` now when initialized, else once at the next Initialized(true).
    void DoAfterInitialized(std::function<void()> action);

    void InsufficientFunds() { InsufficientFundOccured.Raise(); }

    // The entry of every level: crossfade, then the in-game controller creates the level;
    // `whenCovered` runs first, once the screen is covered.
    void LoadMiniGame(std::function<void()> whenCovered = nullptr);
    // The player starts the level again (the HUD's restart button): while a level is being
    // played (started, not yet completed), the attempt ends as a failed one for the GM service
    // (its progress record is closed with status 0, as a lost level's), nothing else of the
    // player's data changes, and under the crossfade the level is destroyed and the same level
    // loads again (a new progress record opens when it starts). False, and nothing happens, at
    // any other moment.
    bool RestartLevel();

    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

protected:
    void OnAwake() override;

private:
    void InitializeGame();
    void OnGameStarted();
    void OnGameEnded(bool success);
    void DropLevelSubscriptions();

    bool _isInitialized = false;
    bool _restarting = false;
    Engine::Subscription _restartRequest;
    Engine::EventToken _startedToken = 0;
    Engine::EventToken _endedToken = 0;
};

}  // namespace Game::Scripts::Controllers
