// Nav: the facade through which all code reaches the panel, popup and overlay managers, and the
// back-key rule of the UI (close the popup, go back to the main menu where the scene has one,
// press twice within one second on the main menu to quit). QenNavigation is the scene component that holds the three
// managers for the scene's designers; on the desktop it also turns the Escape key (the device's
// back key) into Nav::HandleEscapeButton().
#pragma once

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Object.h"
#include "foundation/DateTimeExtensions.h"
#include "navigation/OverlayManager.h"
#include "navigation/PanelManager.h"
#include "navigation/PopupManager.h"

namespace ZorbetNavigation {

class QenNavigation : public Engine::Component {
public:
    std::string TypeName() const override { return "QenNavigation"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void Update() override;

    Engine::ObjectRef<ZorbetNavigation::PanelManager> PanelManager;
    Engine::ObjectRef<ZorbetNavigation::PopupManager> PopupManager;
    Engine::ObjectRef<ZorbetNavigation::OverlayManager> OverlayManager;
};

class Nav : public QenNavigation {
public:
    // The managers of the loaded scene (looked up once, again when the cached one is gone).
    static ZorbetNavigation::PopupManager* Popup();
    static ZorbetNavigation::PanelManager* Panel();
    static ZorbetNavigation::OverlayManager* Overlay();

    // The back (escape) key.
    static void HandleEscapeButton();

    // When the main menu last armed the quit rule (MinValue until then).
    static ZorbetUtils::DateTime LastQuitRequested() { return _lastQuitRequested; }

private:
    static inline ZorbetUtils::DateTime _lastQuitRequested = ZorbetUtils::DateTime::MinValue();
    static inline Engine::ObjectRef<ZorbetNavigation::PopupManager> _popup;
    static inline Engine::ObjectRef<ZorbetNavigation::PanelManager> _panel;
    static inline Engine::ObjectRef<ZorbetNavigation::OverlayManager> _overlay;
    friend struct NavReset;
};

}  // namespace ZorbetNavigation
