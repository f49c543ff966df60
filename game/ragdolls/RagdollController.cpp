/*
 * Drives the part bodies of a figure together, switching them between simulated and kinematic, and
 * records how the figure died. Level events and spike hits arrive through subscriptions held from
 * OnEnable to OnDisable. SlowDown only queues a glide; FixedUpdate advances the queue and carries
 * out the requested switch when a glide ends. Each kind of death sets its own flag and asks the
 * face for Dead. The part list must be filled before Awake and OnEnable, which walk it to set up
 * collisions and listeners.
 */
#include "game/ragdolls/RagdollController.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/audio/Audio.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/time/Time.h"
#include "game/ragdolls/CharacterFaceBehaviour.h"
#include "game/ragdolls/LevelLink.h"
#include "game/ragdolls/RagdollPartBehaviour.h"

namespace Game::Scripts::Ragdolls {

using namespace Engine;

TW_REGISTER_COMPONENT(Game::Scripts::Ragdolls::RagdollController);

// The three death flags are stored with the figure, so a stored dead figure loads as dead; running
// glides and the level's slow state are not stored.
void RagdollController::Serialize(FieldVisitor& v) {
    v.Field("_characterRigidbody", _characterRigidbody);
    v.Field("_baseSpineRigidbody", _baseSpineRigidbody);
    v.Field("_trailRenderer", _trailRenderer);
    v.Field("_parts", _parts);
    v.Field("_maxVelocity", _maxVelocity);
    v.Field("_faceBehaviour", _faceBehaviour);
    v.Field("_hitSpike", _hitSpike);
    v.Field("_boomed", _boomed);
    v.Field("_leftPlayArea", _leftPlayArea);
}

std::vector<RagdollPartBehaviour*> RagdollController::Parts() const {
    std::vector<RagdollPartBehaviour*> out;
    out.reserve(_parts.size());
    // References whose part is gone are left out, so callers can use each returned pointer without
    // a null test.
    for (auto& p : _parts)
        if (auto* part = p.Get()) out.push_back(part);
    return out;
}

Vec3 RagdollController::Position() const {
    if (auto* hips = _baseSpineRigidbody.Get()) return hips->GetTransform().Position();
    return GetTransform().Position();
}

void RagdollController::Awake() {
    // Jointed neighbours never push each other apart.
    for (RagdollPartBehaviour* part : Parts()) {
        Engine::Joint* joint = part->PartJoint();
        Engine::Collider* own = part->PartCollider();
        if (!joint || !own || !joint->ConnectedBody()) continue;
        Rigidbody* connected = joint->ConnectedBody();
        Engine::Collider* other = nullptr;
        if (auto* connectedPart = connected->GetComponent<RagdollPartBehaviour>()) other = connectedPart->PartCollider();
        // SetupRagdollParts gives the root body no part component, so for a part jointed to the
        // root the partner is its first collider that is not a trigger.
        if (!other)
            for (Engine::Collider* c : connected->GetSceneObject().GetComponents<Engine::Collider>())
                if (!c->IsTrigger()) {
                    other = c;
                    break;
                }
        if (other) Physics::IgnoreCollision(*own, *other, true);
    }
}

void RagdollController::OnEnable() {
    // The parts are read at this moment: one added later is not listened to until the figure is
    // enabled again. The handlers capture this object, which is why OnDisable clears them.
    for (RagdollPartBehaviour* part : Parts()) _subscriptions.Add(part->SpikeHit.Listen([this] { OnSpikeHit(); }));
    _subscriptions.Add(LevelLink::Get().ListenRagdollsSlowed([this](bool slowed) { OnRagdollsSlowed(slowed); }));
}

void RagdollController::OnDisable() { _subscriptions.Clear(); }

void RagdollController::OnRagdollsSlowed(bool slowed) {
    if (slowed == _slowedByLevel) return;
    _slowedByLevel = slowed;
    if (slowed)
        SlowDown(SlowDownDuration, true, false);
    else
        SpeedUp();
}

void RagdollController::Boomed() {
    if (_boomed) return;
    _boomed = true;
    if (auto* face = _faceBehaviour.Get()) face->SelectFaceType(FaceType::Dead);
}

void RagdollController::SlowDown(float duration, bool toggleRagdoll, bool makeKinematic) {
    Glide glide;
    glide.clock.Start(duration);
    glide.toggleRagdoll = toggleRagdoll;
    glide.makeKinematic = makeKinematic;
    _glides.push_back(glide);
}

bool RagdollController::InPlayArea(Vec3 position) {
    const Camera* camera = Camera::Main();
    if (!camera) return true;
    const float depth = camera->WorldToViewportPoint(position).z;
    if (depth <= 0) return true;  // behind the camera: not a place a figure falls to
    // The two corners are taken at the figure's own depth, so the limits fit a perspective view
    // too. If they span x from -5 to 5 with the bottom at y = -3, then x = 5.8 is inside, x = 6.2
    // and y = -4.5 are outside, and y = 50 is inside.
    const Vec3 low = camera->ViewportToWorldPoint({0, 0, depth});
    const Vec3 high = camera->ViewportToWorldPoint({1, 1, depth});
    return position.x >= low.x - PlayAreaMargin && position.x <= high.x + PlayAreaMargin &&
           position.y >= low.y - PlayAreaMargin;
}

void RagdollController::OnLeftPlayArea() {
    _leftPlayArea = true;
    if (auto* face = _faceBehaviour.Get()) face->SelectFaceType(FaceType::Dead);
}

void RagdollController::FixedUpdate() {
    // This test comes before the early return below, so figures with no running glide are checked
    // as well. The flag stops it from repeating once the figure is lost.
    if (!_leftPlayArea && !InPlayArea(Position())) OnLeftPlayArea();
    if (_glides.empty()) return;
    const float dt = Time::FixedDeltaTime();
    // By index: a glide started while these advance waits for the next step.
    const std::size_t count = _glides.size();
    for (std::size_t i = 0; i < count; ++i) {
        bool finished = false;
        const float t = _glides[i].clock.Advance(dt, finished);
        for (RagdollPartBehaviour* part : Parts()) part->SlowDown(t);
        if (!finished) continue;
        // A copy, because a glide added during the steps below could reallocate _glides and leave
        // a reference dangling.
        const Glide done = _glides[i];
        if (done.toggleRagdoll) ToggleRagdoll();
        if (done.makeKinematic)
            for (RagdollPartBehaviour* part : Parts())
                if (auto* rb = part->Body()) rb->SetIsKinematic(true);
    }
    // Ended glides are removed only after the loop, so the indexes used there stay valid.
    std::erase_if(_glides, [](const Glide& g) { return !g.clock.running; });
}

void RagdollController::SpeedUp() {
    if (auto* trail = _trailRenderer.Get()) trail->SetEnabled(false);
    ToggleRagdoll();
    for (RagdollPartBehaviour* part : Parts()) part->SpeedUp();
}

void RagdollController::ToggleRagdoll() {
    for (RagdollPartBehaviour* part : Parts()) {
        Rigidbody* rb = part->Body();
        if (!rb) continue;
        // Read before anything changes, as both the detection mode and the new state follow from
        // the old one. Each part flips from its own state, so parts that differ beforehand still
        // differ afterwards, and a second call undoes the first.
        bool kinematic = rb->IsKinematic();
        rb->SetCollisionDetectionMode(kinematic ? CollisionDetectionMode::ContinuousSpeculative
                                                : CollisionDetectionMode::ContinuousDynamic);
        rb->SetIsKinematic(!kinematic);
    }
}

void RagdollController::OnSpikeHit() {
    // Every part has its own SpikeHit listener, so several hits can arrive for one figure; only
    // the first plays the sound and starts the hold.
    if (_hitSpike) return;
    if (auto* face = _faceBehaviour.Get()) face->SelectFaceType(FaceType::Dead);
    _hitSpike = true;
    Engine::Audio::PlayOneShot("Sounds/Spike");
    // The root and the hips stop being simulated at once. The other parts are held and follow when
    // the 5 s glide ends, which makes them kinematic outright instead of flipping them.
    if (auto* rb = _characterRigidbody.Get()) rb->SetIsKinematic(true);
    if (auto* rb = _baseSpineRigidbody.Get()) rb->SetIsKinematic(true);
    for (RagdollPartBehaviour* part : Parts()) part->HoldStill();
    SlowDown(SpikeHoldDuration, false, true);
}

void RagdollController::GetRigidbodies() {
    _characterRigidbody.Reset(GetComponent<Rigidbody>());
    Rigidbody* hips = nullptr;
    if (Transform* t = GetTransform().Find("Hips")) hips = t->GetSceneObject().GetComponent<Rigidbody>();
    // The fallback searches all bodies below the figure and takes the first whose object is named
    // Hips. If there is none, the reference stays empty and Position() uses the root.
    if (!hips)
        for (Rigidbody* rb : GetSceneObject().GetComponentsInChildren<Rigidbody>(true))
            if (rb->GetSceneObject().Name() == "Hips") {
                hips = rb;
                break;
            }
    _baseSpineRigidbody.Reset(hips);
}

void RagdollController::SetFaceBehaviour(CharacterFaceBehaviour* face) { _faceBehaviour.Reset(face); }

void RagdollController::SetTrailRenderer(TrailRenderer* trail) { _trailRenderer.Reset(trail); }

void RagdollController::SetupRagdollParts() {
    _parts.clear();
    Rigidbody* root = GetComponent<Rigidbody>();
    for (Rigidbody* rb : GetSceneObject().GetComponentsInChildren<Rigidbody>(true)) {
        // The root body is kept in _characterRigidbody, not among the parts, so flips and glides
        // leave it alone.
        if (rb == root) continue;
        auto* part = rb->GetComponent<RagdollPartBehaviour>();
        // An existing part component is reused and the list was cleared above, so running this
        // again adds no duplicates.
        if (!part) part = rb->GetSceneObject().AddComponent<RagdollPartBehaviour>();
        part->Init(rb, _maxVelocity, this);
        _parts.emplace_back(part);
    }
}

}  // namespace Game::Scripts::Ragdolls
