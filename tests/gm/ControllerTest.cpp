// The GM controller: creation, GM-ready online and offline, the first-frame window, the update
// check and the quality level's resolution.
#include <gtest/gtest.h>

#include "engine/assets/ComponentRegistry.h"
#include "engine/assets/JsonVisitors.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/render/Screen.h"
#include "gm/ZorGmController.h"
#include "gm/ZorRemoteSettingsProvider.h"
#include "tests/gm/GmTestFixture.h"

namespace ZorbetGM {
namespace {

using Engine::NetworkReachability;

// Runs the GM controller through start, pause, focus, quit and update checks, offline or against a
// local service in the same process. A test first sets _reachability or calls StartServer, then
// makes the controller and runs frames. What the controller raises through its static events is
// collected in the vectors and the counter here. Tests that make one controller per case end each
// round with Restart, which drops the scene and the in-memory state but keeps the stored
// preferences.
class ControllerTest : public GmTest::GmFixture {
protected:
    void SetUp() override {
        GmFixture::SetUp();
        _subscriptions.Add(ZorGmControllerBase::PauseStateChanged().Listen([this](bool p) { _pauses.push_back(p); }));
        _subscriptions.Add(ZorGmControllerBase::FocusStateChanged().Listen([this](bool f) { _focuses.push_back(f); }));
        _subscriptions.Add(ZorGmControllerBase::UpdateRequired().Listen([this] { ++_updateRequired; }));
        _subscriptions.Add(ZorGmControllerBase::ResolutionChanged().Listen(
            [this](int w, int h) { _resolutions.emplace_back(w, h); }));
        ZorbetLog::ZorLog::IsDebugModeOn = true;
    }
    void TearDown() override {
        // Cleared first because the base TearDown still runs frames and transfers. The set is also
        // declared before the vectors and so is destroyed after them; left filled, its listeners
        // could outlive what they write to.
        _subscriptions.Clear();
        GmFixture::TearDown();
    }

    // Settings() takes the address of the server running at this moment, so StartServer has to
    // come first. The scene owns the returned controller: after Restart the pointer is dead.
    ZorbetGames::ZorGmController* MakeController() {
        ZorGmControllerBase::UseGmSettings(Settings());
        Engine::SceneObject* o = Engine::SceneObject::Create("GM");
        return o->AddComponent<ZorbetGames::ZorGmController>();
    }

