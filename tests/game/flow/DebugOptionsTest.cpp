// The game's page in the debug console: its members as the console lays them out, what they
// show before and after the GM client is up, the A/B-test buttons against the local GM service
// (a failure deletes nothing and keeps running; success wipes the store and quits), the league
// list of the game-over panel, and a click in the headless console that reaches the analytics
// stand-in.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "bridges/ZorAnalyticsController.h"
#include "engine/assets/AssetDatabase.h"
#include "engine/core/SceneObject.h"
#include "engine/platform/PreferencesStore.h"
#include "engine/render/Window.h"
#include "engine/sdk/AnalyticsSdk.h"
#include "engine/sdk/DebugConsole.h"
#include "engine/sdk/SdkRecorder.h"
#include "game/flow/BuildJobBuffer.h"
#include "game/flow/DebugOptions.h"
#include "game/flow/ProjectSettingsBuffer.h"
#include "game/screens/GameOverPanel.h"
#include "game/stats/PlayerData.h"
#include "game/stats/PlayerStats.h"
#include "navigation/Nav.h"
#include "tests/gm/GmTestFixture.h"
#include "tests/support/HeadlessScreen.h"

namespace {

using Engine::Sdk::OptionKind;
using Game::Scripts::DebugOptions;

// Each test gets its own page object and works it either directly, through its getters, setters
// and button methods, or through a console that lists its container. What the page shows and
// changes lives mostly in process-wide objects: the main preferences store, PlayerData, the GM
// client, the frame loop. Tests that need the GM client start the server, then the client, then
// pump frames until it is initialized. A test that makes the page request a quit resets the frame
// loop afterwards.
class DebugOptionsTest : public GmTest::GmFixture {
protected:
    void SetUp() override {
        GmFixture::SetUp();
        // The stats get their store before Initialize runs, so that PlayerData's stats are set up
        // against the main store, which the wipe tests fill and check.
        Plugins::QenStats::PlayerStats::SetStore(&Engine::PreferencesStore::Main());
        Plugins::QenStats::PlayerStats::Initialize(Game::Scripts::Models::PlayerData::Instance().Stats);
    }
    void TearDown() override {
        // The recorder is static and outlives a test. It is dealt with before the base TearDown
        // because the click test points it at a file in the fixture's own directory.
        Engine::Sdk::SdkRecorder::SetLogFile("");
        Engine::Sdk::SdkRecorder::Clear();
        GmFixture::TearDown();
    }
    // The options page alone in a console of its own.
    std::vector<Engine::Sdk::DebugConsole::Category> Page() {
        // No window is attached: the layout can be read without drawing. The categories are
        // returned by value, so they outlast this local console.
        Engine::Sdk::DebugConsole console;
        console.AddOptionContainer(options.Container());
        return console.Categories();
    }
    // Writes two of the keys that StoreIsEmpty looks for, so a wipe afterwards is a visible
    // change. The level 7 is checked again after a failed request.
    void FillStore() {
        auto& store = Engine::PreferencesStore::Main();
        store.SetInt("PlayerLevel", 7);
        store.SetString("gmDeviceId", "device");
    }
    // Empty means here that none of these four keys is present; other keys are not looked at. A
    // further key that the wipe has to cover must be added to this list.
    static bool StoreIsEmpty() {
        auto& store = Engine::PreferencesStore::Main();
        for (const char* key : {"PlayerLevel", "gmDeviceId", "gmPlayerId", "settings"})
            if (store.Has(key)) return false;
        return true;
    }

