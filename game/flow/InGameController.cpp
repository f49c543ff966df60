#include "game/flow/InGameController.h"

#include <algorithm>

#include "engine/assets/AssetDatabase.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Log.h"
#include "engine/platform/ProcessMemory.h"
#include "engine/render/Painter.h"
#include "foundation/CoroutineController.h"
#include "foundation/EnumeratorExtensions.h"
#include "game/ragdolls/LevelRandom.h"
#include "game/flow/ObjectPool.h"
#include "game/input/InputController.h"
#include "game/screens/GameContentTypes.h"
#include "game/screens/GameOverPanelParams.h"
#include "game/screens/ScreenRandom.h"
#include "game/screens/TutorialController.h"
#include "game/stats/PlayerData.h"
#include "navigation/Nav.h"

namespace Game::Scripts::Controllers {

using Game::Scripts::Level::LevelBehaviour;
using Game::Scripts::Models::PlayerData;

void InGameController::Serialize(Engine::FieldVisitor& v) { v.Field("_levelList", _levelList); }

void InGameController::OnDestroy() {
    if (_completedToken) LevelBehaviour::Completed.Unsubscribe(std::exchange(_completedToken, 0));
}

std::string InGameController::GetLevelToLoad(int playerLevel) const {
    if (!PlayerData::Instance().TutorialPlayed()) return TutorialLevelPath;
    if (_levelList.empty()) {
        Engine::Log::Error("[InGameController]: the level list is empty; the tutorial is played instead");
        return TutorialLevelPath;
    }
    const int count = static_cast<int>(_levelList.size());
    int index = (playerLevel - 1) % count;  // the sign of the dividend; PlayerLevel is at least 1
    if (index < 0) index += count;
    return LevelPathPrefix + _levelList[static_cast<std::size_t>(index)];
}

LevelBehaviour* InGameController::CreateLevel(const std::string& path) {
    // The previous level went under the transition's cover: its parse goes too (unless it is
    // played again), and so do the textures and fonts it alone drew with; what it freed goes
    // back to the system before this one is built, so that nothing of it stays among the blocks
    // of this one and memory stays flat from level to level.
    if (Engine::Painter* painter = Engine::Painter::Current()) painter->ReleaseUnused();
    Engine::AssetDatabase::ForgetUnusedTemplates(path);
    Engine::ProcessMemory::ReleaseFreed();
    std::shared_ptr<const Engine::Template> templ;
    try {
        templ = Engine::AssetDatabase::LoadTemplate(path);
    } catch (const std::exception& e) {
        Engine::Log::Error("[InGameController]: level \"" + path + "\" cannot be loaded: " + e.what());
        return nullptr;
    }
    // Every level starts from the same state whatever was played before it: its own random
    // draws, and a physics world built afresh at the next step (once the previous level is gone).
    Game::Scripts::Helpers::LevelRandom::BeginLevel(path);
    Engine::PhysicsWorld::Instance().RequestFreshWorld();
    // At the pose stored in the asset, without a parent. Loading checked every field; what the
    // world still refuses leaves nothing behind and is a level that cannot be played.
    Engine::SceneObject* root = nullptr;
    try {
        root = Engine::Instantiate(*templ);
    } catch (const std::exception& e) {
        Engine::Log::Error("[InGameController]: level \"" + path + "\" cannot be built: " + e.what());
        return nullptr;
    }
    auto* level = root->GetComponent<LevelBehaviour>();
    if (!level) {
        Engine::Log::Error("[InGameController]: level \"" + path + "\" has no LevelBehaviour on its root object");
        Engine::World::Destroy(root);
        return nullptr;
    }
    _currentLevelPath = path;
    return level;
}

void InGameController::Initialize(std::function<void()> callback) {
    std::string path;
    if (!_startLevel.empty()) {
        path = _startLevel == "Tutorial" ? std::string(TutorialLevelPath) : LevelPathPrefix + _startLevel;
        // A start level of the list is played as that level, as if the player had got there:
        // the tutorial counts as played and the player's level is its number, so the HUD and
        // the game-over panel name it and the game goes on with the level after it.
        auto listed = std::find(_levelList.begin(), _levelList.end(), _startLevel);
        if (_startLevel != "Tutorial" && listed != _levelList.end()) {
            auto& data = PlayerData::Instance();
            data.SetTutorialPlayed(true);
            data.SetPlayerLevel(static_cast<std::int32_t>(listed - _levelList.begin()) + 1);
        }
        _startLevel.clear();
    } else {
        path = GetLevelToLoad(PlayerData::Instance().PlayerLevel());
    }
    LevelBehaviour* level = CreateLevel(path);
    if (!level && !_levelList.empty()) {
        // A level that can't be played does not stop the game: the next of the list that can is
        // played instead (after the tutorial or a start level off the list: the first).
        const std::size_t count = _levelList.size();
        std::size_t next = 0;
        for (std::size_t i = 0; i < count; ++i)
            if (LevelPathPrefix + _levelList[i] == path) next = i + 1;
        for (std::size_t tried = 0; tried < count && !level; ++tried) {
            const std::string other = LevelPathPrefix + _levelList[(next + tried) % count];
            if (other == path) continue;
            level = CreateLevel(other);
            if (level) Engine::Log::Warning("[InGameController]: \"" + other + "\" is played instead of \"" + path + "\"");
        }
    }
    if (!level) {
        Engine::Log::Error("[InGameController]: no level could be created");
        if (callback) callback();
        return;
    }
    _currentLevel.Reset(level);
    level->Initialize([this, callback] {
        if (auto* pools = Game::Scripts::Level::ObjectPool::Instance()) pools->DisablePools();
        if (auto* panels = ZorbetNavigation::Nav::Panel())
            panels->ChangePanel(Game::Scripts::Models::GameContentTypes::InGamePanel);
        StartGame();
        if (callback) callback();
    });
}

void InGameController::StartGame() {
    if (_completedToken) LevelBehaviour::Completed.Unsubscribe(_completedToken);
    _completedToken = LevelBehaviour::Completed.Subscribe([this](bool s) { OnLevelCompleted(s); });
    GameStarted.Raise();
}

void InGameController::OnLevelCompleted(bool isSuccess) {
    Engine::Log::Info("[InGameController]: " + _currentLevelPath + (isSuccess ? " won" : " lost"));
    EndGame(isSuccess);
    if (auto* tutorials = Game::Scripts::Utility::Tutorials::TutorialController::Instance())
        tutorials->StopActiveTutorial();
}

void InGameController::EndGame(bool success) {
    if (_completedToken) LevelBehaviour::Completed.Unsubscribe(std::exchange(_completedToken, 0));
    ZorbetCoroutine::EnumeratorExtensions::StartCoroutine(
        ZorbetCoroutine::RoutineKind(EndGameRoutine(success), "InGameController", "EndGameRoutine"), false, nullptr);
}

Engine::Routine InGameController::EndGameRoutine(bool success) {
    co_yield Engine::WaitForSeconds(GameOverDelay);
    OpenGameOverPanel(success);
}

void InGameController::OpenGameOverPanel(bool success) {
    Engine::Log::Info("GameoverPanel");
    int reward = Game::Scripts::Helpers::ScreenRandom::Range(MinReward, MaxRewardExclusive);
    auto params = std::make_shared<Game::Scripts::Models::GameOverPanelParams>(
        success, reward, [success] { GameEnded.Raise(success); });
    if (auto* panels = ZorbetNavigation::Nav::Panel())
        panels->ChangePanel(params);
    else
        Engine::Log::Error("[InGameController]: no panel manager; the game-over panel cannot open");
}

void InGameController::AbandonLevel() {
    if (_completedToken) LevelBehaviour::Completed.Unsubscribe(std::exchange(_completedToken, 0));
    if (auto* input = Game::Scripts::Helpers::InputController::Instance()) input->Toggle(false);
    if (auto* tutorials = Game::Scripts::Utility::Tutorials::TutorialController::Instance())
        tutorials->StopActiveTutorial();
}

void InGameController::Dispose() {
    if (LevelBehaviour* level = _currentLevel.Get()) Engine::World::Destroy(&level->GetSceneObject());
}

TW_REGISTER_COMPONENT(Game::Scripts::Controllers::InGameController);

}  // namespace Game::Scripts::Controllers
