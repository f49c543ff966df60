// NoAdsButtonElement: the button that would offer the purchase that removes ads, with its content
// object. It has no behaviour of its own: no ad layer exists.
#pragma once

#include "engine/core/Component.h"
#include "engine/ui/Button.h"

namespace Game::Scripts::UI {

class NoAdsButtonElement : public Engine::Component {
public:
    std::string TypeName() const override { return "NoAdsButtonElement"; }
    void Serialize(Engine::FieldVisitor& v) override {
        v.Field("_button", _button);
        v.Field("_content", _content);
    }

private:
    Engine::ObjectRef<Engine::Button> _button;
    Engine::ObjectRef<Engine::SceneObject> _content;
};

}  // namespace Game::Scripts::UI
