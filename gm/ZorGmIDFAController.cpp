/*
 * Runs the tracking-permission flow: it decides whether a request is due, asks through a custom
 * screen's event or the platform's own dialog, and reports the outcome. TryToInitiateAuthorization
 * stores the caller's callback and filters the attempt by status, remote switch and try count;
 * TriggerRequestAuthorization picks the kind of UI, and RequestAuthorization makes the platform
 * call. The platform's answer updates the cached status before the callback runs. The status,
 * callback and remote variables share one static state, while the request flags and the try count
 * live in the preferences store and so outlast a reset of that state.
 */
#include "gm/ZorGmIDFAController.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/platform/PreferencesStore.h"
#include "engine/platform/TrackingPermission.h"

namespace ZorbetGM {
namespace {

using Status = Models::IDFAAuthorizationStatus;

struct State {
    std::optional<Status> status;  // read from the platform when first needed
    std::function<void()> callback;
    std::unique_ptr<RemoteInt> interval;
    std::unique_ptr<RemoteInt> initialThreshold;
    std::unique_ptr<RemoteBool> enabled;
    std::unique_ptr<RemoteBool> withCustomUi;
    // Answers of a platform request made before the last reset are ignored.
    unsigned generation = 0;
};

State& S() {
    static State s;
    return s;
}

Engine::PreferencesStore& Store() { return Engine::PreferencesStore::Main(); }

Status FromPlatform(Engine::TrackingPermissionStatus s) {
    switch (s) {
        case Engine::TrackingPermissionStatus::NotDetermined: return Status::NotDetermined;
        case Engine::TrackingPermissionStatus::Restricted: return Status::Restricted;
        case Engine::TrackingPermissionStatus::Denied: return Status::Denied;
        case Engine::TrackingPermissionStatus::Authorized: return Status::Authorized;
    }
    // A platform value no case names counts as Restricted, so it does not lead to a request: only
    // NotDetermined does.
    return Status::Restricted;
}

}  // namespace

const ZorbetLog::ZorLog& ZorGmIDFAController::Log() {
    static const ZorbetLog::ZorLog log("ZorGmIDFAController", ZorbetLog::DebugLevels::Debug);
    return log;
}

Engine::Event<Status>& ZorGmIDFAController::AuthorizationStatusChanged() {
    static Engine::Event<Status> e;
    return e;
}
Engine::Event<bool, bool>& ZorGmIDFAController::IDFACustomUiAuthorizationInitiated() {
    static Engine::Event<bool, bool> e;
    return e;
}
Engine::Event<bool, bool, int>& ZorGmIDFAController::IDFANativeUiAuthorizationInitiated() {
    static Engine::Event<bool, bool, int> e;
    return e;
}

// A missing key reads as 0, so a fresh install counts as not yet requested.
bool ZorGmIDFAController::IDFAAuthorizationRequested() { return Store().GetInt(IDFAAuthorizationRequestedKey, 0) == 1; }
void ZorGmIDFAController::SetIDFAAuthorizationRequested(bool value) {
    Store().SetInt(IDFAAuthorizationRequestedKey, value ? 1 : 0);
}
bool ZorGmIDFAController::IDFAAuthorizationInGameInitialShown() {
    return Store().GetInt(IDFAAuthorizationInGameInitialShownKey, 0) == 1;
}
void ZorGmIDFAController::SetIDFAAuthorizationInGameInitialShown(bool value) {
    Store().SetInt(IDFAAuthorizationInGameInitialShownKey, value ? 1 : 0);
}
int ZorGmIDFAController::IDFAAuthorizationTotalTryCount() { return Store().GetInt(IDFAAuthorizationTotalTryCountKey, 0); }
void ZorGmIDFAController::SetIDFAAuthorizationTotalTryCount(int value) {
    Store().SetInt(IDFAAuthorizationTotalTryCountKey, value);
}

Status ZorGmIDFAController::IDFAAuthorizationStatus() {
    if (!S().status) {
        const Engine::TrackingPermission* platform = Engine::TrackingPermission::Current();
        // Without a platform permission service the status is NotNecessary. The result is cached;
        // later platform changes come in through SetStatus.
        S().status = platform ? FromPlatform(platform->Status()) : Status::NotNecessary;
    }
    return *S().status;
}

void ZorGmIDFAController::SetStatus(Status status) {
    // The getter fills an empty cache from the platform first, so a first call that merely
    // confirms the platform's status raises no event.
    if (IDFAAuthorizationStatus() == status) return;
    // Stored before the event is raised, so subscribers that read the status see the new value.
    S().status = status;
    Log().Debug(std::string("Authorization status: ") + Models::ToString(status));
    AuthorizationStatusChanged().Raise(status);
}

void ZorGmIDFAController::Initialize() {
    State& s = S();
    // The enabled variable stands for all four, so repeated calls create nothing. The methods that
    // read these pointers call Initialize first.
    if (s.enabled) return;
    s.interval = std::make_unique<RemoteInt>("idfaAuthorizationInterval", 3);
    s.initialThreshold = std::make_unique<RemoteInt>("idfaAuthorizationInitialThreshold", 1);
    s.enabled = std::make_unique<RemoteBool>("idfaAuthorizationEnabled", true);
    s.withCustomUi = std::make_unique<RemoteBool>("idfaAuthorizationWithCustomUi", false);
}

bool ZorGmIDFAController::IsAuthorizationNeeded() {
    Engine::TrackingPermission* platform = Engine::TrackingPermission::Current();
    if (!platform) {
        Log().Debug("Request Authorization is ONLY avaliable in iOS");
        return false;
    }
    // Refreshes the cached status, so a choice changed outside this flow is noticed and announced
    // before the decision.
    SetStatus(FromPlatform(platform->Status()));
    return IDFAAuthorizationStatus() == Status::NotDetermined;
}

void ZorGmIDFAController::TryToInitiateAuthorization(bool overrideInterval, bool atStart,
                                                     std::function<void()> callback) {
    // Replaces a callback still waiting from an earlier attempt, which then never runs.
    S().callback = std::move(callback);
    if (!IsAuthorizationNeeded()) {
        ExecuteCallback();
        return;
    }
    Initialize();
    if (!S().enabled->Value()) {
        Log().Debug("Authorization requests are disabled remotely");
        ExecuteCallback();
        return;
    }
    // Counted only when permission is still undecided and requests are enabled, so attempts turned
    // away above do not advance the schedule.
    const int tries = IDFAAuthorizationTotalTryCount() + 1;
    SetIDFAAuthorizationTotalTryCount(tries);
    // Remote values below 1 are raised to 1; an interval of 0 would otherwise divide by zero in
    // the remainder below.
    const int threshold = std::max(1, S().initialThreshold->Value());
    const int interval = std::max(1, S().interval->Value());
    // With the defaults, threshold 1 and interval 3, tries 1, 4 and 7 are due. With threshold 2
    // they are 2, 5 and 8. An override skips the schedule, but its try has already been counted.
    const bool due = overrideInterval || (tries >= threshold && (tries - threshold) % interval == 0);
    if (!due) {
        Log().Debug("Authorization request is not due. Try: " + std::to_string(tries));
        ExecuteCallback();
        return;
    }
    // The flag is read before the call below sets it, so the first in-game request is passed on as
    // initial.
    TriggerRequestAuthorization(atStart, !IDFAAuthorizationInGameInitialShown());
}

void ZorGmIDFAController::TriggerRequestAuthorization(bool atStart, bool isInitial) {
    Initialize();
    // Requests at start leave the flag alone, so a later in-game one can still be the initial one.
    if (!atStart && isInitial) SetIDFAAuthorizationInGameInitialShown(true);
    if (!S().withCustomUi->Value()) {
        RequestAuthorization(atStart, isInitial);
        return;
    }
    // No callback runs here; it stays stored until a later RequestAuthorization finishes the flow
    // or a new attempt replaces it.
    IDFACustomUiAuthorizationInitiated().Raise(atStart, isInitial);
}

void ZorGmIDFAController::RequestAuthorization(bool atStart, bool isInitial) {
    Initialize();
    Engine::TrackingPermission* platform = Engine::TrackingPermission::Current();
    if (!S().enabled->Value() || IDFAAuthorizationRequested()) {
        // Nothing more will be asked: the flow ends here.
        if (platform) ExecuteCallback();
        return;
    }
    // Saved before the platform is asked, so a second call while the answer is pending does not
    // ask again.
    SetIDFAAuthorizationRequested(true);
    if (!platform) {
        IsAuthorizationNeeded();
        return;
    }
    IDFANativeUiAuthorizationInitiated().Raise(atStart, isInitial, IDFAAuthorizationTotalTryCount());
    // Copied into the lambda, so an answer that arrives after ResetForTests no longer matches and
    // cannot touch the new state.
    const unsigned generation = S().generation;
    platform->Request([generation](Engine::TrackingPermissionStatus answer) {
        if (generation != S().generation) return;
        OnPlatformAnswer(FromPlatform(answer));
    });
}

void ZorGmIDFAController::OnPlatformAnswer(Status status) {
    SetStatus(status);
    ExecuteCallback();
}

void ZorGmIDFAController::ExecuteCallback() {
    // Emptied before the call, so the callback runs at most once and may itself start a new
    // attempt, whose own callback is then kept.
    std::function<void()> callback = std::exchange(S().callback, nullptr);
    if (callback) callback();
}

void ZorGmIDFAController::ResetForTests() {
    State& s = S();
    // The counter is carried over and raised, because a fresh State would start again at 0 and
    // could match a request still pending. Preferences are not cleared here.
    const unsigned generation = s.generation + 1;
    s = State{};
    s.generation = generation;
}

}  // namespace ZorbetGM
