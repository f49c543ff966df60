// Progress reporting: step names and statuses, merging, the stored formats, and the sends to the
// local GM service with their retries, across restarts.
#include <gtest/gtest.h>

#include "engine/assets/JsonVisitors.h"
#include "foundation/CoroutineController.h"
#include "engine/core/SceneObject.h"
#include "gm/ZorGmController.h"
#include "gm/ZorGmPlayerProgress.h"
#include "tests/gm/GmTestFixture.h"

namespace ZorbetGM {
namespace {

using Engine::NetworkReachability;
using P = ZorGmPlayerProgress;

// The preferences behind this outlive Restart(), so tests also write to it directly to stand in
// for what an earlier run left behind.
Engine::PreferencesStore& Store() { return Engine::PreferencesStore::Main(); }

// One progress record as the service received it. Whole lists are compared with ==, so a wrong
// count, duration, status or order fails the check.
struct Sent {
    std::string stepName;
    int stepCount, stepDuration, status;
    bool operator==(const Sent&) const = default;
};
// gtest finds this operator through the type's namespace and prints a mismatch as, for example,
// L001/2/30/1 instead of raw bytes.
std::ostream& operator<<(std::ostream& o, const Sent& s) {
    return o << s.stepName << "/" << s.stepCount << "/" << s.stepDuration << "/" << s.status;
}

// Closed steps are keyed by step name plus reported status, so "L0010" is level 1 failed and
// "L0011" is level 1 won. The tests follow such a record from the open set to the finalized set,
// the store and the service's request list.
class ProgressTest : public GmTest::GmFixture {
protected:
    // Looks the object up on each call, so after Restart() and StartClient() a test reaches the
    // new client's progress and not a reference kept from the old one. The client must have been
    // started first, since the pointer is dereferenced unchecked.
    P& Progress() { return *ZorGm::PlayerProgress(); }

