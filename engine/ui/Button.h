// Button: a pressable UI element. A click (press and release on the button) raises OnClick and
// the calls bound in the scene file when the button is interactable (its own switch and every
// canvas group above it). While pressed and under the pointer the button and its children are
// drawn shrunk by PressedScale (1 turns that off, for buttons that animate themselves); a button
// that is not interactable is drawn with DisabledAlpha. A click plays ClickSound (a sound asset
// path such as "Sounds/ButtonPress"; none when empty).
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/UiCall.h"

namespace Engine {

class Button : public Component,
               public IPointerDownHandler,
               public IPointerUpHandler,
               public IPointerClickHandler,
               public IPointerEnterHandler,
               public IPointerExitHandler {
public:
    std::string TypeName() const override { return "Button"; }
    void Serialize(FieldVisitor& v) override;

    bool Interactable() const { return _interactable; }
    void SetInteractable(bool i) { _interactable = i; }
    // Its own switch, active and enabled, and allowed by the canvas groups above it.
    bool IsInteractable() const;

    Event<>& OnClick() { return _onClick; }
    std::vector<UiCall>& PersistentCalls() { return _onClickCalls; }

    // The button's own click handling: when interactable, raises OnClick and the bound calls.
    void Press();

    float PressedScale() const { return _pressedScale; }
    void SetPressedScale(float s) { _pressedScale = s; }
    float DisabledAlpha() const { return _disabledAlpha; }
    void SetDisabledAlpha(float a) { _disabledAlpha = a; }
    const std::string& ClickSound() const { return _clickSound; }
    void SetClickSound(std::string clip) { _clickSound = std::move(clip); }
    bool IsPressed() const { return _pressed; }
    bool IsHovered() const { return _hovered; }
    // The current press-feedback scale (eases toward PressedScale while held).
    float VisualScale() const { return _visualScale; }

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerClick(PointerEventData& e) override;
    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;

    void Update() override;
    void OnDisable() override;

private:
    bool _interactable = true;
    float _pressedScale = 0.9f;
    float _disabledAlpha = 0.5f;
    std::string _clickSound;
    std::vector<UiCall> _onClickCalls;
    Event<> _onClick;
    bool _pressed = false;
    bool _hovered = false;
    float _visualScale = 1;
};

}  // namespace Engine
