// RagdollSlowTrigger: the level's slow-motion zone. The first ragdoll part to enter it raises
// Triggered (once per trigger); the level controller slows the figures on it.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace Game::Scripts::Ragdolls {

class RagdollSlowTrigger final : public Engine::Component {
public:
    static inline Engine::Event<> Triggered;

    std::string TypeName() const override { return "RagdollSlowTrigger"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void OnTriggerEnter(Engine::Collider& other) override;
    bool HasTriggered() const { return _triggered; }

private:
    bool _triggered = false;
};

}  // namespace Game::Scripts::Ragdolls
