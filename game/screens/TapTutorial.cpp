/*
 * Pulses the hand in an endless loop until the first press. Animate lets the base class show the
 * object and wait for IsClicked, then listens for a press; OnPointerDown sets that flag through
 * OnFinish, and the base class's waiting callback does the hiding.
 */
#include "game/screens/TapTutorial.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/tween/Tween.h"
#include "engine/ui/RectTransform.h"
#include "game/input/InputController.h"

namespace Game::Scripts::Utility::Tutorials {

TW_REGISTER_COMPONENT(Game::Scripts::Utility::Tutorials::TapTutorial);

void TapTutorial::Animate(std::function<void()> onComplete, std::string text, float speedMultiplier) {
    TutorialBase::Animate(std::move(onComplete), std::move(text), 1.0f);
    Engine::RectTransform* hand = HandImage.Get();
    if (!hand) return;
    Engine::Transform& t = hand->GetTransform();
    t.SetLocalScale(_initialScale);
    _pointerDown = Game::Scripts::Helpers::InputController::PointerDown.Listen([this](Engine::Vec2) { OnPointerDown(); });
    // The multiplier divides the time, so 2 gives 0.3 s each way and zero is not usable.
    Engine::Tweens::Scale(t, t.LocalScale() * 0.8f, PulseDuration / speedMultiplier)
        .SetEase(Engine::Ease::Linear)
        .SetLoops(-1, Engine::LoopType::Yoyo);
}

void TapTutorial::OnPointerDown() {
    _pointerDown.Reset();
    OnFinish();
    if (auto* hand = HandImage.Get()) hand->GetTransform().SetLocalScale(_initialScale);
}

}  // namespace Game::Scripts::Utility::Tutorials
