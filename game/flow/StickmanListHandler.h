// StickmanListHandler: gathers the player's stick figures of a level (the RagdollController
// components among its active descendants when it starts) for the level's judgement.
//
// The figures are found by their registered type name, so this library uses the ragdoll
// classes through their headers only (the ragdoll library builds on this one).
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "game/ragdolls/RagdollController.h"

namespace Game::Scripts::Level {

using Game::Scripts::Ragdolls::RagdollController;

// The RagdollController components among the active objects of `root`'s hierarchy.
std::vector<Engine::ObjectRef<RagdollController>> FindRagdollControllers(const Engine::SceneObject& root);

class StickmanListHandler : public Engine::Component {
public:
    std::string TypeName() const override { return "StickmanListHandler"; }
    void Start() override;

    const std::vector<Engine::ObjectRef<RagdollController>>& GetStickmans() const { return _stickmans; }
    // Whether any listed figure (still in the scene) is dead.
    bool IsAnyDead() const;

private:
    std::vector<Engine::ObjectRef<RagdollController>> _stickmans;
};

}  // namespace Game::Scripts::Level
