/*
 * Turns pointer events into either a rope drag or a cut, decided by a raycast at the press.
 * OnPointerDown subscribes to the further events the gesture needs, and the handler for its end
 * unsubscribes them and zeroes their tokens. During a drag _currentlyControlledRope and
 * _currentlyRopePoint hold the rope and its start anchor. OnPointerUp ties the rope or, through
 * UnholdRope, takes it back. Cuts are only announced here, by static events that a cutter listens
 * to.
 */
#include "game/ropes/RopePointerSelector.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Log.h"
#include "engine/render/Camera.h"
#include "engine/tween/Tween.h"
#include "game/input/InputController.h"
#include "game/ragdolls/LevelLink.h"
#include "game/ropes/RopeBehaviour.h"
#include "game/ropes/RopeGenerator.h"
#include "game/ropes/RopePointBehaviour.h"

namespace CpiTemplate::Game::Scripts {

using ::Game::Scripts::Helpers::InputController;
using ::Game::Scripts::Ragdolls::LevelLink;

TW_REGISTER_COMPONENT(CpiTemplate::Game::Scripts::RopePointerSelector);

void RopePointerSelector::Serialize(Engine::FieldVisitor& v) {
    v.Field("_ropePointLayer", _ropePointLayer);
    v.Field("_camera", _camera);
}

void RopePointerSelector::Start() {
    if (!_camera) _camera.Reset(Engine::Camera::Main());
    _pointerDownToken = InputController::PointerDown.Subscribe([this](Engine::Vec2 p) { OnPointerDown(p); });
    // The level being played; a level placed on its own (a test, a showcase) is its own.
    _levelController.Reset(LevelLink::Get().FindLevelController(GetSceneObject()));
}

void RopePointerSelector::OnDisable() {
    InputController::PointerDown.Unsubscribe(std::exchange(_pointerDownToken, 0));
    EndGestureSubscriptions();
}

void RopePointerSelector::EndGestureSubscriptions() {
    // A gesture cut short by switching input off never sees its pointer up.
    InputController::Dragging.Unsubscribe(std::exchange(_dragToken, 0));
    InputController::PointerUp.Unsubscribe(std::exchange(_upToken, 0));
    InputController::PointerUp.Unsubscribe(std::exchange(_cutEndToken, 0));
}

RopeGenerator* RopePointerSelector::Generator() {
    if (!_ropeGenerator) _ropeGenerator.Reset(Engine::World::FindObjectOfType<RopeGenerator>());
    return _ropeGenerator.Get();
}

// hitSomething tells two null results apart: true means the ray met a collider on the layer with
// no RopePointBehaviour on its own object, false means it met nothing or there is no camera.
RopePointBehaviour* RopePointerSelector::AnchorUnderPointer(Engine::Vec2 screen, bool& hitSomething) {
    hitSomething = false;
    if (!_camera) _camera.Reset(Engine::Camera::Main());
    Engine::Camera* cam = _camera.Get();
    if (!cam) return nullptr;
    Engine::Ray ray = cam->ScreenPointToRay({screen.x, screen.y, 0});
    Engine::RaycastHit hit;
    if (!Engine::Physics::Raycast(ray.origin, ray.direction, hit, RayLength, _ropePointLayer,
                                  Engine::QueryTriggerInteraction::Collide))
        return nullptr;
    hitSomething = true;
    return hit.collider ? hit.collider->GetSceneObject().GetComponent<RopePointBehaviour>() : nullptr;
}

static Engine::Vec2 PointerPosition() {
    Engine::Vec3 p = Engine::Input::MousePosition();
    return {p.x, p.y};
}

void RopePointerSelector::OnPointerDown(Engine::Vec2 inputPos) {
    bool hitSomething = false;
    Engine::Vec3 hitPoint;
    RopePointBehaviour* anchor = nullptr;
    {
        if (!_camera) _camera.Reset(Engine::Camera::Main());
        Engine::Camera* cam = _camera.Get();
        if (!cam) return;
        Engine::Ray ray = cam->ScreenPointToRay({inputPos.x, inputPos.y, 0});
        Engine::RaycastHit hit;
        // Cast here and not through AnchorUnderPointer because the hit point is needed too: the
        // rope starts there.
        if (Engine::Physics::Raycast(ray.origin, ray.direction, hit, RayLength, _ropePointLayer,
                                     Engine::QueryTriggerInteraction::Collide)) {
            hitSomething = true;
            hitPoint = hit.point;
            if (hit.collider) anchor = hit.collider->GetSceneObject().GetComponent<RopePointBehaviour>();
        }
    }
    if (!hitSomething) {
        OnCuttingStart.Raise();
        // The token check keeps a second press before the release from adding a second handler,
        // which would leave the first one with no token to remove it.
        if (!_cutEndToken) _cutEndToken = InputController::PointerUp.Subscribe([this] { OnCutEnd(); });
        return;
    }
    if (!anchor) return;
    // The second test refuses a new rope while another is still being dragged, since there is one
    // slot for the controlled rope.
    if (anchor->ConnectedRope() || _currentlyRopePoint) {
        Engine::Log::Warning("Already has Connected Rope");
        return;
    }
    RopeBehaviour* rope = nullptr;
    // Also false when no generator exists or its template or solver is missing, not just when the
    // budget is spent.
    if (!anchor->StartRopeDrag({hitPoint.x, hitPoint.y}, rope)) {
        Engine::Log::Warning("Out Of Rope");
        return;
    }
    _currentlyControlledRope.Reset(rope);
    _currentlyRopePoint.Reset(anchor);
    _dragToken = InputController::Dragging.Subscribe([this](Engine::Vec2, Engine::Vec2) { OnDrag(); });
    _upToken = InputController::PointerUp.Subscribe([this] { OnPointerUp(); });
}

void RopePointerSelector::OnDrag() {
    bool hitSomething = false;
    RopePointBehaviour* anchor = AnchorUnderPointer(PointerPosition(), hitSomething);
    if (anchor && !anchor->ConnectedRope()) anchor->ShowConnectPossible();
}

void RopePointerSelector::OnPointerUp() {
    InputController::Dragging.Unsubscribe(std::exchange(_dragToken, 0));
    InputController::PointerUp.Unsubscribe(std::exchange(_upToken, 0));
    bool hitSomething = false;
    RopePointBehaviour* anchor = AnchorUnderPointer(PointerPosition(), hitSomething);
    // A miss, a taken anchor or a lost rope falls through to UnholdRope.
    if (anchor && anchor->ConnectRope(_currentlyControlledRope.Get())) {
        Engine::Log::Warning("ConnectRope");
        _currentlyControlledRope.Reset();
        _currentlyRopePoint.Reset();
        RopeGenerator* generator = Generator();
        // The rope was counted when it was spawned, so with a budget of 3, tying the third rope
        // reads 0 here and goes on to the release. The count is not read again when the delay
        // ends.
        if (generator && generator->GetLeftOverRopeCount() > 0) return;
        Engine::ObjectRef<Engine::Component> level = _levelController;
        // The lambda captures its own reference to the level and not this, so it does not depend
        // on the selector still existing, and it does nothing if that reference has become empty.
        Engine::Tweens::DelayedCall(ReleaseDelay, [level] {
            if (level) LevelLink::Get().ContinueRagdollMovement(level.Get());
        }, true);
        return;
    }
    UnholdRope();
}

void RopePointerSelector::UnholdRope() {
    RopePointBehaviour* start = _currentlyRopePoint.Get();
    if (!start || !start->StopRopeDrag()) {
        Engine::Log::Warning("StopRopeDrag failed");
        return;
    }
    _currentlyControlledRope.Reset();
    _currentlyRopePoint.Reset();
}

void RopePointerSelector::OnCutEnd() {
    // Unsubscribed before the event is raised, so the token is already free again while listeners
    // cut.
    InputController::PointerUp.Unsubscribe(std::exchange(_cutEndToken, 0));
    OnCuttingEnd.Raise();
}

}  // namespace CpiTemplate::Game::Scripts
