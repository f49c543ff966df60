/*
 * Handles the consent notice's inputs: a click is mapped to the link id under the pointer and
 * opened as a URL, with an empty id ignored, while the one known UI call name runs the OK handler.
 */
#include "game/screens/ConsentOverlay.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/platform/OpenUrl.h"

namespace Game::ZorbetTemplates::UI::Common::Scripts::Views {

void ConsentOverlay::OnPointerClick(Engine::PointerEventData& e) {
    auto* text = _linkText.Get();
    if (!text) return;
    const std::string url = text->LinkIdAt(e.Position());
    if (!url.empty()) Engine::OpenUrl(url);
}

bool ConsentOverlay::InvokeUiCall(std::string_view method) {
    if (method != "OnOkButtonClicked") return false;
    OnOkButtonClicked();
    return true;
}

}  // namespace Game::ZorbetTemplates::UI::Common::Scripts::Views

TW_REGISTER_COMPONENT(Game::ZorbetTemplates::UI::Common::Scripts::Views::ConsentOverlay);
