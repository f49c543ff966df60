// The whole game against the local GM service. In-process: the real main scene on a manual clock
// with scripted level outcomes, the service on loopback in the same process, a fresh data folder
// per test, and "processes" that end (quit, or killed) and start again on the same data folder.
// End to end: the gm-devserver and tumblewick programs themselves.
#include <gtest/gtest.h>
#include <httplib.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/devserver/GmDevServer.h"
#include "bridges/ZorAnalyticsController.h"
#include "engine/assets/AssetDatabase.h"
#include "engine/audio/Audio.h"
#include "engine/core/World.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/OpenUrl.h"
#include "engine/platform/PreferencesStore.h"
#include "engine/platform/Reachability.h"
#include "engine/platform/SystemInfo.h"
#include "engine/render/Window.h"
#include "engine/sdk/AnalyticsSdk.h"
#include "engine/sdk/SdkRecorder.h"
#include "engine/time/FrameLoop.h"
#include "engine/time/Time.h"
#include "foundation/CoroutineController.h"
#include "foundation/InternetConnectionController.h"
#include "foundation/ZorLog.h"
#include "game/flow/GameController.h"
#include "game/flow/InGameController.h"
#include "game/flow/LevelBehaviour.h"
#include "game/screens/GameOverPanel.h"
#include "game/screens/InGamePanel.h"
#include "game/screens/SettingsPopup.h"
#include "game/stats/PlayerData.h"
#include "gm/ZorGm.h"
#include "gm/ZorGmControllerBase.h"
#include "gm/ZorGmPlayerProgress.h"
#include "navigation/Nav.h"
#include "tests/support/EngineTest.h"
#include "tests/support/HeadlessScreen.h"
#include "tests/support/Programs.h"
#include "tests/support/TempDir.h"


namespace fs = std::filesystem;
using namespace Engine;
using Game::Scripts::Controllers::GameController;
using Game::Scripts::Controllers::InGameController;
using Game::Scripts::Models::PlayerData;
using ZorbetGM::ZorGm;
using ZorbetGM::ZorGmControllerBase;
using P = ZorbetGM::ZorGmPlayerProgress;

namespace {

constexpr const char* kSecret = "e2e-wire-secret-7f3a91c2";
constexpr int kGameId = 4242;

struct Record {
    std::string stepName;
    int stepCount, stepDuration, status;
    bool operator==(const Record&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Record& r) {
    return o << r.stepName << "/" << r.stepCount << "/" << r.stepDuration << "/" << r.status;
}

std::string Field(const DevServer::ReceivedRequest& r, const std::string& name) {
    for (const auto& [k, v] : r.fields)
        if (k == name) return v;
    return "(missing)";
}

// Seconds as a progress step counts them: to the nearest whole second, halves to even.
int Seconds(double s) { return static_cast<int>(std::nearbyint(s)); }

class WholeGameWireTest : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (std::getenv("TW_TEST_LOG")) Log::SetConsoleEnabled(true);
        fs::copy(TW_ASSETS_DIR, _assets.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        const fs::path levels = _assets.Path() / "Levels";
        if (!fs::exists(levels / "Level_Tutorial.json")) fs::copy_file(levels / "Level_Test.json", levels / "Level_Tutorial.json");
        AssetDatabase::SetRoot(_assets.Path());
        Reachability::SetProvider([this] { return _reachability; });
        SystemInfo::SetAppVersion("1.0");
        Sdk::SdkRecorder::Clear();
        Sdk::GameStatsSdk::ResetForTests();
        Sdk::EngineAnalytics::ResetForTests();

        DevServer::GmDevServer::Options o;
        o.dataDir = _serverDir.File("server");
        o.config = DevServer::DevServerConfig::FromJson(
            {{"gameId", kGameId}, {"secretKey", kSecret}, {"gameSettings", {{"trackProgress", true}}}}, "test");
        _server = std::make_unique<DevServer::GmDevServer>(std::move(o));
        _server->Start();
        _gm.trackerUrl = _server->BaseUrl();
        _gm.gameId = kGameId;
        _gm.secretKey = kSecret;
        _gm.caFile = _server->CertificatePath();
        ForgetProcessState();
        PreferencesStore::Main().Open(_data.Path().string());
    }
    void TearDown() override {
        HttpClient::WaitForTransfers(12);
        World::SendApplicationQuit();
        ForgetProcessState();
        World::Reset();
        PreferencesStore::Main().Close();
        if (_server) _server->Stop();
        HttpClient::SetExtraCaFile("");
        Reachability::SetProvider(nullptr);
        AssetDatabase::SetRoot(TW_ASSETS_DIR);
        ZorbetLog::ZorLog::IsDebugModeOn = false;
        Engine::SetUrlLauncher(nullptr);
        Audio::Close();
        Audio::SetVolume(1);
        EngineTest::TearDown();
    }

    // The service again, on a fresh store, with these game settings.
    void RestartServerWith(const nlohmann::json& gameSettings) {
        _server->Stop();
        DevServer::GmDevServer::Options o;
        o.dataDir = _serverDir.File("server-" + std::to_string(++_serverStarts));
        o.config = DevServer::DevServerConfig::FromJson(
            {{"gameId", kGameId}, {"secretKey", kSecret}, {"gameSettings", gameSettings}}, "test");
        _server = std::make_unique<DevServer::GmDevServer>(std::move(o));
        _server->Start();
        _gm.trackerUrl = _server->BaseUrl();
        _gm.caFile = _server->CertificatePath();
        ForgetProcessState();
    }
    static ZorbetNavigation::Models::PopupView* ShownPopup(const std::string& type) {
        auto* popups = ZorbetNavigation::Nav::Popup();
        if (!popups || !popups->CompareActiveContentType(type)) return nullptr;
        auto* view = popups->ActivePopupView();
        // Shown: active and done growing in.
        return view && view->GetSceneObject().ActiveInHierarchy() && view->GetTransform().LocalScale().x > 0.999f
                   ? view
                   : nullptr;
    }
    static Engine::RectTransform& Rect(Engine::Component& c) {
        return *c.GetSceneObject().GetComponent<Engine::RectTransform>();
    }

    // What a process keeps only in memory.
    void ForgetProcessState() {
        ZorGm::ResetForTests();
        ZorGmControllerBase::ResetForTests();
        ZorGmControllerBase::UseGmSettings(_gm);
        ZorbetUtils::InternetConnectionController::ResetForTests();
    }

    // Starts the game as a launch does and runs it until the first level plays.
    void Launch(const std::function<void()>& beforeReady = nullptr) {
        PlayerData::Instance().Stats = PlayerData().Stats;
        World::RunStartHooks();
        _launchedAt = Time::RealtimeSinceStartup();
        AssetDatabase::LoadScene("Scenes/Main");
        FrameLoop::Main().StartClock();  // as the program does after opening the scene
        auto* panels = ZorbetNavigation::Nav::Panel();
        EXPECT_TRUE(panels && panels->CompareActiveContentType("LoadingPanel"));
        EXPECT_FALSE(GameController::Instance()->IsInitialized());
        if (beforeReady) beforeReady();
        ASSERT_TRUE(RunUntil([] { return LevelPlaying(); })) << "no level started";
    }

    // The process ends: with its quit callbacks, or killed (nothing runs on the way out). Its
    // transfers end first either way; then the next process starts on the same data folder.
    void Relaunch(bool killed = false, const std::function<void()>& beforeReady = nullptr, bool freshInstall = false) {
        HttpClient::WaitForTransfers(12);
        if (!killed) World::SendApplicationQuit();
        ForgetProcessState();
        World::Reset();
        FrameLoop::Main().Reset();
        PreferencesStore::Main().Close();
        PreferencesStore::Main().Open(_data.Path().string());
        if (freshInstall) PreferencesStore::Main().DeleteAll();
        // A new process's SDKs know nothing of the last one's.
        _sdkCallsBefore = Sdk::SdkRecorder::Calls();
        Sdk::SdkRecorder::Clear();
        Sdk::GameStatsSdk::ResetForTests();
        Sdk::EngineAnalytics::ResetForTests();
        Launch(beforeReady);
    }

