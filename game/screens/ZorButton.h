// ZorButton: a button that shrinks to 0.9 while it is held (a 0.2 s scale tween) and clicks when
// the pointer is released over it; a press that slides off the button gives no click and scales
// back as the pointer leaves. The engine's own click notification is ignored, so one release
// gives one click.
#pragma once

#include "engine/ui/Button.h"

namespace Game::ZorbetTemplates::UI::Common::Scripts::Views {

class ZorButton : public Engine::Button {
public:
    std::string TypeName() const override { return "ZorButton"; }
    void Awake() override;
    void OnDisable() override;

    void OnPointerDown(Engine::PointerEventData& e) override;
    void OnPointerUp(Engine::PointerEventData& e) override;
    void OnPointerClick(Engine::PointerEventData& e) override;
    void OnPointerEnter(Engine::PointerEventData& e) override;
    void OnPointerExit(Engine::PointerEventData& e) override;

    bool IsTargeted() const { return _isTargeted; }
    bool IsPressedDown() const { return _isPressed; }

    static constexpr float PressedScale = 0.9f;
    static constexpr float ScaleDuration = 0.2f;  ///< seconds

private:
    void EndInteraction();

    bool _isTargeted = false;
    bool _isPressed = false;
};

}  // namespace Game::ZorbetTemplates::UI::Common::Scripts::Views