    Engine::SubscriptionSet _subscriptions;
    std::vector<bool> _pauses, _focuses;
    std::vector<std::pair<int, int>> _resolutions;
    int _updateRequired = 0;
    // The tracking-permission flow as this platform runs it: it has no permission to ask for,
    // and says so once per start of the flow.
    std::size_t TrackingStarts() const {
        std::size_t n = 0;
        // The comparison binds before +=, so each matching entry adds 1. The text must equal the
        // logged message letter for letter; a mismatch would give 0 and let the cases that expect
        // 0 pass unnoticed.
        for (const auto& e : _capture.Entries())
            n += e.text.find("[ZorGmIDFAController] : Request Authorization is ONLY avaliable in iOS") != std::string::npos;
        return n;
    }
    Engine::LogCapture _capture;
};

TEST_F(ControllerTest, PauseAndFocusInTheFirstPhysicsStepRaiseNothing) {
    _reachability = NetworkReachability::NotReachable;
    auto* controller = MakeController();
    Frames(1, 0.01);  // Start has run; the first physics step's length has not passed
    ASSERT_NE(ZorGm::Config(), nullptr);
    ASSERT_TRUE(controller->IsFirstFrame());
    Engine::World::SendApplicationPause(true);
    Engine::World::SendApplicationFocus(false);
    EXPECT_TRUE(_pauses.empty());
    EXPECT_TRUE(_focuses.empty());
    EXPECT_FALSE(Engine::PreferencesStore::Main().Has(ZorGmConfig::LastActiveAtKey));

    // Brings the time to 0.025 s, which ends the window that was still open at 0.01 s. Pauses and
    // focuses go to separate vectors, so the order between the two kinds is not checked.
    Frames(1, 0.015);
    EXPECT_FALSE(controller->IsFirstFrame());
    Engine::World::SendApplicationPause(true);
    Engine::World::SendApplicationFocus(false);
    Engine::World::SendApplicationFocus(true);
    Engine::World::SendApplicationPause(false);
    EXPECT_EQ(_pauses, (std::vector<bool>{true, false}));
    EXPECT_EQ(_focuses, (std::vector<bool>{false, true}));
    EXPECT_TRUE(Engine::PreferencesStore::Main().Has(ZorGmConfig::LastActiveAtKey));
}

TEST_F(ControllerTest, QuitStoresLastActiveAndRaisesQuit) {
    _reachability = NetworkReachability::NotReachable;
    MakeController();
    // At 0.01 s the first-frame window is still open, as in the pause test, yet quitting is not
    // held back by it.
    Frames(1, 0.01);
    int quits = 0;
    auto sub = ZorGmControllerBase::ApplicationQuit().Listen([&] { ++quits; });
    Engine::World::SendApplicationQuit();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(Engine::PreferencesStore::Main().Has(ZorGmConfig::LastActiveAtKey));
}

TEST_F(ControllerTest, QualityLevelScalesTheInitialResolution) {
    _reachability = NetworkReachability::NotReachable;
    MakeController();
    ZorGm::LiveTune()->SetInitialResolution(1080, 1920);
    struct Case {
        int level;
        std::optional<std::pair<int, int>> changed;
    };
    // The multipliers fit (level + 8) / 18, so level 10 gives 18/18 and no event. The cases share
    // one controller and each is taken from the initial size: level 5 after level 1 gives 1080 *
    // 13/18 = 780, not 540 * 13/18 = 390.
    const Case cases[] = {
        {10, std::nullopt},                    // multiplier 1
        {1, std::make_pair(540, 960)},         // 9/18
        {5, std::make_pair(780, 1387)},        // 13/18: 1386.67 rounds up
        {9, std::make_pair(1020, 1813)},       // 17/18
    };
    for (const auto& c : cases) {
        _resolutions.clear();
        ZorGm::LiveTune()->QualitySettingsApplied().Raise(c.level);
        if (c.changed) EXPECT_EQ(_resolutions, (std::vector<std::pair<int, int>>{*c.changed})) << c.level;
        else EXPECT_TRUE(_resolutions.empty()) << c.level;
    }
}

TEST_F(ControllerTest, OfflineStartStillBecomesGmReady) {
    struct Case {
        const char* stored;  // the stored copy of the remote settings, or none
        std::size_t trackingStarts;
    };
    // The order matters: Restart reopens the same preferences file, so a stored copy would still
    // be there for a later case with nothing stored.
    const Case cases[] = {
        {nullptr, 1},                                       // the remote switch keeps its default, true
        {R"({"idfaAuthenticationOnInitialize": false})", 0},  // the stored value counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "nothing stored");
        if (c.stored) Engine::PreferencesStore::Main().SetString("settings", c.stored);
        _capture.Clear();
        _reachability = NetworkReachability::NotReachable;
        bool ready = false;
        ZorGmControllerBase::DoAfterInitialized([&] { ready = true; });
        MakeController();
        Frames(3, 0.02);
        EXPECT_TRUE(ready);
        EXPECT_TRUE(ZorGmControllerBase::IsInitialized());
        // Two different states: the controller counts as initialized without a connection, while
        // the client itself goes on waiting for one.
        EXPECT_FALSE(ZorGm::IsInitialized());
        EXPECT_EQ(ZorGm::Status(), InitializationStatus::WaitingToConnectInternet);
        EXPECT_EQ(TrackingStarts(), c.trackingStarts);
        EXPECT_EQ(_updateRequired, 0);
        EXPECT_FALSE(ZorGmControllerBase::IsUpdateRequired().has_value());
        Restart();
    }
}

TEST_F(ControllerTest, QualityLevelWithoutARecordedStartingSizeUsesTheCurrentOne) {
    _reachability = NetworkReachability::NotReachable;
    MakeController();
    ZorGm::LiveTune()->QualitySettingsApplied().Raise(1);
    ASSERT_EQ(_resolutions.size(), 1u);
    // A size of 0 would make the comparison below hold for nothing. Level 1 is 9/18, hence the
    // halves.
    ASSERT_GT(Engine::Screen::PixelWidth(), 0);
    EXPECT_EQ(_resolutions[0], std::make_pair(Engine::Screen::PixelWidth() / 2, Engine::Screen::PixelHeight() / 2));
}

TEST_F(ControllerTest, OnlineStartBecomesGmReadyWithTheServiceSettings) {
    StartServer(GmTest::ServerConfig({{"settings", {{"idfaAuthenticationOnInitialize", false}}}}));
    auto* controller = MakeController();
    ASSERT_TRUE(PumpUntil([] { return ZorGmControllerBase::IsInitialized(); }));
    EXPECT_TRUE(ZorGm::IsInitialized());
    // The switch defaults to true, so false here shows that the service's settings arrived; it
    // also keeps the tracking flow from starting.
    EXPECT_FALSE(controller->IdfaAuthenticationOnInitialize().Value());
    EXPECT_EQ(TrackingStarts(), 0u);
    EXPECT_EQ(Requests("initialize").size(), 1u);
    // The credentials came from the settings handed over; the scene's store id is the package's.
    EXPECT_EQ(controller->GameId(), GmTest::kGameId);
    EXPECT_TRUE(Requests("initialize")[0].secretKeyValid);
    EXPECT_EQ(ZorGm::GameSettings().AppStoreId(), Engine::SystemInfo::PackageIdentifier());
}

TEST_F(ControllerTest, MinimumClientVersionComparedAsNumbers) {
    struct Case {
        const char* appVersion;
        double minimum;
        bool required;
    };
    // Versions are read as decimal numbers, so 1.10 is 1.1 and ranks below 1.9. An equal version
    // needs no update: 1.10 against 1.1 gives false.
    const Case cases[] = {
        {"1.9", 1.10, false},  // "1.10" reads as 1.1
        {"1.9", 2, true},
        {"1.10", 1.1, false},
        {"1.10", 0, false},    // 0 keeps the local minimum, 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.appVersion) + " vs " + std::to_string(c.minimum));
        Engine::SystemInfo::SetAppVersion(c.appVersion);
        StartServer(GmTest::ServerConfig({{"gameSettings", {{"minClientVersion", c.minimum}}}}));
        _updateRequired = 0;
        MakeController();
        ASSERT_TRUE(PumpUntil([] { return ZorGmControllerBase::IsInitialized(); }));
        Frames(1);
        EXPECT_EQ(ZorGmControllerBase::IsUpdateRequired(), std::optional<bool>(c.required));
        EXPECT_EQ(_updateRequired, c.required ? 1 : 0);
        // Restart comes before the stop so that transfers in flight can still finish against a
        // running server. The next round starts a new one with its own minimum.
        Restart();
        _server->Stop();
        _server.reset();
    }
}

TEST_F(ControllerTest, SecretKeyIsNeitherSerializedNorLogged) {
    StartServer();
    ZorbetLog::ZorLog::IsDebugModeOn = true;
    Engine::LogCapture capture;
    auto* controller = MakeController();
    ASSERT_TRUE(PumpUntil([] { return ZorGmControllerBase::IsInitialized(); }));
    EXPECT_TRUE(controller->HasSecretKey());
    nlohmann::json out;
    Engine::JsonWriter writer(out);
    controller->Serialize(writer);
    EXPECT_EQ(out.dump().find(GmTest::kSecret), std::string::npos) << out.dump();
    // Shows that the writer did receive the fields; an empty document would pass the search for
    // the secret too.
    EXPECT_EQ(out["gameId"], GmTest::kGameId);
    ASSERT_GT(capture.Entries().size(), 3u);
    for (const auto& e : capture.Entries()) EXPECT_EQ(e.text.find(GmTest::kSecret), std::string::npos) << e.text;
    EXPECT_TRUE(capture.Contains("[ZorGmController] : Initializing"));
}

TEST_F(ControllerTest, SecondControllerRemovesItself) {
    _reachability = NetworkReachability::NotReachable;
    auto* first = MakeController();
    Engine::SceneObject* second = Engine::SceneObject::Create("GM 2");
    second->AddComponent<ZorbetGames::ZorGmController>();
    // One frame is enough for the whole second object to go, not just its component.
    Frames(1);
    EXPECT_EQ(ZorGmControllerBase::Instance(), first);
    EXPECT_EQ(Engine::World::Find("GM 2"), nullptr);
}

}  // namespace
}  // namespace ZorbetGM

namespace ZorbetGM {
namespace {

TEST_F(ControllerTest, SceneFileFieldsAndRegisteredName) {
    auto component = Engine::ComponentRegistry::CreateComponent("ZorGmController");
    ASSERT_NE(component, nullptr);
    auto* controller = dynamic_cast<ZorbetGames::ZorGmController*>(component.get());
    ASSERT_NE(controller, nullptr);
    const nlohmann::json fields = {{"gameId", 31}, {"gameSettings", {{"AppStoreId", "123"}, {"PersistentProgressEnabled", true}}}};
    Engine::JsonReader reader(fields, "scene", "ZorGmController");
    // The same Serialize reads or writes depending on the visitor given. The id 31 differs from
    // the fixture's 77, which shows that it comes from these fields; they hold no secret, so
    // HasSecretKey stays false.
    controller->Serialize(reader);
    EXPECT_EQ(controller->GameId(), 31);
    EXPECT_EQ(controller->LocalGameSettings().AppStoreId, "123");
    EXPECT_TRUE(controller->LocalGameSettings().PersistentProgressEnabled);
    EXPECT_FALSE(controller->HasSecretKey());
}

}  // namespace
}  // namespace ZorbetGM
