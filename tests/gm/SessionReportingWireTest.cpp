// The session reporter against the local GM service over HTTPS on loopback, with the GM
// controller as the game has it and the stopwatch on the test's manual clock: the play stretch,
// the durable record queue of "updateSessionData" and its confirmation, retries, restarts, the
// legacy report and the ad records.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/platform/TrackingPermission.h"
#include "gm/ZorGmController.h"
#include "gm/ZorGmReporting.h"
#include "gm/ZorGmSessionReporting.h"
#include "tests/gm/GmTestFixture.h"
#include "tests/gm/TestPermission.h"

namespace ZorbetGM {
namespace {

using ZorbetUtils::AdFormat;
using SR = ZorGmSessionReporting;

// Drives the session reporter through full request cycles and checks three views of the result:
// the requests the local service received, the text left in the preferences store, and the records
// the service kept. A test starts the service, calls Launch, moves the manual clock frame by frame
// to build up play time, and ends the stretch with a pause, a focus loss or the thirty-second
// interval. Network transfers take real time while play time moves with the frames, so the pumping
// helpers wait for transfers between frames. The order matters: StartServer comes before Launch,
// and SetFaults before the send it should affect.
Engine::PreferencesStore& Store() { return Engine::PreferencesStore::Main(); }

// The records of a "sessionData" text.
std::vector<SentSessionData> RecordsOf(const std::string& text) {
    // The stored queue and the request field share one format, so one reader serves both. "{}"
    // gives an empty list, which Pending relies on for a missing key.
    return SentSessionDataContainer::FromJsonText(text).SentImpressionDataList;
}

// Adds the launch sequence and clock-stepping helpers to the shared GM fixture. The log capture
// spans the whole test, so a line found with Contains may come from an earlier launch or loop
// pass.
class SessionWireTest : public GmTest::GmFixture {
protected:
    void SetUp() override {
        GmFixture::SetUp();
        ZorbetLog::ZorLog::IsDebugModeOn = true;
        // The stopwatch reads the manual clock, so a reported duration depends on the frames run
        // and not on how long the network took.
        SR::UseClock(&Clock());
    }
    void TearDown() override {
        // The permission platform is static state. Without this, a test's own permission would
        // still be installed for the next test.
        Engine::TrackingPermission::SetPlatform(nullptr);
        GmFixture::TearDown();
    }

    // A launch: the GM controller in the scene, run until GM-ready and the client initialized.
    // Returns the real time at which the play stretch started (GM-ready).
    double Launch() {
        ZorGmControllerBase::UseGmSettings(Settings());
        // Cleared so that a second launch in the same test cannot return the ready time of the
        // first.
        _readyAt.reset();
        // Registered before the controller exists, so the ready moment cannot be missed.
        ZorGmControllerBase::DoAfterInitialized([this] { _readyAt = Clock().Now(); });
        Engine::SceneObject::Create("GM")->AddComponent<ZorbetGames::ZorGmController>();
        // The controller and the client report readiness separately, and the tests need both. The
        // limit is 5 seconds of clock time.
        EXPECT_TRUE(Pump([] { return ZorGmControllerBase::IsInitialized() && ZorGm::IsInitialized(); }, 5));
        // Lets requests begun at start finish, so counts read after Launch are stable. The four
        // extra frames put the clock at least 4/64 s past the returned start time.
        Settle();
        return _readyAt.value_or(0);
    }
    // Frames are 1/64 s: every clock reading is exact, so a stretch of 12.5 s is exactly that.
    static constexpr double kFrame = 1.0 / 64;
    // Checks the condition before each frame and once more after the last. While transfers are
    // active, each frame first gives them up to 0.05 s of real time, so the clock does not run far
    // ahead of a reply. A limit of 2 seconds is 128 frames.
    bool Pump(const std::function<bool()>& done, double seconds) {
        for (double t = 0; t < seconds; t += kFrame) {
            if (done()) return true;
            if (Engine::HttpClient::ActiveTransfers() > 0) Engine::HttpClient::WaitForTransfers(0.05);
            Frames(1, kFrame);
        }
        return done();
    }
    // Frames until `t` on the clock (a multiple of the frame).
    void RunUntilClock(double t) {
        // A target already reached runs no frame. One that falls between frames is overshot by
        // less than a frame.
        while (Clock().Now() < t) {
            if (Engine::HttpClient::ActiveTransfers() > 0) Engine::HttpClient::WaitForTransfers(0.05);
            Frames(1, kFrame);
        }
    }
    // One reply can start another request, as an accepted send starts its confirmation. Four
    // rounds let such a short chain finish, with a frame after each wait so the game side can act
    // on the reply.
    void Settle() {
        for (int i = 0; i < 4; ++i) {
            Engine::HttpClient::WaitForTransfers(5);
            Frames(1, kFrame);
        }
    }
    static SR& Session() { return ZorGm::Reporting()->SessionReporting(); }
    // The count runs on through restarts and loop passes, so looping tests remember a starting
    // value and compare against it.
    std::size_t Count(const std::string& endpoint) { return Requests(endpoint).size(); }
    static std::vector<SentSessionData> Pending() { return RecordsOf(Store().GetString(SR::SentImpressionDataKey, "{}")); }
    static std::string Key(std::int64_t serverSeconds) {
        return std::to_string(ZorGm::PlayerId()) + "_" + std::to_string(serverSeconds);
    }

