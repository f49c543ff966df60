/*
 * Sets up the attribution SDK in Start and registers this object as the receiver of its callbacks.
 * Conversion data then flows from OnConversionDataSuccess, which checks, trims and possibly stores
 * it, to SetAttribution, which requests the GM attribution update and completes the deeplink
 * check. Events go out through the static Report. Work that needs the GM client is deferred until
 * it is initialized, guarded by a liveness watch where it belongs to this object.
 */
#include "bridges/ZorGmAttributionController.h"

#include <cstdlib>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Serialization.h"
#include "engine/core/World.h"
#include "engine/platform/PreferencesStore.h"
#include "engine/platform/SystemInfo.h"
#include "foundation/DeviceUtility.h"
#include "gm/ZorGm.h"
#include "gm/ZorGmConfig.h"
#include "gm/ZorGmControllerBase.h"
#include "gm/ZorGmIDFAController.h"

namespace ZorbetGM {

using Engine::Sdk::AttributionSdk;

// These values are shared by the whole process and are read when ReportDecision's callback runs,
// not when the player answers.
bool ZorGmAttributionController::NativeDialogInitiatedAtStart = false;
bool ZorGmAttributionController::NativeDialogInitial = false;
int ZorGmAttributionController::NativeDialogCount = 0;

const ZorbetLog::ZorLog& ZorGmAttributionController::Log() {
    static const ZorbetLog::ZorLog log(BridgeName, ZorbetLog::DebugLevels::Debug);
    return log;
}

Engine::Event<bool>& ZorGmAttributionController::DeeplinkCheckCompleted() {
    static Engine::Event<bool> e;
    return e;
}

// InitSdk was given this object as its receiver, so the SDK must drop the pointer before the
// object is gone. OnDestroy does the same when the component is destroyed first.
ZorGmAttributionController::~ZorGmAttributionController() { AttributionSdk::Forget(this); }

void ZorGmAttributionController::Serialize(Engine::FieldVisitor& v) { v.Field("_devKey", _devKey); }

void ZorGmAttributionController::Start() {
    Engine::World::DontDestroyOnLoad(&GetSceneObject());
    // Listens just while the player's answer is open; an answer already on record when Start runs
    // produces no "ATTNativeOverlay" report.
    if (ZorGmIDFAController::IsAuthorizationNeeded() &&
        ZorGmIDFAController::IDFAAuthorizationStatus() == Models::IDFAAuthorizationStatus::NotDetermined) {
        _authorizationChanged = ZorGmIDFAController::AuthorizationStatusChanged().Listen(
            [this](Models::IDFAAuthorizationStatus status) { OnAuthorizationStatusChanged(status); });
    }
    AttributionSdk::SetIsDebug(false);
    AttributionSdk::StartAdRevenue();
    auto& store = Engine::PreferencesStore::Main();
    const std::string deviceId = store.HasKey(ZorGmConfig::DeviceIdKey) ? store.GetString(ZorGmConfig::DeviceIdKey)
                                                                          : ZorbetUtils::DeviceUtility::GetDeviceUniqueId();
    Log().Debug("Device ID: " + deviceId);
    AttributionSdk::SetCustomerUserId(ZorbetUtils::DeviceUtility::GetDeviceUniqueId());

    const std::string& package = Engine::SystemInfo::PackageIdentifier();
    if (package.empty()) {
        Log().Warning("The attribution SDK can NOT be initialized: the application's package identifier is missing");
    } else {
        AttributionSdk::EnableAndroidIdCollection(true);
        // A non-empty environment variable takes precedence over the serialized key; an empty one
        // counts as unset.
        const char* key = std::getenv(DevKeyVariable);
        AttributionSdk::InitSdk(key && *key ? std::string(key) : _devKey, package, this);
    }
    AttributionSdk::StartSdk();

    Engine::Liveness::Watch alive = _alive;
    // The configuration is looked up inside the callback, because it may not exist yet when Start
    // runs. Without one, or outside the first session, nothing is reported.
    ZorGmControllerBase::DoAfterInitialized([this, alive] {
        if (!alive.Alive()) return;
        ZorGmConfig* config = ZorGm::Config();
        if (!config || !config->IsFirstSession()) return;
        Log().Debug("Sending first session report...");
        Report("FirstSession", AttributionSdk::EventValues{{"Source", config->GetNonEmptyRefSource()}});
        Log().Debug("First session report sent!");
    });
}

void ZorGmAttributionController::OnDestroy() {
    // Ends the subscription whose callback captures this, so a later answer cannot reach a
    // destroyed component.
    _authorizationChanged.Reset();
    AttributionSdk::Forget(this);
}

// Absent values are sent as an empty map, so an event without values takes the same path as one
// with them.
void ZorGmAttributionController::Report(const std::string& eventName,
                                        const std::optional<Engine::Sdk::AttributionSdk::EventValues>& eventValues) {
    AttributionSdk::SendEvent(eventName, eventValues.value_or(AttributionSdk::EventValues{}));
}

// The level is part of the event name and no values are attached: level 12 is sent as
// "level_reached_12".
void ZorGmAttributionController::SendLevelReachedEvent(int levelReached) {
    Log().Debug("Sending level reached event: " + std::to_string(levelReached));
    Report("level_reached_" + std::to_string(levelReached));
}

void ZorGmAttributionController::OnAuthorizationStatusChanged(Models::IDFAAuthorizationStatus status) {
    const std::string name = Models::ToString(status);
    Log().Debug("Report Authorization status: ", name);
    ReportDecision(name);
}

// Reports the player's answer together with the A/B test assignment, which is known once the GM
// client is initialized. The decision is captured by value because the callback can run after the
// caller's string is gone.
void ZorGmAttributionController::ReportDecision(const std::string& decision) {
    Engine::Liveness::Watch alive = _alive;
    ZorGm::DoAfterInitialized([this, alive, decision] {
        if (!alive.Alive()) return;
        ZorGmConfig* config = ZorGm::Config();
        // Without a configuration both test values are sent as "0". With the dialog values at
        // their initial state, the event then also carries AtStart "False", IsInitial "False" and
        // Count "0".
        const std::string id = config ? std::to_string(config->AbTestId()) : "0";
        const std::string group = config ? std::to_string(config->AbTestGroup()) : "0";
        const std::string atStart = NativeDialogInitiatedAtStart ? "True" : "False";
        const std::string initial = NativeDialogInitial ? "True" : "False";
        const std::string count = std::to_string(NativeDialogCount);
        Log().Debug("ATTNativeOverlay event Reported!\nAbTestId: " + id + "\nAbTestGroup: " + group + "\nResult: " +
                    decision + "\nAtStart: " + atStart + "\nIsInitial: " + initial + "\nCount: " + count);
        Report("ATTNativeOverlay", AttributionSdk::EventValues{{"AbTestId", id},
                                                                      {"AbTestGroup", group},
                                                                      {"Result", decision},
                                                                      {"AtStart", atStart},
                                                                      {"IsInitial", initial},
                                                                      {"Count", count}});
    });
}

// Validates everything before changing any state: data that is not an object, or has a wrongly
// typed field, is dropped whole, with nothing stored and the deeplink check still open.
void ZorGmAttributionController::OnConversionDataSuccess(const std::string& conversionData) {
    Log().Debug("didReceiveConversionData", conversionData);
    Log().Debug(AttributionSdk::GetAppsFlyerId());
    auto parsed = AttributionSdk::CallbackStringToDictionary(conversionData);
    if (!parsed) {
        // Not a JSON object: nothing can be stored or judged; the check stays open.
        Log().Error("Conversion data is not a JSON object; it is ignored: " + conversionData);
        return;
    }
    AttributionSdk::Map& map = *parsed;
    // A missing field is accepted, unlike one of the wrong type: no "is_first_launch" counts as
    // false, and no "af_status" as an empty status.
    auto first = map.find("is_first_launch");
    if (first != map.end() && !first->is_boolean()) {
        Log().Error("Conversion data: \"is_first_launch\" is not a boolean; it is ignored");
        return;
    }
    auto status = map.find("af_status");
    if (status != map.end() && !status->is_string()) {
        Log().Error("Conversion data: \"af_status\" is not a string; it is ignored");
        return;
    }
    // Must be read before the loop below, since "is_first_launch" is itself one of the
    // ExcludedFields and is erased there.
    const bool firstLaunch = first != map.end() && first->get<bool>();
    const std::string attributionStatus = status != map.end() ? status->get<std::string>() : std::string();
    for (const char* key : ExcludedFields) map.erase(key);
    // An id delivered with the data is kept; the SDK's own id just fills the gap.
    if (!map.contains(AppsFlyerIdKey)) map[AppsFlyerIdKey] = AttributionSdk::GetAppsFlyerId();
    // Later launches leave the stored conversion data as it is but still go on to SetAttribution.
    // When no configuration exists yet, the JSON goes straight to the preferences under the
    // configuration's key.
    if (firstLaunch) {
        Log().Debug("First Launch, writing conversion data");
        if (ZorGmConfig* config = ZorGm::Config())
            config->SetConversionData(AttributionSdk::ToJson(map));
        else
            Engine::PreferencesStore::Main().SetString(ZorGmConfig::ConversionDataKey, AttributionSdk::ToJson(map));
    }
    SetAttribution(attributionStatus);
}

// The status is kept before the check completes, because the event's argument is derived from it.
void ZorGmAttributionController::SetAttribution(const std::string& status) {
    _attributionStatus = status;
    if (status != OrganicStatus)
        Log().Info("Valid Deeplink is FOUND!");
    else
        Log().Info("Valid deeplink could NOT be found!");
    // Falls back to the stored preference when there is no configuration; a missing key reads as
    // 0, meaning not updated.
    const bool updated = ZorGm::Config() ? ZorGm::Config()->IsAttributionUpdated()
                                         : Engine::PreferencesStore::Main().GetInt(ZorGmConfig::IsAttributionUpdatedKey, 0) == 1;
    if (updated) {
        Log().Debug("Attribution is ALREADY updated!");
    } else {
        // Captures nothing of this object, so it needs no liveness watch: the reporter is looked
        // up when the callback runs, and the update is skipped if there is none.
        ZorGm::DoAfterInitialized([] {
            if (ZorGmReporting* reporting = ZorGm::Reporting()) reporting->UpdatePlayerAttribution();
        });
    }
    SetDeeplinkCheckCompleted(true);
}

// Listeners receive whether a status was present, not whether it was organic: "Organic" raises
// true and an empty status raises false. Passing false as completed changes the flag without
// raising the event.
void ZorGmAttributionController::SetDeeplinkCheckCompleted(bool completed) {
    _deeplinkCheckCompleted = completed;
    if (completed) DeeplinkCheckCompleted().Raise(!_attributionStatus.empty());
}

// Leaves the attribution status and the deeplink check untouched, so DeeplinkCheckCompleted is not
// raised for a failed delivery.
void ZorGmAttributionController::OnConversionDataFail(const std::string& error) {
    Log().Debug("didReceiveConversionDataWithError", error);
}

void ZorGmAttributionController::OnAppOpenAttribution(const std::string& attributionData) {
    Log().Debug("onAppOpenAttribution", attributionData);
    (void)AttributionSdk::CallbackStringToDictionary(attributionData);
}

void ZorGmAttributionController::OnAppOpenAttributionFailure(const std::string& error) {
    Log().Debug("onAppOpenAttributionFailure", error);
}

}  // namespace ZorbetGM

TW_REGISTER_COMPONENT(ZorbetGM::ZorGmAttributionController);