    // Constructed with the fixture, so before SetUp has given the player stats their store.
    DebugOptions options;
};

TEST_F(DebugOptionsTest, MembersAppearInTheirCategoriesAndOrderWithTheirKinds) {
    struct Row {
        const char* category;
        const char* shown;
        OptionKind kind;
    };
    // The order of the rows is part of the check: categories as the console returns them, and the
    // members of each category in turn.
    const std::vector<Row> expected = {
        {"BuildJob Informations", "Item Name", OptionKind::Label},
        {"BuildJob Informations", "Build Number", OptionKind::Label},
        {"BuildJob Informations", "Build Parameters", OptionKind::Label},
        {"Player Settings Informations", "Bundle Identifier", OptionKind::Label},
        {"Player Settings Informations", "Bundle Version", OptionKind::Label},
        {"Player Settings Informations", "Bundle Version Code", OptionKind::Label},
        {"Device Options", "Clear Preferences", OptionKind::Button},
        {"GamePlay", "Player Id", OptionKind::Label},
        {"GamePlay", "Connected Server", OptionKind::Label},
        {"GamePlay", "Level", OptionKind::IntegerField},
        {"AbTest", "ABTestId", OptionKind::IntegerField},
        {"AbTest", "ABTestGroup", OptionKind::IntegerField},
        {"AbTest", "Update AbTest", OptionKind::Button},
        {"AbTest", "Clear AbTest", OptionKind::Button},
        {"AnalyticsTest", "Send String And Int Parameter", OptionKind::Button},
        {"AnalyticsTest", "Send Only String Parameter", OptionKind::Button},
        {"AnalyticsTest", "Is Engine Analytics Enabled", OptionKind::Label},
        {"Leaderboard", "League Data", OptionKind::Label},
        {"Leaderboard", "League", OptionKind::IntegerField},
        {"Leaderboard", "Position In The League", OptionKind::IntegerField},
    };
    // One index runs on across all categories, so a member that moves to another place or category
    // shifts the comparison and fails.
    std::size_t i = 0;
    for (const auto& category : Page())
        for (const auto& o : category.Options) {
            SCOPED_TRACE(o.Member);
            // Stops the test before expected[i] would be read past the end, should the page have
            // gained a member.
            ASSERT_LT(i, expected.size());
            EXPECT_EQ(category.Name, expected[i].category);
            EXPECT_EQ(o.DisplayName, expected[i].shown);
            EXPECT_EQ(o.Kind, expected[i].kind);
            // Sort priorities only where set.
            EXPECT_EQ(o.SortPriority.has_value(), category.Name == "AbTest");
            ++i;
        }
    // Catches the opposite case, a page with fewer members than the table.
    EXPECT_EQ(i, expected.size());
}

TEST_F(DebugOptionsTest, BuildFactsComeFromTheBuildAndParametersBreakAtCommas) {
    EXPECT_EQ(options.ItemName(), Game::Scripts::Models::BuildJobBuffer::ItemName);
    EXPECT_EQ(options.BuildNumber(), Game::Scripts::Models::BuildJobBuffer::BuildNumber);
    std::string params = Game::Scripts::Models::BuildJobBuffer::BuildParameters;
    // Builds the expected text independently of the page: "a,b" becomes "a" and "b" on two lines.
    for (char& c : params)
        if (c == ',') c = '\n';
    EXPECT_EQ(options.BuildParameters(), params);
    EXPECT_EQ(options.BuildParameters().find(','), std::string::npos);
    EXPECT_EQ(options.BundleVersion(), Game::Scripts::Models::ProjectSettingsBuffer::BundleVersion);
    EXPECT_EQ(options.BundleVersionCode(), Game::Scripts::Models::ProjectSettingsBuffer::BundleVersionCode);
    // A value that differs from the build constant shows that the page asks SystemInfo at the time
    // of the call. The constant is put back below because the setting is process-wide.
    Engine::SystemInfo::SetPackageIdentifier("com.example.debug");
    EXPECT_EQ(options.BundleIdentifier(), "com.example.debug");
    Engine::SystemInfo::SetPackageIdentifier(Game::Scripts::Models::ProjectSettingsBuffer::BundleIdentifier);
    Engine::Sdk::EngineAnalytics::SetEnabled(false);
    EXPECT_EQ(options.IsEngineAnalyticsEnabled(), "False");
    Engine::Sdk::EngineAnalytics::SetEnabled(true);
    EXPECT_EQ(options.IsEngineAnalyticsEnabled(), "True");
}

TEST_F(DebugOptionsTest, PlayerIdReadsNotInitializedUntilTheGmClientHasAnId) {
    EXPECT_EQ(options.PlayerId(), "Not Initialized yet.");
    EXPECT_EQ(options.AbTestId(), 0);
    options.SetAbTestId(9);  // no configuration yet: dropped
    EXPECT_EQ(options.AbTestId(), 0);
    // Both values differ from the 0 read before, so reading 3 and 2 later proves that they came
    // from the service's configuration.
    StartServer(GmTest::ServerConfig({{"abTestId", 3}, {"abTestGroup", 2}}));
    StartClient();
    ASSERT_TRUE(PumpUntilInitialized());
    EXPECT_EQ(options.PlayerId(), std::to_string(ZorbetGM::ZorGm::PlayerId()));
    // The comparison with ZorGm alone would also pass if both sides were still 0.
    EXPECT_NE(options.PlayerId(), "0");
    EXPECT_EQ(options.ConnectedServer(), "GM : " + _server->BaseUrl());
    EXPECT_EQ(options.AbTestId(), 3);
    EXPECT_EQ(options.AbTestGroup(), 2);
    options.SetAbTestGroup(6);
    // Read from the client's configuration and not through the page's getter, to show that the
    // setter changes the live object.
    EXPECT_EQ(ZorbetGM::ZorGm::Config()->AbTestGroup(), 6);
}

TEST_F(DebugOptionsTest, AbTestButtonsWipeTheStoreAndQuitOnlyWhenTheServiceAccepts) {
    StartServer();
    StartClient();
    ASSERT_TRUE(PumpUntilInitialized());
    auto& loop = Engine::FrameLoop::Main();
    // Both buttons go through the same two stages, a refused request and then an accepted one,
    // against one running client and server.
    for (bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "Clear AbTest" : "Update AbTest");
        FillStore();
        DevServer::Faults faults;
        faults.status["updatePlayerAbTestAttributes"] = 500;
        _server->SetFaults(faults);
        // Counted before the press, since the second pass finds the requests of the first still
        // recorded; only a higher count means that this press was sent.
        const std::size_t before = Requests("updatePlayerAbTestAttributes").size();
        // Values other than 0, so that the zeros sent by Clear AbTest can be told from the
        // contents of the fields.
        options.SetAbTestId(5);
        options.SetAbTestGroup(1);
        clear ? options.ClearAbTest() : options.UpdateAbTest();
        ASSERT_TRUE(PumpUntil([&] { return Requests("updatePlayerAbTestAttributes").size() > before; }));
        // The server has seen the request, but the client may not have handled the answer yet. The
        // transfer and five more frames give a wrong wipe or quit time to show.
        Engine::HttpClient::WaitForTransfers(5);
        Frames(5, 0.02);
        EXPECT_FALSE(StoreIsEmpty());
        EXPECT_EQ(Engine::PreferencesStore::Main().GetInt("PlayerLevel"), 7);
        EXPECT_FALSE(loop.QuitRequested());

        _server->SetFaults({});
        // The fields are not set again: Update AbTest must still send 5 and 1 after the failed
        // attempt.
        clear ? options.ClearAbTest() : options.UpdateAbTest();
        // The quit request is the signal that the success was handled; the store has to be empty
        // by then.
        ASSERT_TRUE(PumpUntil([&] { return loop.QuitRequested(); }));
        EXPECT_TRUE(StoreIsEmpty());
        const auto sent = Requests("updatePlayerAbTestAttributes").back();
        auto field = [&](const std::string& name) {
            for (const auto& [k, v] : sent.fields)
                if (k == name) return v;
            // An absent field gives a text that no expectation matches, so the failure message
            // names the cause.
            return std::string("(missing)");
        };
        EXPECT_EQ(field("abTestId"), clear ? "0" : "5");
        EXPECT_EQ(field("abTestGroup"), clear ? "0" : "1");
        // Clears the quit request; otherwise the next pass would fail its check that a refused
        // request does not quit.
        loop.Reset();
    }
}

