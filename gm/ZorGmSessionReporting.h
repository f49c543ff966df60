// ZorGmSessionReporting: measures how long the player actually plays, collects what is known
// about the ads the player saw, and reports both to the GM service. The game-settings flag
// "legacyMarketingEnabled" chooses the mode:
//
//   legacy            one fire-and-forget "updateSession" per play stretch (duration, ad counts,
//                     estimated revenues);
//   impression-based  a durable queue of session records, each with a unique key, sent every 30
//                     seconds of game time to "updateSessionData" and confirmed afterwards with
//                     "updateSessionDataSuccess"; records and keys stay in the preferences store
//                     until the service has taken them, and a failed send is retried 10 seconds
//                     of real time later.
//
// The play stretch is measured on a real-time stopwatch (the system's monotonic clock, not the
// game's time scale and not the frame loop's clock): it starts when the GM controller is
// GM-ready, stops (and is reported) on pause or focus loss, restarts on resume, focus gain or a
// tracking-permission answer, and holds while the platform's permission dialog opens at start.
//
// Made and owned by ZorGmReporting, which forwards the ad-recording operations. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Liveness.h"
#include "engine/core/Event.h"
#include "engine/platform/HttpClient.h"
#include "engine/time/Clock.h"
#include "engine/time/Routine.h"
#include "foundation/AdFormat.h"
#include "foundation/ZorLog.h"
#include "gm/ImpressionData.h"
#include "gm/PlayerProgress.h"
#include "gm/SentSessionData.h"

namespace ZorbetGM {

class ZorGmSessionReporting {
public:
    static constexpr const char* SessionDurationKey = "gmSessionDuration";
    static constexpr const char* RawImpressionDataKey = "gmRawImpressionData";
    static constexpr const char* SentImpressionDataKey = "gmSentImpressionData";
    static constexpr const char* UpdatedSessionDataKeysKey = "gmUpdatedSessionDataKeys";
    static constexpr const char* RetrySessionDataTaskKey = "RetrySessionData";
    static constexpr const char* RetrySessionSuccessTaskKey = "RetrySessionSuccess";
    static constexpr float RetryInterval = 10.0f;  // s of real time
    static constexpr float SendInterval = 30.0f;   // s of game time

    ZorGmSessionReporting();
    ~ZorGmSessionReporting();
    ZorGmSessionReporting(const ZorGmSessionReporting&) = delete;
    ZorGmSessionReporting& operator=(const ZorGmSessionReporting&) = delete;

    // One ad of the format was shown (Banner, Interstitial, RewardedVideo).
    void SaveAdWatched(ZorbetUtils::AdFormat adFormat);
    // One impression: merged with the earlier ones of the same network and format.
    void SaveAdWatched(const ImpressionData& impressionData);
    // Adds estimated revenue of a format (legacy mode only).
    void UpdateEstimatedAdRevenue(double revenue, ZorbetUtils::AdFormat adFormat);

    bool IsUpdateInProgress() const { return _updateInProgress; }
    std::int32_t RewardedCount() const { return _rewardedCount; }
    std::int32_t InterstitialCount() const { return _interstitialCount; }
    std::int32_t BannerCount() const { return _bannerCount; }
    double EstimatedBannerRevenue() const { return _estBannerRevenue; }
    double EstimatedInterstitialRevenue() const { return _estInterstitialRevenue; }
    double EstimatedRewardedRevenue() const { return _estRewardedRevenue; }
    // The impression collection, in the order its keys were first added.
    const std::vector<std::pair<std::string, ImpressionData>>& Impressions() const { return _impressions; }
    bool IsTimerRunning() const { return _timer.IsRunning(); }
    // Whether the 30-second reporting task is running.
    bool IsIntervalRunning() const;

    // The real-time source of the stopwatch; null goes back to the system's monotonic clock.
    // Tests hand in the frame loop's manual clock.
    static void UseClock(const Engine::IClock* clock);

    const ZorbetLog::ZorLog& Log() const { return _log; }

private:
    void HandleTimer(bool shouldStop);
    int TakeElapsedSeconds();
    void ReportSession(int duration, bool update);
    void LegacyReport();
    void ImpressionReport(bool update);
    void OnSessionDataSent(const Engine::HttpRequest& done, int duration, bool update, std::vector<std::string> keys);
    void ClearImpressions();
    void StoreImpressions();
    SentSessionDataContainer LoadPending();
    void StartInterval();
    void StopInterval();
    Engine::Routine IntervalRoutine(Engine::Liveness::Watch alive);
    void NotifyKeys();
    Engine::Routine NotifyRoutine(Engine::Liveness::Watch alive);

    bool _updateInProgress = false;
    std::int32_t _rewardedCount = 0;
    std::int32_t _interstitialCount = 0;
    std::int32_t _bannerCount = 0;
    double _estBannerRevenue = 0;
    double _estInterstitialRevenue = 0;
    double _estRewardedRevenue = 0;
    ProgressStopwatch _timer;
    std::vector<std::pair<std::string, ImpressionData>> _impressions;
    std::optional<std::string> _intervalKey;
    ZorbetLog::ZorLog _log;
    Engine::SubscriptionSet _subscriptions;
    Engine::Subscription _sending;
    Engine::Liveness _alive;
};

}  // namespace ZorbetGM
