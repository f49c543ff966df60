// PooledEffect: a particle effect kept in an object pool. Each activation plays it from the
// start, where it was placed, on the next update; once its particles are gone the object deactivates itself, so the pool can hand it
// out again.
#pragma once

#include "engine/core/Component.h"

namespace Game::Scripts::Ragdolls {

class PooledEffect final : public Engine::Component {
public:
    std::string TypeName() const override { return "PooledEffect"; }
    void OnEnable() override;
    void Update() override;
    void LateUpdate() override;

private:
    bool _pending = false;  // activated, not played yet (the pool places it after activating)
    bool _played = false;
};

}  // namespace Game::Scripts::Ragdolls
