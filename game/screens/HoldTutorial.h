// HoldTutorial: the hand presses down and a ring grows under it, held, then both return; repeated
// until the player presses anywhere.
#pragma once

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "game/screens/TutorialBase.h"

namespace Game::Scripts::Utility::Tutorials {

class HoldTutorial final : public TutorialBase {
public:
    std::string TypeName() const override { return "HoldTutorial"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void Animate(std::function<void()> onComplete = nullptr, std::string text = "",
                 float speedMultiplier = 1.0f) override;
    void OnDestroy() override { _pointerDown.Reset(); }

    Engine::ObjectRef<Engine::RectTransform> holdPoint;

private:
    void OnPointerDown();

    Engine::Vec3 _initialScale{1, 1, 1};
    Engine::Subscription _pointerDown;
};

}  // namespace Game::Scripts::Utility::Tutorials
