// RopePointBehaviour: an anchor point (its collider is on the anchor layer). It holds at most one
// rope, by the rope's start or by its end. A press on a free anchor starts a rope there; a rope
// released over a free anchor is tied to it. While a rope is dragged over a free anchor its ring
// pulses large; the ring's own small waves run only while the anchor is free.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/tween/Tween.h"

#include "engine/render/RingRenderer.h"

namespace CpiTemplate::Game::Scripts {

class RopeBehaviour;
class RopeGenerator;

class RopePointBehaviour final : public Engine::Component {
public:
    static constexpr float PulseScale = 3.0f;
    static constexpr float PulseHalfDuration = 0.25f;

    std::string TypeName() const override { return "RopePointBehaviour"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    RopeBehaviour* ConnectedRope() const { return _connectedRope.Get(); }
    Engine::Transform* Circle() const { return _circle.Get(); }
    Engine::Vec3 CircleScale() const { return _circleScale; }
    bool IsPulsing() const { return _scaleTween.IsActive(); }

    // Spawns a rope whose start is tied here; false when the budget is used up.
    bool StartRopeDrag(Engine::Vec2 inputPos, RopeBehaviour*& rope);
    // Takes back the rope dragged from here; false when the generator does not know it.
    bool StopRopeDrag();
    // Ties the end of `rope` here; false when this anchor already holds a rope.
    bool ConnectRope(RopeBehaviour* rope);
    // The ring grows to three times its size (0.25 s) and shrinks back (0.25 s). Every call kills
    // the running pulse where it stands and starts the growth again from there, already moving in
    // the frame of the call: while the finger moves over the anchor the ring keeps growing towards
    // three times its size and stays large.
    void ShowConnectPossible();

private:
    RopeGenerator* Generator();

    Engine::ObjectRef<Engine::Transform> _circle;
    Engine::Vec3 _circleScale{1, 1, 1};
    Engine::Sequence _scaleTween;
    Engine::ObjectRef<RopeGenerator> _ropeGenerator;
    Engine::ObjectRef<RopeBehaviour> _connectedRope;
    Engine::ObjectRef<Engine::RingRenderer> _ring;
    float _ringPulsePeriod = 0;
};

}  // namespace CpiTemplate::Game::Scripts
