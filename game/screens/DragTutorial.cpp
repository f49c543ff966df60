/*
 * Moves the hand along the path points until the first drag. Animate passes the text and callback
 * to the base, gathers the points that are set, subscribes to the drag event and starts an endless
 * path tween.
 */
#include "game/screens/DragTutorial.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/tween/Tween.h"
#include "engine/ui/RectTransform.h"
#include "game/input/InputController.h"

namespace Game::Scripts::Utility::Tutorials {

TW_REGISTER_COMPONENT(Game::Scripts::Utility::Tutorials::DragTutorial);

void DragTutorial::Serialize(Engine::FieldVisitor& v) {
    TutorialBase::Serialize(v);
    v.Field("_pathTransforms", _pathTransforms);
}

void DragTutorial::Animate(std::function<void()> onComplete, std::string text, float speedMultiplier) {
    TutorialBase::Animate(std::move(onComplete), std::move(text), 1.0f);
    (void)speedMultiplier;  // the path always takes the same time
    Engine::RectTransform* hand = HandImage.Get();
    std::vector<Engine::Vec3> points;
    for (auto& p : _pathTransforms)
        if (p) points.push_back(p->Position());
    // Subscribed before the early returns, so a drag ends the tutorial even without a hand or
    // points. The listener captures a bare pointer, which is why OnDestroy resets the
    // subscription.
    _dragBegin = Game::Scripts::Helpers::InputController::DragBegin.Listen([this](Engine::Vec3) { OnDragBegin(); });
    if (!hand || points.empty()) return;
    hand->GetTransform().SetPosition(points.front());
    if (points.size() < 2) return;
    Engine::Transform& h = hand->GetTransform();
    Engine::Tweens::Path(h, std::vector<Engine::Vec3>(points.begin() + 1, points.end()), PathDuration)
        .SetEase(Engine::Ease::Linear)
        .SetLoops(-1, Engine::LoopType::Restart);
}

void DragTutorial::OnDragBegin() {
    // Reset first, so further drags do not finish the tutorial again.
    _dragBegin.Reset();
    OnFinish();
}

}  // namespace Game::Scripts::Utility::Tutorials
