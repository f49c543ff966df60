// RagdollPartBehaviour: one jointed part of a stick figure. It carries the part's share of the
// figure's slow-down (a glide to a stop without gravity), its reaction to spikes (the part
// freezes and tells its figure) and the spark shown when it hits something hard.
#pragma once

#include <limits>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "game/ragdolls/FreezeZPosition.h"
#include "game/ragdolls/SlowGlide.h"

namespace Engine {
class Rigidbody;
class Joint;
class Collider;
}  // namespace Engine

namespace Game::Scripts::Ragdolls {

class RagdollController;

class RagdollPartBehaviour final : public Engine::Component {
public:
    // Seconds of game time between two hit effects of one part.
    static constexpr float PARTICLE_COOLDOWN = 1.0f;
    // Slower contacts between two figures show no effect (units per second).
    static constexpr float MinFigureHitSpeed = 2.0f;
    // The pooled effect spawned on a hit.
    static constexpr const char* HitParticleKey = "hitParticle";

    std::string TypeName() const override { return "RagdollPartBehaviour"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void Start() override;
    void OnCollisionEnter(const Engine::Collision& collision) override;

    // Authoring: stores the figure, the body and the part's joint, collider and plane pin.
    void Init(Engine::Rigidbody* rb, float maxVel, RagdollController* ragdollController);
    // The slow-down at progress t (0..1): velocities are the ones at its start times (1 - t).
    void SlowDown(float t);
    // Back to normal motion: gravity on, the drag of before the slow-down.
    void SpeedUp();
    // This part touched a spike: raises SpikeHit once and freezes the part (and its parent part).
    void OnSpikeHit();
    // Freezes rotation about x and y when true, frees every axis otherwise.
    void ToggleFreezeZ(bool toggle);
    // Zero velocity now, and also for the rest of a slow-down that is under way.
    void HoldStill();

    Engine::Rigidbody* Body() const { return _rigidbody.Get(); }
    Engine::Joint* PartJoint() const { return _joint.Get(); }
    Engine::Collider* PartCollider() const { return _collider.Get(); }
    // The owning figure (stored as the field "RagdollController").
    RagdollController* GetRagdollController() const { return _ragdollController.Get(); }
    bool Spiked() const { return _spiked; }
    bool SlowingDown() const { return _glide.slowingDown; }
    float MaxVelocity() const { return _maxVelocity; }
    float LastParticleTime() const { return _lastParticleTime; }

    // Raised once, when this part first touches a spike.
    Engine::Event<> SpikeHit;

private:
    Engine::ObjectRef<RagdollController> _ragdollController;
    Engine::ObjectRef<Engine::Rigidbody> _rigidbody;
    Engine::ObjectRef<Engine::Joint> _joint;
    Engine::ObjectRef<Engine::Collider> _collider;
    Engine::ObjectRef<FreezeZPosition> _freezeZPosition;
    float _maxVelocity = 20;
    SlowGlide _glide;
    bool _spiked = false;
    float _lastParticleTime = -std::numeric_limits<float>::infinity();
};

}  // namespace Game::Scripts::Ragdolls
