/*
 * Plays one random word from a fixed list on a text label: it scales up, waits and scales down
 * again. Scene bindings come in through InvokeUiCall and code through ShootRandomWord, and both
 * work on the label that Label looks up once and keeps. Start hides the label's object, a shot
 * activates it, and the end of the shrink hides it again.
 */
#include "game/screens/SuccessWordsElement.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/tween/Tween.h"
#include "game/screens/ScreenRandom.h"

namespace Game::Scripts::UI {

const std::vector<std::string> SuccessWordsElement::Words = {"Great", "Excellent", "Perfect", "Amazing", "VeryGood"};

Engine::Text* SuccessWordsElement::Label() {
    if (!_text) _text.Reset(GetComponent<Engine::Text>());
    return _text.Get();
}

void SuccessWordsElement::Start() {
    if (auto* label = Label()) label->GetSceneObject().SetActive(false);
}

bool SuccessWordsElement::InvokeUiCall(std::string_view method) {
    if (method != "ShootRandomWord") return false;
    ShootRandomWord();
    return true;
}

void SuccessWordsElement::ShootRandomWord(std::function<void()> onStartAction, std::function<void()> onCompleteAction) {
    Engine::Text* label = Label();
    if (!label) return;
    // The index relies on Range excluding its upper bound: five words give 0 to 4.
    label->SetText(Words[static_cast<std::size_t>(Helpers::ScreenRandom::Range(0, static_cast<int>(Words.size())))]);
    Engine::Transform& t = label->GetTransform();
    // Scaled to zero before activation, so the word does not show at full size first.
    t.SetLocalScale(Engine::Vec3::Zero());
    label->GetSceneObject().SetActive(true);
    Engine::Tweens::Kill(&t);
    // The callbacks run later, when the label may be gone, so they test a reference instead of
    // keeping a raw pointer.
    Engine::ObjectRef<Engine::Transform> ref(&t);
    Engine::Tweens::Scale(t, 1.0f, 0.5f)
        .SetEase(Engine::Ease::OutBack)
        .OnStart([onStartAction] {
            if (onStartAction) onStartAction();
        })
        .OnComplete([ref, onCompleteAction] {
            if (!ref) return;
            Engine::Tweens::Scale(*ref, 0.0f, 0.5f)
                .SetEase(Engine::Ease::InBack)
                .SetDelay(1.0f)
                .OnComplete([ref, onCompleteAction] {
                    if (onCompleteAction) onCompleteAction();
                    if (ref) ref->GetSceneObject().SetActive(false);
                });
        });
}

}  // namespace Game::Scripts::UI

TW_REGISTER_COMPONENT(Game::Scripts::UI::SuccessWordsElement);
