// ZorGmConfig: the device and installation facts every GM call needs, and the GM client's
// persisted flags and attribution facts in the preferences store. One instance per process,
// made by the GM controller and handed to ZorGm::Initialize.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Liveness.h"
#include "engine/core/Event.h"
#include "foundation/DateTimeExtensions.h"
#include "foundation/ZorLog.h"

namespace ZorbetGM {

using DateTime = ZorbetUtils::DateTime;

class ZorGmConfig {
public:
    static constexpr const char* AdvertisingIdKey = "gmAdvertisingId";
    static constexpr const char* ConversionDataKey = "gmConversionData";
    static constexpr const char* RefSourceKey = "gmRefSource";
    static constexpr const char* RefCampaignKey = "gmRefCampaign";
    static constexpr const char* RefAdGroupKey = "gmRefAdGroup";
    static constexpr const char* RefCreativeKey = "gmRefCreative";
    static constexpr const char* PushTokenKey = "gmPushToken";
    static constexpr const char* DeviceIdKey = "gmDeviceId";
    static constexpr const char* IsAttributionUpdatedKey = "gmIsAttributionUpdated";
    static constexpr const char* IsPushTokenSentKey = "gmIsPushTokenSent";
    static constexpr const char* IsAdvertisingIdUpdatedKey = "gmAdvertisingIdUpdated";
    static constexpr const char* InitialLaunchTimeKey = "gmInitialLaunchTime";
    static constexpr const char* LastActiveAtKey = "gmLastActiveAt";
    static constexpr const char* IsFirstTimeKey = "gmIsFirstTime";

    ZorGmConfig(std::int32_t gameId, std::string secretKey);
    ZorGmConfig(const ZorGmConfig&) = delete;
    ZorGmConfig& operator=(const ZorGmConfig&) = delete;

    std::int32_t GameId() const { return _gameId; }
    // Sent in every GM request; never written to a log.
    const std::string& SecretKey() const { return _secretKey; }
    const std::string& DeviceId() const { return _deviceId; }
    const std::string& DeviceModel() const { return _deviceModel; }
    const std::string& DeviceOs() const { return _deviceOs; }
    const std::string& Language() const { return _language; }
    bool IsFirstSession() const { return _isFirstSession; }
    std::int32_t AbTestId() const { return _abTestId; }
    void SetAbTestId(std::int32_t v) { _abTestId = v; }
    std::int32_t AbTestGroup() const { return _abTestGroup; }
    void SetAbTestGroup(std::int32_t v) { _abTestGroup = v; }

    // Set when the platform's advertising-id request has answered.
    bool IsAdvertisingIdReceived = false;
    // Raised when a usable advertising id has been stored.
    static Engine::Event<>& AdvertisingIdReceived();

    std::int32_t PlatformId() const;
    std::uint8_t Environment() const { return 3; }
    // The application version read as a number ("1.10" reads as 1.1); 0 when it is not a
    // plain decimal.
    float ClientVersion() const;
    // Whole days from the initial launch date to now.
    std::int32_t UserAge() const;

    // Persisted properties: every getter reads the store, every setter writes it at once. A
    // none string deletes the key.
    std::optional<std::string> AdvertisingId() const { return GetOptional(AdvertisingIdKey); }
    void SetAdvertisingId(const std::optional<std::string>& v) { SetOptional(AdvertisingIdKey, v); }
    std::optional<std::string> ConversionData() const { return GetOptional(ConversionDataKey); }
    void SetConversionData(const std::optional<std::string>& v) { SetOptional(ConversionDataKey, v); }
    std::optional<std::string> RefSource() const { return GetOptional(RefSourceKey); }
    void SetRefSource(const std::optional<std::string>& v) { SetOptional(RefSourceKey, v); }
    std::optional<std::string> RefCampaign() const { return GetOptional(RefCampaignKey); }
    void SetRefCampaign(const std::optional<std::string>& v) { SetOptional(RefCampaignKey, v); }
    std::optional<std::string> RefAdGroup() const { return GetOptional(RefAdGroupKey); }
    void SetRefAdGroup(const std::optional<std::string>& v) { SetOptional(RefAdGroupKey, v); }
    std::optional<std::string> RefCreative() const { return GetOptional(RefCreativeKey); }
    void SetRefCreative(const std::optional<std::string>& v) { SetOptional(RefCreativeKey, v); }
    std::optional<std::string> PushToken() const { return GetOptional(PushTokenKey); }
    void SetPushToken(const std::optional<std::string>& v) { SetOptional(PushTokenKey, v); }
    std::string SavedDeviceId() const;
    void SetSavedDeviceId(const std::string& v);
    bool IsAttributionUpdated() const { return GetFlag(IsAttributionUpdatedKey); }
    void SetIsAttributionUpdated(bool v) { SetFlag(IsAttributionUpdatedKey, v); }
    bool IsPushTokenSent() const { return GetFlag(IsPushTokenSentKey); }
    void SetIsPushTokenSent(bool v) { SetFlag(IsPushTokenSentKey, v); }
    bool IsAdvertisingIdUpdated() const { return GetFlag(IsAdvertisingIdUpdatedKey); }
    void SetIsAdvertisingIdUpdated(bool v) { SetFlag(IsAdvertisingIdUpdatedKey, v); }
    DateTime InitialLaunchTime() const { return GetDate(InitialLaunchTimeKey); }
    void SetInitialLaunchTime(DateTime t) { SetDate(InitialLaunchTimeKey, t); }
    DateTime LastActiveAt() const { return GetDate(LastActiveAtKey); }
    void SetLastActiveAt(DateTime t) { SetDate(LastActiveAtKey, t); }

    // RefSource, or "Organic" when it is none or empty.
    std::string GetNonEmptyRefSource() const;

    const ZorbetLog::ZorLog& Log() const { return _log; }

    // The stored date form: day, full month name, four-digit year ("5 March 2026"); the time
    // of day is not kept. ParseLongDate accepts that form (and ISO "2026-03-05"); none when the
    // text does not read as a date.
    static std::string FormatLongDate(DateTime t);
    static std::optional<DateTime> ParseLongDate(const std::string& text);

private:
    std::optional<std::string> GetOptional(const char* key) const;
    void SetOptional(const char* key, const std::optional<std::string>& v);
    bool GetFlag(const char* key) const;
    void SetFlag(const char* key, bool v);
    DateTime GetDate(const char* key) const;
    void SetDate(const char* key, DateTime t);
    void OnAdvertisingId(const std::string& id, bool trackingEnabled);

    ZorbetLog::ZorLog _log;
    std::int32_t _gameId;
    std::string _secretKey;
    std::string _deviceId;
    std::string _deviceModel;
    std::string _deviceOs;
    std::string _language;
    bool _isFirstSession = false;
    std::int32_t _abTestId = 0;
    std::int32_t _abTestGroup = 0;
    Engine::Liveness _alive;
};

}  // namespace ZorbetGM
