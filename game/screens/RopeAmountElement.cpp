/*
 * Keeps a label and an icon in step with a shared rope variable. Awake records the resting scales
 * and subscribes; each change then runs Pop, which grows both parts and, once the label's tween
 * completes, writes the count and shrinks them.
 */
#include "game/screens/RopeAmountElement.h"

#include <string>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace CpiTemplate::Game::Scripts::Behaviours::UI {

TW_REGISTER_COMPONENT(CpiTemplate::Game::Scripts::Behaviours::UI::RopeAmountElement);

void RopeAmountElement::Serialize(Engine::FieldVisitor& v) {
    v.Field("_text", _text);
    v.Field("_ropeAmountVariable", _ropeAmountVariable);
    v.Field("_icon", _icon);
}

void RopeAmountElement::Awake() {
    // The resting scales must be read before the first Pop below starts to change them.
    if (auto* text = _text.Get()) _textScale = text->GetTransform().LocalScale();
    if (auto* icon = _icon.Get()) _iconScale = icon->GetTransform().LocalScale();
    if (auto* variable = _ropeAmountVariable.Get()) _changed = variable->CurrentValueChanged().Listen([this] { Pop(); });
    Pop();
}

void RopeAmountElement::OnEnable() { ShowCount(); }

void RopeAmountElement::ShowCount() {
    if (auto* variable = _ropeAmountVariable.Get(); variable && _text.Get())
        _text->SetText(std::to_string(variable->CurrentValue()) + "/" + std::to_string(variable->MaxValue));
}

void RopeAmountElement::OnDestroy() { _changed.Reset(); }

// Both directions scale from the stored resting size, not the current one, so pops in quick
// succession don't build up: a label at 1 aims for 1.2, then 1, however often it is hit.
void RopeAmountElement::Pop() {
    Engine::ObjectRef<RopeAmountElement> self(this);
    if (auto* icon = _icon.Get()) Engine::Tweens::Scale(icon->GetTransform(), _iconScale * PopScale, PopDuration);
    Engine::Text* text = _text.Get();
    if (!text) return;
    Engine::Tweens::Scale(text->GetTransform(), _textScale * PopScale, PopDuration).OnComplete([self] {
        RopeAmountElement* e = self.Get();
        if (!e) return;
        Engine::Text* label = e->_text.Get();
        e->ShowCount();
        if (auto* icon = e->_icon.Get()) Engine::Tweens::Scale(icon->GetTransform(), e->_iconScale, PopDuration);
        if (label) Engine::Tweens::Scale(label->GetTransform(), e->_textScale, PopDuration);
    });
}

}  // namespace CpiTemplate::Game::Scripts::Behaviours::UI
