// EnemyRagdollBehaviour: makes an enemy figure lunge once, 2 seconds of real time after the
// release, by an impulse on its hands along the line from a random stick figure to itself
// (a negative _jumpForce lunges towards it). A dead enemy never lunges. The wait is counted in
// physics steps (each stands for its step of game time over the time scale), so the lunge comes
// in the same step after the release at any frame rate; the target is drawn from the level's own
// random numbers.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace Engine {
class Rigidbody;
}

namespace Game::Scripts::Ragdolls {

class RagdollController;

class EnemyRagdollBehaviour final : public Engine::Component {
public:
    static constexpr float LungeDelay = 2.0f;

    std::string TypeName() const override { return "EnemyRagdollBehaviour"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;
    void FixedUpdate() override;

    void OnRagdollsSlowed(bool slowed);
    // The lunge itself (normally 2 s after the release); returns whether it pushed.
    bool Lunge();

    float JumpForce() const { return _jumpForce; }
    void SetJumpForce(float f) { _jumpForce = f; }
    std::vector<Engine::ObjectRef<Engine::Rigidbody>>& Hands() { return _hands; }
    int LungeCount() const { return _lunges; }

private:
    float _jumpForce = -6;
    std::vector<Engine::ObjectRef<Engine::Rigidbody>> _hands;
    Engine::ObjectRef<Engine::Component> _stickmanList;
    Engine::ObjectRef<RagdollController> _self;
    int _lunges = 0;
    std::vector<float> _lungesDue;  // s of real time left before each pending lunge
    Engine::Subscription _slowed;
};

}  // namespace Game::Scripts::Ragdolls
