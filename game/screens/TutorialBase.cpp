/*
 * Shows a tutorial object, waits for its IsClicked flag and then cleans up. Animate hands the
 * scheduler a condition and a completion, and OnFinish only sets the flag that the condition
 * reads.
 */
#include "game/screens/TutorialBase.h"

#include "engine/core/SceneObject.h"
#include "engine/tween/Tween.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "foundation/CoroutineController.h"

namespace Game::Scripts::Utility::Tutorials {

void TutorialBase::Serialize(Engine::FieldVisitor& v) {
    v.Field("HandImage", HandImage);
    v.Field("Text", Text);
}

void TutorialBase::Animate(std::function<void()> onComplete, std::string text, float speedMultiplier) {
    // Cleared first, or the flag left by an earlier run would end this one at once.
    IsClicked = false;
    GetSceneObject().SetActive(true);
    SpeedMultiplier = speedMultiplier;
    if (!text.empty())
        if (auto* label = Text.Get()) label->SetText(text);
    Engine::ObjectRef<TutorialBase> self(this);
    // A destroyed tutorial also meets the condition, so onComplete still runs and the caller is
    // not left waiting.
    ZorbetCoroutine::CoroutineController::DoAfterCondition(
        [self] { return !self || self->IsClicked; },
        [self, onComplete = std::move(onComplete)] {
            if (TutorialBase* t = self.Get()) {
                t->GetSceneObject().SetActive(false);
                if (auto* hand = t->HandImage.Get()) Engine::Tweens::Kill(&hand->GetTransform(), true);
            }
            if (onComplete) onComplete();
        });
}

void TutorialBase::OnFinish() { IsClicked = true; }

}  // namespace Game::Scripts::Utility::Tutorials
