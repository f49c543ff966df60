// AttributionSdk: stand-in for the install-attribution SDK. It records every call through
// SdkRecorder (sdk name "Attribution") and, once started after an initialization with a
// receiver, delivers one conversion-data callback on the next frame (main thread), as chosen:
//
//   Deliver::Conversion  the conversion data set by SetConversionData (default: an organic
//                        install, "is_first_launch" true on the stand-in's first start in this
//                        data folder, false after it);
//   Deliver::Failure     the conversion-data failure with SetFailure's text;
//   Deliver::Deeplink    an app-open attribution with SetDeeplink's data;
//   Deliver::Nothing     no callback.
//
// Unless a switch was set, the first StartSdk takes the choice from the environment:
// TW_ATTRIBUTION_CONVERSION (JSON text), TW_ATTRIBUTION_FAILURE (error text) or
// TW_ATTRIBUTION_DEEPLINK (JSON text).
#pragma once

#include <utility>
#include <vector>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace Engine::Sdk {

// What the SDK calls back with (the bridge implements it).
class IConversionDataReceiver {
public:
    virtual ~IConversionDataReceiver() = default;
    virtual void OnConversionDataSuccess(const std::string& conversionData) = 0;
    virtual void OnConversionDataFail(const std::string& error) = 0;
    virtual void OnAppOpenAttribution(const std::string& attributionData) = 0;
    virtual void OnAppOpenAttributionFailure(const std::string& error) = 0;
};

class AttributionSdk {
public:
    static constexpr const char* Name = "Attribution";
    // Preferences key the stand-in keeps to tell a first launch from a later one.
    static constexpr const char* LaunchedKey = "attributionSdkLaunched";
    using Map = nlohmann::ordered_json;  // a JSON object in the order received
    // An event's values, in the order given.
    using EventValues = std::vector<std::pair<std::string, std::string>>;

    enum class Deliver { Conversion, Failure, Deeplink, Nothing };

    static void SetIsDebug(bool on);
    static void StartAdRevenue();
    static void SetCustomerUserId(const std::string& id);
    static void EnableAndroidIdCollection(bool on);
    // The receiver must stay alive until it is replaced or the stand-in is reset; a receiver
    // that goes away calls Forget(itself).
    static void InitSdk(const std::string& devKey, const std::string& appId, IConversionDataReceiver* receiver);
    static void StartSdk();
    // The SDK's own id of this installation.
    static std::string GetAppsFlyerId();
    // Callback text to a map; none when the text is not a JSON object.
    static std::optional<Map> CallbackStringToDictionary(const std::string& text);
    // A map as compact JSON text.
    static std::string ToJson(const Map& map);
    static void SendEvent(const std::string& eventName, const EventValues& values);
    static void Forget(IConversionDataReceiver* receiver);

    // Switches (tests and the environment).
    static void SetDeliver(Deliver what);
    static void SetConversionData(const std::string& json);
    static void SetFailure(const std::string& error);
    static void SetDeeplink(const std::string& json);
    // Reads the TW_ATTRIBUTION_* variables into the switches.
    static void ConfigureFromEnvironment();

    static bool IsStarted();
    static bool IsInitialized();
    static const std::string& CustomerUserId();
    static void ResetForTests();
};

}  // namespace Engine::Sdk
