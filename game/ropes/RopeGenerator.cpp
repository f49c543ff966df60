/*
 * Spawns ropes from a template and publishes how many are left in _ropeAmountVariable. That number
 * is recomputed from _activePool after each spawn and despawn, and SpawnRope reads it back from
 * the variable as its gate. List and variable must therefore change together: a new path that adds
 * or removes a rope has to end in UpdateRopeAmount.
 */
#include "game/ropes/RopeGenerator.h"

#include <algorithm>

#include "engine/assets/ComponentRegistry.h"
#include "engine/audio/Audio.h"
#include "engine/platform/Log.h"
#include "engine/rope/RopeSolver.h"
#include "game/ropes/RopeBehaviour.h"

namespace CpiTemplate::Game::Scripts {

TW_REGISTER_COMPONENT(CpiTemplate::Game::Scripts::RopeGenerator);

void RopeGenerator::Serialize(Engine::FieldVisitor& v) {
    v.Field("_ropeAmountVariable", _ropeAmountVariable);
    v.Field("_solver", _solver);
    v.Field("_ropeTemplate", _ropeTemplate);
    v.Field("_ropeAmount", _ropeAmount);
}

void RopeGenerator::Awake() {
    // The counter shows this level's budget from the moment the level exists, before the HUD
    // opens over it; Start sets it again as the level begins.
    if (auto* amount = _ropeAmountVariable.Get()) {
        amount->MaxValue = _ropeAmount;
        amount->SetCurrentValue(_ropeAmount);
    }
}

void RopeGenerator::Start() {
    if (auto* amount = _ropeAmountVariable.Get()) {
        amount->MaxValue = _ropeAmount;
        amount->SetCurrentValue(_ropeAmount);
    } else {
        // Without the variable GetLeftOverRopeCount gives 0, so no rope can be spawned.
        Engine::Log::Error("[RopeGenerator] '" + GetSceneObject().Name() + "' has no _ropeAmountVariable");
    }
    _activePool.clear();
    _pool.clear();
    UpdateRopeAmount();
}

int RopeGenerator::ActiveRopeCount() const {
    return static_cast<int>(_activePool.size());
}

void RopeGenerator::UpdateRopeAmount() {
    auto* amount = _ropeAmountVariable.Get();
    if (!amount) return;
    // Computed from the list, not stepped up and down, so repeated calls change nothing: with a
    // MaxValue of 3 and two ropes it sets 1.
    amount->SetCurrentValue(amount->MaxValue - ActiveRopeCount());
}

int RopeGenerator::GetLeftOverRopeCount() const {
    auto* amount = _ropeAmountVariable.Get();
    return amount ? amount->CurrentValue() : 0;
}

bool RopeGenerator::SpawnRope(Engine::Vec2 inputPos, RopeBehaviour*& rope) {
    // Cleared first, so each failing path leaves the caller with null.
    rope = nullptr;
    if (GetLeftOverRopeCount() <= 0) return false;
    if (!_ropeTemplate || !_solver) {
        Engine::Log::Error("[RopeGenerator] '" + GetSceneObject().Name() + "' needs a _ropeTemplate and a _solver");
        return false;
    }
    Engine::SceneObject* made = nullptr;
    {
        // Placed before it wakes, so the rope is built where it starts.
        Engine::World::ActivationBatch batch;
        made = Engine::Instantiate(*_ropeTemplate, &_solver->GetTransform());
        made->GetTransform().SetPositionAndRotation({inputPos.x, inputPos.y, 0}, Engine::Quat::Identity());
    }
    rope = made->GetComponent<RopeBehaviour>();
    if (!rope) {
        Engine::Log::Error("[RopeGenerator] the rope template has no RopeBehaviour on its root");
        // The instance is not in _activePool yet, so destroying it leaves the budget untouched.
        Engine::World::Destroy(made);
        return false;
    }
    _activePool.emplace_back(rope);
    UpdateRopeAmount();
    Engine::Audio::PlayOneShot("Sounds/RopeDraw");
    return true;
}

bool RopeGenerator::DespawnRope(RopeBehaviour* rope) {
    // Keeps null from matching an entry whose own Get() gives null.
    if (!rope) return false;
    auto it = std::find_if(_activePool.begin(), _activePool.end(),
                           [&](const Engine::ObjectRef<RopeBehaviour>& r) { return r.Get() == rope; });
    if (it == _activePool.end()) return false;
    // Erased before the rope reels in, so a second call for the same rope finds no entry and
    // returns false.
    _activePool.erase(it);
    rope->StartDespawn();
    UpdateRopeAmount();
    return true;
}

}  // namespace CpiTemplate::Game::Scripts
