/*
 * Opens a panel by keeping its record, initializing the content and activating it at once, and
 * closes it without a transition.
 */
#include "navigation/PanelView.h"

#include "engine/assets/ComponentRegistry.h"

namespace ZorbetNavigation::Models {

void PanelView::Open(std::shared_ptr<PanelParams> params) {
    Initialize(std::move(params));
    InternalActivateContent();
}

void PanelView::OpenPanel(std::shared_ptr<PanelParams> params) {
    // Set before Open, so Parameters() already returns the new record during activation.
    _panelParams = params;
    Open(std::move(params));
}

void PanelView::ClosePanel() {
    Close();
    OnClosed();
}

}  // namespace ZorbetNavigation::Models

TW_REGISTER_COMPONENT(ZorbetNavigation::Models::PanelView);