    std::optional<double> _readyAt;
    Engine::LogCapture _capture;
};

// Follows the normal path once: nothing to send on a new installation, one record from the
// interval, acceptance by the service, then the confirmation that leaves both stored lists empty.
TEST_F(SessionWireTest, AFirstLaunchSendsNothingThenARecordEveryThirtySecondsConfirmedAfterwards) {
    StartServer();
    const double start = Launch();
    EXPECT_EQ(Count("updateSessionData"), 0u);
    EXPECT_TRUE(Session().IsIntervalRunning());
    EXPECT_TRUE(Session().IsTimerRunning());

    // Waits for the confirmation because it is the last request of the cycle. The 31 s limit
    // catches a late interval, and the 29.9 s check below an early one.
    ASSERT_TRUE(Pump([&] { return Count("updateSessionDataSuccess") == 1; }, 31));
    Settle();
    EXPECT_GE(Clock().Now() - start, 29.9);
    const auto sent = Requests("updateSessionData");
    ASSERT_EQ(sent.size(), 1u);
    const auto& r = sent[0];
    // Fields are compared by position, so their order is fixed here as well as their names.
    ASSERT_EQ(r.fields.size(), 5u);
    EXPECT_EQ(r.fields[0].first, "clientApiVersion");
    // The recorded request shows a mask in place of the key, so whether the right one arrived is
    // checked through secretKeyValid.
    EXPECT_EQ(r.fields[1], std::make_pair(std::string("secretKey"), std::string("(hidden)")));
    EXPECT_EQ(r.fields[2].first, "gameId");
    EXPECT_EQ(r.fields[3], std::make_pair(std::string("playerId"), std::to_string(ZorGm::PlayerId())));
    EXPECT_EQ(r.fields[4].first, "sessionData");
    EXPECT_TRUE(r.chunked);
    EXPECT_EQ(r.expect, "");
    EXPECT_TRUE(r.secretKeyValid);
    const auto records = RecordsOf(r.fields[4].second);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Duration, 30);
    EXPECT_EQ(records[0].ImpressionData, "{}");
    // "<player>_<server Unix seconds>", the server's clock being the reference.
    const std::string prefix = std::to_string(ZorGm::PlayerId()) + "_";
    // rfind with position 0 is a starts-with test. It is fatal because the number is cut out right
    // behind the prefix.
    ASSERT_EQ(records[0].Key.rfind(prefix, 0), 0u) << records[0].Key;
    const long long seconds = std::stoll(records[0].Key.substr(prefix.size()));
    EXPECT_LE(std::llabs(seconds - ZorGm::ServerTimeNow().ToUnixMilliseconds() / 1000), 5);
    // Comparing the whole text fixes the short names and their order. The impressions travel as
    // JSON text inside a string, not as a nested object.
    EXPECT_EQ(r.fields[4].second, R"({"impressionDataList":[{"k":")" + records[0].Key + R"(","d":30,"i":"{}"}]})");

