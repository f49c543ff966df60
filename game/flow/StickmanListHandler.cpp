/*
 * Walks a hierarchy from its root, parents before children, and keeps references to the figures
 * found. The handler does this once in Start, and its later queries read that stored list.
 */
#include "game/flow/StickmanListHandler.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"

namespace Game::Scripts::Level {

namespace {

void Collect(const Engine::SceneObject& obj, std::vector<Engine::ObjectRef<RagdollController>>& out) {
    // Returning here skips the whole subtree, so figures below an inactive or dying object are
    // left out.
    if (!obj.ActiveInHierarchy() || obj.IsDestroying()) return;
    for (auto& c : obj.Components())
        if (!c->IsDestroying() && c->TypeName() == "RagdollController")
            out.emplace_back(static_cast<RagdollController*>(c.get()));
    for (Engine::Transform* child : obj.GetTransform().Children()) Collect(child->GetSceneObject(), out);
}

}  // namespace

std::vector<Engine::ObjectRef<RagdollController>> FindRagdollControllers(const Engine::SceneObject& root) {
    std::vector<Engine::ObjectRef<RagdollController>> out;
    Collect(root, out);
    return out;
}

// This is a snapshot: figures added or activated later are not in the list.
void StickmanListHandler::Start() { _stickmans = FindRagdollControllers(GetSceneObject()); }

// Destroyed figures are passed over, and an empty list gives false.
bool StickmanListHandler::IsAnyDead() const {
    for (auto& s : _stickmans)
        if (s && s->IsDead()) return true;
    return false;
}

TW_REGISTER_COMPONENT(Game::Scripts::Level::StickmanListHandler);

}  // namespace Game::Scripts::Level
