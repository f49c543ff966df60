// TapTutorial: the hand pulses (shrinks to 0.8 and back, 0.6 s / speed each way) until the
// player presses anywhere.
#pragma once

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "game/screens/TutorialBase.h"

namespace Game::Scripts::Utility::Tutorials {

class TapTutorial final : public TutorialBase {
public:
    static constexpr float PulseDuration = 0.6f;

    std::string TypeName() const override { return "TapTutorial"; }
    void Animate(std::function<void()> onComplete = nullptr, std::string text = "",
                 float speedMultiplier = 1.0f) override;
    void OnDestroy() override { _pointerDown.Reset(); }

private:
    void OnPointerDown();

    Engine::Vec3 _initialScale{1, 1, 1};
    Engine::Subscription _pointerDown;
};

}  // namespace Game::Scripts::Utility::Tutorials