    const auto confirm = Requests("updateSessionDataSuccess");
    ASSERT_EQ(confirm.size(), 1u);
    ASSERT_EQ(confirm[0].fields.size(), 4u);
    EXPECT_EQ(confirm[0].fields[3], std::make_pair(std::string("keys"), records[0].Key));
    EXPECT_TRUE(confirm[0].chunked);
    EXPECT_EQ(confirm[0].expect, "");

    // Each default differs from the expected value, so a missing key fails too: the queue must be
    // written back as "{}", the key list as empty text and the duration as 0.
    EXPECT_EQ(Store().GetString(SR::SentImpressionDataKey, ""), "{}");
    EXPECT_EQ(Store().GetString(SR::UpdatedSessionDataKeysKey, "x"), "");
    EXPECT_EQ(Store().GetInt(SR::SessionDurationKey, -1), 0);
    EXPECT_TRUE(Session().IsIntervalRunning());
    const auto stored = _server->SessionRecords();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0].confirmed);
    EXPECT_EQ(stored[0].duration, 30);
}

// Each pass reports two stretches, one before and one after a break, so a stopwatch that keeps old
// time or counts the break shows up in the second duration.
TEST_F(SessionWireTest, PauseAndFocusLossReportTheStretchRoundedHalfToEvenAndResumeStartsFromZero) {
    struct Case {
        double played;
        bool byFocus;  // focus loss instead of a pause
        int reported;
    };
    // Ties go to the even neighbour: 12.5 gives 12, where rounding half up would give 13, and 13.5
    // gives 14, where truncation would give 13. 7.4 is not a multiple of the frame, so the clock
    // stops after 474 frames at 7.40625 s, which still rounds to 7.
    const Case cases[] = {{12.5, false, 12}, {13.5, true, 14}, {7.4, false, 7}};
    StartServer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.played);
        // Makes each pass a fresh installation by clearing the store, the process state and the
        // scene. Otherwise records or time left by the previous pass could join this one's report.
        Store().DeleteAll();
        ForgetProcessState();
        Engine::World::Reset();
        const std::size_t before = Count("updateSessionData");
        const double start = Launch();
        RunUntilClock(start + c.played);
        if (c.byFocus) Engine::World::SendApplicationFocus(false);
        else Engine::World::SendApplicationPause(true);
        EXPECT_FALSE(Session().IsTimerRunning());
        EXPECT_FALSE(Session().IsIntervalRunning());  // a report stops it until a send succeeds
        ASSERT_TRUE(Pump([&] { return Count("updateSessionData") == before + 1; }, 2));
        Settle();
        const auto records = RecordsOf(Requests("updateSessionData").back().fields.back().second);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].Duration, c.reported);
        // The accepted send restarts the interval although the game is still away, while the
        // stopwatch waits for the return.
        EXPECT_TRUE(Session().IsIntervalRunning());

        // Back: the stretch starts from zero, and the next interval report counts from there.
        const double back = Clock().Now() + 3;
        RunUntilClock(back);
        if (c.byFocus) Engine::World::SendApplicationFocus(true);
        else Engine::World::SendApplicationPause(false);
        EXPECT_TRUE(Session().IsTimerRunning());
        RunUntilClock(back + 4);
        Engine::World::SendApplicationPause(true);
        ASSERT_TRUE(Pump([&] { return Count("updateSessionData") == before + 2; }, 2));
        Settle();
        EXPECT_EQ(RecordsOf(Requests("updateSessionData").back().fields.back().second).at(0).Duration, 4);
        Engine::World::SendApplicationPause(false);
    }
}

