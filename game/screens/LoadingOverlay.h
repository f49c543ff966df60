// LoadingOverlay: a "please wait" notice over everything, with the plain overlay behaviour.
#pragma once

#include "navigation/OverlayView.h"

namespace Game::ZorbetTemplates::UI::Common::Scripts::Views {

class LoadingOverlay : public ZorbetNavigation::Models::OverlayView {
public:
    std::string TypeName() const override { return "LoadingOverlay"; }
};

}  // namespace Game::ZorbetTemplates::UI::Common::Scripts::Views
