/*
 * Finds the scene's three managers on demand and applies the back-key rule to them. QenNavigation
 * polls Escape in its update and hands a press to Nav, which looks first at the active popup, then
 * at the active panel. The cached manager references and the time of the last quit request are
 * static, so they outlive a scene and are cleared on a world reset.
 */
#include "navigation/Nav.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/time/FrameLoop.h"
#include "navigation/Models.h"
#include "navigation/NavigationClock.h"
#include "navigation/OverlayManager.h"
#include "navigation/PanelManager.h"
#include "navigation/PopupManager.h"

namespace ZorbetNavigation {

void QenNavigation::Serialize(Engine::FieldVisitor& v) {
    v.Field("PanelManager", PanelManager);
    v.Field("PopupManager", PopupManager);
    v.Field("OverlayManager", OverlayManager);
}

void QenNavigation::Update() {
    if (Engine::Input::GetKeyDown(Engine::Key::Escape)) Nav::HandleEscapeButton();
}

namespace {
template <typename T>
T* Cached(Engine::ObjectRef<T>& cache) {
    // A manager marked for destruction counts as gone, so the scene is searched again. With no
    // manager in the scene the result is null and each call repeats the search, so callers must
    // test it.
    if (T* live = cache.Get(); live && !live->IsDestroying()) return live;
    cache.Reset(Engine::World::FindObjectOfType<T>());
    return cache.Get();
}
}  // namespace

struct NavReset {
    static void Run() {
        Nav::_lastQuitRequested = ZorbetUtils::DateTime::MinValue();
        Nav::_popup.Reset();
        Nav::_panel.Reset();
        Nav::_overlay.Reset();
    }
};

namespace {
// A world reset (tests) starts the process state afresh.
const bool kResetHooked = (Engine::World::Resetting().Subscribe([] { NavReset::Run(); }), true);
}  // namespace

PopupManager* Nav::Popup() { return Cached(_popup); }
PanelManager* Nav::Panel() { return Cached(_panel); }
OverlayManager* Nav::Overlay() { return Cached(_overlay); }

void Nav::HandleEscapeButton() {
    if (auto* popups = Popup()) {
        auto* popup = popups->ActivePopupView();
        // A popup without a close button is not closed by the key.
        if (popup && popup->CloseButton) popups->Close();
    }
    auto* panels = Panel();
    if (!panels || !panels->ActivePanelView()) return;
    if (panels->ActivePanelView()->ContentType != Models::CommonContentTypes::MainMenuPanel) {
        // A scene without a main menu (the game: its panels follow the play) has nothing to go
        // back to; changing panel there would close the active one and open none.
        if (panels->Definitions().ContainsKey(Models::CommonContentTypes::MainMenuPanel))
            panels->ChangePanel(Models::CommonContentTypes::MainMenuPanel);
        return;
    }
    auto now = NavigationClock::UtcNow();
    // A second press quits only when strictly less than one second has passed: after a press at
    // 10.0 s, one at 10.6 s quits, while one at 11.0 s just arms the rule again.
    if ((now - _lastQuitRequested) < ZorbetUtils::TimeSpan(1000 * ZorbetUtils::DateTime::TicksPerMillisecond))
        Engine::FrameLoop::Main().RequestQuit();
    else
        _lastQuitRequested = now;
}

}  // namespace ZorbetNavigation

TW_REGISTER_COMPONENT(ZorbetNavigation::QenNavigation);
