// NoInternetOverlay: says that the device is offline, and closes itself as soon as the
// reachability watcher reports a connection.
#pragma once

#include "engine/core/Event.h"
#include "navigation/OverlayView.h"

namespace Game::ZorbetTemplates::UI::Common::Scripts::Views {

class NoInternetOverlay : public ZorbetNavigation::Models::OverlayView {
public:
    std::string TypeName() const override { return "NoInternetOverlay"; }
    using OverlayView::Open;
    void Open(std::shared_ptr<ZorbetNavigation::Models::OverlayParams> params) override;
    void Close() override;
    void OnDestroy() override { _statusChanged.Reset(); }

private:
    void OnInternetStatusChanged(bool hasConnection);
    Engine::Subscription _statusChanged;
};

}  // namespace Game::ZorbetTemplates::UI::Common::Scripts::Views