    static bool LevelPlaying() {
        auto* game = InGameController::Instance();
        auto* panels = ZorbetNavigation::Nav::Panel();
        return game && game->CurrentLevel() && panels && panels->ActivePanelView() &&
               panels->CompareActiveContentType("InGamePanel");
    }

    // Frames of 1/30 s on the manual clock; transfers in flight get a moment of real time to
    // finish between frames.
    bool RunUntil(const std::function<bool()>& done, double seconds = 20) {
        for (double t = 0; t < seconds; t += 1.0 / 30) {
            if (done()) return true;
            if (HttpClient::ActiveTransfers() > 0) HttpClient::WaitForTransfers(0.05);
            Frames(1, 1.0 / 30);
        }
        return done();
    }
    void RunGameFor(double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 30) {
            if (HttpClient::ActiveTransfers() > 0) HttpClient::WaitForTransfers(0.05);
            Frames(1, 1.0 / 30);
        }
    }

    static Game::Scripts::UI::GameOverPanel* OpenGameOver() {
        auto* panels = ZorbetNavigation::Nav::Panel();
        if (!panels || !panels->CompareActiveContentType("GameOverPanel")) return nullptr;
        auto* view = dynamic_cast<Game::Scripts::UI::GameOverPanel*>(panels->ActivePanelView());
        return view && view->GetSceneObject().ActiveInHierarchy() ? view : nullptr;
    }

    // Plays the current level for `playSeconds` more of real time, ends it with the given
    // result and leaves the game-over panel; runs until the next level plays.
    void Finish(bool success, double playSeconds = 0) {
        auto* level = InGameController::Instance()->CurrentLevel();
        ASSERT_NE(level, nullptr);
        if (playSeconds > 0) Clock().Advance(playSeconds);
        level->Complete(success, 0);
        Game::Scripts::UI::GameOverPanel* panel = nullptr;
        ASSERT_TRUE(RunUntil([&] { return (panel = OpenGameOver()) != nullptr; }, 12)) << "no game-over panel";
        // The player's finger on the claim button (the reject one when an ad is offered), once the
        // dropped-in panel lets it be pressed.
        Engine::Button* button = panel->AdsAvailable() ? panel->RejectButton() : panel->ClaimButton();
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(RunUntil([&] { return button->IsInteractable() && button->GetSceneObject().ActiveInHierarchy(); }))
            << "the button never became pressable";
        Engine::ScriptedInput::TapOn(*button->GetSceneObject().GetComponent<Engine::RectTransform>());
        const int oldLevel = level->GetInstanceID();
        ASSERT_TRUE(RunUntil([&] {
            auto* now = InGameController::Instance()->CurrentLevel();
            return now && now->GetInstanceID() != oldLevel && LevelPlaying();
        })) << "the next level did not start";
    }

    std::vector<DevServer::ReceivedRequest> Requests(const std::string& endpoint) {
        std::vector<DevServer::ReceivedRequest> out;
        for (auto& r : _server->Received())
            if (r.endpoint == endpoint) out.push_back(std::move(r));
        return out;
    }
    static std::vector<Record> Records(const DevServer::ReceivedRequest& r) {
        std::vector<Record> out;
        for (const auto& p : nlohmann::json::parse(Field(r, "progress")))
            out.push_back({p["stepName"], p["stepCount"], p["stepDuration"], p["status"]});
        return out;
    }
    // Every progress record the service accepted, in the order it received them.
    std::vector<Record> AcceptedRecords() {
        std::vector<Record> out;
        for (const auto& r : Requests("updatePlayerProgress"))
            if (r.httpStatus == 200 && r.returnCode == 0)
                for (auto& rec : Records(r)) out.push_back(rec);
        return out;
    }
    bool SendIdle() { return !ZorbetCoroutine::CoroutineController::IsCoroutineRunning(P::SendProgressTaskKey); }
    bool RunUntilProgressRequests(std::size_t n, double seconds = 5) {
        return RunUntil([&] { return Requests("updatePlayerProgress").size() >= n && SendIdle(); }, seconds);
    }

    static std::vector<std::string> Names(const std::vector<Sdk::SdkCall>& calls, const std::string& sdk,
                                          const std::string& call) {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.sdk == sdk && c.call == call && !c.args.empty()) out.push_back(c.args[0]);
        return out;
    }

    TestSupport::TempDir _assets;
    TestSupport::TempDir _data;
    TestSupport::TempDir _serverDir;
    std::unique_ptr<DevServer::GmDevServer> _server;
    ZorbetGM::GmSettings _gm;
    NetworkReachability _reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
    double _launchedAt = 0;
    std::vector<Sdk::SdkCall> _sdkCallsBefore;
    int _serverStarts = 0;
};

// The tutorial and three levels (one of them lost once) reach the service as "GameStart" and
// then one record per finished level, each with the time it was played, in play order.
TEST_F(WholeGameWireTest, PlayedLevelsReachTheServiceInOrderWithTheirDurations) {
    double startedAt = 0;
    std::vector<double> played;  // seconds from each level's start to its end
    auto started = InGameController::GameStarted.Listen([&] { startedAt = Time::RealtimeSinceStartup(); });
    auto ended = InGameController::GameEnded.Listen([&](bool) { played.push_back(Time::RealtimeSinceStartup() - startedAt); });
    double firstStart = -1;
    auto firstStarted = InGameController::GameStarted.Listen([&] {
        if (firstStart < 0) firstStart = Time::RealtimeSinceStartup();
    });

    Launch();
    ASSERT_TRUE(ZorGm::IsInitialized());
    ASSERT_TRUE(RunUntilProgressRequests(1));
    Finish(true, 20.25);   // the tutorial: GM level 1
    Finish(false, 31.25);  // list level 1 lost: GM level 2 stays
    Finish(true, 42.25);
    Finish(true, 13.25);
    Finish(true, 24.25);
    ASSERT_TRUE(RunUntilProgressRequests(6));
    ASSERT_EQ(played.size(), 5u);

    const std::vector<Record> expected = {
        {"GameStart", 1, Seconds(firstStart - _launchedAt), 1},
        {"L001", 1, Seconds(played[0]), 1},
        {"L002", 1, Seconds(played[1]), 0},
        {"L002", 1, Seconds(played[2]), 1},
        {"L003", 1, Seconds(played[3]), 1},
        {"L004", 1, Seconds(played[4]), 1},
    };
    EXPECT_EQ(AcceptedRecords(), expected);
    EXPECT_GE(expected[1].stepDuration, 21);  // the played time, not a frame count

    // The first call is the initialization; every progress call carries the envelope, then the
    // player and the records, each record's fields in their fixed order.
    const auto all = _server->Received();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().endpoint, "initialize");
    const auto progress = Requests("updatePlayerProgress");
    for (const auto& r : progress) {
        std::vector<std::string> names;
        for (const auto& [k, v] : r.fields) names.push_back(k);
        EXPECT_EQ(names, (std::vector<std::string>{"clientApiVersion", "secretKey", "gameId", "playerId", "progress"}));
        EXPECT_TRUE(r.secretKeyValid);
        EXPECT_EQ(Field(r, "gameId"), std::to_string(kGameId));
        EXPECT_EQ(Field(r, "playerId"), std::to_string(ZorGm::PlayerId()));
        EXPECT_FALSE(r.chunked);
        EXPECT_EQ(r.expect, "");
    }
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(Field(progress[1], "progress"),
              R"([{"stepName":"L001","stepCount":1,"stepDuration":)" + std::to_string(expected[1].stepDuration) +
                  R"(,"status":1}])");
    EXPECT_EQ(P::GmLevel(), 5);
    EXPECT_EQ(PlayerData::Instance().PlayerLevel(), 4);
    EXPECT_FALSE(PreferencesStore::Main().Has(P::PlayerProgressKey));

    // Another launch on the same data: no second "GameStart".
    Relaunch();
    Finish(true, 5.25);
    ASSERT_TRUE(RunUntilProgressRequests(progress.size() + 1));
    EXPECT_EQ(Records(Requests("updatePlayerProgress").back()), (std::vector<Record>{{"L005", 1, Seconds(played.back()), 1}}));
}

