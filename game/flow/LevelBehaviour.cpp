/*
 * Opens and closes a level through two static events: Initialize raises Started and hands control
 * back through its callback, while Complete starts the end effects at once but leaves Completed to
 * the scheduler.
 */
#include "game/flow/LevelBehaviour.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/audio/Audio.h"
#include "foundation/CoroutineController.h"
#include "game/flow/ConfettiBehaviour.h"

namespace Game::Scripts::Level {

void LevelBehaviour::Serialize(Engine::FieldVisitor& v) { v.Field("_skybox", _skybox); }

void LevelBehaviour::Initialize(std::function<void()> onInitialized) {
    Started.Raise();
    Engine::RenderSettings::SetSkybox(_skybox.Shared());
    if (onInitialized) onInitialized();
}

void LevelBehaviour::Complete(bool isSuccess, float delayTime) {
    if (isSuccess) ConfettiBehaviour::Launch();
    Engine::Audio::PlayOneShot(isSuccess ? "Sounds/Win" : "Sounds/Loss");
    // The callback captures only the result and raises a static event, so it never touches this
    // component.
    ZorbetCoroutine::CoroutineController::DoAfterGivenTime(
        delayTime, [isSuccess] { Completed.Raise(isSuccess); }, std::nullopt, false, true);
}

TW_REGISTER_COMPONENT(Game::Scripts::Level::LevelBehaviour);

}  // namespace Game::Scripts::Level
