/*
 * Answers two process-wide events by opening screens through the navigation managers. The update
 * event registers a popup; the permission event stores its two flags, then opens the overlay at
 * once or subscribes to the overlay manager's Closed event and opens it from there. The pending
 * wait lives in one shared record, so there is at most one at a time, and both the closing
 * callback and a world reset clear it.
 */
#include "game/screens/CommonUiController.h"

#include <memory>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "game/screens/IDFAAuthorizationOverlayParams.h"
#include "gm/ZorGmControllerBase.h"
#include "gm/ZorGmIDFAController.h"
#include "navigation/Nav.h"
#include "navigation/OverlayManager.h"
#include "navigation/PopupManager.h"

namespace Game::ZorbetTemplates::UI::Common::Scripts::Controllers {

using ZorbetNavigation::Nav;

namespace {

struct Hooks {
    bool subscribed = false;
    // The overlay manager whose Closed a waiting request listens to, and the listener's token.
    Engine::ObjectRef<ZorbetNavigation::OverlayManager> waitingOn;
    Engine::EventToken waitToken = 0;
};

// Built on first use, so code that runs during static initialisation, such as the reset hook
// below, can reach the record whatever the order.
Hooks& H() {
    static Hooks h;
    return h;
}

// Clears the manager and the token together, since a token means nothing without the manager that
// issued it.
void StopWaiting() {
    auto& h = H();
    if (auto* m = h.waitingOn.Get()) m->Closed.Unsubscribe(h.waitToken);
    h.waitingOn.Reset();
    h.waitToken = 0;
}

// A world reset (tests, a new process state) drops a wait on a manager that is gone.
const bool kResetHooked = (Engine::World::Resetting().Subscribe([] {
                               // Leaves the subscribed flag set, so a later OnApplicationStart
                               // does not add second listeners to the two events.
                               H().waitingOn.Reset();
                               H().waitToken = 0;
                           }),
                           true);

}  // namespace

void CommonUiController::OnApplicationStart() {
    auto& h = H();
    if (h.subscribed) return;
    h.subscribed = true;
    ZorbetGM::ZorGmControllerBase::UpdateRequired().Subscribe([] { OnUpdateRequired(); });
    ZorbetGM::ZorGmIDFAController::IDFACustomUiAuthorizationInitiated().Subscribe(
        [](bool atStart, bool isInitial) { OnIDFACustomUiAuthorizationInitiated(atStart, isInitial); });
}

void CommonUiController::OnUpdateRequired() {
    auto* popups = Nav::Popup();
    if (!popups) {
        Engine::Log::Error("[CommonUiController]: no popup manager in the scene; the update-required popup cannot be shown");
        return;
    }
    popups->Register(ZorbetNavigation::Models::CommonContentTypes::UpdateRequiredPopup,
                     ZorbetNavigation::Models::NavigationType::Stack);
}

void CommonUiController::OnIDFACustomUiAuthorizationInitiated(bool openedAtStart, bool isInitial) {
    _openedAtStart = openedAtStart;
    _isInitial = isInitial;
    auto* overlays = Nav::Overlay();
    if (!overlays) {
        Engine::Log::Error("[CommonUiController]: no overlay manager in the scene; the permission screen cannot be shown");
        return;
    }
    if (!overlays->ActiveView) {
        OpenPermissionOverlay();
        return;
    }
    auto& h = H();
    if (h.waitingOn.Get() == overlays) return;  // already waiting: the flags above are the ones used
    // Ends a wait on a different manager before its token is overwritten; without the token that
    // listener could no longer be removed.
    StopWaiting();
    h.waitingOn.Reset(overlays);
    h.waitToken = overlays->Closed.Subscribe([](const std::string& type) { OverlayOnClosed(type); });
}

void CommonUiController::OverlayOnClosed(const std::string&) {
    // Unsubscribes before opening, so one request answers one close; the permission overlay's own
    // close does not open it again.
    StopWaiting();
    OpenPermissionOverlay();
}

bool CommonUiController::IsWaitingForOverlay() { return static_cast<bool>(H().waitingOn); }

void CommonUiController::OpenPermissionOverlay() {
    auto* overlays = Nav::Overlay();
    if (!overlays) return;
    using ZorbetNavigation::Models::CommonContentTypes;
    overlays->Open(std::make_shared<Models::IDFAAuthorizationOverlayParams>(
        _openedAtStart, _isInitial, CommonContentTypes::IDFAAuthorizationOverlay, false, true, true));
}

}  // namespace Game::ZorbetTemplates::UI::Common::Scripts::Controllers

namespace {
TW_START_HOOK(CommonUiControllerStartHook) {
    Game::ZorbetTemplates::UI::Common::Scripts::Controllers::CommonUiController::OnApplicationStart();
}
}  // namespace
