#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "engine/platform/PreferencesStore.h"
#include "gm/ZorGm.h"
#include "gm/ZorGmConfig.h"
#include "gm/ZorGmGameSettings.h"
#include "gm/ZorGmHelper.h"
#include "gm/WaitUntilWithTimeout.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"

namespace ZorbetGM {
namespace {

using namespace std::chrono;

TEST(ZorGmGameSettingsTest, MergeTakesStringsWhenSentMinVersionWhenNotZeroAndBoolsAlways) {
    ZorGmGameSettings local;
    local.appStoreId = "local-store";
    local.adjustGiftEvent = "gift-local";
    local.minClientVersion = 1.5f;
    local.trackProgress = true;
    local.pushEnabled = true;
    local.PersistentProgressEnabled = true;

    auto server = ZorGmGameSettings::FromJson(
        R"({"adjustGiftEvent": "gift-server", "minClientVersion": 0, "leaderboardEnabled": true, "trackProgress": false})");
    local.CopyFrom(server);
    EXPECT_EQ(local.AppStoreId(), "local-store");      // absent string keeps the local one
    EXPECT_EQ(local.AdjustGiftEvent(), "gift-server");
    EXPECT_FLOAT_EQ(local.MinClientVersion(), 1.5f);   // 0 keeps the local minimum
    EXPECT_FALSE(local.TrackProgress());               // bools are always taken
    EXPECT_FALSE(local.PushEnabled());                 // absent bool reads false
    EXPECT_TRUE(local.LeaderboardEnabled());
    EXPECT_TRUE(local.PersistentProgressEnabled);      // never from the server

    local.CopyFrom(ZorGmGameSettings::FromJson(R"({"minClientVersion": 2.25})"));
    EXPECT_FLOAT_EQ(local.MinClientVersion(), 2.25f);
}

TEST(ZorGmGameSettingsTest, BadTextNamesTheProblem) {
    EXPECT_THROW(ZorGmGameSettings::FromJson("[1]"), std::runtime_error);
    EXPECT_THROW(ZorGmGameSettings::FromJson("{"), std::runtime_error);
    try {
        ZorGmGameSettings::FromJson(R"({"trackProgress": "yes"})");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("trackProgress"), std::string::npos);
    }
}

TEST(ZorGmHelperTest, EnvelopeVerdicts) {
    struct Case {
        const char* body;
        bool ok;
        bool hasResult;
        const char* logFragment;  // expected in the error line, or null for no line
    };
    const Case cases[] = {
        {R"({"ServerReturnCode": 0, "playerId": 5})", true, true, nullptr},
        {R"({"ServerReturnCode": "0"})", true, true, nullptr},
        {R"({"ServerReturnCode": 3})", false, true, "Server Error! ServerReturnCode: 3 result[\"ServerReturnCode\"] = 3"},
        {R"({"ServerReturnCode": 0.5})", false, true, "Server Error! ServerReturnCode: 0 result[\"ServerReturnCode\"] = 0.5"},
        {R"({"playerId": 5})", false, true, "Server Error! ServerReturnCode: -1"},
        {R"([1, 2])", false, false, "Server Error! ServerReturnCode: -1"},
        {R"({"ServerReturnCode": 0)", false, false, "Server Error! ServerReturnCode: -1"},
        {R"({"a": "\uZZZZ"})", false, false, "Response CAN NOT be parsed: "},
    };
    ZorbetLog::ZorLog::IsDebugModeOn = true;
    for (const auto& c : cases) {
        Engine::LogCapture capture;
        std::optional<ZorbetUtils::JsonDict> result;
        EXPECT_EQ(ZorGmHelper::GetServerResult(c.body, result), c.ok) << c.body;
        EXPECT_EQ(result.has_value(), c.hasResult) << c.body;
        if (c.logFragment) EXPECT_TRUE(capture.Contains(Engine::LogChannel::Error, c.logFragment)) << c.body;
        else EXPECT_EQ(capture.Count(Engine::LogChannel::Error), 0u) << c.body;
    }
    ZorbetLog::ZorLog::IsDebugModeOn = false;
}

class ZorGmConfigTest : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Engine::PreferencesStore::Main().Open(_dir.File("prefs"));
    }
    void TearDown() override {
        Engine::PreferencesStore::Main().Close();
        EngineTest::TearDown();
    }
    TestSupport::TempDir _dir;
};

TEST_F(ZorGmConfigTest, FirstLaunchKeepsTheDeviceIdAndLaterLaunchesAreNotFirst) {
    std::string firstId;
    {
        ZorGmConfig first(7, "k");
        EXPECT_TRUE(first.IsFirstSession());
        EXPECT_EQ(first.UserAge(), 0);
        firstId = first.DeviceId();
        EXPECT_FALSE(firstId.empty());
        EXPECT_EQ(first.SavedDeviceId(), firstId);
    }
    auto& store = Engine::PreferencesStore::Main();
    store.SetString(ZorGmConfig::DeviceIdKey, "kept-id");
    ZorGmConfig second(7, "k");
    EXPECT_FALSE(second.IsFirstSession());
    EXPECT_EQ(second.DeviceId(), "kept-id");

    store.DeleteAll();
    ZorGmConfig third(7, "k");
    EXPECT_TRUE(third.IsFirstSession());
    EXPECT_EQ(third.DeviceId(), firstId);
}

