// MovingCoinAnimator: the coin flight from a reward into the coin counter. Every coin bursts out
// to a random spot around the start point, then flies to the target; the first arrival and the
// last arrival each call back once.
#pragma once

#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"

namespace Game::Scripts::UI {

class MovingCoinAnimator : public Engine::Component {
public:
    using Callback = std::function<void()>;

    std::string TypeName() const override { return "MovingCoinAnimator"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void Start() override;

    void Move(Callback onFirstCoinCollected = nullptr, Callback onLastCoinCollected = nullptr);
    // Moves the target point onto `target`'s world position.
    void SetTargetPosition(Engine::Transform& target);
    void SetInitialTransform(Engine::Transform* rect) { _initialTransform.Reset(rect); }
    float GetDuration() const { return duration; }

    const std::vector<Engine::ObjectRef<Engine::Transform>>& Coins() const { return _coins; }

private:
    void CoinArrived(std::size_t index);

    std::vector<Engine::ObjectRef<Engine::Transform>> _coins;
    Engine::ObjectRef<Engine::Transform> _targetPosition;
    float duration = 1;
    Engine::ObjectRef<Engine::Transform> _initialTransform;
    Engine::Vec3 _targetPositionOffset{};
    Callback _onFirstCoinCollected;
    Callback _onLastCoinCollected;
};

}  // namespace Game::Scripts::UI
