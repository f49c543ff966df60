// ConsentOverlay: the privacy-consent notice. Its text carries links whose ids are the URLs
// (<link="https://...">privacy policy</link>); a click on a link opens that address in the
// system browser (http and https only). OK does nothing of its own.
#pragma once

#include "engine/ui/EventHandlers.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiCall.h"
#include "navigation/OverlayView.h"

namespace Game::ZorbetTemplates::UI::Common::Scripts::Views {

class ConsentOverlay : public ZorbetNavigation::Models::OverlayView,
                       public Engine::IPointerClickHandler,
                       public Engine::IUiCallTarget {
public:
    std::string TypeName() const override { return "ConsentOverlay"; }
    void Serialize(Engine::FieldVisitor& v) override {
        OverlayView::Serialize(v);
        v.Field("_linkText", _linkText);
    }

    void OnOkButtonClicked() {}
    void OnPointerClick(Engine::PointerEventData& e) override;
    // "OnOkButtonClicked".
    bool InvokeUiCall(std::string_view method) override;

private:
    Engine::ObjectRef<Engine::Text> _linkText;
};

}  // namespace Game::ZorbetTemplates::UI::Common::Scripts::Views