// An error status and a dropped request must have the same effect on the queue, so both go through
// the same steps.
TEST_F(SessionWireTest, AFailedSendKeepsTheRecordsAndRetriesTenSecondsLaterWithTheNewerOnes) {
    enum class Fault { Status500, Drop };
    StartServer();
    for (const Fault fault : {Fault::Status500, Fault::Drop}) {
        SCOPED_TRACE(static_cast<int>(fault));
        Store().DeleteAll();
        ForgetProcessState();
        Engine::World::Reset();
        const std::size_t before = Count("updateSessionData");
        const std::size_t confirmsBefore = Count("updateSessionDataSuccess");
        const double start = Launch();
        DevServer::Faults faults;
        if (fault == Fault::Status500) faults.status["updateSessionData"] = 500;
        else faults.drop.insert("updateSessionData");
        // Set after the launch and before the pause, so the first send of this stretch is the one
        // that fails.
        _server->SetFaults(faults);
        RunUntilClock(start + 5);
        Engine::World::SendApplicationPause(true);
        ASSERT_TRUE(Pump([&] { return Count("updateSessionData") == before + 1; }, 2));
        Settle();
        EXPECT_TRUE(_capture.Contains("ReportSessionForNewMarketing FAILED!"));
        // The record stays in the store and not just in memory, so it would also outlive the
        // process.
        ASSERT_EQ(Pending().size(), 1u);
        EXPECT_EQ(Pending()[0].Duration, 5);
        EXPECT_FALSE(Session().IsIntervalRunning());

        // A newer stretch while the retry waits: stored in its own record, its send refused
        // by nothing (the first failed already) and failing too.
        Engine::World::SendApplicationPause(false);
        // Two seconds is well inside the ten-second retry wait, so this second send comes from the
        // pause and not from the retry.
        RunUntilClock(Clock().Now() + 2);
        Engine::World::SendApplicationPause(true);
        ASSERT_TRUE(Pump([&] { return Count("updateSessionData") == before + 2; }, 2));
        Settle();
        ASSERT_EQ(Pending().size(), 2u);
        // Lifted once both records are queued, so the next attempt is the first that can succeed.
        _server->SetFaults({});
        const std::size_t failedSends = Count("updateSessionData");

        // The quiet period is measured from the second failure. A retry still timed from the first
        // one would come due about two seconds earlier, inside these 9.5 s, so this also shows
        // that the newer failure restarts the wait.
        RunFor(9.5, kFrame);
        EXPECT_EQ(Count("updateSessionData"), failedSends);
        ASSERT_TRUE(Pump([&] { return Count("updateSessionData") == failedSends + 1; }, 1));
        Settle();
        const auto retried = RecordsOf(Requests("updateSessionData").back().fields.back().second);
        // One request carries the whole queue, oldest record first, rather than one request per
        // record.
        ASSERT_EQ(retried.size(), 2u);
        EXPECT_EQ(retried[0].Duration, 5);
        EXPECT_EQ(retried[1].Duration, 2);
        EXPECT_TRUE(Pending().empty());
        // Only what was accepted is confirmed, once.
        ASSERT_EQ(Count("updateSessionDataSuccess"), confirmsBefore + 1);
        // The keys are joined with commas in the order of the records sent.
        EXPECT_EQ(Requests("updateSessionDataSuccess").back().fields.back().second,
                  retried[0].Key + "," + retried[1].Key);
        EXPECT_TRUE(Session().IsIntervalRunning());
        Engine::World::SendApplicationPause(false);
    }
}

// A key holds whole seconds only, so it does not identify a record uniquely. The store is filled
// before Launch because the reporter picks up the queue and the left time at start.
TEST_F(SessionWireTest, RecordsOfTheSameSecondShareAKeyAndEachAcceptedKeyRemovesOne) {
    StartServer();
    // Left by an earlier launch: two records made in the same second, and time not yet recorded.
    Store().SetString(SR::SentImpressionDataKey,
                      R"({"impressionDataList":[{"k":"7_100","d":3,"i":"{}"},{"k":"7_100","d":4,"i":"{}"}]})");
    Store().SetInt(SR::SessionDurationKey, 6);
    Launch();
    ASSERT_TRUE(Pump([&] { return Count("updateSessionDataSuccess") == 1; }, 2));
    Settle();
    const auto sent = RecordsOf(Requests("updateSessionData").at(0).fields.back().second);
    ASSERT_EQ(sent.size(), 3u);  // the two left, and the left time as a new record
    EXPECT_EQ(sent[2].Duration, 6);
    EXPECT_EQ(Store().GetString(SR::SentImpressionDataKey, ""), "{}");
    // A shared key is listed once per record, not once per distinct key: three records give three
    // entries.
    EXPECT_EQ(Requests("updateSessionDataSuccess").at(0).fields.back().second, "7_100,7_100," + sent[2].Key);
    // The service does not merge on the key either, so neither of the two records is lost.
    EXPECT_EQ(_server->SessionRecords().size(), 3u);
}