    // Every "progress" field the service received, one list per request.
    std::vector<std::vector<Sent>> SentProgress() {
        // The outer list follows the order of the requests and the inner one the order of records
        // in the JSON array. A field that does not parse makes nlohmann throw, which fails the
        // test.
        std::vector<std::vector<Sent>> out;
        for (const auto& r : Requests("updatePlayerProgress")) {
            auto j = nlohmann::json::parse(Field(r, "progress"));
            std::vector<Sent> one;
            for (const auto& p : j)
                one.push_back({p["stepName"], p["stepCount"], p["stepDuration"], p["status"]});
            out.push_back(one);
        }
        return out;
    }
    // `requests` is the total since the server started, not an increment. Waiting for the send
    // task to end as well matters: the server has a request before the client has handled its
    // answer, so the sets and the store could still be changing when the count is reached. Extra
    // requests pass here, so tests that forbid them check the exact count.
    bool PumpUntilSent(std::size_t requests, double seconds = 5) {
        return PumpUntil([&] {
            return Requests("updatePlayerProgress").size() >= requests &&
                   !ZorbetCoroutine::CoroutineController::IsCoroutineRunning(P::SendProgressTaskKey);
        }, seconds);
    }
    // On a first launch GameStart is still open when this returns. Tests that want level records
    // alone then set ProgressGameStartKey to 1, which keeps the first level start from closing and
    // reporting it. A failed ASSERT leaves this helper but not the calling test.
    void StartOnline(DevServer::DevServerConfig config = GmTest::ServerConfig(), bool persistent = false) {
        StartServer(std::move(config));
        StartClient(persistent);
        ASSERT_TRUE(PumpUntilInitialized());
    }
    // Plays `level` for `seconds` of real time and ends it with `status`.
    void Play(int level, double seconds, int status) {
        // A send started by the stop has not gone out yet on return; the caller has to run frames,
        // through Settle() or one of the pumps.
        Progress().StartProgress(level);
        Clock().Advance(seconds);
        Progress().StopProgress(level, status);
    }
    // Called at the start of tests that look for error lines in a LogCapture.
    void ErrorsLogged() { ZorbetLog::ZorLog::IsDebugModeOn = true; }
    // A started send task runs from the next frame on.
    void Settle() { Frames(1, 0.001); }
};

// Numbers are padded with zeros to three digits, and a longer one widens the name instead of being
// cut: 12 gives L012, 1000 gives L1000.
TEST_F(ProgressTest, LevelStepNames) {
    const std::pair<int, const char*> cases[] = {{1, "L001"}, {12, "L012"}, {123, "L123"}, {1000, "L1000"}};
    for (const auto& [level, name] : cases) EXPECT_EQ(P::LevelStepName(level), name);
}

// No server runs here, so the closed GameStart stays in the finalized set where its duration can
// be read. It closes with status 1, hence the key "GameStart1".
TEST_F(ProgressTest, GameStartOpensOnFirstLaunchAndClosesAtTheFirstLevelStart) {
    StartClient();
    ASSERT_TRUE(Progress().NonFinalized().ContainsKey("GameStart"));
    Clock().Advance(3);
    Progress().StartProgress();
    EXPECT_EQ(Store().GetInt(P::ProgressGameStartKey), 1);
    EXPECT_FALSE(Progress().NonFinalized().ContainsKey("GameStart"));
    EXPECT_TRUE(Progress().NonFinalized().ContainsKey("L001"));
    ASSERT_TRUE(Progress().Finalized().ContainsKey("GameStart1"));
    EXPECT_EQ(Progress().Finalized().At("GameStart1").stepDuration, 3);

    // The flag written at the first level start is still in the store, so the second launch opens
    // no GameStart.
    Restart();
    StartClient();
    EXPECT_FALSE(Progress().NonFinalized().ContainsKey("GameStart"));
}

TEST_F(ProgressTest, StatusRulesAndTheGmLevel) {
    ErrorsLogged();
    StartClient();  // offline: closed steps wait in the finalized set
    Engine::LogCapture capture;
    const std::string longMessage =
        "Stop progress could not be initiated. Please send one of the following options as status parameter:\n"
        "- 0: Player failed the level.\n- 1: Player succeeded the level.\n"
        "- 2: Player failed the level, but still increase the player's level in GM.";
    Progress().StartProgress();  // L001
    // The values lie just outside the accepted range of 0 to 2 on both sides, plus one further
    // off.
    for (int bad : {5, -1, 3}) {
        capture.Clear();
        // With one argument the value is the status and the level is the current GM level; with
        // two, the level comes first.
        Progress().StopProgress(bad);
        EXPECT_TRUE(capture.Contains(Engine::LogChannel::Error, longMessage)) << bad;
    }
    EXPECT_TRUE(Progress().NonFinalized().ContainsKey("L001")) << "a refused stop changes nothing";

    Clock().Advance(4);
    Progress().StopProgress(0);  // lost: the GM level stays
    Settle();
    EXPECT_EQ(P::GmLevel(), 1);
    EXPECT_EQ(Progress().Finalized().At("L0010").stepDuration, 4);

    Progress().StartProgress();
    // Status 2 is recorded as 0, so it merges with the earlier loss under "L0010" and raises that
    // record's count from 1 to 2. No "L0012" may appear, although the GM level moves on to 2.
    Progress().StopProgress(2);  // lost, but the level advances; reported as a failure
    Settle();
    EXPECT_EQ(P::GmLevel(), 2);
    EXPECT_EQ(Progress().Finalized().At("L0010").stepCount, 2);
    EXPECT_FALSE(Progress().Finalized().ContainsKey("L0012"));

    // The GM level is now 2, so this pair opens and wins L002 without naming it, giving the key
    // "L0021".
    Progress().StartProgress();
    Progress().StopProgress(1);
    Settle();
    EXPECT_EQ(P::GmLevel(), 3);
    EXPECT_TRUE(Progress().Finalized().ContainsKey("L0021"));

    capture.Clear();
    // One bad level per call, on both the start and the stop, and exactly one error for each:
    // three in all. The statuses are valid, so the long status message must stay out.
    Progress().StartProgress(0);
    Progress().StopProgress(-3, 1);
    Progress().StopProgress(0, 1);
    EXPECT_EQ(capture.Count(Engine::LogChannel::Error), 3u);
    EXPECT_TRUE(capture.Contains(Engine::LogChannel::Error, "Level can NOT be lower than 1!"));
    EXPECT_FALSE(capture.Contains(Engine::LogChannel::Error, longMessage));
    capture.Clear();
    // The status is checked before the level, so a caller with both wrong sees the list of valid
    // statuses and no level error.
    Progress().StopProgress(0, 9);  // both wrong: the status is named
    EXPECT_TRUE(capture.Contains(Engine::LogChannel::Error, longMessage));
    EXPECT_FALSE(capture.Contains(Engine::LogChannel::Error, "Level can NOT be lower than 1!"));

    capture.Clear();
    // Level 7 was never started. The lookup and the stop each log their own error, and the winning
    // status must not move the GM level from 3.
    Progress().StopProgress(7, 1);
    EXPECT_TRUE(capture.Contains(Engine::LogChannel::Error, "[GetNonFinalizedProgress]: Player progress with key L007 does NOT exist!"));
    EXPECT_TRUE(capture.Contains(Engine::LogChannel::Error, "[StopProgress]: Player progress with key L007 does NOT exist!"));
    EXPECT_EQ(P::GmLevel(), 3);
}

// Within one run, starting a step that is already open is an error. A persistent step restored
// after a restart is different: there the first start continues it, as the pause test below shows.
TEST_F(ProgressTest, SameStepStartedTwice) {
    ErrorsLogged();
    StartClient();
    Progress().StartProgress(4);
    Engine::LogCapture capture;
    Progress().StartProgress(4);
    EXPECT_TRUE(capture.Contains(Engine::LogChannel::Error, "Same progress with key: L004is ALREADY being tracked!"));
}

TEST_F(ProgressTest, StoredFormatIsTheParallelArraysOfTheMap) {
    // Set before the client starts, so no GameStart record joins the set and the stored text holds
    // the single key L0011.
    Store().SetInt(P::ProgressGameStartKey, 1);
    StartClient();
    Play(1, 42, 1);  // the GM client is not initialized: the set is stored
    Settle();
    // Compared as raw text, which pins the field names, their order and the absence of spaces.
    // Sets stored by an earlier run are read back in this form, so a change here affects records
    // still waiting on a device.
    EXPECT_EQ(Store().GetString(P::PlayerProgressKey),
              R"({"m_keys":["L0011"],"m_values":[{"stepName":"L001","stepCount":1,"stepDuration":42,"status":1}]})");

    // The engine's own readers take it as the map it is.
    struct Holder {
        ProgressSet set;
        void Serialize(Engine::FieldVisitor& v) { v.Field("set", set); }
    } holder;
    // The stored text has the map at its root, while the reader visits named fields of an object,
    // so the map is wrapped under "set" to match Holder.
    nlohmann::json root = {{"set", nlohmann::json::parse(Store().GetString(P::PlayerProgressKey))}};
    Engine::JsonReader reader(root, "stored", "");
    holder.Serialize(reader);
    ASSERT_EQ(holder.set.Count(), 1u);
    EXPECT_EQ(holder.set.At("L0011").stepDuration, 42);
}

TEST_F(ProgressTest, UnreadableStoredSetIsKeptAsideWithAnError) {
    ErrorsLogged();
    // One key and no values: the arrays cannot be paired. It is written before StartClient()
    // because the stored set is read while the client starts, and the capture has to be open by
    // then too.
    Store().SetString(P::PlayerProgressKey, R"({"m_keys":["L0011"],"m_values":[]})");
    Engine::LogCapture capture;
    StartClient();
    EXPECT_TRUE(capture.Contains(Engine::LogChannel::Error, "differ in length"));
    // The text is copied unchanged under the key with the ".unreadable" suffix, so the records are
    // not lost when the client goes on with an empty set.
    EXPECT_EQ(Store().GetString(std::string(P::PlayerProgressKey) + ".unreadable"), R"({"m_keys":["L0011"],"m_values":[]})");
    EXPECT_EQ(Progress().Finalized().Count(), 0u);
}

// The pause and focus events are raised directly on the controller base, without the controller
// component; the last test covers the path through the application.
TEST_F(ProgressTest, PausesCountOnlyRunningTimeAndPersistentStepsSurviveRestarts) {
    StartClient(/*persistent=*/true);
    Store().SetInt(P::ProgressGameStartKey, 1);
    Progress().StartProgress(1);
    Clock().Advance(10);
    ZorGmControllerBase::PauseStateChanged().Raise(true);
    Clock().Advance(100);  // paused: not counted
    ZorGmControllerBase::PauseStateChanged().Raise(false);
    Clock().Advance(0.4);
    ZorGmControllerBase::FocusStateChanged().Raise(false);  // 0.4 s rounds to 0 on its own
    ZorGmControllerBase::FocusStateChanged().Raise(true);
    // Losing focus or pausing writes the open steps of a persistent client to the store, which is
    // what the restart below relies on.
    EXPECT_TRUE(Store().Has(P::NonFinalizedPlayerProgressKey));

    Restart();
    StartClient(/*persistent=*/true);
    ASSERT_TRUE(Progress().NonFinalized().ContainsKey("L001"));
    // Had the paused stretch counted, this would be 110. The next five seconds are added to the
    // restored 10, giving the 15 checked at the end.
    EXPECT_EQ(Progress().NonFinalized().At("L001").stepDuration, 10);
    Progress().StartProgress(1);  // the open step goes on
    Clock().Advance(5);
    Progress().StopProgress(1, 1);
    EXPECT_EQ(Progress().Finalized().At("L0011").stepDuration, 15);
}

TEST_F(ProgressTest, RecordsGoOutInOrderWithTheirDurations) {
    StartServer();
    // Initialization takes a varying amount of clock time while GameStart is open, so its expected
    // duration is measured from here and rounded in the test instead of being written as a
    // constant.
    const double openedAt = Engine::Time::RealtimeSinceStartup();  // GameStart opens with the client
    StartClient();
    ASSERT_TRUE(PumpUntilInitialized());
    Clock().Advance(6);
    const int gameStart = static_cast<int>(std::lround(Engine::Time::RealtimeSinceStartup() - openedAt));
    ASSERT_GE(gameStart, 6);
    struct Step {
        int level;
        double seconds;
        int status;
    };
    Progress().StartProgress();  // closes GameStart
    // L001 is already open during this wait, so any clock time the wait uses has to round away for
    // the 42 seconds below to hold.
    ASSERT_TRUE(PumpUntilSent(1));
    Clock().Advance(42);
    Progress().StopProgress(1);
    ASSERT_TRUE(PumpUntilSent(2));
    // The GM level is 2 after the first win. The loss keeps it at 2, the next win makes it 3 and
    // the last one 4, which the assertion checks before each stop.
    for (const Step& s : {Step{2, 30, 0}, Step{2, 25, 1}, Step{3, 12, 1}}) {
        Progress().StartProgress();
        ASSERT_EQ(P::GmLevel(), s.level);
        Clock().Advance(s.seconds);
        Progress().StopProgress(s.status);
        // The count is read after the stop but before a frame runs, so the new request is not in
        // it yet and adding one means exactly that request.
        ASSERT_TRUE(PumpUntilSent(Requests("updatePlayerProgress").size() + 1));
    }
    const auto sent = SentProgress();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0], (std::vector<Sent>{{"GameStart", 1, gameStart, 1}}));
    EXPECT_EQ(sent[1], (std::vector<Sent>{{"L001", 1, 42, 1}}));
    // The loss and the later win of L002 are separate requests, each with a count of 1, because
    // every send was finished before the next step began.
    EXPECT_EQ(sent[2], (std::vector<Sent>{{"L002", 1, 30, 0}}));
    EXPECT_EQ(sent[3], (std::vector<Sent>{{"L002", 1, 25, 1}}));
    EXPECT_EQ(sent[4], (std::vector<Sent>{{"L003", 1, 12, 1}}));
    EXPECT_EQ(P::GmLevel(), 4);

