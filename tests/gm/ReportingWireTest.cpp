// The player-attribute reporter against the local GM service over HTTPS on loopback: the four
// endpoints' requests, their success rules and retries, the stored done-flags, and the
// advertising id through the tracking-permission flow.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/platform/TrackingPermission.h"
#include "gm/ZorGmController.h"
#include "gm/ZorGmIDFAController.h"
#include "gm/ZorGmReporting.h"
#include "tests/gm/GmTestFixture.h"
#include "tests/gm/TestPermission.h"

namespace ZorbetGM {
namespace {

using Engine::TrackingPermissionStatus;
using Fields = std::vector<std::pair<std::string, std::string>>;

// Sends facts about the player through the reporter and checks three places: the requests the
// local service recorded, the done-flags in the configuration, and the log. A test starts the
// service, brings the client up with Initialized(), triggers updates, then pumps frames until the
// requests are seen and their replies handled. Preferences, process-wide state and the service's
// request record outlast a table case, so loops reset the first two and count requests from a
// starting value. The tracking tests add the GM controller and a permission dialog answered by
// hand.
constexpr const char* kAdvertisingId = "6D92078A-8246-4BA4-AE5B-76104861E7DC";

// The "attribution" object is what the service returns to an attribution update, so a test picks
// the reply by choosing it here.
DevServer::DevServerConfig ServerConfig(const nlohmann::json& attribution) {
    nlohmann::json extra = nlohmann::json::object();
    extra["attribution"] = attribution;
    return GmTest::ServerConfig(extra);
}
DevServer::DevServerConfig ServerConfig() {
    return ServerConfig(nlohmann::json::parse(
        R"({"refSource": "ads", "refCampaign": "spring", "refAdGroup": "g1", "refCreative": "c7"})"));
}

using GmTest::TestPermission;

// Debug mode is on for the whole fixture, since many tests here check log lines.
class ReportingWireTest : public GmTest::GmFixture {
protected:
    void SetUp() override {
        GmFixture::SetUp();
        ZorbetLog::ZorLog::IsDebugModeOn = true;
    }
    // The permission platform and the advertising-id source are process-wide. They are removed
    // before the base teardown so that the next test does not inherit them.
    void TearDown() override {
        Engine::TrackingPermission::SetPlatform(nullptr);
        Engine::SystemInfo::SetAdvertisingIdSource(nullptr);
        GmFixture::TearDown();
    }

    // The client, initialized; the configuration's own advertising-id answer has arrived.
    void Initialized() {
        StartClient();
        ASSERT_TRUE(PumpUntilInitialized());
        Frames(2, 0.02);
    }
    static ZorGmReporting& Reporting() { return *ZorGm::Reporting(); }
    static ZorGmConfig& Config() { return *ZorGm::Config(); }

    // A usable advertising id arrives while GM-ready, as the configuration announces it.
    static void AdvertisingIdArrives(const std::string& id = kAdvertisingId) {
        ZorGmControllerBase::SetIsInitialized(true);
        Config().SetAdvertisingId(id);
        ZorGmConfig::AdvertisingIdReceived().Raise();
    }

    // Counts requests since the service started, not since the current case began. Loops that
    // share one service compare against a count taken beforehand.
    std::size_t Count(const std::string& endpoint) { return Requests(endpoint).size(); }
    // Returns once at least n requests are in, so a surplus one passes here. Tests that forbid
    // duplicates compare the exact count afterwards.
    bool PumpUntilCount(const std::string& endpoint, std::size_t n, double seconds = 5) {
        return PumpUntil([&] { return Count(endpoint) >= n; }, seconds);
    }
    // Lets a finished request's completion and the task after it run.
    void Settle() {
        // The transfers are awaited first, because a completion can run in a frame only after its
        // transfer has ended.
        Engine::HttpClient::WaitForTransfers(5);
        Frames(3, 0.02);
    }
    // Puts the common fields in front of an update's own. The result is a list of pairs compared
    // in sequence, so a request with the right fields in another order fails. The player id is
    // read at call time, so the client must be initialized first.
    static Fields Envelope(Fields rest) {
        Fields f = {{"clientApiVersion", "1.2"}, {"secretKey", "(hidden)"}, {"gameId", std::to_string(GmTest::kGameId)},
                    {"playerId", std::to_string(ZorGm::PlayerId())}};
        f.insert(f.end(), rest.begin(), rest.end());
        return f;
    }
    // Gives JSON null if the service does not know the current player. The caller checks for that
    // before indexing into the record.
    nlohmann::json Player() {
        for (const auto& p : _server->Players())
            if (p["playerId"] == ZorGm::PlayerId()) return p;
        return nullptr;
    }

