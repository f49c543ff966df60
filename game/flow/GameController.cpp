#include "game/flow/GameController.h"

#include "bridges/ZorAnalyticsController.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/audio/Audio.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "foundation/CoroutineController.h"
#include "game/flow/InGameController.h"
#include "game/screens/CrossfadeBehaviour.h"
#include "game/screens/GameContentTypes.h"
#include "game/screens/InGamePanel.h"
#include "game/stats/PlayerData.h"
#include "gm/ZorGm.h"
#include "gm/ZorGmControllerBase.h"
#include "navigation/Nav.h"

namespace Game::Scripts::Controllers {

using Game::Scripts::Models::PlayerData;
using Game::Scripts::UI::CrossfadeBehaviour;

void GameController::SetIsInitialized(bool value) {
    if (value == _isInitialized) return;
    _isInitialized = value;
    Initialized.Raise(value);
}

void GameController::DoAfterInitialized(std::function<void()> action) {
    if (_isInitialized) {
        if (action) action();
        return;
    }
    auto token = std::make_shared<Engine::EventToken>(0);
    Engine::ObjectRef<GameController> self(this);
    *token = Initialized.Subscribe([self, token, action](bool) {
        if (!self || !self->IsInitialized()) return;
        Initialized.Unsubscribe(*token);
        if (action) action();
    });
}

void GameController::OnAwake() {
    Plugins::QenStats::PlayerStats::Initialize(PlayerData::Instance().Stats);
    // The player's sound switch holds from the first frame (the settings popup keeps it in step).
    Engine::Audio::SetVolume(PlayerData::Instance().SoundEnabled() ? 1.0f : 0.0f);
    Engine::Time::SetTargetFrameRate(60);
    // Tweens that choose no clock run on real time: the screens' animations (popups opening,
    // switches sliding, counters counting) keep their pace while the game is in slow motion.
    // What follows game time (the figures' glide into the freeze) is stepped with the physics.
    Engine::Tweens::GetDefaults().update = Engine::UpdateType::Realtime;
    if (auto* panels = ZorbetNavigation::Nav::Panel())
        panels->Open(Game::Scripts::Models::GameContentTypes::LoadingPanel);
    Engine::ObjectRef<GameController> self(this);
    ZorbetGM::ZorGmControllerBase::DoAfterInitialized([self] {
        if (self) self->InitializeGame();
    });
    _restartRequest = Game::Scripts::UI::InGamePanel::RestartRequested.Listen([self] {
        if (self) self->RestartLevel();
    });
}

void GameController::InitializeGame() {
    SetIsInitialized(true);
    LoadMiniGame();
}

void GameController::LoadMiniGame(std::function<void()> whenCovered) {
    auto startLevel = [whenCovered = std::move(whenCovered)] {
        if (whenCovered) whenCovered();
        auto build = [] {
            InGameController* inGame = InGameController::Instance();
            if (!inGame) return;
            inGame->Initialize([] {
                if (CrossfadeBehaviour* fade = CrossfadeBehaviour::Instance()) fade->EndTransition(nullptr);
            });
        };
        // A level destroyed under the cover goes at the end of this frame; the next one is built
        // once it is gone, so two levels never share the physics world.
        InGameController* inGame = InGameController::Instance();
        auto* old = inGame ? inGame->CurrentLevel() : nullptr;
        if (old && old->GetSceneObject().IsDestroying())
            ZorbetCoroutine::CoroutineController::DoAfterCondition(
                [gone = Engine::ObjectRef<Engine::SceneObject>(&old->GetSceneObject())] { return !gone; }, build);
        else
            build();
    };
    DropLevelSubscriptions();
    if (CrossfadeBehaviour* fade = CrossfadeBehaviour::Instance()) {
        fade->BeginTransition(startLevel);
    } else {
        Engine::Log::Warning("[GameController]: no CrossfadeBehaviour in the scene; the level loads uncovered");
        // The handlers below must be in place before the level starts, as with the fade.
        _startedToken = InGameController::GameStarted.Subscribe([this] { OnGameStarted(); });
        _endedToken = InGameController::GameEnded.Subscribe([this](bool s) { OnGameEnded(s); });
        startLevel();
        return;
    }
    _startedToken = InGameController::GameStarted.Subscribe([this] { OnGameStarted(); });
    _endedToken = InGameController::GameEnded.Subscribe([this](bool s) { OnGameEnded(s); });
}

void GameController::DropLevelSubscriptions() {
    if (_startedToken) InGameController::GameStarted.Unsubscribe(std::exchange(_startedToken, 0));
    if (_endedToken) InGameController::GameEnded.Unsubscribe(std::exchange(_endedToken, 0));
}

void GameController::OnGameStarted() {
    if (_startedToken) InGameController::GameStarted.Unsubscribe(std::exchange(_startedToken, 0));
    if (auto* progress = ZorbetGM::ZorGm::PlayerProgress())
        progress->StartProgress();
    else
        Engine::Log::Warning("[GameController]: no GM progress reporter; the level start is not recorded");
}

void GameController::OnGameEnded(bool success) {
    if (_endedToken) InGameController::GameEnded.Unsubscribe(std::exchange(_endedToken, 0));
    PlayerData& data = PlayerData::Instance();
    if (!data.FirstLevelCompleted()) {
        ZorbetAnalytics::ZorAnalyticsController::ReportFirstLevelCompleted();
        data.SetFirstLevelCompleted(true);
    }
    if (auto* progress = ZorbetGM::ZorGm::PlayerProgress())
        progress->StopProgress(success ? 1 : 0);
    else
        Engine::Log::Warning("[GameController]: no GM progress reporter; the level end is not recorded");
    if (success) {
        if (data.TutorialPlayed()) data.SetPlayerLevel(data.PlayerLevel() + 1);
        if (!data.TutorialPlayed()) data.SetTutorialPlayed(true);
    }
    // The finished level and the game-over panel (with its dim) stay on screen until the
    // crossfade's cover is up: removed earlier, the player would see the bare level, then the
    // empty sky, while the cover fades in.
    LoadMiniGame([] {
        if (InGameController* inGame = InGameController::Instance()) inGame->Dispose();
        if (auto* panels = ZorbetNavigation::Nav::Panel()) panels->Close();
    });
}

bool GameController::RestartLevel() {
    InGameController* inGame = InGameController::Instance();
    if (!_isInitialized || _restarting || !inGame || !inGame->IsPlaying()) return false;
    inGame->AbandonLevel();
    if (auto* progress = ZorbetGM::ZorGm::PlayerProgress())
        progress->StopProgress(0);
    else
        Engine::Log::Warning("[GameController]: no GM progress reporter; the abandoned attempt is not recorded");
    _restarting = true;
    Engine::ObjectRef<GameController> self(this);
    LoadMiniGame([self] {
        if (InGameController* game = InGameController::Instance()) game->Dispose();
        if (self) self->_restarting = false;
    });
    return true;
}

void GameController::OnApplicationPause(bool paused) {
    if (paused) Plugins::QenStats::PlayerStats::SaveDirtyStats();
}

void GameController::OnApplicationQuit() { Plugins::QenStats::PlayerStats::SaveDirtyStats(); }

void GameController::OnDestroy() {
    DropLevelSubscriptions();
    _restartRequest.Reset();
}

TW_REGISTER_COMPONENT(Game::Scripts::Controllers::GameController);

}  // namespace Game::Scripts::Controllers
