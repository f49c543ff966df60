/*
 * Records the game's attribution calls and plays back one chosen callback per start. InitSdk
 * stores the receiver, the switches (or the environment) choose the outcome, and StartSdk fixes
 * the payload and posts the callback through SdkCallbacks. All of it shares one process-wide
 * State, which the posted callback reads again before it touches the receiver. InitSdk must
 * therefore come before StartSdk for a callback to be posted.
 */
#include "engine/sdk/AttributionSdk.h"

#include <cstdlib>

#include "engine/platform/PreferencesStore.h"
#include "engine/platform/SystemInfo.h"
#include "engine/sdk/SdkCallbacks.h"
#include "engine/sdk/SdkRecorder.h"

namespace Engine::Sdk {
namespace {

struct State {
    bool debug = false;
    bool started = false;
    bool initialized = false;
    std::string customerUserId;
    IConversionDataReceiver* receiver = nullptr;
    AttributionSdk::Deliver deliver = AttributionSdk::Deliver::Conversion;
    std::optional<std::string> conversionData;  // none: the default organic install
    std::string failure = "stand-in: conversion data unavailable";
    std::string deeplink = R"({"af_dp":"tumblewick://level","media_source":"stand-in"})";
    bool configured = false;  // a switch was set: the environment is not read
};

State& S() {
    static State s;
    return s;
}

const char* Text(bool b) { return b ? "True" : "False"; }

std::string DefaultConversionData() {
    auto& store = PreferencesStore::Main();
    // Read before the key is written: a missing key reads as 0 and means first launch, and the
    // next call finds 1. StartSdk comes here only when it delivers conversion data and none was
    // set, so a start that delivers a failure or a deeplink leaves the key alone.
    const bool first = store.GetInt(AttributionSdk::LaunchedKey, 0) == 0;
    store.SetInt(AttributionSdk::LaunchedKey, 1);
    nlohmann::ordered_json j;
    j["af_status"] = "Organic";
    j["af_message"] = "organic install";
    j["is_first_launch"] = first;
    j["install_time"] = "2026-01-01 00:00:00.000";
    return j.dump();
}

}  // namespace

void AttributionSdk::SetIsDebug(bool on) {
    S().debug = on;
    SdkRecorder::Record({Name, "SetIsDebug", {Text(on)}});
}

void AttributionSdk::StartAdRevenue() { SdkRecorder::Record({Name, "StartAdRevenue", {}}); }

void AttributionSdk::SetCustomerUserId(const std::string& id) {
    S().customerUserId = id;
    SdkRecorder::Record({Name, "SetCustomerUserId", {id}});
}

void AttributionSdk::EnableAndroidIdCollection(bool on) {
    SdkRecorder::Record({Name, "EnableAndroidIdCollection", {Text(on)}});
}

void AttributionSdk::InitSdk(const std::string& devKey, const std::string& appId, IConversionDataReceiver* receiver) {
    S().initialized = true;
    S().receiver = receiver;
    // The developer key is an account credential: only its length is recorded.
    SdkRecorder::Record({Name, "InitSdk", {"key(" + std::to_string(devKey.size()) + " chars)", appId,
                                           receiver ? "receiver" : "no receiver"}});
}

void AttributionSdk::StartSdk() {
    if (!S().configured) ConfigureFromEnvironment();
    S().started = true;
    SdkRecorder::Record({Name, "StartSdk", {}});
    if (!S().initialized || !S().receiver) return;
    const Deliver what = S().deliver;
    if (what == Deliver::Nothing) return;
    // The payload is chosen now and moved into the callback, so switches changed after this call
    // affect the next start, not the one already posted.
    std::string payload = what == Deliver::Failure    ? S().failure
                          : what == Deliver::Deeplink ? S().deeplink
                          : S().conversionData        ? *S().conversionData
                                                      : DefaultConversionData();
    IConversionDataReceiver* receiver = S().receiver;
    SdkCallbacks::Post([what, payload = std::move(payload), receiver] {
        // The receiver went away (or another took its place) before the callback.
        if (S().receiver != receiver) return;
        switch (what) {
            case Deliver::Conversion:
                SdkRecorder::Record({Name, "onConversionDataSuccess", {payload}});
                receiver->OnConversionDataSuccess(payload);
                break;
            case Deliver::Failure:
                SdkRecorder::Record({Name, "onConversionDataFail", {payload}});
                receiver->OnConversionDataFail(payload);
                break;
            case Deliver::Deeplink:
                SdkRecorder::Record({Name, "onAppOpenAttribution", {payload}});
                receiver->OnAppOpenAttribution(payload);
                break;
            case Deliver::Nothing: break;
        }
    });
}

std::string AttributionSdk::GetAppsFlyerId() {
    // Stable for the installation and not the device id itself.
    const std::string hash = SystemInfo::Sha256Hex("attribution-sdk:" + SystemInfo::DeviceUniqueId());
    // The first 8 hex digits add at most 4294967295, so the leading number keeps 13 digits; the
    // next 12 hex digits follow the dash. A hash starting "0000000a1b2c3d4e5f60" gives
    // "1700000000010-1b2c3d4e5f60".
    return std::to_string(1700000000000ULL + std::stoull(hash.substr(0, 8), nullptr, 16)) + "-" + hash.substr(8, 12);
}

std::optional<AttributionSdk::Map> AttributionSdk::CallbackStringToDictionary(const std::string& text) {
    Map j = Map::parse(text, nullptr, /*allow_exceptions=*/false);
    // With exceptions off, malformed text parses to a discarded value. Valid JSON that is not an
    // object, such as "[1]", is turned away too, while "{}" gives an empty map.
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

std::string AttributionSdk::ToJson(const Map& map) { return map.dump(); }

void AttributionSdk::SendEvent(const std::string& eventName, const EventValues& values) {
    std::vector<std::string> args{eventName};
    for (const auto& [k, v] : values) args.push_back(k + "=" + v);
    SdkRecorder::Record({Name, "SendEvent", std::move(args)});
}

void AttributionSdk::Forget(IConversionDataReceiver* receiver) {
    // Compared first, so an old receiver that goes away does not drop the one that replaced it. A
    // callback already posted for the forgotten receiver then finds a different pointer and does
    // nothing.
    if (S().receiver == receiver) S().receiver = nullptr;
}

void AttributionSdk::SetDeliver(Deliver what) {
    S().deliver = what;
    S().configured = true;
}
void AttributionSdk::SetConversionData(const std::string& json) {
    S().conversionData = json;
    SetDeliver(Deliver::Conversion);
}
void AttributionSdk::SetFailure(const std::string& error) {
    S().failure = error;
    SetDeliver(Deliver::Failure);
}
void AttributionSdk::SetDeeplink(const std::string& json) {
    S().deeplink = json;
    SetDeliver(Deliver::Deeplink);
}

void AttributionSdk::ConfigureFromEnvironment() {
    // Set even when no variable is present, so later starts do not read the environment again.
    // Each setter below also selects its own outcome, so the last non-empty variable wins: with
    // both the failure and the deeplink set, the deeplink is delivered.
    S().configured = true;
    if (const char* c = std::getenv("TW_ATTRIBUTION_CONVERSION"); c && *c) SetConversionData(c);
    if (const char* f = std::getenv("TW_ATTRIBUTION_FAILURE"); f && *f) SetFailure(f);
    if (const char* d = std::getenv("TW_ATTRIBUTION_DEEPLINK"); d && *d) SetDeeplink(d);
}

bool AttributionSdk::IsStarted() { return S().started; }
bool AttributionSdk::IsInitialized() { return S().initialized; }
const std::string& AttributionSdk::CustomerUserId() { return S().customerUserId; }
// Also clears the configured flag, so the next StartSdk reads the environment again. The launched
// key in the preferences stays.
void AttributionSdk::ResetForTests() { S() = State{}; }

}  // namespace Engine::Sdk