    // Collects log lines for the whole test, including those of earlier table cases. A case that
    // needs its own lines has to clear it first.
    Engine::LogCapture _capture;
};

// Covers the full success path of all four updates, started together, then repeats three of them
// to show that a set flag stops a second send.
TEST_F(ReportingWireTest, EachUpdateSendsItsFieldsInOrderWithItsTransferSettingsAndStoresItsFlag) {
    StartServer(ServerConfig());
    Initialized();
    // The attribution request carries this text unchanged, so it must be set before the update
    // starts.
    Config().SetConversionData(R"({"af_status":"Non-organic","campaign":"spring"})");
    std::optional<bool> abResult;

    Reporting().UpdatePlayerAttribution();
    Reporting().UpdatePushToken("push-token-1", "fcm");
    Reporting().UpdateAbTestAttributes(4, 2, [&](bool ok) { abResult = ok; });
    AdvertisingIdArrives();
    ASSERT_TRUE(PumpUntil([&] {
        return Count("updatePlayerAppsFlyerAttributes") && Count("updatePlayerPushAttributes") &&
               Count("updatePlayerAbTestAttributes") && Count("updatePlayerAdvertiserId");
    }));
    // A request is counted when the service has received it, which can be before its reply is
    // handled. The flags and the callback result are reliable only after this.
    Settle();

    struct Case {
        const char* endpoint;
        Fields fields;
    };
    const Case cases[] = {
        {"updatePlayerAppsFlyerAttributes", Envelope({{"conversionData", R"({"af_status":"Non-organic","campaign":"spring"})"}})},
        {"updatePlayerPushAttributes", Envelope({{"pushToken", "push-token-1"}})},  // the service id is not sent
        {"updatePlayerAbTestAttributes", Envelope({{"abTestId", "4"}, {"abTestGroup", "2"}})},
        {"updatePlayerAdvertiserId", Envelope({{"advertiserId", kAdvertisingId}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endpoint);
        auto got = Requests(c.endpoint);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].fields, c.fields);
        EXPECT_TRUE(got[0].chunked);
        EXPECT_EQ(got[0].expect, "");
        EXPECT_EQ(got[0].contentType, "application/x-www-form-urlencoded");
        EXPECT_TRUE(got[0].secretKeyValid);
    }
    // The optional tells a callback that was not called from one that reported false.
    EXPECT_EQ(abResult, std::optional<bool>(true));
    EXPECT_TRUE(Config().IsAttributionUpdated());
    EXPECT_TRUE(Config().IsPushTokenSent());
    EXPECT_TRUE(Config().IsAdvertisingIdUpdated());
    EXPECT_EQ(Config().RefSource(), "ads");
    EXPECT_EQ(Config().RefCampaign(), "spring");
    EXPECT_EQ(Config().RefAdGroup(), "g1");
    EXPECT_EQ(Config().RefCreative(), "c7");
    // The entry is asserted first because at() throws on a missing key, which would hide the
    // actual failure.
    ASSERT_TRUE(ZorGmReporting::AttributionParameters().count("refSource"));
    EXPECT_EQ(ZorGmReporting::AttributionParameters().at("refSource").AsString(), "ads");

    // The service keeps what it was told, per player.
    const auto player = Player();
    ASSERT_FALSE(player.is_null()) << _server->Players().dump();
    EXPECT_EQ(player["advertiserIds"][0]["value"], kAdvertisingId);
    EXPECT_EQ(player["pushTokens"][0]["value"], "push-token-1");
    // The service joins the test id and the group into one value, so 4 and 2 become "4,2".
    EXPECT_EQ(player["abTests"][0]["value"], "4,2");
    EXPECT_EQ(player["conversionData"][0]["value"], R"({"af_status":"Non-organic","campaign":"spring"})");

    // Done once: the flags refuse a second send of the same fact.
    Reporting().UpdatePlayerAttribution();
    // A different token is refused as well: the flag records that a token was sent, not which one.
    Reporting().UpdatePushToken("push-token-2");
    AdvertisingIdArrives();
    Settle();
    // Eleven seconds outlast the ten-second retry delay, so a second send put off by that delay
    // would still show up in the counts.
    RunFor(11, 0.05);
    EXPECT_EQ(Count("updatePlayerAppsFlyerAttributes"), 1u);
    EXPECT_EQ(Count("updatePlayerPushAttributes"), 1u);
    EXPECT_EQ(Count("updatePlayerAdvertiserId"), 1u);
    EXPECT_TRUE(_capture.Contains("Player Attribution data is ALREADY updated!"));
    EXPECT_TRUE(_capture.Contains("[ZorGm] [UpdatePushTokenRoutine]: PushToken is ALREADY updated!"));
    EXPECT_TRUE(_capture.Contains("Advertising Id is ALREADY Sent!"));
}

TEST_F(ReportingWireTest, FailuresAreRetriedTenSecondsLaterWhereTheSuccessRuleSaysSo) {
    // Status500 and ReturnCode change what the service answers, Malformed spoils the reply body,
    // and Drop leaves the request without a usable answer. The success rules of the endpoints
    // differ in which of these they notice.
    enum class Fault { Status500, Drop, Malformed, ReturnCode };
    struct Case {
        const char* endpoint;
        Fault fault;
        bool retried;  // else the first answer counted as the update's result
    };
    const Case cases[] = {
        {"updatePlayerAppsFlyerAttributes", Fault::Status500, true},
        {"updatePlayerAppsFlyerAttributes", Fault::Drop, true},
        {"updatePlayerAppsFlyerAttributes", Fault::Malformed, true},
        {"updatePlayerAppsFlyerAttributes", Fault::ReturnCode, true},
        {"updatePlayerPushAttributes", Fault::Status500, true},
        {"updatePlayerPushAttributes", Fault::Drop, true},
        {"updatePlayerPushAttributes", Fault::Malformed, true},
        {"updatePlayerPushAttributes", Fault::ReturnCode, true},
        // Status only: a 200 is success whatever its body says.
        {"updatePlayerAdvertiserId", Fault::Status500, true},
        {"updatePlayerAdvertiserId", Fault::Drop, true},
        {"updatePlayerAdvertiserId", Fault::Malformed, false},
        {"updatePlayerAdvertiserId", Fault::ReturnCode, false},
        // No retry: the callback hears the result.
        {"updatePlayerAbTestAttributes", Fault::Status500, false},
        {"updatePlayerAbTestAttributes", Fault::Malformed, false},
    };
    StartServer();
    for (const auto& c : cases) {
        const std::string endpoint = c.endpoint;
        SCOPED_TRACE(endpoint + " fault " + std::to_string(static_cast<int>(c.fault)));
        // Clears the done-flags and process state left by the previous case; otherwise the update
        // would be refused as already done. The faults are lifted before Initialized() so that the
        // client can start normally.
        Engine::PreferencesStore::Main().DeleteAll();
        ForgetProcessState();
        _server->SetFaults({});
        Initialized();
        DevServer::Faults faults;
        switch (c.fault) {
            case Fault::Status500: faults.status[endpoint] = 500; break;
            case Fault::Drop: faults.drop.insert(endpoint); break;
            case Fault::Malformed: faults.malformed.insert(endpoint); break;
            case Fault::ReturnCode: faults.returnCode[endpoint] = 5; break;
        }
        // Faults go in after initialization and name a single endpoint, so the update under test
        // is what meets them.
        _server->SetFaults(faults);
        // The service is shared by all cases and keeps earlier requests, so the expectations below
        // are relative to this count.
        const std::size_t before = Count(endpoint);
        std::optional<bool> abResult;
        if (endpoint == "updatePlayerAppsFlyerAttributes") {
            Config().SetConversionData(R"({"af_status":"Organic"})");
            Reporting().UpdatePlayerAttribution();
        } else if (endpoint == "updatePlayerPushAttributes") {
            Reporting().UpdatePushToken("tok");
        } else if (endpoint == "updatePlayerAdvertiserId") {
            AdvertisingIdArrives();
        } else {
            Reporting().UpdateAbTestAttributes(1, 1, [&](bool ok) { abResult = ok; });
        }
        ASSERT_TRUE(PumpUntilCount(endpoint, before + 1));
        Settle();
        // The first answer has been handled by now. Lifting the fault here means that a retry
        // meets a healthy service and can succeed.
        _server->SetFaults({});
        // 9.8 s stays just short of the retry delay; the 0.4 s that follow bring the total to 10.2
        // s and cross it. Together they pin the delay down from both sides.
        RunFor(9.8, 0.05);
        EXPECT_EQ(Count(endpoint), before + 1) << "retried before 10 s";
        RunFor(0.4, 0.05);
        if (c.retried) {
            ASSERT_TRUE(PumpUntilCount(endpoint, before + 2));
            Settle();
        } else {
            Settle();
            EXPECT_EQ(Count(endpoint), before + 1);
        }
        const bool done = endpoint == "updatePlayerAppsFlyerAttributes" ? Config().IsAttributionUpdated()
                          : endpoint == "updatePlayerPushAttributes"    ? Config().IsPushTokenSent()
                          : endpoint == "updatePlayerAdvertiserId"      ? Config().IsAdvertisingIdUpdated()
                                                                        : abResult.value_or(false);
        // These two faults arrive with status 200. An update ends as done if it was retried or if
        // such an answer was accepted. The advertising id with a malformed body is not retried but
        // done (false or true); the A/B update with status 500 is neither (false or false), so its
        // callback gets false.
        const bool firstAnswerCounted = c.fault == Fault::Malformed || c.fault == Fault::ReturnCode;
        EXPECT_EQ(done, c.retried || firstAnswerCounted);
        // The A/B callback is called after a failed request too, so a caller learns the outcome
        // either way.
        if (endpoint == "updatePlayerAbTestAttributes") {
            EXPECT_TRUE(abResult.has_value());
        }
    }
}

// Checks that the client itself ends a slow request, and that a timeout leaves the done-flags
// unset.
TEST_F(ReportingWireTest, TheTenSecondTimeoutEndsARequestTheServiceHoldsUp) {
    StartServer();
    Initialized();
    DevServer::Faults slow;
    // The service answers 600 ms after the ten-second limit. The limit of 10,500 ms checked below
    // lies before that answer, so a request ended by the reply would not pass as a timeout.
    slow.latencyMs = 10'600;
    // Set after initialization, because the delay is not tied to an endpoint and would hold up the
    // client's start as well.
    _server->SetFaults(slow);
    Config().SetConversionData("{}");
    std::optional<bool> abResult;
    Reporting().UpdatePlayerAttribution();
    Reporting().UpdatePushToken("tok");
    Reporting().UpdateAbTestAttributes(1, 2, [&](bool ok) { abResult = ok; });
    AdvertisingIdArrives();
    Frames(2, 0.02);  // the tasks send
    // 15 s outlast the ten-second limit. Settle() would not do here, since it waits for transfers
    // with a limit of 5 s.
    ASSERT_TRUE(Engine::HttpClient::WaitForTransfers(15));
    ASSERT_TRUE(PumpUntil([&] { return abResult.has_value(); }, 1));
    // All four waited in parallel; each gave up after its own 10 s, as the transfer says.
    const auto timeouts = GmTest::TimeoutsLogged(_capture);
    for (long ms : timeouts) {
        EXPECT_GE(ms, 10'000);
        EXPECT_LT(ms, 10'500);
    }
    EXPECT_EQ(abResult, std::optional<bool>(false));
    // Attribution and push log the transport error; the advertising id and A/B lines do not.
    EXPECT_EQ(timeouts.size(), 2u);
    EXPECT_TRUE(_capture.Contains("Player Advertising Id could NOT be updated! Retrying..."));
    EXPECT_FALSE(Config().IsAttributionUpdated());
    EXPECT_FALSE(Config().IsPushTokenSent());
    EXPECT_FALSE(Config().IsAdvertisingIdUpdated());
}

// The reply is checked as a whole before anything is stored. In the second case "refCampaign" is
// proper text, yet it is not taken over because "refSource" is a number.
TEST_F(ReportingWireTest, AttributionRepliesStoreWhatTheyHoldAndNonTextIsRefused) {
    struct Case {
        nlohmann::json attribution;
        bool accepted;
        std::optional<std::string> campaign;  // stored afterwards
    };
    const Case cases[] = {
        // Without "refCampaign" the stored campaign keeps its previous value.
        {nlohmann::json::parse(R"({"refSource": "ads", "refAdGroup": "g", "refCreative": "c"})"), true, "earlier"},
        // A reference value that is not text is not valid input: nothing is stored, the update fails.
        {nlohmann::json::parse(R"({"refSource": 7, "refCampaign": "spring"})"), false, "earlier"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attribution.dump());
        Engine::PreferencesStore::Main().DeleteAll();
        ForgetProcessState();
        // The attribution reply is part of the service's start configuration, so a new case needs
        // a new service. In the first case there is none to stop.
        if (_server) _server->Stop();
        StartServer(ServerConfig(c.attribution));
        Initialized();
        // Written after the preferences were cleared, so "earlier" is a known previous value that
        // an absent or refused campaign must leave in place.
        Config().SetRefCampaign("earlier");
        Config().SetConversionData(R"({"af_status":"Organic"})");
        const std::size_t before = Count("updatePlayerAppsFlyerAttributes");
        Reporting().UpdatePlayerAttribution();
        ASSERT_TRUE(PumpUntilCount("updatePlayerAppsFlyerAttributes", before + 1));
        Settle();
        EXPECT_EQ(Config().IsAttributionUpdated(), c.accepted);
        EXPECT_EQ(Config().RefCampaign(), c.campaign);
        if (c.accepted) {
            EXPECT_EQ(Config().RefSource(), "ads");
            EXPECT_EQ(Config().GetNonEmptyRefSource(), "ads");
        } else {
            // No source was stored after the refused reply, so the non-empty getter falls back to
            // "Organic".
            EXPECT_EQ(Config().GetNonEmptyRefSource(), "Organic");
            EXPECT_TRUE(_capture.Contains("not text in the reply: refSource"));
        }
    }
}

// Without an initialized client the four updates split into two groups. Attribution and A/B give
// up and must be called again; the push token and the advertising id stay pending and continue
// once the client is ready.
TEST_F(ReportingWireTest, BeforeTheClientIsInitializedEachUpdateWaitsOrGivesUpAsItShould) {
    StartServer();
    _reachability = Engine::NetworkReachability::NotReachable;
    StartClient();
    Frames(2, 0.02);
    ASSERT_FALSE(ZorGm::IsInitialized());
    Config().SetConversionData(R"({"af_status":"Organic"})");
    bool abCalled = false;
    Reporting().UpdatePlayerAttribution();
    Reporting().UpdateAbTestAttributes(1, 1, [&](bool) { abCalled = true; });
    Reporting().UpdatePushToken("");
    // The id arrives before any successful initialization, which is why the initialize request can
    // carry it and no separate update is needed.
    AdvertisingIdArrives();
    Frames(5, 0.02);
    EXPECT_TRUE(_capture.Contains("[ZorGm] [UpdatePlayerAttributionRoutine]: Zorbet GM is NOT initialized yet!"));
    EXPECT_TRUE(_capture.Contains("[ZorGm] [UpdateAbTestAttributesCoroutine]: Zorbet GM is NOT initialized yet!"));
    EXPECT_TRUE(_capture.Contains("[ZorGm] [ReportAdvertisingIdCoroutine]: Zorbet GM is NOT initialized yet!"));
    EXPECT_FALSE(_capture.Contains("Push token can NOT be empty"));  // waits for the client first

    _reachability = Engine::NetworkReachability::ReachableViaLocalAreaNetwork;
    ASSERT_TRUE(PumpUntilInitialized());
    ASSERT_TRUE(PumpUntil([&] { return _capture.Contains("Push token can NOT be empty"); }));
    Settle();
    // The waiting advertising-id update ran again once initialized, and found the id already
    // delivered: the initialization carried it.
    EXPECT_TRUE(_capture.Contains("Advertising Id is ALREADY Sent!"));
    EXPECT_EQ(Field(Requests("initialize").at(0), "advertiserId"), kAdvertisingId);
    EXPECT_EQ(Count("updatePlayerAdvertiserId"), 0u);
    EXPECT_EQ(Count("updatePlayerPushAttributes"), 0u);
    EXPECT_EQ(Count("updatePlayerAppsFlyerAttributes"), 0u);  // gave up
    EXPECT_EQ(Count("updatePlayerAbTestAttributes"), 0u);
    // Giving up before initialization does not call the callback, unlike a failed request, which
    // reports false. A caller must not rely on being called back here.
    EXPECT_FALSE(abCalled);
}

// Two separate conditions stop the direct send: the all-zero id, and a session that is not the
// installation's first.
TEST_F(ReportingWireTest, TheAdvertisingIdIsSentInTheFirstSessionOnlyAndNeverTheZeroId) {
    struct Case {
        const char* id;
        bool firstSession;
        std::size_t sent;
        const char* line;  // expected in the log, or null
    };
    const Case cases[] = {
        {kAdvertisingId, true, 1, nullptr},
        {"00000000-0000-0000-0000-000000000000", true, 0, nullptr},  // tracking refused on the device
        {kAdvertisingId, false, 0, "Not First Session, Skip Advertiser Id Update"},
    };
    StartServer();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + (c.firstSession ? " first" : " later"));
        Engine::PreferencesStore::Main().DeleteAll();
        // A stored 0 marks a later session. It has to be written after DeleteAll(), which would
        // erase it, and before the client starts.
        if (!c.firstSession) Engine::PreferencesStore::Main().SetInt(ZorGmConfig::IsFirstTimeKey, 0);
        ForgetProcessState();
        // Drops the lines of earlier cases, so the expected line must come from this one.
        _capture.Clear();
        const std::size_t before = Count("updatePlayerAdvertiserId");
        Initialized();
        AdvertisingIdArrives(c.id);
        Settle();
        // Extra time before counting gives a late send the chance to appear, which matters where
        // the expected number is 0.
        RunFor(0.5, 0.05);
        Settle();
        EXPECT_EQ(Count("updatePlayerAdvertiserId") - before, c.sent);
        if (c.line) {
            EXPECT_TRUE(_capture.Contains(c.line));
        }
    }
}

// The tracking-permission flow on a device that asks, with the GM controller as the game has it:
// a later session of an installation whose device has an advertising id.
class TrackingFlowWireTest : public ReportingWireTest {
protected:
    // Starts the game's GM setup as one launch. The stored session mark, the permission platform
    // and the id source must be in place before the controller is added, because its becoming
    // ready starts the permission flow.
    void Launch() {
        Engine::PreferencesStore::Main().SetInt(ZorGmConfig::IsFirstTimeKey, 0);
        _permission = std::make_shared<TestPermission>();
        _permission->status = _platformStatus;
        Engine::TrackingPermission::SetPlatform(_permission);
        Engine::SystemInfo::SetAdvertisingIdSource(
            [] { return Engine::SystemInfo::AdvertisingIdAnswer{kAdvertisingId, true, ""}; });
        ZorGmControllerBase::UseGmSettings(Settings());
        Engine::SceneObject::Create("GM")->AddComponent<ZorbetGames::ZorGmController>();
        // The controller and the client have separate ready flags, and the tests need both before
        // they look at the dialog or at requests.
        ASSERT_TRUE(PumpUntil([] { return ZorGmControllerBase::IsInitialized() && ZorGm::IsInitialized(); }));
        Settle();
    }

