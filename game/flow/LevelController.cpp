/*
 * Turns a slow-motion touch and the later release into RagdollsSlowed events, input switches and
 * delayed calls, then judges the level. The touch raises true and gives input back after a delay;
 * the release raises false and schedules JudgeLevel, which asks the two figure lists and passes
 * the verdict to the LevelBehaviour on the same object.
 */
#include "game/flow/LevelController.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/tween/Tween.h"
#include "game/flow/EnemyStickmanListHandler.h"
#include "game/flow/LevelBehaviour.h"
#include "game/flow/StickmanListHandler.h"
#include "game/input/InputController.h"
#include "game/ragdolls/RagdollSlowTrigger.h"

namespace Game::Scripts::Level {

using Game::Scripts::Helpers::InputController;

namespace {

void ToggleInput(bool on) {
    if (InputController* input = InputController::Instance()) input->Toggle(on);
}

// The level's handler of type T: the one inside this level when there is one, else the first
// in the scene.
template <typename T>
T* FindHandler(const Engine::SceneObject& level) {
    if (T* own = level.GetComponentInChildren<T>()) return own;
    return Engine::World::FindObjectOfType<T>();
}

}  // namespace

LevelController::~LevelController() { Unsubscribe(); }

void LevelController::OnEnable() {
    ToggleInput(false);
    // A nonzero token means already subscribed; a second subscription would run the handler twice
    // per touch.
    if (!_slowToken)
        _slowToken = Game::Scripts::Ragdolls::RagdollSlowTrigger::Triggered.Subscribe([this] { OnSlowTriggered(); });
}

void LevelController::OnDisable() { Unsubscribe(); }

void LevelController::Unsubscribe() {
    // OnDisable and the destructor both come here; the cleared token makes the second call do
    // nothing.
    if (!_slowToken) return;
    Game::Scripts::Ragdolls::RagdollSlowTrigger::Triggered.Unsubscribe(_slowToken);
    _slowToken = 0;
}

void LevelController::OnSlowTriggered() {
    RagdollsSlowed.Raise(true);
    // Real time: the slowed figures do not stretch the wait. Dies with the level.
    Engine::Tweens::DelayedCall(InputDelayAfterSlowMotion, [] { ToggleInput(true); }, true).SetTarget(this);
}

void LevelController::ContinueRagdollMovement() {
    ToggleInput(false);
    RagdollsSlowed.Raise(false);
    // The callback uses this component, so SetTarget ties the pending call to it.
    Engine::Tweens::DelayedCall(JudgementDelay, [this] { JudgeLevel(); }, true).SetTarget(this);
}

void LevelController::JudgeLevel() {
    LevelBehaviour* level = GetComponent<LevelBehaviour>();
    if (!level) {
        Engine::Log::Error("[LevelController]: no LevelBehaviour on " + GetSceneObject().Name() +
                           "; the level cannot be completed");
        return;
    }
    auto* stickmans = FindHandler<StickmanListHandler>(GetSceneObject());
    if (!stickmans) Engine::Log::Warning("[LevelController]: the level has no StickmanListHandler");
    // Checked before the enemies: if a player's figure and every enemy are dead, the level is
    // lost.
    if (stickmans && stickmans->IsAnyDead()) {
        level->Complete(false, 0);
        return;
    }
    auto* enemies = FindHandler<EnemyStickmanListHandler>(GetSceneObject());
    // Without a handler, or with an empty list, the level is won; with one enemy of three alive it
    // is lost.
    level->Complete(!(enemies && enemies->IsAnyAlive()), 0);
}

TW_REGISTER_COMPONENT(Game::Scripts::Level::LevelController);

}  // namespace Game::Scripts::Level
