// InGameController: the run of one level. It picks the level asset for the player's progress
// (the tutorial until it has been played, then the level list round and round), instantiates it,
// switches to the in-game panel and raises GameStarted; when the level completes it opens the
// game-over panel one second later with a coin reward of 100 to 199, whose completion raises
// GameEnded.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/time/Routine.h"
#include "foundation/SingletonBehaviour.h"
#include "game/flow/LevelBehaviour.h"

namespace Game::Scripts::Controllers {

class InGameController : public ZorbetUtils::SingletonBehaviour<InGameController> {
public:
    static constexpr const char* TutorialLevelPath = "Levels/Level_Tutorial";
    static constexpr const char* LevelPathPrefix = "Levels/Level_";
    static constexpr float GameOverDelay = 1.0f;
    static constexpr int MinReward = 100;
    static constexpr int MaxRewardExclusive = 200;

    std::string TypeName() const override { return "InGameController"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void OnDestroy() override;

    static inline Engine::Event<> GameStarted;
    static inline Engine::Event<bool> GameEnded;

    // The playable levels in play order (suffixes of "Levels/Level_").
    const std::vector<std::string>& Levels() const { return _levelList; }
    void SetLevels(std::vector<std::string> levels) { _levelList = std::move(levels); }
    // The level now in the scene (none before the first and once it is gone).
    Game::Scripts::Level::LevelBehaviour* CurrentLevel() const { return _currentLevel.Get(); }
    // The asset path the current level was made from.
    const std::string& CurrentLevelPath() const { return _currentLevelPath; }

    // Creates the level for the current progress and starts it; `callback` runs once it started.
    void Initialize(std::function<void()> callback);
    // Destroys the current level's scene object.
    void Dispose();
    // A level is being played: started and not yet completed.
    bool IsPlaying() const { return _currentLevel.Get() != nullptr && _completedToken != 0; }
    // The player gives the current level up (to play it again): its completion no longer counts,
    // input goes off and the tutorials stop. The level stays until Dispose().
    void AbandonLevel();

    // The asset path of the level for this progress.
    std::string GetLevelToLoad(int playerLevel) const;

    // Development: the next level loaded is "Levels/Level_<name>" whatever the progress
    // ("Tutorial" for the tutorial). Used once; empty clears it.
    static void SetStartLevel(std::string name) { _startLevel = std::move(name); }
    static const std::string& StartLevel() { return _startLevel; }

protected:
    void OnAwake() override {}

private:
    // Instantiates a level asset; null (with an error line) when it is missing or has no
    // LevelBehaviour on its root.
    Game::Scripts::Level::LevelBehaviour* CreateLevel(const std::string& path);
    void StartGame();
    void OnLevelCompleted(bool isSuccess);
    void EndGame(bool success);
    static Engine::Routine EndGameRoutine(bool success);
    static void OpenGameOverPanel(bool success);

    std::vector<std::string> _levelList;
    Engine::ObjectRef<Game::Scripts::Level::LevelBehaviour> _currentLevel;
    std::string _currentLevelPath;
    Engine::EventToken _completedToken = 0;
    static inline std::string _startLevel;
};

}  // namespace Game::Scripts::Controllers
