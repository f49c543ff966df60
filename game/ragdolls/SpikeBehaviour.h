// SpikeBehaviour: marks a spike's trigger collider. A ragdoll part entering it is spiked (it
// freezes and its figure dies); a figure's face notices spikes near the head by this marker.
#pragma once

#include "engine/core/Component.h"

namespace Game::Scripts::Ragdolls {

class SpikeBehaviour final : public Engine::Component {
public:
    std::string TypeName() const override { return "SpikeBehaviour"; }
    void OnTriggerEnter(Engine::Collider& other) override;
};

}  // namespace Game::Scripts::Ragdolls
