/*
 * Drives one body of a figure: Init wires it up, SlowDown and SpeedUp bracket a glide, OnSpikeHit
 * freezes it and OnCollisionEnter shows hit effects. The glide state is shared between the motion
 * methods: the first SlowDown records velocities and drag, HoldStill zeroes the recorded
 * velocities, and SpeedUp writes the recorded drag back, so it relies on an earlier SlowDown.
 * Methods that move the body do nothing to it when the reference is empty.
 */
#include "game/ragdolls/RagdollPartBehaviour.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/audio/Audio.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/time/Time.h"
#include "game/ragdolls/FreezeZPosition.h"
#include "game/ragdolls/LevelLink.h"
#include "game/ragdolls/RagdollController.h"

namespace Game::Scripts::Ragdolls {

using namespace Engine;

TW_REGISTER_COMPONENT(Game::Scripts::Ragdolls::RagdollPartBehaviour);

void RagdollPartBehaviour::Serialize(FieldVisitor& v) {
    v.Field("_rigidbody", _rigidbody);
    v.Field("_joint", _joint);
    v.Field("_collider", _collider);
    v.Field("_freezeZPosition", _freezeZPosition);
    v.Field("RagdollController", _ragdollController);
    v.Field("_maxVelocity", _maxVelocity);
    _glide.Serialize(v);
    v.Field("_spiked", _spiked);
}

void RagdollPartBehaviour::Start() {
    // Parts pressed into each other (or into the level) come apart gently instead of jumping.
    if (auto* rb = _rigidbody.Get()) rb->SetMaxDepenetrationVelocity(0.1f);
}

void RagdollPartBehaviour::Init(Rigidbody* rb, float maxVel, RagdollController* ragdollController) {
    _ragdollController.Reset(ragdollController);
    _rigidbody.Reset(rb);
    _maxVelocity = maxVel;
    _joint.Reset(GetComponent<Engine::Joint>());
    Engine::Collider* own = nullptr;
    // Takes the first collider that is not a trigger, since a trigger is no solid shape; with none
    // the reference ends up empty.
    for (Engine::Collider* c : GetSceneObject().GetComponents<Engine::Collider>())
        if (!c->IsTrigger()) {
            own = c;
            break;
        }
    _collider.Reset(own);
    _freezeZPosition.Reset(GetComponent<FreezeZPosition>());
}

void RagdollPartBehaviour::SlowDown(float t) {
    Engine::Rigidbody* rb = _rigidbody.Get();
    if (!rb) return;
    // Later calls scale the velocities recorded by the first one, not the current ones: t = 0.25
    // leaves 75% of the starting velocity however many steps came before.
    _glide.Step(*rb, t);
}

void RagdollPartBehaviour::SpeedUp() {
    // Cleared before the body check, so a part whose body is gone no longer counts as slowing
    // down.
    _glide.slowingDown = false;
    Engine::Rigidbody* rb = _rigidbody.Get();
    if (!rb) return;
    _glide.Release(*rb);
}

void RagdollPartBehaviour::HoldStill() {
    Engine::Rigidbody* rb = _rigidbody.Get();
    if (!rb) return;
    rb->SetVelocity({});
    rb->SetAngularVelocity({});
    // Only the body's drag is zeroed; the glide keeps its recorded drag for SpeedUp.
    rb->SetDrag(0);
    // A glide already under way would otherwise keep handing out its starting velocity.
    _glide.initialVelocity = {};
    _glide.initialAngularVelocity = {};
}

void RagdollPartBehaviour::OnSpikeHit() {
    if (_spiked) return;
    // Set before the event goes out, so a listener that leads back here stops at the check above.
    _spiked = true;
    SpikeHit.Raise();
    auto freeze = [](Engine::Rigidbody* rb) {
        if (!rb) return;
        rb->SetCollisionDetectionMode(CollisionDetectionMode::ContinuousSpeculative);
        rb->SetIsKinematic(true);
    };
    freeze(_rigidbody.Get());
    // The body at the other end of the joint freezes too, but if it is a part, its own _spiked
    // stays false and its SpikeHit is not raised.
    if (Engine::Joint* j = _joint.Get()) freeze(j->ConnectedBody());
}

void RagdollPartBehaviour::ToggleFreezeZ(bool toggle) {
    Engine::Rigidbody* rb = _rigidbody.Get();
    if (!rb) return;
    rb->SetConstraints(toggle ? (RigidbodyConstraints::FreezeRotationX | RigidbodyConstraints::FreezeRotationY)
                              : RigidbodyConstraints::None);
}

void RagdollPartBehaviour::OnCollisionEnter(const Collision& collision) {
    float now = static_cast<float>(Time::ScaledTime());
    // The last time starts at minus infinity, so the first hit passes. After an effect at 5.0 s, a
    // hit at 5.9 s is dropped and one at 6.0 s passes.
    if (now - _lastParticleTime < PARTICLE_COOLDOWN) return;
    if (!collision.collider || collision.contacts.empty()) return;
    SceneObject& other = collision.collider->GetSceneObject();
    if (auto* otherPart = other.GetComponent<RagdollPartBehaviour>()) {
        // Contacts within one figure show nothing. The speed limit below applies between figures
        // only, so an obstacle counts at any speed.
        if (otherPart->GetRagdollController() == GetRagdollController()) return;
        if (collision.relativeVelocity.Length() < MinFigureHitSpeed) return;
    } else if (!other.CompareTag("Obstacle")) {
        return;
    }
    LevelLink::Get().SpawnFromPool(HitParticleKey, collision.contacts.front().point, Quat::Identity());
    Engine::Audio::PlayOneShot("Sounds/HardHit");
    // Written only after an effect, so rejected contacts do not start the cooldown.
    _lastParticleTime = now;
}

}  // namespace Game::Scripts::Ragdolls
