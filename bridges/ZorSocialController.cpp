/*
 * Starts the social SDK from a startup hook, tells it whether advertiser tracking is allowed, then
 * activates the app. Start goes through OnInitComplete or, when the SDK is already up, straight to
 * OnInitialized. If the player has not answered the tracking request, activation waits for
 * OnAuthorizationStatusChanged. On both paths the tracking flag is set before activation.
 */
#include "bridges/ZorSocialController.h"

#include "engine/core/World.h"
#include "engine/platform/TrackingPermission.h"
#include "engine/sdk/SocialSdk.h"
#include "engine/time/Time.h"
#include "gm/ZorGmIDFAController.h"

namespace ZorbetAnalytics {
namespace {

using Engine::Sdk::SocialSdk;
using ZorbetGM::ZorGmIDFAController;
using Status = ZorbetGM::Models::IDFAAuthorizationStatus;

struct State {
    bool activated = false;
    Engine::Subscription authorizationChanged;
};

// Built on first use, so the state exists however early the startup hook runs.
State& S() {
    static State s;
    return s;
}

const char* Text(bool b) { return b ? "True" : "False"; }

}  // namespace

const ZorbetLog::ZorLog& ZorSocialController::Log() {
    static const ZorbetLog::ZorLog log("ZorSocialController", ZorbetLog::DebugLevels::Debug);
    return log;
}

bool ZorSocialController::IsActivated() { return S().activated; }

// Clears this class's own state; the SDK itself stays initialized, so a following Start takes the
// direct path.
void ZorSocialController::ResetForTests() {
    S().authorizationChanged.Reset();
    S().activated = false;
}

void ZorSocialController::Start() {
    if (SocialSdk::IsInitialized()) {
        OnInitialized();
        Log().Debug("The social SDK is already initialized", "Initialize");
        return;
    }
    SocialSdk::Init(&ZorSocialController::OnInitComplete, &ZorSocialController::OnHideGame);
    Log().Debug("The social SDK is being initialized", "Initialize");
}

void ZorSocialController::OnInitComplete() {
    // The callback does not by itself mean success, so the SDK is asked again; on failure the app
    // is not activated.
    const bool initialized = SocialSdk::IsInitialized();
    Log().Debug(std::string("Social SDK initialized: ") + Text(initialized));
    if (initialized)
        OnInitialized();
    else
        Log().Error("Failed to Initialize the social SDK");
}

// Hiding the game freezes game time at scale 0, and showing it sets 1, replacing whatever scale
// was in force before.
void ZorSocialController::OnHideGame(bool isGameShown) { Engine::Time::SetTimeScale(isGameShown ? 1.0f : 0.0f); }

void ZorSocialController::OnInitialized() {
    // The tracking controller calls authorization "needed" only while the player has not
    // answered; a platform with the permission and an answer already given (denied, restricted,
    // allowed) passes that answer on, so a refusal never reaches the SDK as consent.
    const bool needed = ZorGmIDFAController::IsAuthorizationNeeded();
    const Status status = ZorGmIDFAController::IDFAAuthorizationStatus();
    if (needed && status == Status::NotDetermined) {
        Log().Debug("Wait for authorization!");
        S().authorizationChanged =
            ZorGmIDFAController::AuthorizationStatusChanged().Listen(&ZorSocialController::OnAuthorizationStatusChanged);
        return;
    }
    // Where the permission applies, Authorized gives true and any other answer false. Without such
    // a permission there is no answer to pass on, and tracking is enabled.
    if (needed || Engine::TrackingPermission::Current()) {
        const bool enabled = status == Status::Authorized;
        Log().Debug(std::string("AdvertiserTrackingEnabled: ") + Text(enabled));
        SocialSdk::SetAdvertiserTrackingEnabled(enabled);
    } else {
        SocialSdk::SetAdvertiserTrackingEnabled(true);
    }
    Activate();
}

void ZorSocialController::OnAuthorizationStatusChanged(Status status) {
    // Dropping the subscription first makes this a one-time handler: later status changes do not
    // reach the SDK through it.
    S().authorizationChanged.Reset();
    const bool enabled = status == Status::Authorized;
    Log().Debug(std::string("Social SDK AdvertiserTrackingEnabled: ") + Text(enabled));
    SocialSdk::SetAdvertiserTrackingEnabled(enabled);
    Activate();
}

void ZorSocialController::Activate() {
    // Once per process: a second start (the SDK already initialized) does not count it again.
    if (S().activated) return;
    SocialSdk::ActivateApp();
    S().activated = true;
    Log().Info("The social SDK app is activated");
}

}  // namespace ZorbetAnalytics

TW_START_HOOK(ZorSocialControllerStartupHook) { ZorbetAnalytics::ZorSocialController::Start(); }
