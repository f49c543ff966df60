/*
 * Tracks press and hover separately and clicks on release only when both hold. Pointer down starts
 * the shrink, while release and exit both go through EndInteraction, which drops the press and
 * scales back.
 */
#include "game/screens/ZorButton.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/tween/Tween.h"

namespace Game::ZorbetTemplates::UI::Common::Scripts::Views {

void ZorButton::Awake() {
    // The button animates its own scale; the engine button's drawn shrink stays off.
    SetPressedScale(1.0f);
}

// The button may be disabled in mid-press, so press, hover and scale are reset here. The tween is
// killed first, or it could overwrite the restored scale.
void ZorButton::OnDisable() {
    Button::OnDisable();
    Engine::Tweens::Kill(&GetSceneObject().GetTransform());
    _isPressed = false;
    _isTargeted = false;
    GetSceneObject().GetTransform().SetLocalScale({1, 1, 1});
}

void ZorButton::OnPointerDown(Engine::PointerEventData&) {
    if (!IsInteractable()) return;
    _isPressed = true;
    auto& t = GetSceneObject().GetTransform();
    Engine::Tweens::Kill(&t);
    Engine::Tweens::Scale(t, PressedScale, ScaleDuration);
}

void ZorButton::OnPointerUp(Engine::PointerEventData&) {
    // Press must come before EndInteraction, which clears _isPressed.
    if (_isPressed && _isTargeted) Press();
    EndInteraction();
}

void ZorButton::OnPointerClick(Engine::PointerEventData&) {}

void ZorButton::OnPointerEnter(Engine::PointerEventData&) { _isTargeted = true; }

void ZorButton::OnPointerExit(Engine::PointerEventData&) {
    _isTargeted = false;
    EndInteraction();
}

void ZorButton::EndInteraction() {
    _isPressed = false;
    // EndInteraction also runs straight after Press, whose click handlers may have begun
    // destroying this button.
    if (IsDestroying()) return;
    auto& t = GetSceneObject().GetTransform();
    Engine::Tweens::Kill(&t);
    Engine::Tweens::Scale(t, 1.0f, ScaleDuration);
}

}  // namespace Game::ZorbetTemplates::UI::Common::Scripts::Views

TW_REGISTER_COMPONENT(Game::ZorbetTemplates::UI::Common::Scripts::Views::ZorButton);
