/*
 * Supplies the demo scene's example contents and the controller behind its buttons. The four Open
 * overrides take the same steps: store the record, activate the object, clear the result, so
 * closing reports false unless something sets IsSuccess later. The controller opens the start
 * panel, then maps method names to calls on the panel, popup and overlay managers.
 */
#include "navigation/Demo.h"

#include "engine/assets/ComponentRegistry.h"
#include "navigation/Nav.h"
#include "navigation/OverlayManager.h"
#include "navigation/PanelManager.h"
#include "navigation/PopupManager.h"

namespace ZorbetNavigation::Demo {

using Models::NavigationType;

void MyPanel::Open(std::shared_ptr<Models::PanelParams> params) {
    Initialize(std::move(params));
    InternalActivateContent();
    IsSuccess = false;
}

void MyPopup::Open(std::shared_ptr<Models::PopupParams> params) {
    Initialize(std::move(params));
    InternalActivateContent();
    IsSuccess = false;
}

void MyOverlay::Open(std::shared_ptr<Models::OverlayParams> params) {
    Initialize(std::move(params));
    InternalActivateContent();
    IsSuccess = false;
}

void MyAsyncPopup::Open(std::shared_ptr<Models::PopupParams> params) {
    Initialize(std::move(params));
    InternalActivateContent();
    IsSuccess = false;
}

// Checks the flag every 0.1 seconds. The task cannot finish while it is false, so AsyncPopupView
// keeps the popup hidden.
Engine::Routine MyAsyncPopup::InitializeContent() {
    while (!_initialized) co_yield Engine::WaitForSecondsRealtime(0.1);
}

void NavigationDemoController::Start() {
    // An empty name leaves the scene without a start panel.
    if (auto* panels = Nav::Panel(); panels && !_startPanel.empty()) panels->ChangePanel(_startPanel);
}

// Returns false only for an unknown name; a known one whose manager is missing does nothing and
// still returns true.
bool NavigationDemoController::InvokeUiCall(std::string_view method) {
    auto* popups = Nav::Popup();
    auto* panels = Nav::Panel();
    auto* overlays = Nav::Overlay();
    if (method == "QueuePopup") {
        if (popups) popups->Register(std::make_shared<Models::PopupParams>("MyPopup", NavigationType::Queue));
    } else if (method == "StackPopup") {
        if (popups) popups->Register(std::make_shared<Models::PopupParams>("MyPopup", NavigationType::Stack));
    } else if (method == "ForcePopup") {
        // The third argument is all that separates this from StackPopup.
        if (popups) popups->Register(std::make_shared<Models::PopupParams>("MyPopup", NavigationType::Stack, true));
    } else if (method == "AsyncPopup") {
        // The 3 becomes WaitTimeInSeconds, so the popup gives up about three seconds after
        // OpenPopup sets the deadline.
        if (popups) popups->Register(std::make_shared<Models::AsyncPopupParams>("MyAsyncPopup", 3));
    } else if (method == "OpenOverlay") {
        if (overlays) overlays->Open(std::string("NoticeOverlay"));
    } else if (method == "CloseOverlay") {
        if (overlays) overlays->Close();
    } else if (method == "ShowGamePanel") {
        if (panels) panels->ChangePanel(std::string("GamePanel"));
    } else if (method == "Back") {
        Nav::HandleEscapeButton();
    } else {
        return false;
    }
    return true;
}

}  // namespace ZorbetNavigation::Demo

TW_REGISTER_COMPONENT(ZorbetNavigation::Demo::MyPanel);
TW_REGISTER_COMPONENT(ZorbetNavigation::Demo::MyPopup);
TW_REGISTER_COMPONENT(ZorbetNavigation::Demo::MyOverlay);
TW_REGISTER_COMPONENT(ZorbetNavigation::Demo::MyAsyncPopup);
TW_REGISTER_COMPONENT(ZorbetNavigation::Demo::NavigationDemoController);