    // Shared with the platform so that the test can look at open requests and answer them.
    // Launch() replaces it, so its pending list covers the current launch only.
    std::shared_ptr<TestPermission> _permission;
    // The answer the platform reports at the next Launch(). Changing it afterwards does not affect
    // the running one.
    TrackingPermissionStatus _platformStatus = TrackingPermissionStatus::NotDetermined;
};

// The session is not the first one, yet a grant is expected to send the id once, whereas an id
// that simply arrives in a later session is skipped. A denial leaves the count unchanged.
TEST_F(TrackingFlowWireTest, AGrantSendsTheAdvertiserIdOnceADenialSendsNoneAndTheFactsSurviveARestart) {
    struct Case {
        TrackingPermissionStatus answer;
        std::size_t sent;
    };
    const Case cases[] = {{TrackingPermissionStatus::Authorized, 1}, {TrackingPermissionStatus::Denied, 0}};
    StartServer();
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        Engine::PreferencesStore::Main().DeleteAll();
        _platformStatus = TrackingPermissionStatus::NotDetermined;
        const std::size_t before = Count("updatePlayerAdvertiserId");
        Launch();
        // GM-ready started the flow: the dialog is up.
        ASSERT_EQ(_permission->pending.size(), 1u);
        EXPECT_TRUE(ZorGmIDFAController::IDFAAuthorizationRequested());
        // The dialog stays open until this call, so the send can be tied to the answer and not to
        // the launch.
        _permission->Answer(c.answer);
        Settle();
        // Passes the ten-second retry delay, so a repeated send after the grant would be counted.
        RunFor(11, 0.05);
        Settle();
        const auto sent = Requests("updatePlayerAdvertiserId");
        ASSERT_EQ(sent.size() - before, c.sent);
        if (c.sent) {
            // The advertising id comes last in the request, after the common fields, so the final
            // pair is the one to compare.
            EXPECT_EQ(sent.back().fields.back(), std::make_pair(std::string("advertiserId"), std::string(kAdvertisingId)));
        }

        // The next launch: the platform keeps its answer, the store the request; nothing is
        // asked or sent again.
        Restart();
        // A real device remembers the user's choice across launches. The new permission object
        // does not, so the answer is handed to it through this field before Launch().
        _platformStatus = c.answer;
        Launch();
        EXPECT_TRUE(ZorGmIDFAController::IDFAAuthorizationRequested());
        EXPECT_TRUE(_permission->pending.empty());
        // The permission status and the model's status are different types matched by number, so
        // their enumerators must keep equal values.
        EXPECT_EQ(ZorGmIDFAController::IDFAAuthorizationStatus(),
                  static_cast<Models::IDFAAuthorizationStatus>(static_cast<int>(c.answer)));
        RunFor(11, 0.05);
        Settle();
        EXPECT_EQ(Count("updatePlayerAdvertiserId") - before, c.sent);
        // Ends this case's second launch, so that the next one starts from a fresh process state
        // before it clears the preferences.
        Restart();
    }
}

}  // namespace
}  // namespace ZorbetGM
