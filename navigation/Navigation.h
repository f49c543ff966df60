// The screen navigation framework: every screen of the UI is a content (a panel, a popup or an
// overlay) that sits inactive in the scene and is registered with its manager under a content
// type. PanelManager changes full-screen pages, PopupManager shows modal windows one after the
// other from a wait list (queue or stack, per-panel blacklists, forced showing, restore),
// OverlayManager shows the topmost layer, BlackenManager dims what lies behind the active popup
// or overlay, and Nav is the facade that reaches the three managers and handles the back key.
//
//   Nav::Panel()->ChangePanel("GameOverPanel");
//   Nav::Popup()->Register(std::make_shared<PopupParams>("SettingsPopup", NavigationType::Queue));
//   Nav::Overlay()->Open("NoInternetOverlay");
#pragma once

#include "navigation/AsyncPopupView.h"
#include "navigation/BlackenManager.h"
#include "navigation/ContentBase.h"
#include "navigation/ContentManagerBase.h"
#include "navigation/Models.h"
#include "navigation/Nav.h"
#include "navigation/OverlayManager.h"
#include "navigation/OverlayView.h"
#include "navigation/PanelManager.h"
#include "navigation/PanelView.h"
#include "navigation/PopupManager.h"
#include "navigation/PopupView.h"
