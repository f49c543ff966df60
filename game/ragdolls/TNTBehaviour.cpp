/*
 * Runs a barrel that can glide to a halt and blow up. The slowed event starts a clock, FixedUpdate
 * feeds its progress to the glide, and at the end the body turns kinematic until the release
 * event. A trigger entry leads to Explode, which treats the targets as it finds them and marks the
 * barrel exploded only if one had a rigid body.
 */
#include "game/ragdolls/TNTBehaviour.h"

#include <algorithm>

#include "engine/assets/ComponentRegistry.h"
#include "engine/audio/Audio.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/platform/Log.h"
#include "engine/render/ParticleEffect.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "game/ragdolls/LevelLink.h"
#include "game/ragdolls/RagdollController.h"
#include "game/ragdolls/RagdollPartBehaviour.h"

namespace Game::Scripts::Ragdolls {

using namespace Engine;

TW_REGISTER_COMPONENT(Game::Scripts::Ragdolls::TNTBehaviour);

namespace {

// Compares type names, so the wanted type's header is not needed here; components being destroyed
// do not count.
bool HasComponentNamed(const SceneObject& o, const std::string& type) {
    for (auto& c : o.Components())
        if (!c->IsDestroying() && c->TypeName() == type) return true;
    return false;
}

}  // namespace

void TNTBehaviour::Serialize(FieldVisitor& v) {
    v.Field("_ropePoint", _ropePoint);
    v.Field("_tnt", _tnt);
    v.Field("_explosionParticle", _explosionParticle);
    v.Field("_colliders", _colliders);
    v.Field("_range", _range);
    v.Field("_force", _force);
    v.Field("_targetMask", _targetMask);
    v.Field("_listenFallEvent", _listenFallEvent);
    _glide.Serialize(v);
}

void TNTBehaviour::Awake() { _rigidbody.Reset(GetComponent<Rigidbody>()); }

void TNTBehaviour::OnEnable() {
    Rigidbody* rb = _rigidbody.Get();
    // A body that is kinematic on enabling is left out: it has no motion to glide, and the release
    // would turn it dynamic.
    if (_listenFallEvent && rb && !rb->IsKinematic())
        _slowed = LevelLink::Get().ListenRagdollsSlowed([this](bool slowed) { OnRagdollsSlowed(slowed); });
}

void TNTBehaviour::OnDisable() { _slowed.Reset(); }

void TNTBehaviour::OnRagdollsSlowed(bool slowed) {
    Rigidbody* rb = _rigidbody.Get();
    if (!rb) return;
    if (slowed) {
        _slowClock.Start(SlowDownDuration);
        return;
    }
    _glide.Release(*rb);
    rb->SetIsKinematic(false);
}

void TNTBehaviour::FixedUpdate() {
    if (!_slowClock.running) return;
    bool finished = false;
    // With a 0.02 s step, ten steps of the 1 s glide make a linear progress of 0.2; an OutQuad
    // ease turns that into 0.36, leaving 64% of the velocity.
    const float t = _slowClock.Advance(Time::FixedDeltaTime(), finished);
    SlowStep(t);
    // Comes after the last step, which has brought the velocities to zero. Without it, contacts
    // could still push the weightless barrel.
    if (finished)
        if (Rigidbody* body = _rigidbody.Get()) body->SetIsKinematic(true);
}

void TNTBehaviour::SlowStep(float t) {
    Rigidbody* rb = _rigidbody.Get();
    if (!rb) return;
    _glide.Step(*rb, t);
}

void TNTBehaviour::OnTriggerEnter(Collider& other) {
    if (_exploded || !other.GetSceneObject().GetComponent<Rigidbody>()) return;
    Explode();
}

bool TNTBehaviour::Explode() {
    if (_exploded) return false;
    Vec3 centre = GetTransform().Position();
    auto own = [this](const Collider* c) {
        return std::any_of(_colliders.begin(), _colliders.end(), [c](const auto& r) { return r.Get() == c; });
    };
    bool hit = false;
    for (Collider* c : Physics::OverlapSphere(centre, _range, _targetMask)) {
        // The barrel's own colliders can lie in the sphere too; counting them could make it its
        // own target.
        if (own(c)) continue;
        SceneObject& o = c->GetSceneObject();
        // Done before the body check, so a rope end needs no rigid body to let go, but without one
        // it does not count as a hit.
        if (HasComponentNamed(o, RopeTipType)) o.SetActive(false);
        Rigidbody* rb = o.GetComponent<Rigidbody>();
        if (!rb) continue;
        // The body may be the figure's own or one of its parts. This runs per collider, so one
        // blast can call Boomed several times on a figure.
        if (auto* figure = rb->GetComponent<RagdollController>()) figure->Boomed();
        if (auto* part = rb->GetComponent<RagdollPartBehaviour>())
            if (auto* figure = part->GetRagdollController()) figure->Boomed();
        Log::Info("TNT blast hit " + o.Name() + " (" + c->TypeName() + ")");
        rb->AddExplosionForce(_force, centre, _range, 0);
        // Switched off only once a target is hit, so a barrel that stays armed keeps its trigger.
        for (auto& mine : _colliders)
            if (Collider* m = mine.Get()) m->SetEnabled(false);
        hit = true;
    }
    if (!hit) return false;
    _exploded = true;
    // Ends a glide under way, so FixedUpdate does not go on steering the body until removal.
    _slowClock.Stop();
    Engine::Audio::PlayOneShot("Sounds/BarrelBlast");
    if (ParticleEffect* effect = _explosionParticle.Get()) {
        // Moved under the level root so that hiding or destroying the barrel does not take the
        // playing effect along.
        effect->GetTransform().SetParent(LevelLink::Get().CurrentLevelRoot(), true);
        effect->Play();
    }
    if (Component* point = _ropePoint.Get()) point->GetSceneObject().SetActive(false);
    if (SceneObject* body = _tnt.Get()) body->SetActive(false);
    // Held as a reference because the barrel may be destroyed by other means during the delay; the
    // callback then finds null and stops.
    ObjectRef<SceneObject> barrel(&GetSceneObject());
    Tweens::DelayedCall(DestroyDelay, [barrel] {
        SceneObject* o = barrel.Get();
        if (!o) return;
        Tweens::Kill(&o->GetTransform());
        World::Destroy(o);
    });
    return true;
}

}  // namespace Game::Scripts::Ragdolls