// The game waits on the GM-ready signal with the loading panel open, online while the service
// is slow to answer, and offline (no network, or no service listening) it becomes GM-ready too.
TEST_F(WholeGameWireTest, TheGameWaitsForGmReadyOnlineAndOffline) {
    bool gameReadyAtGmReady = true, gmReadyAtGameReady = false;
    auto gmReady = ZorGmControllerBase::Initialized().Listen([&] { gameReadyAtGmReady = GameController::Instance()->IsInitialized(); });
    auto gameReady = GameController::Initialized.Listen([&](bool) { gmReadyAtGameReady = ZorGmControllerBase::IsInitialized(); });

    DevServer::Faults slow;
    slow.latencyMs = 400;
    _server->SetFaults(slow);
    Launch([&] {
        // Frames go on while the service has not answered: still loading, no level.
        RunUntil([] { return HttpClient::ActiveTransfers() > 0; }, 2);
        ASSERT_GT(HttpClient::ActiveTransfers(), 0u) << "the initialization request never left";
        Frames(6, 1.0 / 30);
        EXPECT_FALSE(ZorGmControllerBase::IsInitialized());
        EXPECT_FALSE(GameController::Instance()->IsInitialized());
        EXPECT_TRUE(ZorbetNavigation::Nav::Panel()->CompareActiveContentType("LoadingPanel"));
        EXPECT_EQ(InGameController::Instance()->CurrentLevel(), nullptr);
        _server->SetFaults({});
    });
    EXPECT_TRUE(ZorGm::IsInitialized());
    EXPECT_FALSE(gameReadyAtGmReady);
    EXPECT_TRUE(gmReadyAtGameReady);
    ASSERT_TRUE(RunUntilProgressRequests(1));  // the closed "GameStart"

    struct Case {
        const char* name;
        NetworkReachability reachability;
        std::string url;
    };
    const Case cases[] = {
        {"no network", NetworkReachability::NotReachable, _gm.trackerUrl},
        {"no service listening", NetworkReachability::ReachableViaLocalAreaNetwork, "https://127.0.0.1:9/tracker"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        _reachability = c.reachability;
        _gm.trackerUrl = c.url;
        gmReadyAtGameReady = false;
        const std::int64_t before = _server->Received().back().seq;
        Relaunch();
        EXPECT_TRUE(gmReadyAtGameReady);
        EXPECT_TRUE(GameController::Instance()->IsInitialized());
        EXPECT_FALSE(ZorGm::IsInitialized());
        for (const auto& r : _server->Received(before)) ADD_FAILURE() << "received " << r.endpoint;
    }
}

// An install whose first GM initialization cannot happen (no network, or the service failing the
// attempt) plays on; once the GM client initializes by itself (the network returns, or the
// attempt repeated 10 s later succeeds) the records closed meanwhile go out, and the first open
// and first finished level reach the analytics SDK, each once.
TEST_F(WholeGameWireTest, AFirstStartWithoutTheServiceCatchesUpWhenItInitializesLater) {
    struct Case {
        const char* name;
        bool noNetwork;
    };
    for (const Case c : {Case{"no network until later", true}, Case{"first attempt failed", false}}) {
        SCOPED_TRACE(c.name);
        _server->Stop();
        DevServer::GmDevServer::Options o;
        o.dataDir = _serverDir.File(std::string("server-") + (c.noNetwork ? "a" : "b"));
        o.config = DevServer::DevServerConfig::FromJson(
            {{"gameId", kGameId}, {"secretKey", kSecret}, {"gameSettings", {{"trackProgress", true}}}}, "test");
        _server = std::make_unique<DevServer::GmDevServer>(std::move(o));
        _server->Start();
        _gm.trackerUrl = _server->BaseUrl();
        _gm.caFile = _server->CertificatePath();
        DevServer::Faults failOnce;
        failOnce.failFirst = 1;
        if (!c.noNetwork) _server->SetFaults(failOnce);
        _reachability = c.noNetwork ? NetworkReachability::NotReachable : NetworkReachability::ReachableViaLocalAreaNetwork;
        Relaunch(/*killed=*/true, nullptr, /*freshInstall=*/true);
        // The tutorial; with the game-over panel's ~3 s until its claim button can be pressed,
        // it ends before the repeated initialization 10 s after the start.
        Finish(true, 1.75);
        EXPECT_FALSE(ZorGm::IsInitialized());
        EXPECT_TRUE(Requests("updatePlayerProgress").empty());
        const std::string stored = PreferencesStore::Main().GetString(P::PlayerProgressKey);
        EXPECT_NE(stored.find("GameStart1"), std::string::npos) << stored;
        EXPECT_NE(stored.find("L0011"), std::string::npos) << stored;
        EXPECT_TRUE(Sdk::GameStatsSdk::DesignEvents().empty()) << "held until the GM client is initialized";
        EXPECT_EQ(Names(Sdk::SdkRecorder::Calls(), "EngineAnalytics", "CustomEvent"),
                  (std::vector<std::string>{"FirstLevelCompleted"}));

        _reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
        ASSERT_TRUE(RunUntil([&] { return ZorGm::IsInitialized() && RunUntilProgressRequests(1, 0); }, 12));
        RunGameFor(2);
        const auto records = AcceptedRecords();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].stepName, "GameStart");
        EXPECT_EQ(records[1].stepName, "L001");
        EXPECT_EQ(records[1].status, 1);
        EXPECT_GE(records[1].stepDuration, 4);
        EXPECT_FALSE(PreferencesStore::Main().Has(P::PlayerProgressKey));

        auto design = Sdk::GameStatsSdk::DesignEvents();
        std::sort(design.begin(), design.end());
        EXPECT_EQ(design, (std::vector<std::string>{"FirstLevelCompleted", "FirstOpen"}));
        EXPECT_EQ(Sdk::GameStatsSdk::CustomId(), std::to_string(ZorGm::PlayerId()));
        EXPECT_EQ(Names(Sdk::SdkRecorder::Calls(), "EngineAnalytics", "CustomEvent"),
                  (std::vector<std::string>{"FirstLevelCompleted", "FirstOpen"}));
    }
}

// The application paused in the middle of a level: the paused time is not played time.
TEST_F(WholeGameWireTest, TimeSpentPausedIsNotCountedInTheLevelRecord) {
    double startedAt = 0, played = 0;
    auto started = InGameController::GameStarted.Listen([&] { startedAt = Time::RealtimeSinceStartup(); });
    auto ended = InGameController::GameEnded.Listen([&](bool) { played = Time::RealtimeSinceStartup() - startedAt; });
    Launch();
    ASSERT_TRUE(RunUntilProgressRequests(1));
    RunGameFor(2);
    World::SendApplicationPause(true);
    Clock().Advance(300);
    World::SendApplicationPause(false);
    World::SendApplicationFocus(false);
    Clock().Advance(120);
    World::SendApplicationFocus(true);
    Finish(true, 3.25);
    ASSERT_TRUE(RunUntilProgressRequests(2));
    EXPECT_EQ(Records(Requests("updatePlayerProgress").back()),
              (std::vector<Record>{{"L001", 1, Seconds(played - 420), 1}}));
}

