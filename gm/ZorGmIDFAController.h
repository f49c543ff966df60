// ZorGmIDFAController: the question whether the player allows tracking for tailored advertising.
// It holds the permission status, the stored facts about earlier requests, the remote variables
// that tune the request, and the events through which the permission screen and the reporters
// follow the flow.
//
// Where the platform has no such permission (Engine::TrackingPermission::Current() is null, as on
// the desktop) nothing is asked: the status stays NotNecessary, no event is raised and the
// caller's callback runs at once. Where it has one, the flow is:
//
//   TryToInitiateAuthorization(overrideInterval, atStart, callback)
//     status read from the platform; not NotDetermined -> callback, end
//     "idfaAuthorizationEnabled" false -> callback, end
//     the try is counted ("idfaAuthorizationTotalTryCount"); unless overrideInterval, a request
//     is due on the "idfaAuthorizationInitialThreshold"-th try and then on every
//     "idfaAuthorizationInterval"-th try after it; not due -> callback, end
//     "idfaAuthorizationWithCustomUi" true -> IDFACustomUiAuthorizationInitiated(atStart,
//       isInitial): the permission screen then calls RequestAuthorization or ExecuteCallback
//     else RequestAuthorization(atStart, isInitial)
//   RequestAuthorization: asks the platform once per installation
//     ("idfaAuthorizationRequested"), raising IDFANativeUiAuthorizationInitiated(atStart,
//     isInitial, try count) just before; the answer sets the status (AuthorizationStatusChanged
//     on a change) and runs the callback.
//
// isInitial is true until an in-game request (not at start) has been made once
// ("idfaAuthorizationInGameInitialShown"). Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "engine/core/Event.h"
#include "foundation/ZorLog.h"
#include "gm/IDFAAuthorizationStatus.h"
#include "gm/RemoteVariable.h"

namespace ZorbetGM {

class ZorGmIDFAController {
public:
    using Status = Models::IDFAAuthorizationStatus;

    static constexpr const char* IDFAAuthorizationRequestedKey = "idfaAuthorizationRequested";
    static constexpr const char* IDFAAuthorizationInGameInitialShownKey = "idfaAuthorizationInGameInitialShown";
    static constexpr const char* IDFAAuthorizationTotalTryCountKey = "idfaAuthorizationTotalTryCount";

    ZorGmIDFAController() = delete;

    // Starts the flow; the GM controller calls it with (true, true, none) when GM-ready.
    static void TryToInitiateAuthorization(bool overrideInterval, bool atStart, std::function<void()> callback);
    // Whether the platform has a permission that has not been decided yet.
    static bool IsAuthorizationNeeded();
    // Asks the platform (the permission screen's allow button).
    static void RequestAuthorization(bool atStart, bool isInitial);
    // Runs and clears the stored callback (the end of the flow; the permission screen's later
    // button).
    static void ExecuteCallback();

    // The current status: NotNecessary where the platform has no permission, else the
    // platform's answer (read when first asked for).
    static Status IDFAAuthorizationStatus();

    // Stored facts (preferences store, booleans as int 1).
    static bool IDFAAuthorizationRequested();
    static bool IDFAAuthorizationInGameInitialShown();

    // The status changed.
    static Engine::Event<Status>& AuthorizationStatusChanged();
    // The game's own permission screen is to be shown first (atStart, isInitial).
    static Engine::Event<bool, bool>& IDFACustomUiAuthorizationInitiated();
    // The platform's permission dialog is about to be shown (atStart, isInitial, try count).
    static Engine::Event<bool, bool, int>& IDFANativeUiAuthorizationInitiated();

    static const ZorbetLog::ZorLog& Log();

    // Forgets the in-memory state (status, callback, remote variables); events keep their
    // subscribers. The GM client's reset calls it.
    static void ResetForTests();

private:
    static void Initialize();
    static void TriggerRequestAuthorization(bool atStart, bool isInitial);
    static void SetStatus(Status status);
    static void OnPlatformAnswer(Status status);
    static void SetIDFAAuthorizationRequested(bool value);
    static void SetIDFAAuthorizationInGameInitialShown(bool value);
    static int IDFAAuthorizationTotalTryCount();
    static void SetIDFAAuthorizationTotalTryCount(int value);
};

}  // namespace ZorbetGM
