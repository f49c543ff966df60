/*
 * Turns the first entry of a ragdoll part into one event; other colliders leave the trigger armed.
 */
#include "game/ragdolls/RagdollSlowTrigger.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "game/ragdolls/RagdollPartBehaviour.h"

namespace Game::Scripts::Ragdolls {

TW_REGISTER_COMPONENT(Game::Scripts::Ragdolls::RagdollSlowTrigger);

void RagdollSlowTrigger::Serialize(Engine::FieldVisitor& v) { v.Field("_triggered", _triggered); }

void RagdollSlowTrigger::OnTriggerEnter(Engine::Collider& other) {
    if (_triggered || !other.GetSceneObject().GetComponent<RagdollPartBehaviour>()) return;
    // Set before the event goes out, so the figure's other parts find the trigger spent.
    _triggered = true;
    Triggered.Raise();
}

}  // namespace Game::Scripts::Ragdolls