    // The second request, the one for L001, is examined in full: the order of the form fields, the
    // exact JSON, and a body sent with a plain length and no Expect header.
    const auto r = Requests("updatePlayerProgress")[1];
    std::vector<std::string> names;
    for (const auto& [k, v] : r.fields) names.push_back(k);
    EXPECT_EQ(names, (std::vector<std::string>{"clientApiVersion", "secretKey", "gameId", "playerId", "progress"}));
    EXPECT_EQ(Field(r, "playerId"), std::to_string(ZorGm::PlayerId()));
    EXPECT_EQ(Field(r, "progress"), R"([{"stepName":"L001","stepCount":1,"stepDuration":42,"status":1}])");
    EXPECT_TRUE(r.secretKeyValid);
    EXPECT_FALSE(r.chunked);
    EXPECT_EQ(r.expect, "");
    // With every record acknowledged the key is removed, not left holding an empty set.
    EXPECT_FALSE(Store().Has(P::PlayerProgressKey));
}

TEST_F(ProgressTest, WinsWhileASendIsInFlightMergeIntoOneRecord) {
    StartOnline();
    Progress().StartProgress(1);  // GameStart closes and its send starts
    ASSERT_TRUE(ZorbetCoroutine::CoroutineController::IsCoroutineRunning(P::SendProgressTaskKey));
    Clock().Advance(10);
    Progress().StopProgress(1, 1);
    Play(1, 20, 1);
    Play(1, 7, 0);  // same step, other status: its own record
    // Each close waits as its own entry, so there are three here; they merge when the next send
    // collects them.
    EXPECT_EQ(Progress().Waiting().size(), 3u);
    ASSERT_TRUE(PumpUntilSent(2));
    const auto sent = SentProgress();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].size(), 1u);
    EXPECT_EQ(sent[0][0].stepName, "GameStart");
    // The two wins give count 2 and 10 + 20 = 30 seconds. The win precedes the loss because
    // records keep the order in which they closed; sorted by key, "L0010" would come before
    // "L0011".
    EXPECT_EQ(sent[1], (std::vector<Sent>{{"L001", 2, 30, 1}, {"L001", 1, 7, 0}}));
    EXPECT_TRUE(Progress().Waiting().empty());
    EXPECT_EQ(Progress().Finalized().Count(), 0u);
}

