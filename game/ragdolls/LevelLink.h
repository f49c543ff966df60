// LevelLink: the few places where figures, hazards and enemies meet the level runtime: the
// level's slow-motion event, its completion, the effect pools, the current level and its list
// of stick figures. Kept in one place so the ragdoll code reads the same whichever level runtime
// it runs in.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Math.h"

namespace Engine {
class Component;
class SceneObject;
class Transform;
}  // namespace Engine

namespace Game::Scripts::Ragdolls {

class RagdollController;

namespace LevelLink {

// LevelController.RagdollsSlowed: true when the figures are to slow down, false at the release.
[[nodiscard]] Engine::Subscription ListenRagdollsSlowed(std::function<void(bool)> handler);
void RaiseRagdollsSlowed(bool slowed);
// LevelBehaviour.Completed(isSuccess).
[[nodiscard]] Engine::Subscription ListenLevelCompleted(std::function<void(bool)> handler);
void RaiseLevelCompleted(bool isSuccess);
// ObjectPool.Instance.SpawnFromPool(key, position, rotation); null when there is no such pool.
Engine::SceneObject* SpawnFromPool(const std::string& key, Engine::Vec3 position, Engine::Quat rotation);
// The root of the level being played (null: the scene's root).
Engine::Transform* CurrentLevelRoot();
// The level's StickmanListHandler, and the figures it lists (a figure that is gone is null).
Engine::Component* FindStickmanList();
std::vector<RagdollController*> Stickmans(Engine::Component* stickmanList);

}  // namespace LevelLink
}  // namespace Game::Scripts::Ragdolls