// A reply of code -1, or a connection dropped mid-reply, keeps the records in the store and
// sends them again 10 s later, in the running game.
TEST_F(WholeGameWireTest, RejectedOrDroppedSendsAreStoredAndRepeatedTenSecondsLater) {
    struct Case {
        const char* name;
        std::function<void(DevServer::Faults&)> fault;
    };
    const Case cases[] = {
        {"code -1", [](DevServer::Faults& f) { f.returnCode["updatePlayerProgress"] = -1; }},
        {"dropped connection", [](DevServer::Faults& f) { f.drop.insert("updatePlayerProgress"); }},
    };
    // The retry is timed from the rejection, which the client logs.
    ZorbetLog::ZorLog::IsDebugModeOn = true;
    double rejectedAt = -1;
    const int sink = Log::AddSink([&](const LogEntry& e) {
        if (e.text.find("UpdatePlayerProgress REJECTED!") != std::string::npos) rejectedAt = Time::RealtimeSinceStartup();
    });
    Launch();
    ASSERT_TRUE(RunUntilProgressRequests(1));  // GameStart, accepted
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DevServer::Faults faults;
        c.fault(faults);
        _server->SetFaults(faults);
        const std::size_t before = Requests("updatePlayerProgress").size();
        const int level = P::GmLevel();
        rejectedAt = -1;
        Finish(first, 7.25);
        first = false;
        ASSERT_TRUE(RunUntilProgressRequests(before + 1));
        ASSERT_TRUE(RunUntil([&] { return rejectedAt >= 0; }, 1));
        const std::string name = P::LevelStepName(level);
        const std::string stored = PreferencesStore::Main().GetString(P::PlayerProgressKey);
        EXPECT_NE(stored.find("\"stepName\":\"" + name + "\""), std::string::npos) << stored;
        const auto failed = Records(Requests("updatePlayerProgress").back());
        _server->SetFaults({});

        RunGameFor(rejectedAt + 9.5 - Time::RealtimeSinceStartup());
        EXPECT_EQ(Requests("updatePlayerProgress").size(), before + 1) << "sent again too early";
        ASSERT_TRUE(RunUntilProgressRequests(before + 2, 1.5)) << "not sent again";
        const auto again = Requests("updatePlayerProgress").back();
        EXPECT_EQ(again.returnCode, 0);
        EXPECT_EQ(Records(again), failed);
        EXPECT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed.at(0).stepName, name);
        EXPECT_FALSE(PreferencesStore::Main().Has(P::PlayerProgressKey));
    }
    Log::RemoveSink(sink);
}

// Records still waiting when the process is killed are sent by the next start, once.
TEST_F(WholeGameWireTest, RecordsWaitingWhenTheProcessIsKilledAreSentAtTheNextStart) {
    DevServer::Faults drop;
    drop.drop.insert("updatePlayerProgress");
    _server->SetFaults(drop);
    Launch();
    Finish(true);  // the tutorial, within the 10 s before the first retry
    ASSERT_TRUE(RunUntil([&] {
        const auto sent = Requests("updatePlayerProgress");
        return SendIdle() && !sent.empty() && Records(sent.back()).size() == 2;
    }, 5));
    ASSERT_EQ(Requests("updatePlayerProgress").size(), 2u);
    const auto waiting = Records(Requests("updatePlayerProgress").back());
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_EQ(waiting[0].stepName, "GameStart");
    EXPECT_EQ(waiting[1].stepName, "L001");
    ASSERT_TRUE(PreferencesStore::Main().Has(P::PlayerProgressKey));
    _server->SetFaults({});

    Relaunch(/*killed=*/true);
    ASSERT_TRUE(RunUntilProgressRequests(3));
    const auto sent = Requests("updatePlayerProgress");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent.back().returnCode, 0);
    EXPECT_EQ(Records(sent.back()), waiting);
    EXPECT_FALSE(PreferencesStore::Main().Has(P::PlayerProgressKey));
    RunGameFor(11);
    EXPECT_EQ(Requests("updatePlayerProgress").size(), 3u) << "the killed process's retry lived on";
}

// A fresh install reports "FirstOpen" once the GM client is initialized and "FirstLevelCompleted"
// after its first finished level, to both analytics services, each once across restarts.
TEST_F(WholeGameWireTest, FirstOpenAndFirstLevelCompletedAreReportedOnceAcrossRestarts) {
    std::vector<std::pair<std::string, bool>> reports;  // event, GM initialized when reported
    auto sub = ZorbetAnalytics::ZorAnalyticsController::ReportSent().Listen(
        [&](const std::string& name, std::optional<float>, const std::optional<ZorbetAnalytics::Parameters>&) {
            reports.emplace_back(name, ZorGm::IsInitialized());
        });
    Launch();
    ASSERT_TRUE(RunUntil([] { return Sdk::GameStatsSdk::IsInitialized(); }, 3));
    Finish(false, 3.25);  // a lost tutorial is the first finished level all the same
    Finish(true, 3.25);
    Finish(true, 3.25);
    RunGameFor(0.5);

    const std::string playerId = std::to_string(ZorGm::PlayerId());
    const auto calls = Sdk::SdkRecorder::Calls();
    // The analytics SDK: the GM player as its user, started, then the two design events.
    std::vector<std::string> gameStats;
    for (const auto& c : Sdk::SdkRecorder::Calls("GameStats"))
        gameStats.push_back(c.call + (c.args.empty() ? "" : " " + c.args[0]));
    EXPECT_EQ(gameStats, (std::vector<std::string>{"SetCustomId " + playerId, "Initialize", "NewDesignEvent FirstOpen",
                                                   "NewDesignEvent FirstLevelCompleted"}));
    EXPECT_EQ(Names(calls, "EngineAnalytics", "CustomEvent"), (std::vector<std::string>{"FirstOpen", "FirstLevelCompleted"}));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::pair<std::string, bool>{"FirstOpen", true}));
    EXPECT_EQ(reports[1].first, "FirstLevelCompleted");
    EXPECT_EQ(PreferencesStore::Main().GetInt(ZorbetAnalytics::ZorAnalyticsController::FirstLevelCompletedKey), 1);

    for (bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "after a kill" : "after a quit");
        Relaunch(killed);
        ASSERT_TRUE(RunUntil([] { return Sdk::GameStatsSdk::IsInitialized(); }, 3));
        Finish(true, 2.25);
        RunGameFor(0.5);
        const auto now = Sdk::SdkRecorder::Calls();
        EXPECT_TRUE(Names(now, "GameStats", "NewDesignEvent").empty());
        EXPECT_TRUE(Names(now, "EngineAnalytics", "CustomEvent").empty());
        EXPECT_EQ(Names(now, "GameStats", "SetCustomId"), (std::vector<std::string>{playerId}));  // the same player
    }
    EXPECT_EQ(reports.size(), 2u);
}