// Each fault fails the send in another way. All lead to a retry except a readable answer with a
// code other than -1, after which the record is dropped.
TEST_F(ProgressTest, FailedSendsKeepStoreAndRetryTenSecondsLater) {
    struct Case {
        const char* name;
        std::function<void(DevServer::Faults&)> fault;
        bool retried;
    };
    const Case cases[] = {
        {"code -1", [](DevServer::Faults& f) { f.returnCode["updatePlayerProgress"] = -1; }, true},
        {"dropped connection", [](DevServer::Faults& f) { f.drop.insert("updatePlayerProgress"); }, true},
        {"body not JSON", [](DevServer::Faults& f) { f.malformed.insert("updatePlayerProgress"); }, true},
        {"HTTP 500 without a code", [](DevServer::Faults& f) { f.status["updatePlayerProgress"] = 500; }, true},
        {"other code", [](DevServer::Faults& f) { f.returnCode["updatePlayerProgress"] = 4; }, false},
    };
    StartOnline();
    Store().SetInt(P::ProgressGameStartKey, 1);
    // Each case plays a new level, so a record left over from one case could not pass for the next
    // one's.
    int level = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DevServer::Faults faults;
        c.fault(faults);
        _server->SetFaults(faults);
        const std::size_t before = Requests("updatePlayerProgress").size();
        Play(level, 9, 1);
        const std::string key = P::LevelStepName(level) + "1";
        ASSERT_TRUE(PumpUntilSent(before + 1));
        // The faults are lifted before the retry is due, so the second attempt succeeds.
        _server->SetFaults({});
        if (!c.retried) {
            EXPECT_EQ(Progress().Finalized().Count(), 0u);
            EXPECT_FALSE(Store().Has(P::PlayerProgressKey));
            // Runs past the ten-second delay to show that no retry was scheduled.
            RunFor(11, 0.05);
            EXPECT_EQ(Requests("updatePlayerProgress").size(), before + 1);
            ++level;
            continue;
        }
        EXPECT_TRUE(Progress().Finalized().ContainsKey(key));
        EXPECT_NE(Store().GetString(P::PlayerProgressKey).find(P::LevelStepName(level)), std::string::npos);
        // Together with the two-second wait below, this places the retry between 9.5 and 11.5
        // seconds after the failure.
        RunFor(9.5, 0.05);
        EXPECT_EQ(Requests("updatePlayerProgress").size(), before + 1) << "retried too early";
        ASSERT_TRUE(PumpUntilSent(before + 2, 2));
        const auto sent = SentProgress();
        // The count is still 1 and the duration 9: putting a failed record back must not merge it
        // with itself.
        EXPECT_EQ(sent.back(), (std::vector<Sent>{{P::LevelStepName(level), 1, 9, 1}}));
        EXPECT_FALSE(Store().Has(P::PlayerProgressKey));
        EXPECT_EQ(Progress().Finalized().Count(), 0u);
        ++level;
    }
}

