// AdContentTypes: the content type of the ad template screens.
#pragma once

namespace Game::ZorbetTemplates::UI::Ad::Scripts::Models {

struct AdContentTypes {
    static constexpr const char* AdsNotReadyOverlay = "AdsNotReadyOverlay";
};

}  // namespace Game::ZorbetTemplates::UI::Ad::Scripts::Models