// A whole run with every debug line on: the secret key reaches no log line, no SDK call and no
// file the game writes, through successes, a rejected send and a restart.
TEST_F(WholeGameWireTest, TheSecretKeyIsWrittenNowhere) {
    ZorbetLog::ZorLog::IsDebugModeOn = true;
    LogCapture capture;
    const std::string sdkLog = _data.File("sdk-calls.log");
    Sdk::SdkRecorder::SetLogFile(sdkLog);
    Launch();
    ASSERT_TRUE(RunUntilProgressRequests(1));
    DevServer::Faults reject;
    reject.returnCode["updatePlayerProgress"] = -1;
    _server->SetFaults(reject);
    Finish(true, 4.25);
    ASSERT_TRUE(RunUntilProgressRequests(2));
    _server->SetFaults({});
    Relaunch();
    ASSERT_TRUE(RunUntilProgressRequests(3));
    Finish(true, 4.25);
    RunGameFor(1);
    Sdk::SdkRecorder::SetLogFile("");

    // The run did log its requests, replies and SDK calls at Debug level.
    EXPECT_TRUE(capture.Contains("[DEBUG]"));
    EXPECT_TRUE(capture.Contains("Sending UpdatePlayerProgress request"));
    EXPECT_TRUE(capture.Contains("UpdatePlayerProgress REJECTED!"));
    EXPECT_GT(capture.Entries().size(), 30u);
    for (const auto& e : capture.Entries()) EXPECT_EQ(e.text.find(kSecret), std::string::npos) << e.text;

    std::vector<Sdk::SdkCall> calls = _sdkCallsBefore;
    for (auto& c : Sdk::SdkRecorder::Calls()) calls.push_back(c);
    EXPECT_GE(calls.size(), 4u);
    for (const auto& c : calls) {
        EXPECT_EQ(c.call.find(kSecret), std::string::npos);
        for (const auto& a : c.args) EXPECT_EQ(a.find(kSecret), std::string::npos) << c.sdk << " " << c.call;
    }
    // Nor any file in the data folder (the preferences store, the SDK call log).
    std::size_t files = 0;
    for (const auto& f : fs::recursive_directory_iterator(_data.Path())) {
        if (!f.is_regular_file()) continue;
        ++files;
        std::ifstream in(f.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find(kSecret), std::string::npos) << f.path();
    }
    EXPECT_GE(files, 2u);
}

// A service that asks for a newer client than this one (1.0): the update-required popup comes up
// over the dimmed game, stays up, and its OK opens the game's store page.
TEST_F(WholeGameWireTest, AnOutdatedClientShowsTheUpdatePopupOverTheDimmedGameAndOkOpensTheStore) {
    RestartServerWith({{"trackProgress", true}, {"minClientVersion", 2.5}});
    std::vector<std::string> opened;
    Engine::SetUrlLauncher([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    std::string error;
    auto window = TestSupport::OpenHeadless(&error);
    ASSERT_TRUE(window) << error;
    Launch();
    ASSERT_EQ(ZorGmControllerBase::IsUpdateRequired(), std::optional<bool>(true));
    ZorbetNavigation::Models::PopupView* popup = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (popup = ShownPopup("UpdateRequiredPopup")) != nullptr; }, 5));
    RunGameFor(0.5);
    const auto folder = TestSupport::ShotFolder("template-screens");
    TestSupport::Png shown = TestSupport::Shoot(*window, (folder / "update-required-over-game.png").string());
    ASSERT_TRUE(shown.Ok()) << shown.Error();

    Engine::Button* ok = nullptr;
    for (auto* b : popup->GetSceneObject().GetComponentsInChildren<Engine::Button>())
        if (b->GetSceneObject().Name() == "OK Button") ok = b;
    ASSERT_NE(ok, nullptr);
    Engine::ScriptedInput::TapOn(Rect(*ok));
    RunGameFor(0.5);
    ASSERT_EQ(opened.size(), 1u) << "one tap, one store page";
    EXPECT_EQ(opened[0], "https://apps.apple.com/app/id" + ZorGm::GameSettings().AppStoreId());
    EXPECT_NE(ShownPopup("UpdateRequiredPopup"), nullptr) << "the popup does not close itself";

    // The same game without the popup, for the pixels behind it.
    ZorbetNavigation::Nav::Popup()->CloseNow();
    RunGameFor(0.5);
    TestSupport::Png bare = TestSupport::Shoot(*window, (folder / "update-required-closed.png").string());
    ASSERT_TRUE(bare.Ok()) << bare.Error();
    // Beside the popup the game is dimmed: 30 % of it over the dark dimming colour.
    const TestSupport::Rgb dim{10, 20, 38};
    for (auto [x, y] : {std::pair{30, 760}, std::pair{1050, 760}, std::pair{30, 1500}, std::pair{1050, 1500}}) {
        const TestSupport::Rgb g = bare.AtLogical(x, y), p = shown.AtLogical(x, y);
        EXPECT_NEAR(p.r, g.r * 0.3 + dim.r * 0.7, 10) << x << "," << y << " " << TestSupport::Describe(g) << " -> " << TestSupport::Describe(p);
        EXPECT_NEAR(p.g, g.g * 0.3 + dim.g * 0.7, 10) << x << "," << y << " " << TestSupport::Describe(g) << " -> " << TestSupport::Describe(p);
        EXPECT_NEAR(p.b, g.b * 0.3 + dim.b * 0.7, 10) << x << "," << y << " " << TestSupport::Describe(g) << " -> " << TestSupport::Describe(p);
    }
    // The popup itself is drawn undimmed above it: its navy card, the yellow title, the green OK.
    EXPECT_TRUE(TestSupport::Near(shown.AtLogical(140, 960), TestSupport::Rgb{59, 81, 123}, 14))
        << TestSupport::Describe(shown.AtLogical(140, 960));
    auto [tx, ty] = shown.PixelOfLogical({540, 960 - 130});
    EXPECT_GT(shown.Count(tx, ty, 40, TestSupport::Hex(0xffd23f), 40), 40) << "the yellow title";
    auto [bx, by] = shown.PixelOfLogical({540 - 200, 960 + 290});
    EXPECT_GT(shown.Count(bx, by, 20, TestSupport::Hex(0x5fc46a), 30), 200) << "the green OK button";
}

// The gear on the HUD opens the settings; the switch turns the sound off in the stored flag and
// in the mixer; Escape closes the popup and the game goes on; the next start keeps the choice.
TEST_F(WholeGameWireTest, TheSoundSwitchIsStoredSilencesTheMixerAndSurvivesRestarts) {
    ASSERT_TRUE(Audio::Open("dummy"));
    Launch();
    EXPECT_EQ(Audio::MixerMasterVolume(), Audio::MaxMixerVolume);
    auto* panel = World::FindObjectOfType<Game::Scripts::UI::InGamePanel>();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->SettingsButton(), nullptr);
    RunGameFor(1);  // the crossfade into the level is over
    Engine::ScriptedInput::TapOn(Rect(*panel->SettingsButton()));
    ZorbetNavigation::Models::PopupView* popup = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (popup = ShownPopup("SettingsPopup")) != nullptr; }, 3)) << "the gear opened nothing"
        << " active=" << (ZorbetNavigation::Nav::Popup()->ActiveView ? ZorbetNavigation::Nav::Popup()->ActiveView->ContentType : "-")
        << " scale=" << (ZorbetNavigation::Nav::Popup()->ActiveView ? ZorbetNavigation::Nav::Popup()->ActiveView->GetTransform().LocalScale().x : -1)
        << " timescale=" << Time::TimeScale() << " queue=" << ZorbetNavigation::Nav::Popup()->WaitList().Count();
    auto* settings = dynamic_cast<Game::ZorbetTemplates::UI::Common::Scripts::Views::SettingsPopup*>(popup);
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->AudioSwitch()->IsEnabled());
    Engine::ScriptedInput::TapOn(Rect(*settings->AudioSwitch()));
    RunGameFor(1);
    EXPECT_FALSE(settings->AudioSwitch()->IsEnabled());
    EXPECT_FALSE(PlayerData::Instance().SoundEnabled());
    EXPECT_EQ(Audio::MixerMasterVolume(), 0);
    Engine::Audio::ClearHistory();
    Engine::ScriptedInput::PressKey(Engine::Key::Escape);
    ASSERT_TRUE(RunUntil([] { return !ZorbetNavigation::Nav::Popup()->ActiveView; }, 2)) << "Escape left the popup up";
    EXPECT_TRUE(LevelPlaying()) << "the game goes on under the closed popup";

    Relaunch();
    EXPECT_FALSE(PlayerData::Instance().SoundEnabled());
    EXPECT_EQ(Audio::MixerMasterVolume(), 0) << "the stored choice holds from the start";
    HttpClient::WaitForTransfers(12);
    World::SendApplicationQuit();
    World::Reset();
    PreferencesStore::Main().Close();

    // The shipped program on the same data folder keeps it too, and leaves it stored.
    const std::string out = _data.File("game.out");
    const pid_t game = TestSupport::Spawn({TW_GAME_BINARY, "--headless", "--frames", "30", "--data-dir",
                                           _data.Path().string()},
                                          {}, out);
    ASSERT_GT(game, 0);
    EXPECT_EQ(TestSupport::WaitExit(game), 0);
    const std::string log = TestSupport::ReadAll(out) + TestSupport::ReadAll(out + ".err");
    EXPECT_NE(log.find("Sound: dummy driver, volume 0"), std::string::npos) << log;
    PreferencesStore::Main().Open(_data.Path().string());
    Plugins::QenStats::PlayerStats::Initialize(PlayerData::Instance().Stats);
    EXPECT_FALSE(PlayerData::Instance().SoundEnabled());
}

