// ZorSocialController: starts the social-network SDK once per process from an application-start
// hook, tells it whether the player allows advertiser tracking, and reports the app activation.
// Where the platform asks the player about tracking and the answer is not in yet, the
// activation waits for it (and never happens in a session without an answer). Main thread only.
#pragma once

#include "foundation/ZorLog.h"
#include "gm/IDFAAuthorizationStatus.h"

namespace ZorbetAnalytics {

class ZorSocialController {
public:
    ZorSocialController() = delete;

    // The start algorithm (the application-start hook runs it once; tests call it directly).
    static void Start();
    // Whether the app was activated in this process.
    static bool IsActivated();
    static const ZorbetLog::ZorLog& Log();
    // Forgets the activation and the pending tracking wait (tests).
    static void ResetForTests();

private:
    static void OnInitComplete();
    static void OnHideGame(bool isGameShown);
    static void OnInitialized();
    static void OnAuthorizationStatusChanged(ZorbetGM::Models::IDFAAuthorizationStatus status);
    static void Activate();
};

}  // namespace ZorbetAnalytics
