// IDFAAuthorizationOverlayParams: what the tracking-permission screen is opened with: whether the
// request comes at start-up and whether it is the first one.
#pragma once

#include <string>

#include "navigation/Models.h"

namespace Game::ZorbetTemplates::UI::Common::Scripts::Models {

class IDFAAuthorizationOverlayParams : public ZorbetNavigation::Models::OverlayParams {
public:
    IDFAAuthorizationOverlayParams(bool openedAtStart, bool isInitial, std::string contentType, bool ignoreCloseButton,
                                   bool showBackgroundImage, bool animationEnabled)
        : OverlayParams(std::move(contentType), ignoreCloseButton, showBackgroundImage, animationEnabled),
          OpenedAtStart(openedAtStart),
          IsInitial(isInitial) {}

    bool OpenedAtStart = false;
    bool IsInitial = false;
};

}  // namespace Game::ZorbetTemplates::UI::Common::Scripts::Models
