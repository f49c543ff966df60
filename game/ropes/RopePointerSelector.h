// RopePointerSelector: turns the player's presses into rope drags and cuts. A press on a free
// anchor starts a rope there, which follows the finger until the release ties it to the free
// anchor under the finger or takes it back. A press that hits no anchor is a cut gesture
// (OnCuttingStart at the press, OnCuttingEnd at its release). Tying the rope that uses up the
// budget starts the level's release 1 s (real time) later.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/physics/LayerMask.h"

#include "engine/render/Camera.h"

namespace CpiTemplate::Game::Scripts {

class RopeBehaviour;
class RopeGenerator;
class RopePointBehaviour;

class RopePointerSelector final : public Engine::Component {
public:
    static constexpr float RayLength = 100.0f;
    static constexpr float ReleaseDelay = 1.0f;

    std::string TypeName() const override { return "RopePointerSelector"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void Start() override;
    void OnDisable() override;

    static inline Engine::Event<> OnCuttingStart;
    static inline Engine::Event<> OnCuttingEnd;

    RopeBehaviour* CurrentlyControlledRope() const { return _currentlyControlledRope.Get(); }
    RopePointBehaviour* CurrentlyRopePoint() const { return _currentlyRopePoint.Get(); }

    // The input controller's events (screen pixels).
    void OnPointerDown(Engine::Vec2 inputPos);
    void OnDrag();
    void OnPointerUp();
    void OnCutEnd();

private:
    RopeGenerator* Generator();
    RopePointBehaviour* AnchorUnderPointer(Engine::Vec2 screen, bool& hitSomething);
    void UnholdRope();
    void EndGestureSubscriptions();

    Engine::LayerMask _ropePointLayer;
    Engine::ObjectRef<Engine::Camera> _camera;
    Engine::ObjectRef<Engine::Component> _levelController;  // the level's LevelController
    Engine::ObjectRef<RopeGenerator> _ropeGenerator;
    Engine::ObjectRef<RopeBehaviour> _currentlyControlledRope;
    Engine::ObjectRef<RopePointBehaviour> _currentlyRopePoint;
    Engine::EventToken _pointerDownToken = 0, _dragToken = 0, _upToken = 0, _cutEndToken = 0;
};

}  // namespace CpiTemplate::Game::Scripts