TEST_F(SessionWireTest, RecordsMadeWhileTheServiceFailsAreAllAcceptedAfterTheNextStartNoneTwice) {
    StartServer();
    double start = Launch();
    DevServer::Faults failing;
    failing.status["updateSessionData"] = 503;
    _server->SetFaults(failing);
    // Distinct durations let the order and identity of the records be checked at the end. Each is
    // below the ten-second retry wait, so the next pause comes before a retry does.
    std::vector<int> played = {4, 6, 9};
    for (int seconds : played) {
        RunUntilClock(Clock().Now() + seconds);
        Engine::World::SendApplicationPause(true);
        // Waits for the send to end rather than for a request count, so the next stretch begins
        // after the failure has been handled.
        Pump([] { return !Session().IsUpdateInProgress(); }, 2);
        Settle();
        Engine::World::SendApplicationPause(false);
    }
    ASSERT_EQ(Pending().size(), 3u);
    // Killed: nothing runs on the way out.
    Restart();
    // Lifted between the kill and the launch, so the send made at start is accepted.
    _server->SetFaults({});
    start = Launch();
    (void)start;
    ASSERT_TRUE(Pump([&] { return Count("updateSessionDataSuccess") == 1; }, 3));
    Settle();
    const auto stored = _server->SessionRecords();
    ASSERT_EQ(stored.size(), 3u);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(stored[i].duration, played[i]);
        // Refused sends leave nothing in the service's list, so only the accepted one counts as
        // received.
        EXPECT_EQ(stored[i].timesReceived, 1);
        EXPECT_TRUE(stored[i].confirmed);
    }
    EXPECT_TRUE(Pending().empty());
    EXPECT_EQ(Store().GetString(SR::UpdatedSessionDataKeysKey, "x"), "");
}

// Acceptance and confirmation are stored as separate steps. An accepted record leaves the queue
// and its key joins a waiting list, so a kill between the two costs neither a repeated record nor
// a lost confirmation.
TEST_F(SessionWireTest, KilledBeforeTheConfirmationTheKeysAreConfirmedLaterAndNoRecordIsSentAgain) {
    StartServer();
    const double start = Launch();
    DevServer::Faults faults;
    // Only the confirmation fails. The record itself is accepted, which is the state the kill must
    // hit.
    faults.status["updateSessionDataSuccess"] = 500;
    _server->SetFaults(faults);
    RunUntilClock(start + 8);
    Engine::World::SendApplicationPause(true);
    ASSERT_TRUE(Pump([&] { return Count("updateSessionDataSuccess") == 1; }, 2));
    Settle();
    EXPECT_TRUE(_capture.Contains("NotifyServer FAILED!"));
    const std::string firstKey = _server->SessionRecords().at(0).key;
    EXPECT_EQ(Store().GetString(SR::UpdatedSessionDataKeysKey, ""), firstKey);
    EXPECT_TRUE(Pending().empty());

    Restart();  // killed while the confirmation waits for its retry
    _server->SetFaults({});
    const double again = Launch();
    EXPECT_EQ(Count("updateSessionData"), 1u);  // nothing to send at start: the record was accepted
    // The next record's send carries the waiting key's confirmation along.
    ASSERT_TRUE(Pump([&] { return Count("updateSessionDataSuccess") == 2; }, 31));
    Settle();
    // The waiting key is not confirmed on its own at start: the second confirmation comes no
    // sooner than the interval's record.
    EXPECT_GE(Clock().Now() - again, 29.9);
    const auto records = _server->SessionRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].duration, 8);
    EXPECT_EQ(records[0].timesReceived, 1);
    EXPECT_TRUE(records[0].confirmed);
    EXPECT_TRUE(records[1].confirmed);
    // One confirmation covers both, the older key first.
    EXPECT_EQ(Requests("updateSessionDataSuccess").back().fields.back().second, firstKey + "," + records[1].key);
    EXPECT_EQ(Store().GetString(SR::UpdatedSessionDataKeysKey, "x"), "");
}

