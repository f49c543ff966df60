// TutorialBase: one gesture tutorial (a hand animation on the screen). Animate shows it and waits,
// through the keyed scheduler, until the player's matching input sets IsClicked; then it hides
// itself, completes the hand's tweens and calls its completion. OnFinish ends it from outside.
// The finish takes effect on the next frame (the scheduler tests its condition once a frame).
#pragma once

#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace Game::Scripts::Utility::Tutorials {

class TutorialBase : public Engine::Component {
public:
    void Serialize(Engine::FieldVisitor& v) override;

    virtual void Animate(std::function<void()> onComplete = nullptr, std::string text = "",
                         float speedMultiplier = 1.0f);
    virtual void OnFinish();

    Engine::ObjectRef<Engine::RectTransform> HandImage;
    Engine::ObjectRef<Engine::Text> Text;
    float SpeedMultiplier = 1.0f;
    bool IsClicked = false;
};

}  // namespace Game::Scripts::Utility::Tutorials
