// NoAdsPopup: offers the purchase that removes ads, with its button and the no-ads element; the
// plain popup behaviour only (no purchase layer exists).
#pragma once

#include "engine/ui/Button.h"
#include "game/screens/NoAdsButtonElement.h"
#include "navigation/PopupView.h"

namespace Game::ZorbetTemplates::UI::Ad::Scripts::Views {

class NoAdsPopup : public ZorbetNavigation::Models::PopupView {
public:
    std::string TypeName() const override { return "NoAdsPopup"; }
    void Serialize(Engine::FieldVisitor& v) override {
        PopupView::Serialize(v);
        v.Field("_button", _button);
        v.Field("_noAdsElement", _noAdsElement);
    }

private:
    Engine::ObjectRef<Engine::Button> _button;
    Engine::ObjectRef<Game::Scripts::UI::NoAdsButtonElement> _noAdsElement;
};

}  // namespace Game::ZorbetTemplates::UI::Ad::Scripts::Views
