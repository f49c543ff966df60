/*
 * Restarts the particle effects below an object after each activation and switches the object off
 * when none is alive. OnEnable arms _pending, Update plays the effects and sets _played, and
 * LateUpdate waits for that flag, so an object without effects stays active.
 */
#include "game/ragdolls/PooledEffect.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/render/ParticleEffect.h"

namespace Game::Scripts::Ragdolls {

TW_REGISTER_COMPONENT(Game::Scripts::Ragdolls::PooledEffect);

void PooledEffect::OnEnable() {
    _pending = true;
    _played = false;
}

void PooledEffect::Update() {
    if (!_pending) return;
    _pending = false;
    for (auto* effect : GetSceneObject().GetComponentsInChildren<Engine::ParticleEffect>()) {
        effect->Stop();
        effect->Clear();
        effect->Play();
        _played = true;
    }
}

void PooledEffect::LateUpdate() {
    if (!_played) return;
    for (auto* effect : GetSceneObject().GetComponentsInChildren<Engine::ParticleEffect>())
        if (effect->IsAlive()) return;
    GetSceneObject().SetActive(false);
}

}  // namespace Game::Scripts::Ragdolls
