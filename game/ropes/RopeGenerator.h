// RopeGenerator: makes the level's ropes and keeps the rope budget. Every living rope (dragged or
// tied, also a cut one) counts against the budget; a rope taken back gives its place back at
// once, while it is still reeling itself in.
#pragma once

#include <vector>

#include "engine/assets/AssetDatabase.h"
#include "engine/core/Component.h"
#include "game/ropes/RopeAmountVariable.h"

#include "engine/rope/RopeSolver.h"

namespace CpiTemplate::Game::Scripts {

class RopeBehaviour;

class RopeGenerator final : public Engine::Component {
public:
    std::string TypeName() const override { return "RopeGenerator"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void Awake() override;
    void Start() override;

    // A new rope at (inputPos.x, inputPos.y, 0) under the solver; null (nothing made) when the
    // budget is used up.
    bool SpawnRope(Engine::Vec2 inputPos, RopeBehaviour*& rope);
    // Takes a living rope back (it starts reeling in); false for a rope that is not living.
    bool DespawnRope(RopeBehaviour* rope);
    int GetLeftOverRopeCount() const;
    void Initialize() { UpdateRopeAmount(); }

    Models::RopeAmountVariable* RopeAmount() const { return _ropeAmountVariable.Get(); }
    int ActiveRopeCount() const;
    int Budget() const { return _ropeAmount; }

private:
    void UpdateRopeAmount();

    Engine::AssetRef<Models::RopeAmountVariable> _ropeAmountVariable;
    Engine::ObjectRef<Engine::RopeSolver> _solver;
    Engine::TemplateRef _ropeTemplate;
    int _ropeAmount = 3;
    std::vector<Engine::ObjectRef<RopeBehaviour>> _activePool;
    std::vector<Engine::ObjectRef<RopeBehaviour>> _pool;
};

}  // namespace CpiTemplate::Game::Scripts