TEST_F(ProgressTest, RecordsClosedDuringAFailedSendWaitForTheRetryInTheStore) {
    StartOnline();
    Store().SetInt(P::ProgressGameStartKey, 1);
    DevServer::Faults faults;
    faults.drop.insert("updatePlayerProgress");
    _server->SetFaults(faults);
    Play(1, 5, 1);  // sent, in flight
    Play(2, 6, 1);  // waits
    ASSERT_TRUE(PumpUntilSent(1));
    // The failed send is over and its retry not yet due. The record it carried and the one that
    // waited behind it must both be in the store, and the retry then carries them in a single
    // request.
    const std::string stored = Store().GetString(P::PlayerProgressKey);
    EXPECT_NE(stored.find("L0011"), std::string::npos);
    EXPECT_NE(stored.find("L0021"), std::string::npos);
    _server->SetFaults({});
    RunFor(10.2, 0.05);
    ASSERT_TRUE(PumpUntilSent(2));
    EXPECT_EQ(SentProgress().back(), (std::vector<Sent>{{"L001", 1, 5, 1}, {"L002", 1, 6, 1}}));
}

TEST_F(ProgressTest, RecordsWaitingWhenTheProcessStopsAreSentAtTheNextStart) {
    StartOnline();
    Store().SetInt(P::ProgressGameStartKey, 1);
    DevServer::Faults faults;
    faults.drop.insert("updatePlayerProgress");
    _server->SetFaults(faults);
    Play(1, 33, 1);
    ASSERT_TRUE(PumpUntilSent(1));
    ASSERT_TRUE(Store().Has(P::PlayerProgressKey));
    _server->SetFaults({});

    Restart();  // before the retry
    StartClient();
    // Checked before initialization: the record comes from the store, not from the service. It is
    // sent once the client is initialized.
    EXPECT_TRUE(Progress().Finalized().ContainsKey("L0011"));
    ASSERT_TRUE(PumpUntilInitialized());
    // The server kept running through the restart, so the failed attempt of the old process is
    // request one and this is request two.
    ASSERT_TRUE(PumpUntilSent(2));
    EXPECT_EQ(SentProgress().back(), (std::vector<Sent>{{"L001", 1, 33, 1}}));
    EXPECT_FALSE(Store().Has(P::PlayerProgressKey));
    // Longer than the retry delay, so a second copy of the record would show up as a third
    // request.
    RunFor(11, 0.05);
    EXPECT_EQ(Requests("updatePlayerProgress").size(), 2u) << "the old process's retry is gone with it";
}

