// GameContentTypes: the content types of the game's own screens.
#pragma once

namespace Game::Scripts::Models {

struct GameContentTypes {
    static constexpr const char* GameOverPanel = "GameOverPanel";
    static constexpr const char* InGamePanel = "InGamePanel";
    static constexpr const char* LoadingPanel = "LoadingPanel";
    static constexpr const char* NoAdsPopup = "NoAdsPopup";
    static constexpr const char* SettingsPopup = "SettingsPopup";
    static constexpr const char* ConsentOverlay = "ConsentOverlay";
};

}  // namespace Game::Scripts::Models
