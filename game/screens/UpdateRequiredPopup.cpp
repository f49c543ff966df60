/*
 * Connects the popup's OK binding to the call that opens the store page.
 */
#include "game/screens/UpdateRequiredPopup.h"

#include "engine/assets/ComponentRegistry.h"
#include "gm/ZorGm.h"

namespace Game::ZorbetTemplates::UI::Common::Scripts::Views {

void UpdateRequiredPopup::OnOkButtonClicked() { ZorbetGM::ZorGm::OpenStorePage(); }

// The name is matched as text, so renaming the method alone leaves scene bindings on the old
// string.
bool UpdateRequiredPopup::InvokeUiCall(std::string_view method) {
    if (method != "OnOkButtonClicked") return false;
    OnOkButtonClicked();
    return true;
}

}  // namespace Game::ZorbetTemplates::UI::Common::Scripts::Views

TW_REGISTER_COMPONENT(Game::ZorbetTemplates::UI::Common::Scripts::Views::UpdateRequiredPopup);
