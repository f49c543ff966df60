// LevelRuntimeLink: the level runtime's side of the ragdolls' LevelLink, installed when this
// library is loaded.
#include "game/ragdolls/LevelLink.h"

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "game/flow/InGameController.h"
#include "game/flow/LevelBehaviour.h"
#include "game/flow/LevelController.h"
#include "game/flow/ObjectPool.h"
#include "game/flow/StickmanListHandler.h"
#include "game/ragdolls/RagdollController.h"

namespace Game::Scripts::Level {

namespace {

using namespace Engine;
using Game::Scripts::Controllers::InGameController;
using Game::Scripts::Ragdolls::RagdollController;

// Each override turns a request phrased in the ragdoll side's types into a call on the level
// classes, so the ragdoll code can work without naming them. The object has no data of its own,
// and most lookups run afresh per call.
class LevelRuntimeLink final : public Game::Scripts::Ragdolls::LevelLink {
public:
    LevelRuntimeLink() { Install(this); }
    // Clearing the link here keeps the ragdoll side from being left with a pointer to a destroyed
    // object.
    ~LevelRuntimeLink() override { Install(nullptr); }

    Subscription ListenRagdollsSlowed(std::function<void(bool)> handler) override {
        return LevelController::RagdollsSlowed.Listen(std::move(handler));
    }
    Subscription ListenLevelCompleted(std::function<void(bool)> handler) override {
        return LevelBehaviour::Completed.Listen(std::move(handler));
    }

    SceneObject* SpawnFromPool(const std::string& key, Vec3 position, Quat rotation) override {
        // A scene without a pool gives null, the same result as a failed spawn, so callers have
        // one case to handle.
        ObjectPool* pool = ObjectPool::Instance();
        return pool ? pool->SpawnFromPool(key, position, rotation) : nullptr;
    }

    Transform* CurrentLevelRoot() override {
        // Looked up without the singleton's lookup so that a scene without the game loop (a test
        // fixture, a showcase) is not reported as broken.
        auto* game = World::FindObjectOfType<InGameController>();
        LevelBehaviour* level = game ? game->CurrentLevel() : nullptr;
        return level ? &level->GetTransform() : nullptr;
    }

    Component* FindStickmanList() override { return World::FindObjectOfType<StickmanListHandler>(); }

    std::vector<RagdollController*> Stickmans(Component* stickmanList) override {
        std::vector<RagdollController*> out;
        // The list travels as a plain Component, so its real type is checked here. Null or another
        // component type gives an empty vector.
        auto* list = dynamic_cast<StickmanListHandler*>(stickmanList);
        if (!list) return out;
        // Nothing is filtered, so the result has the list's length and order.
        for (auto& figure : list->GetStickmans()) out.push_back(figure.Get());
        return out;
    }

    Component* FindLevelController(SceneObject& from) override {
        LevelController* level = nullptr;
        // The candidates go from most to least specific: the running game's current level, then a
        // LevelController on the parents of `from`, then one found anywhere in the world. Each
        // later search runs only while `level` is still null. The singleton is asked only after
        // the plain search has found a game.
        if (World::FindObjectOfType<InGameController>())
            if (auto* current = InGameController::Instance()->CurrentLevel())
                level = current->GetComponent<LevelController>();
        if (!level) level = from.GetComponentInParent<LevelController>();
        if (!level) level = World::FindObjectOfType<LevelController>();
        return level;
    }

    void ContinueRagdollMovement(Component* levelController) override {
        // A null pointer or a component of another type makes this a no-op.
        if (auto* level = dynamic_cast<LevelController*>(levelController)) level->ContinueRagdollMovement();
    }
};

// Static storage keeps the installed pointer valid until the destructor clears it.
LevelRuntimeLink theLink;

}  // namespace

}  // namespace Game::Scripts::Level
