// RopeAmountElement: the HUD's rope counter ("2/3"). It shows the shared rope budget and pops on
// every change: label and icon grow by a fifth in 0.2 s, the new count appears at the peak, and
// both shrink back in 0.2 s. Whenever the element is enabled (the HUD opening over a new level) it
// shows the count at once, so the HUD never shows another level's budget.
#pragma once

#include "engine/assets/AssetDatabase.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "game/ropes/RopeAmountVariable.h"

#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace CpiTemplate::Game::Scripts::Behaviours::UI {

class RopeAmountElement final : public Engine::Component {
public:
    static constexpr float PopScale = 1.2f;
    static constexpr float PopDuration = 0.2f;

    std::string TypeName() const override { return "RopeAmountElement"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;

    Engine::Text* Label() const { return _text.Get(); }
    Models::RopeAmountVariable* Variable() const { return _ropeAmountVariable.Get(); }

private:
    void Pop();
    void ShowCount();

    Engine::ObjectRef<Engine::Text> _text;
    Engine::AssetRef<Models::RopeAmountVariable> _ropeAmountVariable;
    Engine::ObjectRef<Engine::Image> _icon;
    Engine::Vec3 _textScale{1, 1, 1};
    Engine::Vec3 _iconScale{1, 1, 1};
    Engine::Subscription _changed;
};

}  // namespace CpiTemplate::Game::Scripts::Behaviours::UI