TEST_F(DebugOptionsTest, ClearPreferencesWipesTheStoreAndQuits) {
    FillStore();
    // Needs neither server nor client, and takes effect before the call returns: no frame is run
    // before the checks.
    options.ClearPreferences();
    EXPECT_TRUE(StoreIsEmpty());
    EXPECT_TRUE(Engine::FrameLoop::Main().QuitRequested());
    Engine::FrameLoop::Main().Reset();
}

TEST_F(DebugOptionsTest, LeagueDataIsEmptyWithoutTheGameOverPanelAndListsItsLeaguesAfter) {
    EXPECT_EQ(options.LeagueData(), "");
    Engine::AssetDatabase::LoadScene("Scenes/Main");
    Frames(2);
    auto* panels = ZorbetNavigation::Nav::Panel();
    ASSERT_NE(panels, nullptr);
    // The cast gives null if the view is missing or of another type, and the assertion below then
    // ends the test.
    auto* panel = dynamic_cast<Game::Scripts::UI::GameOverPanel*>(panels->GetPanelView("GameOverPanel"));
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->LeaderboardTableElement(), nullptr);
    const auto& leagues = panel->LeaderboardTableElement()->LeagueData();
    const std::string text = options.LeagueData();
    std::size_t count = 0;
    // Each search starts one character after the last hit, so every league heading is counted
    // once.
    for (std::size_t at = text.find("\nLeague Name: "); at != std::string::npos; at = text.find("\nLeague Name: ", at + 1))
        ++count;
    EXPECT_EQ(count, 6u) << text;
    ASSERT_EQ(leagues.size(), 6u);
    const auto& first = leagues.front();
    const std::string firstBlock = "\nLeague Name: " + first.LeagueName + "\nTotal Competitors: " +
                                   std::to_string(first.PlayerCount) + "\nMin Progress: " +
                                   std::to_string(first.MINProgressAmount) + "\nMax Progress: " +
                                   std::to_string(first.MAXProgressAmount) + "\n";
    // With position 0, rfind can match only at the very start, so this tests that the text begins
    // with the first league's block.
    EXPECT_EQ(text.rfind(firstBlock, 0), 0u) << text;
}

