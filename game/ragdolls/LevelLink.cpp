#include "game/ragdolls/LevelLink.h"

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "game/flow/InGameController.h"
#include "game/flow/LevelBehaviour.h"
#include "game/flow/LevelController.h"
#include "game/flow/ObjectPool.h"
#include "game/flow/StickmanListHandler.h"
#include "game/ragdolls/RagdollController.h"

namespace Game::Scripts::Ragdolls::LevelLink {

using namespace Engine;
using Game::Scripts::Controllers::InGameController;
using Game::Scripts::Level::LevelBehaviour;
using Game::Scripts::Level::LevelController;
using Game::Scripts::Level::ObjectPool;
using Game::Scripts::Level::StickmanListHandler;

Subscription ListenRagdollsSlowed(std::function<void(bool)> handler) {
    return LevelController::RagdollsSlowed.Listen(std::move(handler));
}
void RaiseRagdollsSlowed(bool slowed) { LevelController::RagdollsSlowed.Raise(slowed); }
Subscription ListenLevelCompleted(std::function<void(bool)> handler) {
    return LevelBehaviour::Completed.Listen(std::move(handler));
}
void RaiseLevelCompleted(bool isSuccess) { LevelBehaviour::Completed.Raise(isSuccess); }

SceneObject* SpawnFromPool(const std::string& key, Vec3 position, Quat rotation) {
    ObjectPool* pool = ObjectPool::Instance();
    return pool ? pool->SpawnFromPool(key, position, rotation) : nullptr;
}

Transform* CurrentLevelRoot() {
    // Looked up without the singleton's lookup so that a scene without the game loop (a test
    // fixture, a showcase) is not reported as broken.
    auto* game = World::FindObjectOfType<InGameController>();
    LevelBehaviour* level = game ? game->CurrentLevel() : nullptr;
    return level ? &level->GetTransform() : nullptr;
}

Component* FindStickmanList() { return World::FindObjectOfType<StickmanListHandler>(); }

std::vector<RagdollController*> Stickmans(Component* stickmanList) {
    std::vector<RagdollController*> out;
    auto* list = dynamic_cast<StickmanListHandler*>(stickmanList);
    if (!list) return out;
    for (auto& figure : list->GetStickmans()) out.push_back(figure.Get());
    return out;
}

}  // namespace Game::Scripts::Ragdolls::LevelLink
