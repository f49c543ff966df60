/*
 * Hands out the part list of the linked figure by asking its controller, or an empty list when the
 * reference yields no controller.
 */
#include "game/ragdolls/RagdollSceneHelper.h"

#include "engine/assets/ComponentRegistry.h"
#include "game/ragdolls/RagdollController.h"

namespace Game::Scripts::Ragdolls {

TW_REGISTER_COMPONENT(Game::Scripts::Ragdolls::RagdollSceneHelper);

void RagdollSceneHelper::Serialize(Engine::FieldVisitor& v) { v.Field("RagdollController", Controller); }

std::vector<RagdollPartBehaviour*> RagdollSceneHelper::Parts() const {
    if (auto* c = Controller.Get()) return c->Parts();
    return {};
}

}  // namespace Game::Scripts::Ragdolls
