/*
 * Plays a looping press-and-hold hint with the hand image and an optional hold point, and ends it
 * at the first pointer press. Animate starts the base tutorial, listens for the press and builds
 * the loop; OnPointerDown finishes through the base and restores the hand's scale.
 */
#include "game/screens/HoldTutorial.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/tween/Tween.h"
#include "engine/ui/RectTransform.h"
#include "game/input/InputController.h"

namespace Game::Scripts::Utility::Tutorials {

TW_REGISTER_COMPONENT(Game::Scripts::Utility::Tutorials::HoldTutorial);

void HoldTutorial::Serialize(Engine::FieldVisitor& v) {
    TutorialBase::Serialize(v);
    v.Field("holdPoint", holdPoint);
}

void HoldTutorial::Animate(std::function<void()> onComplete, std::string text, float speedMultiplier) {
    TutorialBase::Animate(std::move(onComplete), std::move(text), 1.0f);
    Engine::RectTransform* hand = HandImage.Get();
    if (!hand) return;
    Engine::Transform& h = hand->GetTransform();
    h.SetLocalScale(_initialScale);
    _pointerDown = Game::Scripts::Helpers::InputController::PointerDown.Listen([this](Engine::Vec2) { OnPointerDown(); });
    const float speed = speedMultiplier;
    // At speed 1 a cycle with a hold point takes 0.9 + 0.9 + 0.5 + 0.6 = 2.9 seconds. The 0.5
    // delay is not divided by speed, so speed 2 gives 0.45 + 0.45 + 0.5 + 0.3 = 1.7.
    Engine::Sequence s = Engine::Tweens::NewSequence();
    s.Append(Engine::Tweens::Scale(h, _initialScale * 0.9f, 0.9f / speed).SetEase(Engine::Ease::Linear));
    if (auto* point = holdPoint.Get()) {
        Engine::Transform& p = point->GetTransform();
        s.Append(Engine::Tweens::Scale(p, _initialScale * 1.5f, 0.9f / speed).SetEase(Engine::Ease::Linear));
        s.Append(Engine::Tweens::Scale(h, _initialScale, 0.6f / speed).SetEase(Engine::Ease::Linear).SetDelay(0.5f));
        // Joined with the same delay and duration, so hand and point shrink back together.
        s.Join(Engine::Tweens::Scale(p, _initialScale, 0.6f / speed).SetEase(Engine::Ease::Linear).SetDelay(0.5f));
    } else {
        s.Append(Engine::Tweens::Scale(h, _initialScale, 0.6f / speed).SetEase(Engine::Ease::Linear).SetDelay(0.5f));
    }
    s.SetTarget(&h);
    s.SetLoops(-1);
}

void HoldTutorial::OnPointerDown() {
    // Dropped first, so a further press cannot finish the tutorial twice.
    _pointerDown.Reset();
    OnFinish();
    if (auto* hand = HandImage.Get()) hand->GetTransform().SetLocalScale(_initialScale);
}

}  // namespace Game::Scripts::Utility::Tutorials
