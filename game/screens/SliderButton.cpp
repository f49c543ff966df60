/*
 * Runs a two-state switch with one knob for each state and a fill image. Clicks and Initialize
 * both go through SetState, which first lets IsOpened swap the knobs and raise the events, then
 * moves the knobs and the fill, at once or by tween.
 */
#include "game/screens/SliderButton.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UiTweens.h"

namespace Game::ZorbetTemplates::UI::Common::Scripts::Views {

void SliderButton::Serialize(Engine::FieldVisitor& v) {
    v.Field("_activeImage", _activeImage);
    v.Field("_enabledPosition", _enabledPosition);
    v.Field("_enabledKnob", _enabledKnob);
    v.Field("_disabledPosition", _disabledPosition);
    v.Field("_disabledKnob", _disabledKnob);
    v.Field("_isEnabled", _isEnabled);
    v.Field("onClick", _onClickCalls);
    v.Field("onSwitchedOn", _onSwitchedOnCalls);
    v.Field("onSwitchedOff", _onSwitchedOffCalls);
}

void SliderButton::OnDestroy() { KillTweens(); }

// Raises the same events as a click, even when the state does not change, so listeners must bear
// being told a value they already have.
void SliderButton::Initialize(bool isEnabled) {
    _isEnabled = isEnabled;
    SetState(_isEnabled, true);
}

void SliderButton::OnPointerClick(Engine::PointerEventData&) { SwitchState(); }

void SliderButton::SwitchState() {
    _isEnabled = !_isEnabled;
    SetState(_isEnabled, false);
}

void SliderButton::KillTweens() {
    for (auto* knob : {_enabledKnob.Get(), _disabledKnob.Get()})
        if (knob) Engine::Tweens::Kill(knob);
    if (auto* image = _activeImage.Get()) Engine::Tweens::Kill(image);
}

void SliderButton::SetState(bool isEnabled, bool instant) {
    IsOpened(isEnabled);
    if (IsDestroying()) return;  // a handler of the events destroyed the switch
    Engine::Transform* target = (isEnabled ? _enabledPosition : _disabledPosition).Get();
    const float fill = isEnabled ? 1.0f : 0.0f;
    // Ends slides still running from an earlier switch, which would otherwise go on pulling the
    // knobs and the fill towards the old state.
    KillTweens();
    // Both knobs move, though only one is visible, so the hidden one is already in the right place
    // when the next switch swaps them.
    for (auto* knob : {_enabledKnob.Get(), _disabledKnob.Get()}) {
        if (!knob || !target) continue;
        if (instant) {
            // Only x is taken from the target; the knob keeps its own y and z.
            Engine::Vec3 p = knob->LocalPosition();
            p.x = target->LocalPosition().x;
            knob->SetLocalPosition(p);
        } else {
            Engine::Tweens::LocalMoveX(*knob, target->LocalPosition().x, KnobDuration);
        }
    }
    if (auto* image = _activeImage.Get()) {
        if (instant)
            image->SetFillAmount(fill);
        else
            Engine::Tweens::Fill(*image, fill, FillDuration);
    }
}

void SliderButton::IsOpened(bool status) {
    if (auto* on = _enabledKnob.Get()) on->GetSceneObject().SetActive(status);
    if (auto* off = _disabledKnob.Get()) off->GetSceneObject().SetActive(!status);
    // Any handler may destroy this switch, so the reference is checked after each round of calls
    // before a member is touched again. Order: OnClick, its scene calls, then the event and scene
    // calls of the new state.
    Engine::ObjectRef<SliderButton> self(this);
    OnClick.Raise();
    if (!self) return;
    Engine::InvokeUiCalls(_onClickCalls, GetSceneObject().Name());
    if (!self) return;
    if (status) {
        SwitchedOn.Raise();
        if (self) Engine::InvokeUiCalls(_onSwitchedOnCalls, GetSceneObject().Name());
    } else {
        SwitchedOff.Raise();
        if (self) Engine::InvokeUiCalls(_onSwitchedOffCalls, GetSceneObject().Name());
    }
}

}  // namespace Game::ZorbetTemplates::UI::Common::Scripts::Views

TW_REGISTER_COMPONENT(Game::ZorbetTemplates::UI::Common::Scripts::Views::SliderButton);