TEST_F(DebugOptionsTest, LevelAndLeagueFieldsWriteThePlayerData) {
    options.SetLevel(12);
    EXPECT_EQ(Game::Scripts::Models::PlayerData::Instance().PlayerLevel(), 12);
    options.SetLeague(2);
    options.SetPositionInTheLeague(17);
    EXPECT_EQ(options.League(), 2);
    EXPECT_EQ(options.PositionInTheLeague(), 17);
    int raised = 0;
    std::string name;
    auto own = options.DebugOptionsPropertyChanged.Listen([&](DebugOptions&, const std::string& n) {
        ++raised;
        name = n;
    });
    // Adds 1 only if the sender is this page and the name is "Level". With the 1 from the page's
    // own event, a single notification makes 2.
    auto standard = options.PropertyChanged().Listen([&](const void* sender, const std::string& n) {
        raised += sender == &options && n == "Level";
    });
    options.OnPropertyChanged("Level");
    EXPECT_EQ(raised, 2);
    EXPECT_EQ(name, "Level");
}

TEST_F(DebugOptionsTest, AClickOnSendStringAndIntParameterReachesTheAnalyticsStandIn) {
    const std::string sdkLog = _dir.File("sdk.log");
    Engine::Sdk::SdkRecorder::SetLogFile(sdkLog);
    StartServer();
    Engine::SceneObject::Create("Analytics")->AddComponent<ZorbetAnalytics::ZorAnalyticsController>();
    StartClient();
    ASSERT_TRUE(PumpUntilInitialized());

    std::string error;
    auto window = TestSupport::OpenHeadless(&error);
    ASSERT_TRUE(window) << error;
    Engine::Sdk::DebugConsole console;
    console.AddOptionContainer(options.Container());
    ASSERT_TRUE(console.Attach(*window));
    console.SetOpen(true);
    Frames(2);
    // The button sits below the fold at first: scroll the options until it is drawn inside.
    auto button = [&] { return console.ItemRect("Send String And Int Parameter"); };
    // Each step moves the pointer over the options, turns the wheel one notch and runs a frame so
    // the layout can follow. It ends once the button's lower edge is at 560 or above, or after 40
    // steps.
    for (int i = 0; i < 40 && (!button() || button()->y + button()->h > 560); ++i) {
        SDL_Event wheel{};
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.y = -1;
        SDL_Event move{};
        move.type = SDL_MOUSEMOTION;
        move.motion.x = 270;
        move.motion.y = 300;
        SDL_PushEvent(&move);
        SDL_PushEvent(&wheel);
        Frames(1);
    }
    ASSERT_TRUE(button());
    const int x = static_cast<int>(button()->x + button()->w / 2), y = static_cast<int>(button()->y + button()->h / 2);
    // Move, press and release each get a frame of their own, so the console sees the pointer on
    // the button before the press, and the press before the release.
    for (Uint32 type : {Uint32(SDL_MOUSEMOTION), Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
        SDL_Event e{};
        e.type = type;
        // SDL_Event is a union, so the position must go into the member that belongs to the
        // event's type.
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        SDL_PushEvent(&e);
        Frames(1);
    }
    Frames(1);
    // The console was attached to this window, so it lets go before the window is destroyed.
    console.Detach();
    window.reset();

    std::ifstream in(sdkLog);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The string parameter is logged as key_value, and the integer 33 in the same way, joined to
    // the event's name by colons.
    EXPECT_NE(all.find("GameStats NewDesignEvent\tTest Event 1:TestKey1_TestValue1:TestKey2_33"), std::string::npos)
        << all;
}

}  // namespace
