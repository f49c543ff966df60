// SliderButton: an on/off switch. A click flips it with an animation (the knobs slide to the
// enabled or disabled position in 0.5 s, the active image fills or empties in 0.58 s);
// Initialize sets a state at once. Every state set shows the knob of that state and raises
// OnClick, then SwitchedOn or SwitchedOff, in code and to the calls bound in the scene file
// ("onClick", "onSwitchedOn", "onSwitchedOff").
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Transform.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiCall.h"

namespace Game::ZorbetTemplates::UI::Common::Scripts::Views {

class SliderButton : public Engine::Component, public Engine::IPointerClickHandler {
public:
    std::string TypeName() const override { return "SliderButton"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void OnDestroy() override;

    void Initialize(bool isEnabled);
    // Shows the knob of `status` and raises the events of that state.
    void IsOpened(bool status);
    void OnPointerClick(Engine::PointerEventData& e) override;

    bool IsEnabled() const { return _isEnabled; }

    Engine::Event<> OnClick;
    Engine::Event<> SwitchedOn;
    Engine::Event<> SwitchedOff;

    static constexpr float KnobDuration = 0.5f;   ///< seconds
    static constexpr float FillDuration = 0.58f;  ///< seconds

private:
    void SwitchState();
    void SetState(bool isEnabled, bool instant);
    void KillTweens();

    Engine::ObjectRef<Engine::Image> _activeImage;
    Engine::ObjectRef<Engine::Transform> _enabledPosition;
    Engine::ObjectRef<Engine::Transform> _enabledKnob;
    Engine::ObjectRef<Engine::Transform> _disabledPosition;
    Engine::ObjectRef<Engine::Transform> _disabledKnob;
    bool _isEnabled = true;
    std::vector<Engine::UiCall> _onClickCalls;
    std::vector<Engine::UiCall> _onSwitchedOnCalls;
    std::vector<Engine::UiCall> _onSwitchedOffCalls;
};

}  // namespace Game::ZorbetTemplates::UI::Common::Scripts::Views