// Legacy mode bypasses the record queue: the stretch, the ad counts and the revenues go out as
// plain fields of a single request, and no interval runs.
TEST_F(SessionWireTest, LegacyModeSendsOneReportPerStretchWithCountsAndTruncatedRevenues) {
    StartServer(GmTest::ServerConfig({{"gameSettings", {{"legacyMarketingEnabled", true}}}}));
    const double start = Launch();
    EXPECT_FALSE(Session().IsIntervalRunning());
    ZorGmReporting& reporting = *ZorGm::Reporting();
    reporting.SaveAdWatched(AdFormat::Banner);
    reporting.SaveAdWatched(AdFormat::Banner);
    reporting.SaveAdWatched(AdFormat::RewardedVideo);
    // Fractions are cut toward zero: 0.7 gives 0, 2.9 gives 2 and -1.6 gives -1. Rounding would
    // give 1, 3 and -2, and rounding down would give -2 for the last.
    reporting.UpdateEstimatedAdRevenue(0.7, AdFormat::Banner);
    reporting.UpdateEstimatedAdRevenue(2.9, AdFormat::Interstitial);
    reporting.UpdateEstimatedAdRevenue(-1.6, AdFormat::RewardedVideo);
    reporting.UpdateEstimatedAdRevenue(5, AdFormat::Native);  // adds nothing
    EXPECT_TRUE(_capture.Contains("Updated estimated ad revenue for Interstitial by 2.9"));
    RunUntilClock(start + 21);
    Engine::World::SendApplicationPause(true);
    ASSERT_TRUE(Pump([&] { return Count("updateSession") == 1; }, 2));
    Settle();
    const auto r = Requests("updateSession").at(0);
    // Compares everything from playerId on as one list, so a missing, extra or moved field fails.
    const std::vector<std::pair<std::string, std::string>> tail(r.fields.begin() + 3, r.fields.end());
    EXPECT_EQ(tail, (std::vector<std::pair<std::string, std::string>>{
                        {"playerId", std::to_string(ZorGm::PlayerId())},
                        {"duration", "21"},
                        {"rewardedWatched", "1"},
                        {"interstitialWatched", "0"},
                        {"bannerWatched", "2"},
                        {"estBannerRevenue", "0"},
                        {"estInterstitialRevenue", "2"},
                        {"estRewardedRevenue", "-1"}}));
    EXPECT_TRUE(r.chunked);
    EXPECT_EQ(r.expect, "");
    // Counts and revenues return to zero after the accepted report. Otherwise the next stretch
    // would report them again.
    EXPECT_EQ(Session().BannerCount(), 0);
    EXPECT_EQ(Session().EstimatedInterstitialRevenue(), 0);
    EXPECT_EQ(Store().GetInt(SR::SessionDurationKey, -1), 0);
    EXPECT_EQ(Store().GetString(SR::RawImpressionDataKey, ""), "{}");
    EXPECT_EQ(Count("updateSessionData"), 0u);
    const auto players = _server->Players();
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0]["legacySessions"][0]["duration"], "21");

    // A stretch of no whole second sends nothing.
    Engine::World::SendApplicationPause(false);
    // A quarter of a second rounds to 0, below the minimum of 1, so the request count must stay
    // where it was.
    RunUntilClock(Clock().Now() + 0.25);
    Engine::World::SendApplicationPause(true);
    Settle();
    EXPECT_EQ(Count("updateSession"), 1u);
    EXPECT_TRUE(_capture.Contains("Duration can NOT be lower than 1!"));
}

