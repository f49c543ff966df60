/*
 * Turns play time and ad impressions into stored session data and sends it to the GM service. The
 * stopwatch's seconds are added to a stored total and impressions are mirrored in the store;
 * ReportSession then hands both to LegacyReport or ImpressionReport, depending on the settings.
 * ImpressionReport queues a record and posts the whole queue, OnSessionDataSent moves the accepted
 * keys to a second stored list, and NotifyRoutine confirms those. _updateInProgress admits one
 * queue send at a time, from ReportSession until its answer is handled. Delayed callbacks test a
 * Liveness watch before they touch the object.
 */
#include "gm/ZorGmSessionReporting.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "engine/platform/PreferencesStore.h"
#include "foundation/CoroutineController.h"
#include "gm/ZorGm.h"
#include "gm/ZorGmControllerBase.h"
#include "gm/ZorGmIDFAController.h"

namespace ZorbetGM {
namespace {

using ZorbetUtils::AdFormat;

Engine::PreferencesStore& Store() { return Engine::PreferencesStore::Main(); }

// Returned by reference so that UseClock can assign it. The clock is not owned, so it must outlive
// its use here; null selects the system clock.
const Engine::IClock*& ClockOverride() {
    static const Engine::IClock* clock = nullptr;
    return clock;
}

// Looks the override up on each call, so a change also reaches a stopwatch that was built earlier
// with this function.
double Now() {
    static const Engine::SystemClock system;
    const Engine::IClock* clock = ClockOverride();
    return clock ? clock->Now() : system.Now();
}

constexpr const char* kEmptyContainer = "{}";

// "a,b" gives a and b, "a," gives a and an empty key, and empty text gives no keys instead of one
// empty key.
std::vector<std::string> SplitKeys(const std::string& text) {
    std::vector<std::string> keys;
    std::size_t from = 0;
    while (from <= text.size() && !text.empty()) {
        const std::size_t comma = text.find(',', from);
        keys.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return keys;
}

// Reverses SplitKeys for keys without commas, which holds for the playerId_seconds keys made in
// ImpressionReport. An empty list gives empty text, which readers take as nothing to confirm.
std::string JoinKeys(const std::vector<std::string>& keys) {
    std::string joined;
    for (const auto& key : keys) joined += (joined.empty() ? "" : ",") + key;
    return joined;
}

std::string Failure(const char* what, const Engine::HttpRequest& done) {
    std::ostringstream line;
    line << what << "\nresponseCode: " << done.ResponseCode() << "\nerror: " << done.Error() << "\ntext: " << done.Text();
    return line.str();
}

// Revenue as a whole number, truncated toward zero (and kept inside the integer range).
long long Truncated(double revenue) {
    // NaN and the infinities have no whole-number value and count as 0; other values lose their
    // fraction, so 2.9 gives 2 and -2.9 gives -2.
    if (!std::isfinite(revenue)) return 0;
    const double t = std::trunc(revenue);
    // As a double the maximum rounds up to 2^63, which no longer fits, so equality must be caught
    // too: casting an out-of-range double is undefined.
    if (t >= static_cast<double>(std::numeric_limits<long long>::max())) return std::numeric_limits<long long>::max();
    if (t <= static_cast<double>(std::numeric_limits<long long>::min())) return std::numeric_limits<long long>::min();
    return static_cast<long long>(t);
}

// The classic locale keeps the decimal point whatever the global locale is, and 15 significant
// digits print 0.1 as 0.1 without binary rounding noise.
std::string InvariantNumber(double v) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(15);
    out << v;
    return out.str();
}

}  // namespace

void ZorGmSessionReporting::UseClock(const Engine::IClock* clock) { ClockOverride() = clock; }

ZorGmSessionReporting::ZorGmSessionReporting()
    : _timer(&Now), _log("ZorGmSessionReporting", ZorbetLog::DebugLevels::Debug) {
    _subscriptions.Add(ZorGmIDFAController::IDFANativeUiAuthorizationInitiated().Listen([this](bool atStart, bool, int) {
        // The dialog covers the game: the time it is open is not play time.
        if (atStart) _timer.Stop();
    }));
    _subscriptions.Add(
        ZorGmIDFAController::AuthorizationStatusChanged().Listen([this](Models::IDFAAuthorizationStatus) { HandleTimer(false); }));

    // These two actions may run after the object is gone, as they are not held in _subscriptions;
    // the watch lets them find out.
    Engine::Liveness::Watch alive = _alive;
    ZorGmControllerBase::DoAfterInitialized([this, alive] {
        if (!alive.Alive()) return;
        _subscriptions.Add(ZorGmControllerBase::PauseStateChanged().Listen([this](bool paused) { HandleTimer(paused); }));
        // Focus has the opposite sense to pause: losing it stops the stretch, hence the negation.
        _subscriptions.Add(ZorGmControllerBase::FocusStateChanged().Listen([this](bool focused) { HandleTimer(!focused); }));
        _timer.Start();
    });
    ZorGm::DoAfterInitialized([this, alive] {
        if (!alive.Alive() || ZorGm::GameSettings().LegacyMarketingEnabled()) return;
        // Turns what an earlier launch left into a record and sends what is waiting.
        ReportSession(0, false);
        // Has to follow ReportSession, because ImpressionReport stops the interval on its way to
        // sending.
        StartInterval();
    });
}

// Cuts off the events, the pending answer and the interval, all of which would call into this
// object. Retries already scheduled are not cancelled here; their watch ends them.
ZorGmSessionReporting::~ZorGmSessionReporting() {
    _subscriptions.Clear();
    _sending.Reset();
    StopInterval();
}

void ZorGmSessionReporting::HandleTimer(bool shouldStop) {
    if (shouldStop) {
        // One interruption can bring both a pause and a focus loss. The first stops the timer and
        // reports; the second ends here, so the stretch is counted once.
        if (!_timer.IsRunning()) return;
        ReportSession(TakeElapsedSeconds(), true);
        return;
    }
    if (_timer.IsRunning()) return;
    // TakeElapsedSeconds only stops the timer, so without this reset the new stretch would begin
    // with the old seconds.
    _timer.Reset();
    _timer.Start();
}

// Stops the timer and gives its seconds, to the nearest whole second (halves to even).
int ZorGmSessionReporting::TakeElapsedSeconds() {
    _timer.Stop();
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4. The cap below avoids an undefined
    // cast.
    const double s = std::nearbyint(_timer.ElapsedSeconds());
    if (s >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(s);
}

// Adds the time to the store before any check can return, so seconds measured before
// initialization or during a running send wait for the next report. With update false the duration
// is not added and the stored total is used as it stands.
void ZorGmSessionReporting::ReportSession(int duration, bool update) {
    if (update) {
        // Summed in 64 bits so that the addition can't overflow, then capped at the int maximum. A
        // stored 20 and a stretch of 12 give 32.
        const long long sum = static_cast<long long>(Store().GetInt(SessionDurationKey, 0)) + duration;
        Store().SetInt(SessionDurationKey, static_cast<int>(std::min<long long>(sum, std::numeric_limits<int>::max())));
    }
    if (!ZorGm::IsInitialized()) return;
    if (ZorGm::GameSettings().LegacyMarketingEnabled()) {
        LegacyReport();
        return;
    }
    if (_updateInProgress) {
        _log.Error("Task Is Already Running!");
        return;
    }
    // Each way out of ImpressionReport without a send must clear this flag, and OnSessionDataSent
    // clears it otherwise; a path that forgot it would block later reports.
    _updateInProgress = true;
    ImpressionReport(update);
}

void ZorGmSessionReporting::LegacyReport() {
    if (!ZorGm::IsInitialized()) {
        _log.Error("Zorbet GM is NOT initialized yet!");
        return;
    }
    const int duration = Store().GetInt(SessionDurationKey, 0);
    // Leaves the ad counts and revenues untouched, so they go out with the next stretch that has
    // time.
    if (duration <= 0) {
        _log.Error("Duration can NOT be lower than 1!");
        return;
    }
    Engine::WebForm form = ZorGm::CreateRequest();
    form.AddField("playerId", static_cast<long long>(ZorGm::PlayerId()));
    form.AddField("duration", duration);
    form.AddField("rewardedWatched", _rewardedCount);
    form.AddField("interstitialWatched", _interstitialCount);
    form.AddField("bannerWatched", _bannerCount);
    form.AddField("estBannerRevenue", Truncated(_estBannerRevenue));
    form.AddField("estInterstitialRevenue", Truncated(_estInterstitialRevenue));
    form.AddField("estRewardedRevenue", Truncated(_estRewardedRevenue));
    auto request = Engine::HttpRequest::Post(ZorGm::ZorGmTrackerUrl + "/updateSession", std::move(form));
    request->SetChunkedTransfer(true);
    request->SetUseHttpContinue(false);
    request->SetTimeout(0);  // none: nothing waits for the answer
    request->Send();

    // The form already holds these values. They are cleared without waiting for the answer, so the
    // next report starts from zero whatever becomes of this one.
    _rewardedCount = _interstitialCount = _bannerCount = 0;
    _estBannerRevenue = _estInterstitialRevenue = _estRewardedRevenue = 0;
    // Also sets the stored duration to 0; otherwise the next stretch would be added to time
    // already reported.
    ClearImpressions();
}

SentSessionDataContainer ZorGmSessionReporting::LoadPending() {
    const std::string text = Store().GetString(SentImpressionDataKey, kEmptyContainer);
    try {
        return SentSessionDataContainer::FromJsonText(text);
    } catch (const std::exception& e) {
        // Kept aside rather than overwritten by the next record.
        const std::string aside = std::string(SentImpressionDataKey) + ".unreadable";
        _log.Error("The stored session records can't be read (" + std::string(e.what()) + "); they are kept under \"" +
                       aside + "\"",
                   "ReportSessionForNewMarketing");
        Store().SetString(aside, text);
        Store().SetString(SentImpressionDataKey, kEmptyContainer);
        return {};
    }
}

// Folds the stored duration and raw impressions into one new record, then sends it with the
// records still waiting. With update false a zero duration is accepted, since impressions or older
// records may still need sending.
void ZorGmSessionReporting::ImpressionReport(bool update) {
    if (!ZorGm::IsInitialized()) {
        _log.Error("Zorbet GM is NOT initialized yet!");
        _updateInProgress = false;
        return;
    }
    const int duration = Store().GetInt(SessionDurationKey, 0);
    // Checked before StopInterval, so a report without time leaves the interval running.
    if (update && duration <= 0) {
        _log.Error("Duration can NOT be lower than 1!");
        _updateInProgress = false;
        return;
    }
    // No interval report should fall into the send; OnSessionDataSent starts the interval again
    // after a success.
    StopInterval();

    SentSessionDataContainer pending = LoadPending();
    const std::string raw = Store().GetString(RawImpressionDataKey, kEmptyContainer);
    std::string text;
    // ClearImpressions writes exactly this empty text, so comparing strings is enough to tell that
    // no impressions are waiting. Without time or impressions no record is added, and only older
    // ones are sent.
    if (duration > 0 || raw != kEmptyContainer) {
        SentSessionData record;
        // Player 42 at 1700000000123 ms gets "42_1700000000". The key has a resolution of one
        // second.
        record.Key = std::to_string(ZorGm::PlayerId()) + "_" +
                     std::to_string(ZorGm::ServerTimeNow().ToUnixMilliseconds() / 1000);
        record.Duration = duration;
        record.ImpressionData = raw;
        _log.Debug("NewSessionData: Duration: " + std::to_string(duration) + ", ImpressionData: " + raw + " ");
        pending.SentImpressionDataList.push_back(std::move(record));
        text = pending.ToJsonText();
        // The record is stored before its sources are cleared. In the other order, a run ending
        // between the two steps could lose the stretch.
        Store().SetString(SentImpressionDataKey, text);
        ClearImpressions();
    } else {
        // Read after LoadPending, which may have replaced unreadable text with the empty
        // container, so the text agrees with the parsed list.
        text = Store().GetString(SentImpressionDataKey, kEmptyContainer);
    }

    std::vector<std::string> keys;
    for (const auto& r : pending.SentImpressionDataList) keys.push_back(r.Key);
    if (keys.empty()) {
        _updateInProgress = false;
        return;
    }

    _log.Debug("Sending Session Data:\n" + text);
    Engine::WebForm form = ZorGm::CreateRequest();
    form.AddField("playerId", static_cast<long long>(ZorGm::PlayerId()));
    form.AddField("sessionData", text);
    auto request = Engine::HttpRequest::Post(ZorGm::ZorGmTrackerUrl + "/updateSessionData", std::move(form));
    request->SetChunkedTransfer(true);
    request->SetUseHttpContinue(false);
    request->SetTimeout(10);
    Engine::Liveness::Watch alive = _alive;
    // Subscribed before Send so that the completion can't be missed. The copied keys name exactly
    // the records in this request, and only those are settled by its answer.
    _sending = request->Completed().Listen([this, alive, duration, update, keys](const Engine::HttpRequest& done) {
        if (alive.Alive()) OnSessionDataSent(done, duration, update, keys);
    });
    request->Send();
}

void ZorGmSessionReporting::OnSessionDataSent(const Engine::HttpRequest& done, int duration, bool update,
                                              std::vector<std::string> keys) {
    (void)update;
    // Anything but 200 counts as a failure, including other 2xx codes.
    if (done.ResponseCode() != 200) {
        _log.Error(Failure("ReportSessionForNewMarketing FAILED!", done));
        // The records stay stored; the retry turns nothing new into a record unless time was
        // added meanwhile.
        Engine::Liveness::Watch alive = _alive;
        ZorbetCoroutine::CoroutineController::DoAfterGivenTime(
            RetryInterval,
            [this, alive, duration] {
                // False, because this duration went into the store before the first attempt;
                // adding it again would count it twice.
                if (alive.Alive()) ReportSession(duration, false);
            },
            std::string(RetrySessionDataTaskKey), /*overrideIfExists=*/false, /*ignoreTimeScale=*/true);
        _updateInProgress = false;
        return;
    }

    // Read afresh, then reduced by key, so records that were not part of the request stay queued.
    SentSessionDataContainer pending = LoadPending();
    auto& list = pending.SentImpressionDataList;
    for (const auto& key : keys) {
        // Removes one record per sent key, searching from the newest. Should two records share a
        // key, that key is also listed twice and both go.
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (it->Key != key) continue;
            // A reverse iterator's base() lies one element further on. In [A, B, C] with it at B,
            // it.base() is C and std::next(it).base() is B, the one to erase.
            list.erase(std::next(it).base());
            break;
        }
    }
    Store().SetString(SentImpressionDataKey, list.empty() ? std::string(kEmptyContainer) : pending.ToJsonText());
    const std::string joined = JoinKeys(keys);
    const std::string existing = Store().GetString(UpdatedSessionDataKeysKey, "");
    // Appended, since earlier keys may still be unconfirmed: "42_100" and "42_130" become
    // "42_100,42_130". This must precede NotifyKeys, which reads the list from the store.
    Store().SetString(UpdatedSessionDataKeysKey, existing.empty() ? joined : existing + "," + joined);
    NotifyKeys();
    StartInterval();
    _updateInProgress = false;
}

// Empties the list in memory, its stored copy and the stored duration together, because one report
// consumes them all.
void ZorGmSessionReporting::ClearImpressions() {
    _impressions.clear();
    Store().SetString(RawImpressionDataKey, kEmptyContainer);
    Store().SetInt(SessionDurationKey, 0);
}

// Rewrites the whole stored text from memory. The lookup keys are left out, as Key() derives them
// from the data.
void ZorGmSessionReporting::StoreImpressions() {
    ImpressionDataContainer container;
    for (const auto& [key, data] : _impressions) container.impressionDataList.push_back(data);
    Store().SetString(RawImpressionDataKey, container.ToJsonText());
}

// A held key alone proves nothing, as the task may have ended since; the controller is asked as
// well.
bool ZorGmSessionReporting::IsIntervalRunning() const {
    return _intervalKey && ZorbetCoroutine::CoroutineController::IsCoroutineRunning(*_intervalKey);
}

// Stops the earlier task first so that two never report side by side. If no task comes back, the
// key stays empty and the interval counts as not running.
void ZorGmSessionReporting::StartInterval() {
    StopInterval();
    auto task = ZorbetCoroutine::CoroutineController::StartCoroutine(
        ZorbetCoroutine::RoutineKind(IntervalRoutine(_alive), "ZorGmSessionReporting", "IntervalRoutine"));
    if (task) _intervalKey = task->Key;
}

// May be called with nothing running; the key is dropped in either case.
void ZorGmSessionReporting::StopInterval() {
    if (_intervalKey && ZorbetCoroutine::CoroutineController::IsCoroutineRunning(*_intervalKey))
        ZorbetCoroutine::CoroutineController::StopCoroutine(*_intervalKey);
    _intervalKey.reset();
}

Engine::Routine ZorGmSessionReporting::IntervalRoutine(Engine::Liveness::Watch alive) {
    while (true) {
        // Waits before the first report, so each restart puts the next one a full SendInterval
        // away.
        co_yield Engine::WaitForSeconds(SendInterval);
        // The object may have been destroyed during the wait, so this comes before any member is
        // used.
        if (!alive.Alive()) co_return;
        _log.Debug("Interval arrived. Send Session Data!");
        const int seconds = TakeElapsedSeconds();
        ReportSession(seconds, true);
        // Begins a new stretch; the seconds just reported would otherwise be included again next
        // time.
        _timer.Reset();
        _timer.Start();
    }
}

void ZorGmSessionReporting::NotifyKeys() {
    if (Store().GetString(UpdatedSessionDataKeysKey, "").empty()) {
        _log.Error("No keys to notify server!", "NotifyServer");
        return;
    }
    ZorbetCoroutine::CoroutineController::StartCoroutine(
        ZorbetCoroutine::RoutineKind(NotifyRoutine(_alive), "ZorGmSessionReporting", "NotifyServerRoutine"));
}

Engine::Routine ZorGmSessionReporting::NotifyRoutine(Engine::Liveness::Watch alive) {
    if (!ZorGm::IsInitialized()) {
        _log.Error("Zorbet GM is NOT initialized yet!");
        co_return;
    }
    // A snapshot of what this request confirms; the stored list can grow before the answer
    // arrives.
    const std::string keys = Store().GetString(UpdatedSessionDataKeysKey, "");
    Engine::WebForm form = ZorGm::CreateRequest();
    form.AddField("keys", keys);
    auto request = Engine::HttpRequest::Post(ZorGm::ZorGmTrackerUrl + "/updateSessionDataSuccess", std::move(form));
    request->SetChunkedTransfer(true);
    request->SetUseHttpContinue(false);
    request->SetTimeout(10);
    _log.Debug("Sending UpdateSessionDataSuccess with: " + keys);
    auto done = co_await request;
    if (!alive.Alive()) co_return;
    if (done->ResponseCode() != 200) {
        _log.Error(Failure("NotifyServer FAILED!", *done));
        Engine::Liveness::Watch weak = alive;
        ZorbetCoroutine::CoroutineController::DoAfterGivenTime(
            RetryInterval,
            [this, weak] {
                // Goes through NotifyKeys, which leads to a fresh read of the list, so the retry
                // also covers keys added meanwhile.
                if (weak.Alive()) NotifyKeys();
            },
            std::string(RetrySessionSuccessTaskKey), /*overrideIfExists=*/false, /*ignoreTimeScale=*/true);
        co_return;
    }
    _log.Debug("UpdateSessionDataSuccess successful");
    // Only the keys this call confirmed go: keys accepted while it was under way (their own
    // notify was refused, this one still running) are confirmed by the next call.
    std::vector<std::string> left = SplitKeys(Store().GetString(UpdatedSessionDataKeysKey, ""));
    // If "a,b" was sent and the store now holds "a,b,c", only "c" is left for another call.
    for (const auto& key : SplitKeys(keys))
        if (auto it = std::find(left.begin(), left.end(), key); it != left.end()) left.erase(it);
    Store().SetString(UpdatedSessionDataKeysKey, JoinKeys(left));
    if (!left.empty()) {
        // Put off until this routine has finished, because a notify started while it still runs
        // would be refused.
        ZorbetCoroutine::CoroutineController::DoAfterFixedUpdate([this, alive] {
            if (alive.Alive()) NotifyKeys();
        });
    }
}

// Counts the ad for the legacy report and also records it as an impression with one watch. An
// unsupported format returns before either changes.
void ZorGmSessionReporting::SaveAdWatched(AdFormat adFormat) {
    switch (adFormat) {
        case AdFormat::Banner: ++_bannerCount; break;
        case AdFormat::RewardedVideo: ++_rewardedCount; break;
        case AdFormat::Interstitial: ++_interstitialCount; break;
        default:
            _log.Error(std::string("Enter a valid AdFormat! Current AdFormat: ") + ZorbetUtils::ToString(adFormat));
            return;
    }
    ImpressionData impression;
    impression.AdNetwork = "NaN";
    impression.WatchCount = 1;
    SaveAdWatched(impression);
    _log.Debug("Ad Watch is count");
}

void ZorGmSessionReporting::SaveAdWatched(const ImpressionData& impressionData) {
    const std::string key = impressionData.Key();
    bool merged = false;
    // A linear search keeps the entries in the order they were first added. A stored WatchCount of
    // 2 plus 1 gives 3, and revenue adds up likewise.
    for (auto& [k, stored] : _impressions) {
        if (k != key) continue;
        stored.WatchCount += impressionData.WatchCount;
        stored.AdRevenue += impressionData.AdRevenue;
        merged = true;
        break;
    }
    if (!merged) _impressions.emplace_back(key, impressionData);
    // Needed after each change, because ImpressionReport takes the impressions from the store and
    // not from _impressions.
    StoreImpressions();
}

void ZorGmSessionReporting::UpdateEstimatedAdRevenue(double revenue, AdFormat adFormat) {
    // Only LegacyReport sends and zeroes these totals; in the other mode they would just keep
    // growing.
    if (!ZorGm::GameSettings().LegacyMarketingEnabled()) {
        _log.Debug("Can not update estimated ad revenues because legacy marketing is not enabled!");
        return;
    }
    switch (adFormat) {
        case AdFormat::RewardedVideo: _estRewardedRevenue += revenue; break;
        case AdFormat::Interstitial: _estInterstitialRevenue += revenue; break;
        case AdFormat::Banner: _estBannerRevenue += revenue; break;
        default: break;
    }
    _log.Debug(std::string("Updated estimated ad revenue for ") + ZorbetUtils::ToString(adFormat) + " by " +
               InvariantNumber(revenue));
}

}  // namespace ZorbetGM
