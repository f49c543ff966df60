/*
 * Holds one rope at an anchor, by either end, and shows whether it can take one. StartRopeDrag
 * gets a rope from the generator and hangs its start here, StopRopeDrag gives it back, and
 * ConnectRope hangs the end of a rope started elsewhere. All three hinge on _connectedRope, which
 * Update also polls to still the ring's waves. A tied rope is held by both of its anchors.
 */
#include "game/ropes/RopePointBehaviour.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/render/RingRenderer.h"
#include "game/ropes/RopeBehaviour.h"
#include "game/ropes/RopeGenerator.h"

namespace CpiTemplate::Game::Scripts {

TW_REGISTER_COMPONENT(CpiTemplate::Game::Scripts::RopePointBehaviour);

void RopePointBehaviour::Serialize(Engine::FieldVisitor& v) {
    v.Field("_circle", _circle);
}

void RopePointBehaviour::Awake() {
    if (_circle) {
        _circleScale = _circle->LocalScale();
        _ring.Reset(_circle->GetSceneObject().GetComponent<Engine::RingRenderer>());
    }
    if (_ring) _ringPulsePeriod = _ring->PulsePeriod();
}

void RopePointBehaviour::Update() {
    // The ring's idle waves invite a rope only while the anchor can take one.
    if (auto* ring = _ring.Get()) ring->SetPulsePeriod(_connectedRope ? 0.0f : _ringPulsePeriod);
}

void RopePointBehaviour::OnDestroy() {
    if (_scaleTween.IsActive()) _scaleTween.Kill();
}

RopeGenerator* RopePointBehaviour::Generator() {
    if (!_ropeGenerator) _ropeGenerator.Reset(Engine::World::FindObjectOfType<RopeGenerator>());
    return _ropeGenerator.Get();
}

// A rope already held is not checked for here: the caller must first see that ConnectedRope() is
// null, or the reference is overwritten.
bool RopePointBehaviour::StartRopeDrag(Engine::Vec2 inputPos, RopeBehaviour*& rope) {
    Engine::Log::Info("StartRopeDrag");
    rope = nullptr;
    RopeGenerator* generator = Generator();
    if (!generator || !generator->SpawnRope(inputPos, rope)) return false;
    _connectedRope.Reset(rope);
    if (auto* start = rope->StartPoint()) start->SetParent(&GetTransform());
    rope->Activate();
    return true;
}

bool RopePointBehaviour::StopRopeDrag() {
    Engine::Log::Info("StopRopeDrag");
    RopeGenerator* generator = Generator();
    RopeBehaviour* rope = _connectedRope.Get();
    if (!generator || !generator->DespawnRope(rope)) return false;
    rope->Deactivate();
    _connectedRope.Reset();
    return true;
}

bool RopePointBehaviour::ConnectRope(RopeBehaviour* rope) {
    Engine::Log::Info("ConnectRope");
    // The anchor where the drag began already holds this rope, so releasing over it fails here and
    // the caller takes the rope back.
    if (_connectedRope || !rope) return false;
    _connectedRope.Reset(rope);
    if (auto* end = rope->EndPoint()) end->SetParent(&GetTransform());
    rope->Connect();
    return true;
}

void RopePointBehaviour::ShowConnectPossible() {
    Engine::Transform* circle = _circle.Get();
    if (!circle) return;
    _scaleTween.Kill();  // where it stands, without completing
    // Immediate: drag events come before the frame's tween step, and a pulse restarted on every
    // drag step must still move in that frame or the ring would never grow.
    _scaleTween = Engine::Tweens::NewSequence();
    // Both targets come from the stored rest size, so restarts do not add up: at rest size 1, a
    // pulse restarted at 2 still grows to 3.
    _scaleTween.Append(Engine::Tweens::Scale(*circle, _circleScale * PulseScale, PulseHalfDuration))
        .Append(Engine::Tweens::Scale(*circle, _circleScale, PulseHalfDuration))
        .SetImmediate();
}

}  // namespace CpiTemplate::Game::Scripts
