/*
 * Passes a trigger entry on to the ragdoll part on the entering collider's own object; repeated
 * entries change nothing, because the part reacts once.
 */
#include "game/ragdolls/SpikeBehaviour.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "game/ragdolls/RagdollPartBehaviour.h"

namespace Game::Scripts::Ragdolls {

TW_REGISTER_COMPONENT(Game::Scripts::Ragdolls::SpikeBehaviour);

void SpikeBehaviour::OnTriggerEnter(Engine::Collider& other) {
    if (auto* part = other.GetSceneObject().GetComponent<RagdollPartBehaviour>()) part->OnSpikeHit();
}

}  // namespace Game::Scripts::Ragdolls
