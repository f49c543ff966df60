// The analytics controller and its connectors, on the SDK stand-ins, with the GM client talking
// to the local GM service.
#include <gtest/gtest.h>

#include <fstream>

#include "bridges/ZorAnalyticsController.h"
#include "bridges/ZorGameStatsConnector.h"
#include "engine/core/SceneObject.h"
#include "engine/sdk/AnalyticsSdk.h"
#include "engine/sdk/SdkRecorder.h"
#include "tests/gm/GmTestFixture.h"

namespace ZorbetAnalytics {
namespace {

using Engine::Sdk::EngineAnalytics;
using Engine::Sdk::GameStatsSdk;
using Engine::Sdk::SdkRecorder;

class AnalyticsTest : public GmTest::GmFixture {
protected:
    void SetUp() override {
        GmFixture::SetUp();
        ResetSdks();
    }
    void TearDown() override {
        ResetSdks();
        SdkRecorder::SetLogFile("");
        GmFixture::TearDown();
    }
    static void ResetSdks() {
        GameStatsSdk::ResetForTests();
        EngineAnalytics::ResetForTests();
        SdkRecorder::Clear();
    }

    ZorAnalyticsController* MakeController() {
        return Engine::SceneObject::Create("Analytics")->AddComponent<ZorAnalyticsController>();
    }
    // Names come out in the order the events were sent, so tests can compare the order as well as
    // the content.
    static std::vector<std::string> EngineEventNames() {
        std::vector<std::string> out;
        for (const auto& e : EngineAnalytics::CustomEvents()) out.push_back(e.name);
        return out;
    }
    static int Count(const std::vector<std::string>& list, const std::string& item) {
        return static_cast<int>(std::count(list.begin(), list.end(), item));
    }
};

TEST_F(AnalyticsTest, FreshInstallReportsFirstOpenAndFirstLevelCompletedOnceAcrossRestarts) {
    // The controller is created before the client starts, so it is already there when the client
    // announces its initialization.
    StartServer();
    MakeController();
    StartClient();
    EXPECT_TRUE(EngineEventNames().empty()) << "FirstOpen waits for the GM initialization";
    ASSERT_TRUE(PumpUntilInitialized());
    EXPECT_EQ(EngineEventNames(), std::vector<std::string>{"FirstOpen"});
    EXPECT_EQ(GameStatsSdk::DesignEvents(), std::vector<std::string>{"FirstOpen"});
    EXPECT_TRUE(GameStatsSdk::IsInitialized());
    // The user id handed to the SDK is the player id that the GM service assigned, as text.
    EXPECT_EQ(GameStatsSdk::CustomId(), std::to_string(ZorbetGM::ZorGm::PlayerId()));

    // The second call must add nothing: the stored flag, checked below, marks the event as already
    // reported.
    ZorAnalyticsController::ReportFirstLevelCompleted();
    ZorAnalyticsController::ReportFirstLevelCompleted();
    EXPECT_EQ(EngineEventNames(), (std::vector<std::string>{"FirstOpen", "FirstLevelCompleted"}));
    EXPECT_EQ(Engine::PreferencesStore::Main().GetInt(ZorAnalyticsController::FirstLevelCompletedKey), 1);

    Restart();
    // Recorded events are cleared after the restart, so the lists at the end show the second
    // launch alone. The preferences survive, and they are what keeps both events from being sent
    // again.
    ResetSdks();
    MakeController();
    StartClient();
    ASSERT_TRUE(PumpUntilInitialized());
    ZorAnalyticsController::ReportFirstLevelCompleted();
    // Extra frames give a late event the chance to appear before its absence is checked.
    Frames(2);
    EXPECT_TRUE(EngineEventNames().empty());
    EXPECT_TRUE(GameStatsSdk::DesignEvents().empty());
    EXPECT_TRUE(GameStatsSdk::IsInitialized());
}

TEST_F(AnalyticsTest, LegacyKeySuppressesFirstLevelCompleted) {
    // The old key has to be set before the controller exists, because creating the controller is
    // what carries it over to the new key.
    Engine::PreferencesStore::Main().SetInt(ZorAnalyticsController::LegacyFirstLevelCompletedKey, 1);
    MakeController();
    EXPECT_EQ(Engine::PreferencesStore::Main().GetInt(ZorAnalyticsController::FirstLevelCompletedKey), 1);
    // The carried-over flag suppresses this report, although the new key was never written by a
    // report of its own.
    ZorAnalyticsController::ReportFirstLevelCompleted();
    EXPECT_TRUE(EngineEventNames().empty());
}

TEST_F(AnalyticsTest, SixParametersReachTheSdkIdAsFourAndTheEngineServiceAsSix) {
    StartServer();
    MakeController();
    StartClient();
    ASSERT_TRUE(PumpUntilInitialized());
    // Clears the FirstOpen event of the initialization, so the report below is the only one in
    // both lists.
    ResetSdks();
    // Two parameters more than the SDK id has room for. The id keeps the first four in the order
    // given, so "IsInitial" and "Count" are cut.
    const Parameters six{{"AbTestId", 12}, {"AbTestGroup", 3}, {"Result", "Authorized"},
                         {"AtStart", "True"}, {"IsInitial", "False"}, {"Count", 2}};
    ZorAnalyticsController::Report("ATTCustomOverlay", std::nullopt, six);
    EXPECT_EQ(GameStatsSdk::DesignEvents(),
              std::vector<std::string>{"ATTCustomOverlay:AbTestId_12:AbTestGroup_3:Result_Authorized:AtStart_True"});
    ASSERT_EQ(EngineAnalytics::CustomEvents().size(), 1u);
    EXPECT_EQ(EngineAnalytics::CustomEvents()[0].name, "ATTCustomOverlay");
    // The engine service gets the untouched map, including the two entries missing from the SDK
    // id.
    EXPECT_EQ(EngineAnalytics::CustomEvents()[0].parameters, six);
}

TEST_F(AnalyticsTest, DesignEventIds) {
    ZorbetLog::ZorLog::IsDebugModeOn = true;
    struct Case {
        const char* name;
        std::optional<Parameters> parameters;
        const char* id;
    };
    // An id is the event name followed by ":key_value" for each parameter. In the last row a null
    // leaves nothing after the underscore ("A_"), true is written "True" and 1.5 stays "1.5".
    const Case cases[] = {
        {"Test Event 1", Parameters{{"TestKey1", "TestValue1"}, {"TestKey2", 33}}, "Test Event 1:TestKey1_TestValue1:TestKey2_33"},
        {"Test Event 2", Parameters{{"TestKey1", "TestValue1"}, {"TestKey2", "TestValue2"}},
         "Test Event 2:TestKey1_TestValue1:TestKey2_TestValue2"},
        {"Plain", std::nullopt, "Plain"},
        {"Nothing", Parameters{{"A", nullptr}, {"B", true}, {"C", 1.5}}, "Nothing:A_:B_True:C_1.5"},
    };
    for (const auto& c : cases) EXPECT_EQ(ZorGameStatsConnector::EventId(c.name, c.parameters), c.id) << c.name;
    // The capture begins after the loop, so the message can only come from the call with the empty
    // map.
    Engine::LogCapture capture;
    EXPECT_EQ(ZorGameStatsConnector::EventId("Empty", Parameters{}), "Empty");
    EXPECT_TRUE(capture.Contains("You have tried to send an event with empty parameters dictionary in Empty event."));
}

TEST_F(AnalyticsTest, NoParametersAndAnEmptyMapStayApartThroughBothConnectors) {
    StartServer();
    MakeController();
    StartClient();
    ASSERT_TRUE(PumpUntilInitialized());
    ZorbetLog::ZorLog::IsDebugModeOn = true;
    // This is the start of the logged message without the event name, so it fits every row.
    const std::string hint = "You have tried to send an event with empty parameters dictionary";
    struct Case {
        const char* name;
        std::optional<Parameters> parameters;
        const char* designId;
        bool hinted;
    };
    // The first two rows have the same design id form, the bare name. What tells them apart is the
    // logged hint and the value passed to the engine service.
    const Case cases[] = {
        {"None", std::nullopt, "None", false},
        {"Empty", Parameters{}, "Empty", true},
        {"One", Parameters{{"k", "v"}}, "One:k_v", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset inside the loop lets every row expect exactly one event.
        ResetSdks();
        Engine::LogCapture capture;
        ZorAnalyticsController::Report(c.name, std::nullopt, c.parameters);
        ASSERT_EQ(EngineAnalytics::CustomEvents().size(), 1u);
        // Both sides are optionals, so an absent map and an empty map compare as different.
        EXPECT_EQ(EngineAnalytics::CustomEvents()[0].parameters, c.parameters) << "the engine service gets the map as given";
        EXPECT_EQ(GameStatsSdk::DesignEvents(), std::vector<std::string>{c.designId});
        EXPECT_EQ(capture.Contains(hint), c.hinted);
    }
}

TEST_F(AnalyticsTest, SdkReportsWaitForTheGmClientAndGoOutInOrder) {
    StartServer();
    MakeController();
    // These two are reported before the client starts, so the SDK connector has to hold them back
    // until there is a player id.
    ZorAnalyticsController::Report("One");
    ZorAnalyticsController::Report("Two", std::nullopt, Parameters{{"k", "v"}});
    EXPECT_EQ(EngineEventNames(), (std::vector<std::string>{"One", "Two"})) << "the engine service gets them at once";
    EXPECT_TRUE(GameStatsSdk::DesignEvents().empty());
    StartClient();
    ASSERT_TRUE(PumpUntilInitialized());
    const auto events = GameStatsSdk::DesignEvents();
    // The two waiting reports plus FirstOpen.
    ASSERT_EQ(events.size(), 3u);
    // In the order reported: "FirstOpen" comes when the GM client announces itself.
    EXPECT_EQ(events[0], "One");
    EXPECT_EQ(events[1], "Two:k_v");
    EXPECT_EQ(events[2], "FirstOpen");
    // The SDK got its user id and was initialized before any report went out.
    const auto calls = SdkRecorder::Calls(GameStatsSdk::Name);
    // Five calls in all: the user id, the initialization and three design events.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].call, "SetCustomId");
    EXPECT_EQ(calls[1].call, "Initialize");
}

TEST_F(AnalyticsTest, DisabledEngineServiceStaysSilentAndTheSdkStillReceives) {
    StartServer();
    // The service is switched off before the controller is created, and its connector is then
    // found not listening.
    EngineAnalytics::SetEnabled(false);
    auto* controller = MakeController();
    EXPECT_FALSE(controller->Connector(SupportedAnalyticsTools::EngineAnalytics)->IsListening());
    EXPECT_TRUE(controller->Connector(SupportedAnalyticsTools::GameStats)->IsListening());
    StartClient();
    ASSERT_TRUE(PumpUntilInitialized());
    ZorAnalyticsController::Report("Hello");
    EXPECT_TRUE(EngineAnalytics::CustomEvents().empty());
    // One silent connector must not hold up the other: the SDK still gets both events.
    EXPECT_EQ(GameStatsSdk::DesignEvents(), (std::vector<std::string>{"FirstOpen", "Hello"}));
}

TEST_F(AnalyticsTest, ReportsBeforeTheControllerAreLostAndCallsAreLogged) {
    // No controller is listening yet, so this report reaches nobody and is not kept for later.
    ZorAnalyticsController::Report("Early");
    const std::string logPath = _dir.File("sdk-calls.log");
    SdkRecorder::SetLogFile(logPath);
    MakeController();
    ZorAnalyticsController::Report("Late", std::nullopt, Parameters{{"n", 4}});
    EXPECT_EQ(EngineEventNames(), std::vector<std::string>{"Late"});
    SdkRecorder::SetLogFile("");
    std::ifstream in(logPath);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    // A log line has the SDK and call name, then tab-separated arguments. As the first line is
    // already "Late", the early report left no trace.
    EXPECT_EQ(line, "EngineAnalytics CustomEvent\tLate\tn=4");
}

}  // namespace
}  // namespace ZorbetAnalytics
