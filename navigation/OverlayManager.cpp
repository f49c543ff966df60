/*
 * Shows overlays by pairing the manager base's bookkeeping with the overlay's own opening and
 * closing. Opening initializes the record first and then passes it to the view that has become
 * active. Closing runs the base step and then the view's Close, which with animation on returns
 * before the overlay has shrunk.
 */
#include "navigation/OverlayManager.h"

#include "engine/assets/ComponentRegistry.h"

namespace ZorbetNavigation {

using Models::ContentBase;
using Models::OverlayParams;

ContentBase* OverlayManager::Open(const std::string& contentType) {
    if (ActiveView) {
        _log.Error("Can NOT open " + contentType + " overlay because " + ActiveView->ContentType + " is ALREADY active!");
        return nullptr;
    }
    return Open(std::make_shared<OverlayParams>(contentType, false, true, true));
}

ContentBase* OverlayManager::Open(std::shared_ptr<OverlayParams> params) {
    _log.Debug("Opening Overlay: " + (params ? params->ContentType : std::string()));
    if (!Initialize(params)) return nullptr;
    if (auto* overlay = ActiveOverlayView()) overlay->OpenOverlay(params);
    return ActiveOverlayView();
}

Models::OverlayView* OverlayManager::GetOverlayView(const std::string& contentType) {
    // Null when the type is defined but its content is not an OverlayView.
    return dynamic_cast<Models::OverlayView*>(Definitions().At(contentType).Get());
}

void OverlayManager::CloseButtonClicked() {
    if (auto* overlay = ActiveOverlayView())
        overlay->CloseButtonClicked();
    else
        _log.Error("ActivePopupView is NULL!");
}

void OverlayManager::Close() {
    ContentManagerBase::Close();
    if (auto* overlay = ActiveOverlayView()) {
        _log.Debug("Closing Overlay: " + overlay->ContentType);
        overlay->Close();
    }
}

void OverlayManager::ContentClosed(bool isSuccess) {
    if (auto* overlay = ActiveOverlayView()) {
        // Recorded ahead of the base call, so it does not depend on what that call leaves in
        // ActiveView.
        PreviousOverlayView.Reset(overlay);
        _log.Debug("Overlay Closed: " + overlay->ContentType);
    }
    ContentManagerBase::ContentClosed(isSuccess);
}

}  // namespace ZorbetNavigation

TW_REGISTER_COMPONENT(ZorbetNavigation::OverlayManager);