TEST_F(ZorGmConfigTest, DatesAreStoredAsLongDatesAndUserAgeCountsWholeDays) {
    ZorGmConfig config(7, "k");
    auto tenDaysAgo = DateTime::UtcNow() - ZorbetUtils::TimeSpan(DateTime::TicksPerDay * 10 + DateTime::TicksPerSecond * 3600);
    config.SetInitialLaunchTime(tenDaysAgo);
    const std::string stored = Engine::PreferencesStore::Main().GetString(ZorGmConfig::InitialLaunchTimeKey);
    EXPECT_EQ(stored, ZorGmConfig::FormatLongDate(tenDaysAgo));
    EXPECT_NE(stored.find(' '), std::string::npos);
    // The stored date has no time of day, so the age counts from that midnight.
    EXPECT_GE(config.UserAge(), 10);
    EXPECT_LE(config.UserAge(), 11);

    Engine::PreferencesStore::Main().SetString(ZorGmConfig::InitialLaunchTimeKey, "not a date");
    EXPECT_EQ(config.UserAge(), 0);

    auto parsed = ZorGmConfig::ParseLongDate("5 March 2026");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(ZorGmConfig::FormatLongDate(*parsed), "5 March 2026");
    EXPECT_FALSE(ZorGmConfig::ParseLongDate("31 February 2026"));
    EXPECT_FALSE(ZorGmConfig::ParseLongDate("5 Marchy 2026"));
}

TEST_F(ZorGmConfigTest, FlagsAndRefSource) {
    ZorGmConfig config(7, "k");
    auto& store = Engine::PreferencesStore::Main();
    EXPECT_FALSE(config.IsAttributionUpdated());
    store.SetInt(ZorGmConfig::IsAttributionUpdatedKey, 2);
    EXPECT_FALSE(config.IsAttributionUpdated());  // only 1 is true
    config.SetIsAttributionUpdated(true);
    EXPECT_EQ(store.GetInt(ZorGmConfig::IsAttributionUpdatedKey), 1);
    EXPECT_EQ(config.GetNonEmptyRefSource(), "Organic");
    config.SetRefSource(std::string());
    EXPECT_EQ(config.GetNonEmptyRefSource(), "Organic");
    config.SetRefSource(std::string("ads"));
    EXPECT_EQ(config.GetNonEmptyRefSource(), "ads");
}

TEST_F(ZorGmConfigTest, AllZeroAdvertisingIdIsNotStored) {
    auto& store = Engine::PreferencesStore::Main();
    store.SetString(ZorGmConfig::AdvertisingIdKey, "old-id");
    int raised = 0;
    auto token = ZorGmConfig::AdvertisingIdReceived().Subscribe([&] { ++raised; });
    ZorGmConfig config(7, "k");
    EXPECT_FALSE(config.IsAdvertisingIdReceived);
    Frames(3);
    EXPECT_TRUE(config.IsAdvertisingIdReceived);
    EXPECT_FALSE(config.AdvertisingId().has_value());
    EXPECT_EQ(raised, 0);
    ZorGmConfig::AdvertisingIdReceived().Unsubscribe(token);
}

class WaitUntilWithTimeoutTest : public TestSupport::EngineTest {};

TEST_F(WaitUntilWithTimeoutTest, EndsOnThePredicateOrWhenScaledTimeRunsOut) {
    bool ready = false;
    WaitUntilWithTimeout byPredicate([&] { return ready; }, 5.0f);
    Frames(10, 0.1);
    EXPECT_TRUE(byPredicate.KeepWaiting());
    ready = true;
    EXPECT_FALSE(byPredicate.KeepWaiting());

    WaitUntilWithTimeout byTime([] { return false; }, 0.25f);
    int tests = 0;
    while (byTime.KeepWaiting()) {
        Frames(1, 0.1);
        ASSERT_LT(++tests, 10);
    }
    EXPECT_EQ(tests, 2);

    Engine::Time::SetTimeScale(0.0f);
    WaitUntilWithTimeout frozen([] { return false; }, 0.1f);
    Frames(5, 0.1);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(frozen.KeepWaiting());
    Engine::Time::SetTimeScale(1.0f);
}

// A test that resets the GM client leaves nothing of the old client behind: an action that was
// waiting for its initialization does not run at the new client's one; an action asked for
// after the reset does, once.
TEST(ZorGmResetTest, ActionsWaitingForTheOldInitializationAreDropped) {
    ZorGm::ResetForTests();
    int before = 0, after = 0;
    ZorGm::DoAfterInitialized([&] { ++before; });
    ZorGm::DoAfterInitialized([&](const GmParameters&, const ZorGmGameSettings&) { ++before; });
    ZorGm::ResetForTests();
    ZorGm::DoAfterInitialized([&] { ++after; });
    ZorGm::Initialized().Raise(GmParameters{}, ZorGmGameSettings{});
    EXPECT_EQ(before, 0);
    EXPECT_EQ(after, 1);
    ZorGm::Initialized().Raise(GmParameters{}, ZorGmGameSettings{});
    EXPECT_EQ(after, 1) << "runs once";
    ZorGm::ResetForTests();
}

}  // namespace

// The GM client is one per process and nothing takes it down: its state goes with the static
// destruction at exit, after events that were first used later than the state was made (its own
// ready and status events, which the remote settings listen to). In a fresh process (the
// thread-safe death-test style runs the test again from the start) the exit must be clean; the
// sanitizer build reports any use of a destroyed event.
TEST(ZorGmProcessExitTest, ExitWithTheClientAndItsRemoteSettingsAliveIsClean) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Engine::PreferencesStore::Main().Close();
            ZorGm gm(ZorGmGameSettings{});
            ZorGm::RemoteSettings();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace ZorbetGM