// Impressions are gathered under a key of network and format, stored after each change, and moved
// into the next session record as text.
TEST_F(SessionWireTest, ImpressionsMergePerNetworkAndFormatAndTravelInTheNextRecord) {
    StartServer();
    const double start = Launch();
    ZorGmReporting& reporting = *ZorGm::Reporting();
    // The same network and format make one entry: 1 + 2 gives a count of 3, and 0.25 + 0.5 gives a
    // revenue of 0.75. The group of the first impression is kept. These fractions are exact in
    // binary, so the stored text can be compared literally.
    reporting.SaveAdWatched(ImpressionData{"bidding", "netA", "REWARDED", 1, 0.25});
    reporting.SaveAdWatched(ImpressionData{"waterfall", "netA", "REWARDED", 2, 0.5});
    // Absent group and format are written as empty text, not left out.
    reporting.SaveAdWatched(ImpressionData{std::nullopt, "netB", std::nullopt, 1, 0.125});
    // A bare format carries no network, so such ads share the entry "NaN". Interstitial and Banner
    // bring its count to 2, and Native is refused.
    reporting.SaveAdWatched(AdFormat::Interstitial);
    reporting.SaveAdWatched(AdFormat::Banner);
    reporting.SaveAdWatched(AdFormat::Native);
    reporting.UpdateEstimatedAdRevenue(1, AdFormat::Banner);
    EXPECT_TRUE(_capture.Contains("Enter a valid AdFormat! Current AdFormat: Native"));
    EXPECT_TRUE(_capture.Contains("Can not update estimated ad revenues because legacy marketing is not enabled!"));
    EXPECT_EQ(Session().EstimatedBannerRevenue(), 0);
    const std::string raw =
        R"({"impressionDataList":[{"g":"bidding","n":"netA","f":"REWARDED","c":3,"r":0.75},)"
        R"({"g":"","n":"netB","f":"","c":1,"r":0.125},{"g":"","n":"NaN","f":"","c":2,"r":0.0}]})";
    EXPECT_EQ(Store().GetString(SR::RawImpressionDataKey, ""), raw);
    ASSERT_EQ(Session().Impressions().size(), 3u);
    // The key is network, underscore, format. The format is empty here, which leaves the trailing
    // underscore.
    EXPECT_EQ(Session().Impressions()[2].first, "NaN_");

    RunUntilClock(start + 3);
    Engine::World::SendApplicationPause(true);
    ASSERT_TRUE(Pump([&] { return Count("updateSessionDataSuccess") == 1; }, 2));
    Settle();
    const auto records = RecordsOf(Requests("updateSessionData").at(0).fields.back().second);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].ImpressionData, raw);
    // Emptied once the impressions are in a record, or the next record would carry them a second
    // time.
    EXPECT_EQ(Store().GetString(SR::RawImpressionDataKey, ""), "{}");
    EXPECT_TRUE(Session().Impressions().empty());
    const auto listed = _server->Players().at(0)["sessionRecords"].at(0)["impressions"];
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0]["c"], 3);

    // Impressions alone make a record too: at the next start, with no time left to report.
    Engine::World::SendApplicationPause(false);
    // No pause follows, so this impression outlives the restart only because it is stored as soon
    // as it is saved.
    reporting.SaveAdWatched(AdFormat::RewardedVideo);
    Restart();
    Launch();
    ASSERT_TRUE(Pump([&] { return Count("updateSessionDataSuccess") == 2; }, 2));
    Settle();
    const auto next = RecordsOf(Requests("updateSessionData").back().fields.back().second);
    ASSERT_EQ(next.size(), 1u);
    // No frame ran between the return and the restart, so there is no time to report. Unlike in
    // legacy mode, a zero duration does not stop the send here.
    EXPECT_EQ(next[0].Duration, 0);
    EXPECT_NE(next[0].ImpressionData.find("\"n\":\"NaN\""), std::string::npos);
}