// ---------------------------------------------------------------------------------------------
// The real programs: gm-devserver on a free port, then tumblewick pointed at it.

using TestSupport::ReadAll;
using TestSupport::Spawn;

// gm-devserver started as a user starts it, on a free port, with this file's secret; stopped with
// SIGTERM.
class DevServerProgram : public TestSupport::DevServerProgram {
public:
    // `config` is the text of its --config file.
    DevServerProgram(TestSupport::TempDir& dir, const std::string& config)
        : TestSupport::DevServerProgram(TW_GM_DEVSERVER_BIN, dir.Path().string(), config,
                                        {std::string("TUMBLEWICK_GM_SECRET=") + kSecret}),
          port(Port()),
          cert(Certificate()),
          token(AdminToken()) {}

    bool Running() const { return Started() && !token.empty(); }
    std::string Errors() const { return ErrorOutput(); }
    // The environment that points tumblewick at this server.
    std::vector<std::string> GameEnvironment() const {
        return {"TUMBLEWICK_GM_URL=https://127.0.0.1:" + std::to_string(port) + "/tracker",
                "TUMBLEWICK_GM_CA_FILE=" + cert, "TUMBLEWICK_GM_GAME_ID=4242",
                std::string("TUMBLEWICK_GM_SECRET=") + kSecret};
    }
    // An admin call; the reply's status and body (status 0 when there was no reply).
    std::pair<int, std::string> Admin(const std::string& method, const std::string& path, const std::string& body = "",
                                      bool withToken = true) const {
        httplib::SSLClient admin("127.0.0.1", port);
        admin.set_ca_cert_path(cert.c_str());
        admin.enable_server_certificate_verification(true);
        httplib::Headers headers;
        if (withToken) headers.emplace("X-Admin-Token", token);
        httplib::Result res = method == "PUT" ? admin.Put(path.c_str(), headers, body, "application/json")
                                              : admin.Get(path.c_str(), headers);
        if (!res) return {0, httplib::to_string(res.error())};
        return {res->status, res->body};
    }
    nlohmann::json Get(const std::string& path) const {
        auto [status, body] = Admin("GET", path);
        EXPECT_EQ(status, 200) << body;
        return status == 200 ? nlohmann::json::parse(body) : nlohmann::json::array();
    }

    const int port;
    const std::string cert, token;
};

// Runs tumblewick to its end; its exit status and everything it wrote.
struct GameRun {
    int status = -1;
    std::string log;
    bool Exited() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};
GameRun RunGame(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& out) {
    GameRun run;
    const pid_t game = Spawn(args, env, out);
    if (game <= 0) return run;
    waitpid(game, &run.status, 0);
    run.log = ReadAll(out) + ReadAll(out + ".err");
    return run;
}

std::string FieldOf(const nlohmann::json& request, const std::string& name) {
    for (const auto& f : request["fields"])
        if (f[0] == name) return f[1];
    return "(missing)";
}

TEST(WholeGameProgramsTest, TheGameReportsToTheDevServerProgram) {
    TestSupport::TempDir dir;
    DevServerProgram server(dir, R"({"gameId": 4242, "gameSettings": {"trackProgress": true}, "settings": {}})");
    ASSERT_TRUE(server.Running()) << server.Errors();

    const std::string gameData = dir.File("game-data");
    const std::string sdkLog = dir.File("sdk-calls.log");
    std::vector<std::string> env = server.GameEnvironment();
    env.push_back("TW_SDK_LOG=" + sdkLog);
    const GameRun run = RunGame({TW_GAME_BINARY, "--headless", "--frames", "600", "--data-dir", gameData}, env,
                                dir.File("game.out"));
    const std::string& gameLog = run.log;
    EXPECT_TRUE(run.Exited()) << gameLog;
    EXPECT_EQ(gameLog.find(kSecret), std::string::npos);
    // The analytics SDK took the GM player as its user and the first open was reported; the
    // secret reached neither the SDK calls nor the player data.
    const std::string sdkCalls = ReadAll(sdkLog);
    EXPECT_NE(sdkCalls.find("GameStats SetCustomId\t"), std::string::npos) << sdkCalls;
    EXPECT_NE(sdkCalls.find("FirstOpen"), std::string::npos) << sdkCalls;
    EXPECT_EQ(sdkCalls.find(kSecret), std::string::npos);
    for (const auto& f : fs::recursive_directory_iterator(gameData)) {
        if (!f.is_regular_file()) continue;
        EXPECT_EQ(ReadAll(f.path().string()).find(kSecret), std::string::npos) << f.path();
    }

    // What the service received, through its admin endpoint.
    auto [status, body] = server.Admin("GET", "/admin/received");
    ASSERT_EQ(status, 200) << body;
    const auto received = nlohmann::json::parse(body);
    std::vector<std::string> endpoints;
    nlohmann::json progress;
    for (const auto& r : received) {
        endpoints.push_back(r["endpoint"]);
        EXPECT_TRUE(r["secretKeyValid"].get<bool>()) << r.dump();
        if (r["endpoint"] == "updatePlayerProgress" && progress.is_null()) progress = r;
    }
    ASSERT_FALSE(endpoints.empty()) << gameLog;
    EXPECT_EQ(endpoints.front(), "initialize");
    ASSERT_FALSE(progress.is_null()) << "no progress call; calls: " << nlohmann::json(endpoints).dump();
    const auto list = nlohmann::json::parse(FieldOf(progress, "progress"));
    ASSERT_EQ(list.size(), 1u) << progress.dump();
    EXPECT_EQ(list[0]["stepName"], "GameStart");
    EXPECT_EQ(list[0]["stepCount"], 1);
    EXPECT_EQ(list[0]["status"], 1);
    EXPECT_EQ(body.find(kSecret), std::string::npos);

    // Without the token the admin endpoint answers nothing.
    EXPECT_EQ(server.Admin("GET", "/admin/received", "", /*withToken=*/false).first, 401);
}

