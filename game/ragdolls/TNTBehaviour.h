// TNTBehaviour: an explosive barrel. Something with a rigid body touching its trigger sets it
// off: every figure in range on the target layers dies, bodies in range are thrown away, rope
// ends in range let go, and the barrel disappears in a blast. A blast that finds no rigid body
// in range leaves the barrel armed. A barrel that takes part in the slow-motion phase glides to
// a stop like the figures and waits frozen for the release.
//
// Armed -> Exploded (body and anchor hidden, own colliders off, effect playing) -> destroyed
// 2.5 s of real time later.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/physics/LayerMask.h"
#include "game/ragdolls/SlowGlide.h"

namespace Engine {
class Rigidbody;
class Collider;
class ParticleEffect;
}  // namespace Engine

namespace Game::Scripts::Ragdolls {

class TNTBehaviour final : public Engine::Component {
public:
    // The marker component of rope ends (rope drawing); a blast deactivates the ones in range.
    static constexpr const char* RopeTipType = "RopeTip";
    static constexpr float SlowDownDuration = 1.0f;
    // Real-time seconds between the blast and the barrel's removal.
    static constexpr float DestroyDelay = 2.5f;

    std::string TypeName() const override { return "TNTBehaviour"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    // Advances the slow-motion glide, one physics step at a time.
    void FixedUpdate() override;
    void OnTriggerEnter(Engine::Collider& other) override;

    // Looks for targets and blows up when one has a rigid body; returns whether it did.
    bool Explode();
    bool HasExploded() const { return _exploded; }
    void OnRagdollsSlowed(bool slowed);

    float Range() const { return _range; }
    void SetRange(float r) { _range = r; }
    float Force() const { return _force; }
    void SetForce(float f) { _force = f; }
    Engine::LayerMask TargetMask() const { return _targetMask; }
    void SetTargetMask(Engine::LayerMask m) { _targetMask = m; }
    bool ListenFallEvent() const { return _listenFallEvent; }
    void SetListenFallEvent(bool listen) { _listenFallEvent = listen; }
    Engine::Rigidbody* Body() const { return _rigidbody.Get(); }
    const std::vector<Engine::ObjectRef<Engine::Collider>>& OwnColliders() const { return _colliders; }

private:
    void SlowStep(float t);

    // The barrel's own rope anchor (its RopePointBehaviour, or the anchor object itself).
    Engine::ObjectRef<Engine::Component> _ropePoint;
    Engine::ObjectRef<Engine::SceneObject> _tnt;
    Engine::ObjectRef<Engine::ParticleEffect> _explosionParticle;
    std::vector<Engine::ObjectRef<Engine::Collider>> _colliders;
    float _range = 2.5f;
    float _force = 900;
    Engine::LayerMask _targetMask{Engine::LayerMask::Everything};
    bool _listenFallEvent = false;
    Engine::ObjectRef<Engine::Rigidbody> _rigidbody;
    SlowGlide _glide;
    GlideClock _slowClock;

    bool _exploded = false;
    Engine::Subscription _slowed;
};

}  // namespace Game::Scripts::Ragdolls
