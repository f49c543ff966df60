/*
 * Turns pointer events into clicks and a press animation. A click goes through Press, which tests
 * interactability, plays the sound, raises the code event and then runs the calls bound in the
 * scene through InvokeUiCalls. The pointer handlers otherwise just set two flags, which Update
 * reads to ease the drawn scale.
 */
#include "engine/ui/Button.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/ComponentRegistry.h"
#include "engine/audio/Audio.h"
#include "engine/core/SceneObject.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"

namespace Engine {

TW_REGISTER_COMPONENT(Engine::Button);

void InvokeUiCalls(const std::vector<UiCall>& calls, std::string_view owner) {
    auto copy = calls;  // a call may change the list
    for (const UiCall& call : copy) {
        Component* c = call.target.Get();
        // The cast yields null for a null component too, so a missing target and one of the wrong
        // type share this warning, and the remaining calls still run.
        auto* target = dynamic_cast<IUiCallTarget*>(c);
        if (!target) {
            Log::Warning("[" + std::string(owner) + "]: the target of \"" + call.method +
                         "\" is missing or takes no calls");
            continue;
        }
        if (!target->InvokeUiCall(call.method))
            Log::Warning("[" + std::string(owner) + "]: " + c->TypeName() + " has no method \"" + call.method + "\"");
    }
}

void Button::Serialize(FieldVisitor& v) {
    v.Field("interactable", _interactable);
    v.Field("pressedScale", _pressedScale);
    v.Field("disabledAlpha", _disabledAlpha);
    v.Field("onClick", _onClickCalls);
    v.Field("clickSound", _clickSound);
}

bool Button::IsInteractable() const {
    return _interactable && IsActiveAndEnabled() && CanvasGroup::EffectOn(GetSceneObject()).interactable;
}

void Button::Press() {
    if (!IsInteractable()) return;
    if (!_clickSound.empty()) Audio::PlayOneShot(_clickSound);
    _onClick.Raise();
    if (!_onClickCalls.empty()) InvokeUiCalls(_onClickCalls, GetSceneObject().Name());
}

void Button::OnPointerDown(PointerEventData& e) {
    if (e.Button() != PointerButton::Left || !IsInteractable()) return;
    _pressed = true;
    // OnDisable clears this flag, and a pointer that stays on the same object gets no second enter
    // event, so the press sets it as well.
    _hovered = true;
}

void Button::OnPointerUp(PointerEventData& e) {
    if (e.Button() != PointerButton::Left) return;
    // No interactability test here, so a button switched off while held still lets go.
    _pressed = false;
}

void Button::OnPointerClick(PointerEventData& e) {
    if (e.Button() != PointerButton::Left) return;
    Press();
}

void Button::OnPointerEnter(PointerEventData&) { _hovered = true; }
void Button::OnPointerExit(PointerEventData&) { _hovered = false; }

void Button::Update() {
    float target = (_pressed && _hovered && IsInteractable()) ? _pressedScale : 1.0f;
    // Eases over about a tenth of a second of real time, whatever the time scale.
    float step = Time::UnscaledDeltaTime() * std::max(std::fabs(1.0f - _pressedScale), 1e-3f) / 0.1f;
    // With a pressed scale of 0.9 and a frame of 0.02 s the step is 0.02, so the distance of 0.1
    // takes five frames. The 1e-3 floor keeps the step above zero when the pressed scale is 1.
    _visualScale = Mathf::MoveTowards(_visualScale, target, step);
}

void Button::OnDisable() {
    // A disabled component gets no up or exit event, so the state is cleared here.
    _pressed = false;
    _hovered = false;
    _visualScale = 1;
}

}  // namespace Engine