// The shipped game runs the quality tuner and both SDK bridges: a stored final level wins over
// the service's, the render resolution follows it, the attribution SDK's conversion data is
// cleaned and reaches the service once, and the social SDK is initialized, told the tracking
// flag and activated, in that order.
TEST(WholeGameProgramsTest, TheGameRunsTheQualityTunerAndTheSdkBridges) {
    TestSupport::TempDir dir;
    DevServerProgram server(dir, R"({"gameId": 4242, "qualitySetting": 3,
        "gameSettings": {"trackProgress": true, "liveTuneEnabled": true}, "settings": {}})");
    ASSERT_TRUE(server.Running()) << server.Errors();
    const std::string gameData = dir.File("game-data");
    {
        // A final level kept by an earlier run.
        PreferencesStore store;
        ASSERT_TRUE(store.Open(gameData));
        store.SetInt("qualitySetting", 2);
        store.Close();
    }
    const std::string sdkLog = dir.File("sdk-calls.log");
    std::vector<std::string> env = server.GameEnvironment();
    env.push_back("TW_SDK_LOG=" + sdkLog);
    env.push_back(R"(TW_ATTRIBUTION_CONVERSION={"af_status":"Non-organic","media_source":"spring","click_time":"2026-01-01","is_first_launch":true})");
    const GameRun run = RunGame({TW_GAME_BINARY, "--headless", "--frames", "300", "--debug-log", "--data-dir", gameData},
                                env, dir.File("game.out"));
    EXPECT_TRUE(run.Exited()) << run.log;
    // Level 2: 540x960 x 10 / 18, drawn into a target scaled to the unchanged output.
    EXPECT_NE(run.log.find("Local Config will be applied. QualitySetting: 2"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("Resolution is set. W: 300, H: 533"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("Received QualitySetting from Server"), std::string::npos);

    const std::string calls = ReadAll(sdkLog);
    auto at = [&](const std::string& line) { return calls.find(line); };
    for (const char* line : {"Attribution InitSdk", "Attribution StartSdk", "Attribution onConversionDataSuccess",
                             "Social Init", "Social SetAdvertiserTrackingEnabled\tTrue", "Social ActivateApp"})
        EXPECT_NE(at(line), std::string::npos) << line << " in\n" << calls;
    EXPECT_LT(at("Social Init"), at("Social SetAdvertiserTrackingEnabled"));
    EXPECT_LT(at("Social SetAdvertiserTrackingEnabled"), at("Social ActivateApp"));
    EXPECT_EQ(calls.find("Social ActivateApp", at("Social ActivateApp") + 1), std::string::npos) << "activated twice";

    auto [status, body] = server.Admin("GET", "/admin/received");
    ASSERT_EQ(status, 200) << body;
    std::vector<nlohmann::json> updates;
    bool performance = false;
    for (const auto& r : nlohmann::json::parse(body)) {
        if (r["endpoint"] == "updatePlayerAppsFlyerAttributes") updates.push_back(r);
        performance = performance || r["endpoint"] == "performance";
    }
    ASSERT_EQ(updates.size(), 1u) << body;
    const auto data = nlohmann::json::parse(FieldOf(updates[0], "conversionData"));
    EXPECT_EQ(data.value("media_source", ""), "spring");
    EXPECT_FALSE(data.contains("click_time"));
    EXPECT_FALSE(data.contains("is_first_launch"));
    EXPECT_FALSE(data.value("appsFlyerId", "").empty());
    EXPECT_FALSE(performance) << "nothing was measured, so nothing is reported";
}

// A session record as the service and the game's own store see it.
struct SessionRecordSeen {
    std::string key;
    long long duration;
    bool operator<(const SessionRecordSeen& o) const { return std::tie(key, duration) < std::tie(o.key, o.duration); }
};

// The records the game still holds in its store, the seconds not yet put into one, and the keys
// of accepted records still to be confirmed.
std::vector<SessionRecordSeen> PendingRecords(const std::string& dataDir, long long& unrecorded,
                                              std::set<std::string>* unconfirmedKeys = nullptr) {
    PreferencesStore store;
    EXPECT_TRUE(store.Open(dataDir));
    std::vector<SessionRecordSeen> out;
    const auto pending = nlohmann::json::parse(store.GetString("gmSentImpressionData", "{}"));
    if (pending.contains("impressionDataList"))
        for (const auto& r : pending["impressionDataList"]) out.push_back({r["k"], r["d"]});
    unrecorded = store.GetInt("gmSessionDuration", 0);
    if (unconfirmedKeys) {
        std::stringstream keys(store.GetString("gmUpdatedSessionDataKeys", ""));
        for (std::string key; std::getline(keys, key, ',');) unconfirmedKeys->insert(key);
    }
    store.Close();
    return out;
}

std::vector<SessionRecordSeen> ServerRecords(const nlohmann::json& players) {
    std::vector<SessionRecordSeen> out;
    for (const auto& p : players)
        for (const auto& r : p["sessionRecords"]) out.push_back({r["key"], r["duration"]});
    return out;
}

TEST(WholeGameProgramsTest, HeadlessAutoplaySessionRecordsAddUpToThePlayedRealTime) {
    TestSupport::TempDir dir;
    DevServerProgram server(dir, R"({"gameId": 4242, "gameSettings": {"trackProgress": true}, "settings": {}})");
    ASSERT_TRUE(server.Running()) << server.Errors();
    const std::string gameData = dir.File("game-data");
    const GameRun run = RunGame({TW_GAME_BINARY, "--headless", "--autoplay", "--levels", "3", "--data-dir", gameData},
                                server.GameEnvironment(), dir.File("game.out"));
    ASSERT_TRUE(run.Exited()) << run.log;
    // Play ends with the frames, when the bot prints its summary, its last line on the standard
    // output; what the program does on its way out after that (and a leak check at exit) counts
    // as no play.
    struct stat outStat {};
    ASSERT_EQ(::stat(dir.File("game.out").c_str(), &outStat), 0);
    const long long endedMs = static_cast<long long>(outStat.st_mtim.tv_sec) * 1000 + outStat.st_mtim.tv_nsec / 1000000;

    // Play starts when the game is GM-ready, on the frame that takes the initialization's
    // answer. The service sees only its side of that: the moment lies after the initialization
    // arrived (the service then still stores it and answers, which a loaded machine makes take a
    // while) and no later than the next request, which the game sends once it has the answer.
    const auto received = server.Get("/admin/received");
    ASSERT_GE(received.size(), 2u) << received.dump();
    ASSERT_EQ(received[0]["endpoint"], "initialize");
    const long long initializedMs = received[0]["receivedAtMs"].get<long long>();
    const long long nextRequestMs = received[1]["receivedAtMs"].get<long long>();
    const double playedAtMost = static_cast<double>(endedMs - initializedMs) / 1000;
    const double playedAtLeast = static_cast<double>(endedMs - nextRequestMs) / 1000;

    // Every record, whether the service took it or the game still holds it (the last one, made
    // as the program ended, went out with its transfer cut short).
    std::set<SessionRecordSeen> records;
    for (const auto& r : ServerRecords(server.Get("/admin/players"))) records.insert(r);
    long long unrecorded = 0;
    for (const auto& r : PendingRecords(gameData, unrecorded)) records.insert(r);
    long long total = unrecorded;
    for (const auto& r : records) total += r.duration;
    std::size_t sends = 0;
    for (const auto& r : received) sends += r["endpoint"] == "updateSessionData";
    ASSERT_GE(records.size(), 1u) << "the game played " << playedAtLeast << " to " << playedAtMost << " s; sends: " << sends;
    // Each record rounds its stretch to whole seconds: half a second each either way.
    const double slack = 0.5 * static_cast<double>(records.size()) + 0.5;
    EXPECT_GE(static_cast<double>(total), playedAtLeast - slack)
        << "played " << playedAtLeast << " to " << playedAtMost << " s; records: " << records.size() << ", sends: " << sends;
    EXPECT_LE(static_cast<double>(total), playedAtMost + slack)
        << "played " << playedAtLeast << " to " << playedAtMost << " s; records: " << records.size() << ", sends: " << sends;
}

TEST(WholeGameProgramsTest, KilledBetweenSendAndConfirmationNothingConfirmedIsResentNothingUnconfirmedIsLost) {
    TestSupport::TempDir dir;
    DevServerProgram server(dir, R"({"gameId": 4242, "gameSettings": {"trackProgress": true}, "settings": {}})");
    ASSERT_TRUE(server.Running()) << server.Errors();
    const std::string gameData = dir.File("game-data");

    // Plays on until killed.
    const pid_t game = Spawn({TW_GAME_BINARY, "--headless", "--autoplay", "--data-dir", gameData},
                             server.GameEnvironment(), dir.File("game.out"));
    ASSERT_GT(game, 0);
    // A failed wait below leaves the test early: the game, which plays on, goes with it.
    struct Reaper {
        pid_t pid;
        bool reaped = false;
        ~Reaper() {
            if (reaped) return;
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reaper{game};
    // Each wait spans a 30-second send of game time, which the autoplay frames reach in however
    // much real time a loaded machine gives them: the limit only catches a game that hangs.
    auto waitFor = [&](const std::function<bool(const nlohmann::json&)>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(4);
        while (std::chrono::steady_clock::now() < limit) {
            if (done(server.Get("/admin/received"))) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return done(server.Get("/admin/received"));
    };
    auto confirmations = [](const nlohmann::json& received, int status) {
        int n = 0;
        for (const auto& r : received) n += r["endpoint"] == "updateSessionDataSuccess" && r["httpStatus"] == status;
        return n;
    };
    // A first record goes through and is confirmed; then the confirmations start failing.
    ASSERT_TRUE(waitFor([&](const nlohmann::json& r) { return confirmations(r, 200) >= 1; }))
        << "no confirmation was answered 200 within 4 minutes\n" << ReadAll(dir.File("game.out.err"));
    ASSERT_EQ(server.Admin("PUT", "/admin/faults", R"({"status": {"updateSessionDataSuccess": 500}})").first, 200);
    ASSERT_TRUE(waitFor([&](const nlohmann::json& r) { return confirmations(r, 500) >= 1; }))
        << "no confirmation was answered 500 within 4 minutes of the fault\n" << ReadAll(dir.File("game.out.err"));
    kill(game, SIGKILL);
    int st = 0;
    waitpid(game, &st, 0);
    reaper.reaped = true;
    ASSERT_TRUE(WIFSIGNALED(st));

    std::map<std::string, bool> confirmedAtKill;
    std::int64_t lastSeq = 0;
    for (const auto& r : server.Get("/admin/received")) lastSeq = std::max<std::int64_t>(lastSeq, r["seq"]);
    for (const auto& p : server.Get("/admin/players"))
        for (const auto& r : p["sessionRecords"]) confirmedAtKill[r["key"]] = r["confirmed"];
    ASSERT_TRUE(std::any_of(confirmedAtKill.begin(), confirmedAtKill.end(), [](auto& e) { return e.second; }));
    ASSERT_TRUE(std::any_of(confirmedAtKill.begin(), confirmedAtKill.end(), [](auto& e) { return !e.second; }));

    // The next launch, with the service well again.
    ASSERT_EQ(server.Admin("PUT", "/admin/faults", "{}").first, 200);
    // Long enough for a 30-second send, which carries the waiting keys along.
    const GameRun run = RunGame({TW_GAME_BINARY, "--headless", "--autoplay", "--levels", "4", "--data-dir", gameData},
                                server.GameEnvironment(), dir.File("game2.out"));
    ASSERT_TRUE(run.Exited()) << run.log;

    // Nothing that was confirmed went out again, as a record or as a key.
    for (const auto& r : server.Get("/admin/received?after=" + std::to_string(lastSeq))) {
        if (r["endpoint"] == "updateSessionData") {
            // Named: the loop would otherwise walk a member of a temporary destroyed before it.
            const nlohmann::json sessionData = nlohmann::json::parse(FieldOf(r, "sessionData"));
            for (const auto& record : sessionData["impressionDataList"]) {
                auto it = confirmedAtKill.find(record["k"]);
                EXPECT_FALSE(it != confirmedAtKill.end() && it->second) << record.dump();
            }
        }
        if (r["endpoint"] == "updateSessionDataSuccess") {
            std::stringstream keys(FieldOf(r, "keys"));
            for (std::string key; std::getline(keys, key, ',');) {
                auto it = confirmedAtKill.find(key);
                EXPECT_FALSE(it != confirmedAtKill.end() && it->second) << key;
            }
        }
    }
    // Every record is confirmed now, or the game still holds it (as a record to send, or as a
    // key to confirm) for its next start; the records confirmed before the kill were confirmed
    // in this run too.
    long long unrecorded = 0;
    std::set<std::string> pending, unconfirmed;
    for (const auto& r : PendingRecords(gameData, unrecorded, &unconfirmed)) pending.insert(r.key);
    std::size_t confirmedLater = 0;
    for (const auto& p : server.Get("/admin/players")) {
        for (const auto& r : p["sessionRecords"]) {
            EXPECT_EQ(r["timesReceived"], 1) << r.dump();
            if (pending.count(r["key"]) || unconfirmed.count(r["key"])) continue;
            EXPECT_TRUE(r["confirmed"].get<bool>()) << r.dump();
            auto it = confirmedAtKill.find(r["key"]);
            confirmedLater += it != confirmedAtKill.end() && !it->second;
        }
    }
    EXPECT_GE(confirmedLater, 1u) << "no record left unconfirmed by the kill was confirmed after the restart";
    for (const auto& [key, confirmed] : confirmedAtKill) EXPECT_FALSE(pending.count(key)) << key;
}

}  // namespace

// The shipped programs: a service that asks for a newer client than 1.0 puts the update-required
// popup over the dimmed game in the picture the game takes; the same run against a service that
// asks nothing shows the bare game (both pictures stay in test-tmp/template-screens).
TEST(WholeGameProgramsTest, AnOutdatedGameShowsTheUpdatePopupInItsScreenshot) {
    const auto folder = TestSupport::ShotFolder("template-screens");
    auto shoot = [&](const char* gameSettings, const std::string& name) {
        TestSupport::TempDir dir;
        DevServerProgram server(dir, std::string(R"({"gameId": 4242, "gameSettings": )") + gameSettings +
                                         R"(, "settings": {}})");
        EXPECT_TRUE(server.Running()) << server.Errors();
        const std::string shot = (folder / name).string();
        std::filesystem::remove(shot);
        const GameRun run = RunGame({TW_GAME_BINARY, "--headless", "--frames", "420", "--screenshot", shot, "--data-dir",
                                     dir.File("game-data")},
                                    server.GameEnvironment(), dir.File("game.out"));
        EXPECT_TRUE(run.Exited()) << run.log;
        return std::make_pair(TestSupport::Png(shot), run.log);
    };
    auto [outdated, outdatedLog] = shoot(R"({"trackProgress": true, "minClientVersion": 2.5})", "update-required-program.png");
    auto [current, currentLog] = shoot(R"({"trackProgress": true})", "update-not-required-program.png");
    ASSERT_TRUE(outdated.Ok()) << outdated.Error() << outdatedLog;
    ASSERT_TRUE(current.Ok()) << current.Error() << currentLog;

    const TestSupport::Rgb dim{10, 20, 38};
    for (auto [x, y] : {std::pair{30, 760}, std::pair{1050, 760}, std::pair{30, 1500}, std::pair{1050, 1500}}) {
        const TestSupport::Rgb g = current.AtLogical(x, y), p = outdated.AtLogical(x, y);
        EXPECT_NEAR(p.r, g.r * 0.3 + dim.r * 0.7, 12) << x << "," << y << " " << TestSupport::Describe(g) << " -> " << TestSupport::Describe(p);
        EXPECT_NEAR(p.b, g.b * 0.3 + dim.b * 0.7, 12) << x << "," << y << " " << TestSupport::Describe(g) << " -> " << TestSupport::Describe(p);
    }
    auto [tx, ty] = outdated.PixelOfLogical({540, 960 - 130});
    EXPECT_GT(outdated.Count(tx, ty, 40, TestSupport::Hex(0xffd23f), 40), 40) << "the popup's yellow title";
    EXPECT_LT(current.Count(tx, ty, 40, TestSupport::Hex(0xffd23f), 40), 10) << "no popup without the demand";
}
