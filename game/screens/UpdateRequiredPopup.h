// UpdateRequiredPopup: tells the player that this version is too old. OK opens the game's store
// page; the popup stays (it has no close button, so the back key leaves it up too).
#pragma once

#include "engine/ui/UiCall.h"
#include "navigation/PopupView.h"

namespace Game::ZorbetTemplates::UI::Common::Scripts::Views {

class UpdateRequiredPopup : public ZorbetNavigation::Models::PopupView, public Engine::IUiCallTarget {
public:
    std::string TypeName() const override { return "UpdateRequiredPopup"; }
    void OnOkButtonClicked();
    // "OnOkButtonClicked".
    bool InvokeUiCall(std::string_view method) override;
};

}  // namespace Game::ZorbetTemplates::UI::Common::Scripts::Views