TEST_F(SessionWireTest, ThePermissionDialogAtStartIsNotPlayTimeAndTheAnswerRestartsTheStretch) {
    auto platform = std::make_shared<GmTest::TestPermission>();
    // Installed before Launch because the question is asked during the start, which completes even
    // while the dialog is open.
    Engine::TrackingPermission::SetPlatform(platform);
    StartServer();
    const double start = Launch();
    ASSERT_EQ(platform->pending.size(), 1u);
    EXPECT_FALSE(Session().IsTimerRunning());  // held while the dialog is up
    RunUntilClock(start + 5);
    platform->Answer(Engine::TrackingPermissionStatus::Denied);
    // The answer runs the waiting callback directly, so the stopwatch is running again without a
    // frame in between.
    EXPECT_TRUE(Session().IsTimerRunning());
    ASSERT_TRUE(Pump([&] { return Count("updateSessionData") == 1; }, 31));
    Settle();
    // The interval started with the client; the stretch only when the dialog was answered.
    EXPECT_EQ(RecordsOf(Requests("updateSessionData")[0].fields.back().second).at(0).Duration, 25);
}

TEST_F(SessionWireTest, BothSendsGiveUpAfterTheirTenSecondTimeout) {
    StartServer();
    const double start = Launch();
    DevServer::Faults faults;
    // The first record is accepted but its confirmation fails, which leaves a key waiting for its
    // ten-second retry.
    faults.status["updateSessionDataSuccess"] = 500;
    _server->SetFaults(faults);
    RunUntilClock(start + 2);
    Engine::World::SendApplicationPause(true);
    ASSERT_TRUE(Pump([&] { return Count("updateSessionDataSuccess") == 1; }, 2));
    Settle();
    // Both held up by the service: a new record's send, and the confirmation's retry.
    DevServer::Faults slow;
    // 10.6 s is longer than the timeout, so the client gives up before the service would answer.
    slow.latencyMs = 10'600;
    _server->SetFaults(slow);
    Engine::World::SendApplicationPause(false);
    RunUntilClock(Clock().Now() + 3);
    Engine::World::SendApplicationPause(true);
    // Enough clock time for the confirmation's retry to come due while the new record's send is
    // held up.
    RunFor(10.5, kFrame);
    ASSERT_TRUE(Engine::HttpClient::WaitForTransfers(15));
    Settle();
    const auto timeouts = GmTest::TimeoutsLogged(_capture);
    for (long ms : timeouts) {
        // The lower bound rules out giving up early. The upper one lies below the 10.6 s latency,
        // so the request ended by its timeout and not by a late reply.
        EXPECT_GE(ms, 10'000);
        EXPECT_LT(ms, 10'500);
    }
    EXPECT_EQ(timeouts.size(), 2u);
    EXPECT_TRUE(_capture.Contains("ReportSessionForNewMarketing FAILED!\nresponseCode: 0\nerror: Operation timed out"));
    EXPECT_TRUE(_capture.Contains("NotifyServer FAILED!\nresponseCode: 0\nerror: Operation timed out"));
    // Only the timed-out record is left. The first was accepted before the service slowed down.
    EXPECT_EQ(Pending().size(), 1u);
}

TEST_F(SessionWireTest, UnreadableStoredRecordsAreKeptAsideNotOverwritten) {
    StartServer();
    // Valid JSON, but the key is a number where text is expected, so reading the queue fails.
    Store().SetString(SR::SentImpressionDataKey, R"({"impressionDataList":[{"k":5}]})");
    Store().SetInt(SR::SessionDurationKey, 4);
    Launch();
    ASSERT_TRUE(Pump([&] { return Count("updateSessionData") == 1; }, 2));
    Settle();
    // The original text is copied under a second key before the queue starts anew, and the 4 s
    // left from before still become a record and are sent.
    EXPECT_EQ(Store().GetString(std::string(SR::SentImpressionDataKey) + ".unreadable", ""),
              R"({"impressionDataList":[{"k":5}]})");
    EXPECT_TRUE(_capture.Contains("\"k\" is not a string"));
    EXPECT_EQ(RecordsOf(Requests("updateSessionData")[0].fields.back().second).at(0).Duration, 4);
}

}  // namespace
}  // namespace ZorbetGM
