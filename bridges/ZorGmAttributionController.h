// ZorGmAttributionController: connects the install-attribution SDK to the GM client. At start it
// sets the SDK up (debug off, ad-revenue module, customer user id = the device's unique id),
// initializes it with the developer key and the package identifier (skipped, with a warning,
// when the identifier is empty) and starts it; it reports "FirstSession" once the GM controller
// is ready in the installation's first session, and the player's answer to the native tracking
// dialog ("ATTNativeOverlay").
//
// Conversion data from the SDK: the excluded fields are removed, "appsFlyerId" is added when
// missing, the map is stored as the GM configuration's ConversionData on the first launch, the
// attribution update of the GM reporter runs (unless it succeeded before), and the deeplink
// check completes (DeeplinkCheckCompleted(status present)). A scene singleton that survives
// level changes. Main thread only.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "engine/core/Event.h"
#include "engine/core/Liveness.h"
#include "engine/sdk/AttributionSdk.h"
#include "foundation/SingletonBehaviour.h"
#include "foundation/ZorLog.h"
#include "gm/IDFAAuthorizationStatus.h"

namespace ZorbetGM {

class ZorGmAttributionController : public ZorbetUtils::SingletonBehaviour<ZorGmAttributionController>,
                                   public Engine::Sdk::IConversionDataReceiver {
public:
    // Conversion-data keys that are never stored or sent.
    static constexpr std::array<const char*, 19> ExcludedFields = {
        "click_time",   "is_branded_link", "ts",       "agency",         "http_referrer",
        "af_cpi",       "cost_cents_USD",  "is_universal_link", "install_time", "iscache",
        "af_click_lookback", "af_r",       "clickid",  "is_first_launch", "redirect_response_data",
        "orig_cost",    "match_type",      "retargeting_conversion_type", "af_message"};
    static constexpr const char* BridgeName = "ZorGmAttributionController";
    static constexpr const char* AppsFlyerIdKey = "appsFlyerId";
    static constexpr const char* OrganicStatus = "Organic";
    // The SDK developer key is an account setting: the scene's "_devKey", or the environment
    // variable TW_ATTRIBUTION_DEV_KEY when set. Never logged.
    static constexpr const char* DevKeyVariable = "TW_ATTRIBUTION_DEV_KEY";

    ~ZorGmAttributionController() override;

    static Engine::Event<bool>& DeeplinkCheckCompleted();
    bool IsDeeplinkCheckCompleted() const { return _deeplinkCheckCompleted; }
    bool IsDeeplinkSession() const { return _attributionStatus != OrganicStatus; }
    const std::string& AttributionStatus() const { return _attributionStatus; }

    // Sends an in-app event with its values to the SDK (needs no controller in the scene).
    static void Report(const std::string& eventName, const std::optional<Engine::Sdk::AttributionSdk::EventValues>& eventValues = std::nullopt);
    void SendLevelReachedEvent(int levelReached);

    void OnConversionDataSuccess(const std::string& conversionData) override;
    void OnConversionDataFail(const std::string& error) override;
    void OnAppOpenAttribution(const std::string& attributionData) override;
    void OnAppOpenAttributionFailure(const std::string& error) override;

    void Serialize(Engine::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;

    // The process-wide values of the native tracking dialog (nothing sets them).
    static bool NativeDialogInitiatedAtStart;
    static bool NativeDialogInitial;
    static int NativeDialogCount;

    static const ZorbetLog::ZorLog& Log();

protected:
    void OnAwake() override {}

private:
    void OnAuthorizationStatusChanged(Models::IDFAAuthorizationStatus status);
    void ReportDecision(const std::string& decision);
    void SetAttribution(const std::string& status);
    void SetDeeplinkCheckCompleted(bool completed);

    std::string _devKey;
    std::string _attributionStatus;
    bool _deeplinkCheckCompleted = false;
    Engine::Subscription _authorizationChanged;
    Engine::Liveness _alive;
};

}  // namespace ZorbetGM
