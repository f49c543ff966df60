// LevelLink: the few places where figures, hazards, enemies, ropes and screens meet the level
// runtime: the level's slow-motion event, its completion, the effect pools, the current level,
// its list of stick figures and its release. The game folders below the level runtime own this
// interface; the level runtime (game/flow) installs its implementation when its library loads,
// so the lower folders never include it. Without an installed link (a scene without the game
// loop) nothing is found and nothing is raised.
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

class LevelLink {
public:
    virtual ~LevelLink() = default;

    // The installed link, or the empty one.
    static LevelLink& Get();
    // Installs `link` (it must outlive its use); null puts the empty link back.
    static void Install(LevelLink* link);

    // LevelController.RagdollsSlowed: true when the figures are to slow down, false at the release.
    [[nodiscard]] virtual Engine::Subscription ListenRagdollsSlowed(std::function<void(bool)> handler) = 0;
    // LevelBehaviour.Completed(isSuccess).
    [[nodiscard]] virtual Engine::Subscription ListenLevelCompleted(std::function<void(bool)> handler) = 0;
    // ObjectPool.Instance.SpawnFromPool(key, position, rotation); null when there is no such pool.
    virtual Engine::SceneObject* SpawnFromPool(const std::string& key, Engine::Vec3 position,
                                               Engine::Quat rotation) = 0;
    // The root of the level being played (null: the scene's root).
    virtual Engine::Transform* CurrentLevelRoot() = 0;
    // The level's StickmanListHandler, and the figures it lists (a figure that is gone is null).
    virtual Engine::Component* FindStickmanList() = 0;
    virtual std::vector<RagdollController*> Stickmans(Engine::Component* stickmanList) = 0;
    // The LevelController of the level being played; a level placed on its own (a test, a
    // showcase) is the one above `from`, else any in the scene; null when there is none.
    virtual Engine::Component* FindLevelController(Engine::SceneObject& from) = 0;
    // LevelController.ContinueRagdollMovement on a component FindLevelController returned.
    virtual void ContinueRagdollMovement(Engine::Component* levelController) = 0;
};

}  // namespace Game::Scripts::Ragdolls
