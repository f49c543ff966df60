// CommonUiController: opens the common screens in answer to GM events, for the whole process.
// At application start it listens to the GM controller's UpdateRequired (puts the
// "UpdateRequiredPopup" on the popup stack) and to the tracking controller's request for the
// game's own permission screen (opens the "IDFAAuthorizationOverlay", or, while another overlay
// is up, waits until an overlay closes and opens it then).
#pragma once

#include <string>

namespace Game::ZorbetTemplates::UI::Common::Scripts::Controllers {

class CommonUiController {
public:
    // The application-start hook; subscribing twice does nothing.
    static void OnApplicationStart();

    static void OnUpdateRequired();
    static void OnIDFACustomUiAuthorizationInitiated(bool openedAtStart, bool isInitial);
    static void OverlayOnClosed(const std::string& contentType);

    // The flags of the last permission request.
    static bool OpenedAtStart() { return _openedAtStart; }
    static bool IsInitial() { return _isInitial; }
    // Whether a permission request waits for an overlay to close.
    static bool IsWaitingForOverlay();

private:
    static void OpenPermissionOverlay();

    static inline bool _openedAtStart = false;
    static inline bool _isInitial = false;
};

}  // namespace Game::ZorbetTemplates::UI::Common::Scripts::Controllers