TEST_F(ProgressTest, EveryClosedStepIsStoredBeforeItsSendAndUntilTheServiceAnswers) {
    // A process killed while a send is out, or while steps wait behind it, must find every
    // closed step in the store at its next start.
    StartOnline();
    DevServer::Faults faults;
    // The delayed answer leaves time to close a step and read the store while the first request is
    // still open.
    faults.latencyMs = 300;
    _server->SetFaults(faults);
    Progress().StartProgress(1);  // GameStart closes: stored, then sent
    ASSERT_TRUE(ZorbetCoroutine::CoroutineController::IsCoroutineRunning(P::SendProgressTaskKey));
    // No frame has run since the send task started, so the record was stored before the request
    // could leave.
    EXPECT_NE(Store().GetString(P::PlayerProgressKey).find("GameStart1"), std::string::npos);
    Settle();  // the request is out
    Clock().Advance(4);
    Progress().StopProgress(1, 1);  // waits behind the send, in the store too
    const std::string stored = Store().GetString(P::PlayerProgressKey);
    EXPECT_NE(stored.find("GameStart1"), std::string::npos) << stored;
    EXPECT_NE(stored.find("L0011"), std::string::npos) << stored;

    // The service answers for GameStart: L001 is still owed, so it stays stored while it is sent.
    ASSERT_TRUE(PumpUntil([&] { return Requests("updatePlayerProgress").size() >= 1 && Progress().Waiting().empty(); }));
    const std::string after = Store().GetString(P::PlayerProgressKey);
    EXPECT_EQ(after.find("GameStart1"), std::string::npos) << after;
    EXPECT_NE(after.find("L0011"), std::string::npos) << after;
    ASSERT_TRUE(PumpUntilSent(2));
    EXPECT_EQ(SentProgress().back(), (std::vector<Sent>{{"L001", 1, 4, 1}}));
    EXPECT_FALSE(Store().Has(P::PlayerProgressKey));
}

