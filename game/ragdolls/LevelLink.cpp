#include "game/ragdolls/LevelLink.h"

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "game/ragdolls/RagdollController.h"

namespace Game::Scripts::Ragdolls::LevelLink {

using namespace Engine;

namespace {
Event<bool>& SlowedEvent() {
    static Event<bool> e;
    return e;
}
Event<bool>& CompletedEvent() {
    static Event<bool> e;
    return e;
}
}  // namespace

Subscription ListenRagdollsSlowed(std::function<void(bool)> handler) { return SlowedEvent().Listen(std::move(handler)); }
void RaiseRagdollsSlowed(bool slowed) { SlowedEvent().Raise(slowed); }
Subscription ListenLevelCompleted(std::function<void(bool)> handler) { return CompletedEvent().Listen(std::move(handler)); }
void RaiseLevelCompleted(bool isSuccess) { CompletedEvent().Raise(isSuccess); }

SceneObject* SpawnFromPool(const std::string& key, Vec3, Quat) {
    Log::Error("Pool with tag " + key + " does not exist");
    return nullptr;
}

Transform* CurrentLevelRoot() { return nullptr; }

Component* FindStickmanList() { return nullptr; }

std::vector<RagdollController*> Stickmans(Component*) { return {}; }

}  // namespace Game::Scripts::Ragdolls::LevelLink
