// ZorGmReporting: sends facts about the player that become known after registration to the GM
// service, each a single POST of the request envelope plus its fields:
//
//   UpdatePlayerAttribution()        "updatePlayerAppsFlyerAttributes"  playerId, conversionData
//   UpdatePushToken(token, service)  "updatePlayerPushAttributes"       playerId, pushToken
//   UpdateAbTestAttributes(id, g, cb) "updatePlayerAbTestAttributes"    playerId, abTestId, abTestGroup
//   the advertising id (internal)    "updatePlayerAdvertiserId"         playerId, advertiserId
//
// Every request: chunked transfer on, expect-continue off, 10 s timeout. Success is HTTP 200, and
// for the attribution and push-token updates also a reply whose "ServerReturnCode" is 0. Failed
// attribution, push-token and advertising-id updates are retried 10 s of real time later, without
// limit; the A/B-test update reports false through its callback instead. The done-flags persist in
// the GM configuration, so an update that succeeded is not sent again (the advertising id is sent
// again when the player grants tracking). Each update is a frame-driven task under its routine's
// default key: at most one of each kind runs.
//
// The advertising id goes out when the configuration receives a usable one in the first session
// of the installation (unless it went with the initialization already), and whenever the player
// grants the tracking permission.
//
// Made by the GM client; it makes and owns the session reporter (ZorGmSessionReporting) and
// forwards the ad operations to it. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Liveness.h"
#include "engine/core/Event.h"
#include "engine/time/Routine.h"
#include "foundation/AdFormat.h"
#include "foundation/Json.h"
#include "foundation/ZorLog.h"
#include "gm/ImpressionData.h"
#include "gm/ZorGmSessionReporting.h"

namespace ZorbetGM {

class ZorGmReporting {
public:
    static constexpr float RetryInterval = 10.0f;  // s of real time
    static constexpr const char* ZeroAdvertisingId = "00000000-0000-0000-0000-000000000000";

    ZorGmReporting();
    ~ZorGmReporting();
    ZorGmReporting(const ZorGmReporting&) = delete;
    ZorGmReporting& operator=(const ZorGmReporting&) = delete;

    void UpdatePlayerAttribution();
    // Waits for the GM client's initialization, then sends the token (the service id is only
    // logged).
    void UpdatePushToken(std::string pushToken, std::optional<std::string> pushServiceId = std::nullopt);
    // `callback(true)` when the service answered 200; not called when the GM client is not
    // initialized.
    void UpdateAbTestAttributes(int abTestId, int abTestGroup, std::function<void(bool)> callback);

    // The result of the last successful attribution update (process-wide; empty before one).
    static const ZorbetUtils::JsonDict& AttributionParameters();

    // The ad operations, forwarded to the session reporter unchanged.
    void SaveAdWatched(const ImpressionData& impressionData) { _sessionReporting->SaveAdWatched(impressionData); }
    void SaveAdWatched(ZorbetUtils::AdFormat adFormat) { _sessionReporting->SaveAdWatched(adFormat); }
    void UpdateEstimatedAdRevenue(double revenue, ZorbetUtils::AdFormat adFormat) {
        _sessionReporting->UpdateEstimatedAdRevenue(revenue, adFormat);
    }
    ZorGmSessionReporting& SessionReporting() { return *_sessionReporting; }

    const ZorbetLog::ZorLog& Log() const { return _log; }

private:
    void OnAdvertisingIdReceived();
    void UpdateAdvertisingId(bool skip);
    Engine::Routine UpdatePlayerAttributionRoutine(Engine::Liveness::Watch alive);
    Engine::Routine UpdatePushTokenRoutine(Engine::Liveness::Watch alive, std::string pushToken,
                                           std::optional<std::string> pushServiceId);
    Engine::Routine UpdateAbTestAttributesCoroutine(Engine::Liveness::Watch alive, int abTestId, int abTestGroup,
                                                    std::function<void(bool)> callback);
    Engine::Routine ReportAdvertisingIdCoroutine(Engine::Liveness::Watch alive, bool skip);
    // Runs `action` after the retry interval, unless this reporter is gone by then.
    void Retry(std::function<void()> action);

    ZorbetLog::ZorLog _log;
    Engine::Subscription _advertisingIdReceived;
    Engine::Subscription _authorizationChanged;
    std::unique_ptr<ZorGmSessionReporting> _sessionReporting;
    Engine::Liveness _alive;
};

}  // namespace ZorbetGM
