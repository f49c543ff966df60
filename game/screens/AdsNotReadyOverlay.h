// AdsNotReadyOverlay: says that no ad can be shown right now, with the plain overlay behaviour.
#pragma once

#include "navigation/OverlayView.h"

namespace Game::ZorbetTemplates::UI::Ad::Scripts::Views {

class AdsNotReadyOverlay : public ZorbetNavigation::Models::OverlayView {
public:
    std::string TypeName() const override { return "AdsNotReadyOverlay"; }
};

}  // namespace Game::ZorbetTemplates::UI::Ad::Scripts::Views
