/*
 * Ties a subscription to the time the overlay is open: Open starts listening for connection
 * changes, Close stops it.
 */
#include "game/screens/NoInternetOverlay.h"

#include "engine/assets/ComponentRegistry.h"
#include "foundation/InternetConnectionController.h"

namespace Game::ZorbetTemplates::UI::Common::Scripts::Views {

void NoInternetOverlay::Open(std::shared_ptr<ZorbetNavigation::Models::OverlayParams> params) {
    OverlayView::Open(std::move(params));
    _statusChanged = ZorbetUtils::InternetConnectionController::StatusChanged().Listen(
        [this](bool hasConnection) { OnInternetStatusChanged(hasConnection); });
}

void NoInternetOverlay::Close() {
    OverlayView::Close();
    _statusChanged.Reset();
}

// A report of no connection changes nothing; the overlay stays up until a later report is true.
void NoInternetOverlay::OnInternetStatusChanged(bool hasConnection) {
    if (hasConnection) Close();
}

}  // namespace Game::ZorbetTemplates::UI::Common::Scripts::Views

TW_REGISTER_COMPONENT(Game::ZorbetTemplates::UI::Common::Scripts::Views::NoInternetOverlay);