TEST_F(ProgressTest, TrackingSwitchedOffInGmDiscardsEverything) {
    ErrorsLogged();
    StartServer(GmTest::ServerConfig({{"gameSettings", {{"trackProgress", false}}}}));
    // Without a network the client cannot learn that tracking is off, so it goes on recording and
    // leaves both a closed and an open step in the store for the later discard.
    _reachability = NetworkReachability::NotReachable;
    StartClient(/*persistent=*/true);
    Progress().StartProgress(1);  // GameStart closed before the GM client is initialized: stored
    Settle();
    ASSERT_TRUE(Store().Has(P::PlayerProgressKey));
    // The pause makes the persistent client store its open L001, so both keys exist before the
    // setting arrives.
    ZorGmControllerBase::PauseStateChanged().Raise(true);
    ASSERT_TRUE(Store().Has(P::NonFinalizedPlayerProgressKey));
    ZorGmControllerBase::PauseStateChanged().Raise(false);

    Engine::LogCapture capture;
    // Initialization can now fetch the game settings. Learning that tracking is off must empty
    // both sets, remove both keys and send nothing, even for steps recorded earlier.
    _reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
    ASSERT_TRUE(PumpUntilInitialized());
    Frames(3, 0.02);
    EXPECT_FALSE(Progress().IsTrackProgressActive());
    EXPECT_TRUE(capture.Contains(Engine::LogChannel::Error, "Player Progress is disabled in GM. Please enable it."));
    EXPECT_TRUE(Requests("updatePlayerProgress").empty());
    EXPECT_FALSE(Store().Has(P::PlayerProgressKey));
    EXPECT_FALSE(Store().Has(P::NonFinalizedPlayerProgressKey));
    EXPECT_EQ(Progress().Finalized().Count(), 0u);
    EXPECT_EQ(Progress().NonFinalized().Count(), 0u);
}

}  // namespace
}  // namespace ZorbetGM

namespace ZorbetGM {
namespace {

// The application's pause and focus reach the open steps through the GM controller.
TEST_F(ProgressTest, ApplicationPauseThroughTheControllerStopsTheClock) {
    StartServer();
    ZorGmControllerBase::UseGmSettings(Settings());
    Engine::SceneObject::Create("GM")->AddComponent<ZorbetGames::ZorGmController>();
    ASSERT_TRUE(PumpUntil([] { return ZorGmControllerBase::IsInitialized(); }));
    Store().SetInt(P::ProgressGameStartKey, 1);
    Progress().StartProgress(1);
    Clock().Advance(8);
    Engine::World::SendApplicationPause(true);
    Clock().Advance(300);
    Engine::World::SendApplicationPause(false);
    Engine::World::SendApplicationFocus(false);
    Clock().Advance(50);
    Engine::World::SendApplicationFocus(true);
    Clock().Advance(4);
    Progress().StopProgress(1, 1);
    ASSERT_TRUE(PumpUntilSent(1));
    // 8 seconds before the pause plus 4 after focus returns make 12; the 300 paused and the 50
    // without focus are left out. GameStart is absent because its flag was set before the level
    // started.
    EXPECT_EQ(SentProgress().back(), (std::vector<Sent>{{"L001", 1, 12, 1}}));
}

}  // namespace
}  // namespace ZorbetGM
