// Minimal example contents of the framework and the controller of the navigation demo scene
// (Scenes/NavigationDemo): each example opens by initializing and activating itself and clearing
// IsSuccess; the popups close with the popup closing animation, the overlay with the overlay
// close. The asynchronous example's content never gets ready (nothing sets its flag), so it shows
// the loading overlay and closes itself when its time limit passes.
#pragma once

#include <string_view>

#include "engine/time/Routine.h"
#include "engine/ui/UiCall.h"
#include "navigation/AsyncPopupView.h"
#include "navigation/OverlayView.h"
#include "navigation/PanelView.h"
#include "navigation/PopupView.h"

namespace ZorbetNavigation::Demo {

class MyPanel : public Models::PanelView {
public:
    std::string TypeName() const override { return "MyPanel"; }
    using PanelView::Open;
    void Open(std::shared_ptr<Models::PanelParams> params) override;
};

class MyPopup : public Models::PopupView {
public:
    std::string TypeName() const override { return "MyPopup"; }
    using PopupView::Open;
    void Open(std::shared_ptr<Models::PopupParams> params) override;
};

class MyOverlay : public Models::OverlayView {
public:
    std::string TypeName() const override { return "MyOverlay"; }
    using OverlayView::Open;
    void Open(std::shared_ptr<Models::OverlayParams> params) override;
};

class MyAsyncPopup : public Models::AsyncPopupView {
public:
    std::string TypeName() const override { return "MyAsyncPopup"; }
    using AsyncPopupView::Open;
    void Open(std::shared_ptr<Models::PopupParams> params) override;
    Engine::Routine InitializeContent() override;

private:
    bool _initialized = false;
};

// The demo scene's buttons call these methods.
class NavigationDemoController : public Engine::Component, public Engine::IUiCallTarget {
public:
    std::string TypeName() const override { return "NavigationDemoController"; }
    void Serialize(Engine::FieldVisitor& v) override { v.Field("_startPanel", _startPanel); }
    // Opens the start panel.
    void Start() override;
    // QueuePopup, StackPopup, ForcePopup, AsyncPopup, OpenOverlay, CloseOverlay, ShowGamePanel, Back.
    bool InvokeUiCall(std::string_view method) override;

private:
    std::string _startPanel = "MainMenuPanel";
};

}  // namespace ZorbetNavigation::Demo
