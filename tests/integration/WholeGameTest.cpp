// The whole game, headless: the real main scene on a manual clock, offline, with a fresh data
// folder per test. Outcomes are scripted through the level's own operations (the release, or the
// level's completion) and the game-over panel is left through its claim handlers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bridges/ZorAnalyticsController.h"
#include "engine/assets/AssetDatabase.h"
#include "engine/core/World.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/platform/PreferencesStore.h"
#include "engine/platform/Reachability.h"
#include "engine/time/FrameLoop.h"
#include "engine/time/Time.h"
#include "foundation/InternetConnectionController.h"
#include "game/flow/GameController.h"
#include "game/flow/InGameController.h"
#include "game/flow/LevelController.h"
#include "game/input/InputController.h"
#include "game/screens/CrossfadeBehaviour.h"
#include "game/screens/GameContentTypes.h"
#include "game/screens/GameOverPanel.h"
#include "game/screens/InGamePanel.h"
#include "game/stats/PlayerData.h"
#include "gm/ZorGm.h"
#include "gm/ZorGmControllerBase.h"
#include "navigation/Nav.h"
#include "navigation/PopupManager.h"
#include "navigation/PopupView.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace Engine;
using Game::Scripts::Controllers::GameController;
using Game::Scripts::Controllers::InGameController;
using Game::Scripts::Level::LevelController;
using Game::Scripts::Models::PlayerData;

namespace {

class WholeGameTest : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (std::getenv("TW_TEST_LOG")) Log::SetConsoleEnabled(true);
        // The game's assets, with a tutorial and five list levels made from the test level (the
        // real tutorial needs a cut and a tie; its play is tested on its own).
        fs::copy(TW_ASSETS_DIR, _assets.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        const fs::path levels = _assets.Path() / "Levels";
        fs::copy_file(levels / "Level_Test.json", levels / "Level_Tutorial.json", fs::copy_options::overwrite_existing);
        for (int i = 1; i <= 5; ++i)
            fs::copy_file(levels / "Level_Test.json", levels / ("Level_L" + std::to_string(i) + ".json"),
                          fs::copy_options::overwrite_existing);
        AssetDatabase::SetRoot(_assets.Path());
        Reachability::SetProvider([] { return NetworkReachability::NotReachable; });
        ZorbetGM::GmSettings gm;
        gm.trackerUrl = "https://127.0.0.1:9/tracker";
        gm.gameId = 4242;
        gm.secretKey = "whole-game-test-secret";
        _gm = gm;
        ForgetProcessState();
        PreferencesStore::Main().Open(_data.Path().string());
    }
    void TearDown() override {
        World::SendApplicationQuit();
        ForgetProcessState();
        World::Reset();
        PreferencesStore::Main().Close();
        Reachability::SetProvider(nullptr);
        AssetDatabase::SetRoot(TW_ASSETS_DIR);
        InGameController::SetStartLevel("");
        EngineTest::TearDown();
    }

    void ForgetProcessState() {
        ZorbetGM::ZorGm::ResetForTests();
        ZorbetGM::ZorGmControllerBase::ResetForTests();
        ZorbetGM::ZorGmControllerBase::UseGmSettings(_gm);
        ZorbetUtils::InternetConnectionController::ResetForTests();
    }

    // Starts the game as a launch does: a fresh process's player data, start hooks, the main
    // scene, the frame loop.
    void Launch(const std::function<void()>& beforeReady = nullptr) {
        PlayerData::Instance().Stats = PlayerData().Stats;
        World::RunStartHooks();
        AssetDatabase::LoadScene("Scenes/Main");
        FrameLoop::Main().StartClock();  // as the program does after opening the scene
        // Booting: the loading panel is open and nothing waits on more than GM-ready.
        auto* panels = ZorbetNavigation::Nav::Panel();
        EXPECT_TRUE(panels && panels->CompareActiveContentType("LoadingPanel"));
        EXPECT_FALSE(GameController::Instance()->IsInitialized());
        if (beforeReady) beforeReady();
        ASSERT_TRUE(RunUntil([] {
            auto* game = InGameController::Instance();
            return game && game->CurrentLevel() && ZorbetNavigation::Nav::Panel() &&
                   ZorbetNavigation::Nav::Panel()->ActivePanelView() &&
                   ZorbetNavigation::Nav::Panel()->CompareActiveContentType("InGamePanel");
        })) << "no level started";
    }

    // Ends the process (quit callbacks, everything in memory gone) and launches again on the
    // same data folder.
    void Relaunch(const std::function<void()>& beforeReady = nullptr) {
        World::SendApplicationQuit();
        ForgetProcessState();
        World::Reset();
        FrameLoop::Main().Reset();
        PreferencesStore::Main().Close();
        PreferencesStore::Main().Open(_data.Path().string());
        Launch(beforeReady);
    }

    bool RunUntil(const std::function<bool()>& done, double seconds = 20, double frame = 1.0 / 30) {
        for (double t = 0; t < seconds; t += frame) {
            if (done()) return true;
            Frames(1, frame);
        }
        return done();
    }

    static std::string LevelPath() { return InGameController::Instance()->CurrentLevelPath(); }
    static Game::Scripts::UI::GameOverPanel* OpenGameOver() {
        auto* panels = ZorbetNavigation::Nav::Panel();
        if (!panels || !panels->CompareActiveContentType("GameOverPanel")) return nullptr;
        auto* view = dynamic_cast<Game::Scripts::UI::GameOverPanel*>(panels->ActivePanelView());
        return view && view->GetSceneObject().ActiveInHierarchy() ? view : nullptr;
    }

    // Plays the current level to the given end and leaves the game-over panel; returns the
    // reward the panel showed. From the tap until the next level is in, frames last `frame`
    // seconds and `eachFrame` looks at every one of them.
    int Finish(bool success, bool throughRelease = false, double frame = 1.0 / 30,
               const std::function<void()>& eachFrame = nullptr) {
        auto* level = InGameController::Instance()->CurrentLevel();
        EXPECT_NE(level, nullptr);
        if (!level) return -1;
        if (throughRelease && success)
            level->GetComponent<LevelController>()->ContinueRagdollMovement();
        else
            level->Complete(success, 0);
        Game::Scripts::UI::GameOverPanel* panel = nullptr;
        EXPECT_TRUE(RunUntil([&] { return (panel = OpenGameOver()) != nullptr; }, 12)) << "no game-over panel";
        if (!panel) return -1;
        int reward = panel->ResultEarnedAmount();
        // The player's finger on the claim button (the reject one when an ad is offered), once the
        // dropped-in panel lets it be pressed.
        Engine::Button* button = panel->AdsAvailable() ? panel->RejectButton() : panel->ClaimButton();
        EXPECT_NE(button, nullptr);
        if (!button) return -1;
        EXPECT_TRUE(RunUntil([&] { return button->IsInteractable() && button->GetSceneObject().ActiveInHierarchy(); }))
            << "the button never became pressable";
        Engine::ScriptedInput::TapOn(*button->GetSceneObject().GetComponent<Engine::RectTransform>());
        const std::string before = LevelPath();
        const int oldLevel = level->GetInstanceID();
        EXPECT_TRUE(RunUntil(
            [&] {
                if (eachFrame) eachFrame();
                auto* now = InGameController::Instance()->CurrentLevel();
                return now && now->GetInstanceID() != oldLevel &&
                       ZorbetNavigation::Nav::Panel()->CompareActiveContentType("InGamePanel");
            },
            20, frame))
            << "the next level did not start after " << before;
        return reward;
    }

    static int StoredInt(const std::string& key) { return PreferencesStore::Main().GetInt(key, -12345); }

    TestSupport::TempDir _assets;
    TestSupport::TempDir _data;
    ZorbetGM::GmSettings _gm;
};

TEST_F(WholeGameTest, AFirstStartPlaysTheTutorialAndAWonTutorialLeadsToTheFirstListEntry) {
    Launch();
    EXPECT_TRUE(GameController::Instance()->IsInitialized());
    EXPECT_EQ(LevelPath(), "Levels/Level_Tutorial");
    // The figure falls with input off into the level's slow-motion zone; input comes on after.
    auto* input = Game::Scripts::Helpers::InputController::Instance();
    ASSERT_NE(input, nullptr);
    EXPECT_FALSE(input->Active());
    EXPECT_TRUE(RunUntil([&] { return input->Active(); }, 6)) << "the slow-motion zone never switched input on";

    const int coinsBefore = PlayerData::Instance().CurrencyAmount();
    const int reward = Finish(true, /*throughRelease=*/true);
    EXPECT_GE(reward, 100);
    EXPECT_LE(reward, 199);
    EXPECT_EQ(PlayerData::Instance().CurrencyAmount(), coinsBefore + reward);
    EXPECT_TRUE(PlayerData::Instance().TutorialPlayed());
    EXPECT_TRUE(PlayerData::Instance().FirstLevelCompleted());
    EXPECT_EQ(PlayerData::Instance().PlayerLevel(), 1);
    EXPECT_EQ(LevelPath(), "Levels/Level_1");  // the first entry of the scene's list
}

TEST_F(WholeGameTest, ALostLevelIsPlayedAgainAndItsProgressRecordIsClosedAsFailed) {
    int firstLevelReports = 0;
    auto reports = ZorbetAnalytics::ZorAnalyticsController::ReportSent().Listen(
        [&](const std::string& name, std::optional<float>, const std::optional<ZorbetAnalytics::Parameters>&) {
            firstLevelReports += name == "FirstLevelCompleted";
        });
    Launch();
    // A lost tutorial: played again, but it is the first finished level all the same.
    Finish(false);
    EXPECT_EQ(LevelPath(), "Levels/Level_Tutorial");
    EXPECT_FALSE(PlayerData::Instance().TutorialPlayed());
    EXPECT_TRUE(PlayerData::Instance().FirstLevelCompleted());
    EXPECT_EQ(StoredInt("gmFirstLevelCompleted"), 1);
    // Offline, closed progress records wait in the store: GM level 1 closed with status 0.
    std::string stored = PreferencesStore::Main().GetString("gmPlayerProgress");
    EXPECT_NE(stored.find("L0010"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("L0011"), std::string::npos) << stored;

    Finish(true);  // the tutorial, won
    ASSERT_EQ(LevelPath(), "Levels/Level_1");
    Finish(false);
    EXPECT_EQ(LevelPath(), "Levels/Level_1");
    EXPECT_EQ(PlayerData::Instance().PlayerLevel(), 1);
    stored = PreferencesStore::Main().GetString("gmPlayerProgress");
    EXPECT_NE(stored.find("L0011"), std::string::npos) << stored;  // the won tutorial
    EXPECT_NE(stored.find("L0020"), std::string::npos) << stored;  // the lost level, GM level 2

    Finish(true);
    EXPECT_EQ(PlayerData::Instance().PlayerLevel(), 2);
    EXPECT_EQ(firstLevelReports, 1);  // once in the lifetime of the saved data
}

TEST_F(WholeGameTest, TheRestartButtonReplaysTheLevelAndClosesTheAttemptAsFailed) {
    Launch();
    Finish(true);  // the tutorial
    ASSERT_EQ(LevelPath(), "Levels/Level_1");
    auto* panel = dynamic_cast<Game::Scripts::UI::InGamePanel*>(ZorbetNavigation::Nav::Panel()->ActivePanelView());
    ASSERT_NE(panel, nullptr);
    Engine::Button* restart = panel->RestartButton();
    ASSERT_NE(restart, nullptr);
    const int before = InGameController::Instance()->CurrentLevel()->GetInstanceID();
    Frames(30, 1.0 / 30);  // the crossfade's cover has gone
    // The player's finger on the HUD's button.
    Engine::ScriptedInput::TapOn(*restart->GetSceneObject().GetComponent<Engine::RectTransform>());
    ASSERT_TRUE(RunUntil([&] {
        auto* now = InGameController::Instance()->CurrentLevel();
        return now && now->GetInstanceID() != before &&
               ZorbetNavigation::Nav::Panel()->CompareActiveContentType("InGamePanel");
    })) << "the level did not start again";
    EXPECT_EQ(LevelPath(), "Levels/Level_1");  // the same level
    EXPECT_EQ(PlayerData::Instance().PlayerLevel(), 1);
    EXPECT_TRUE(PlayerData::Instance().TutorialPlayed());
    // The abandoned attempt: GM level 2 closed with status 0, as a lost level's record.
    const std::string stored = PreferencesStore::Main().GetString("gmPlayerProgress");
    EXPECT_NE(stored.find("L0020"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("L0021"), std::string::npos) << stored;
    // Outside a level being played (here: after its completion) the button does nothing.
    InGameController::Instance()->CurrentLevel()->Complete(true, 0);
    ASSERT_TRUE(RunUntil([&] { return OpenGameOver() != nullptr; }, 12));
    EXPECT_FALSE(Game::Scripts::Controllers::GameController::Instance()->RestartLevel());
}

TEST_F(WholeGameTest, ANewProcessOnTheSameDataFolderContinuesWhereTheLastStopped) {
    Launch();
    Finish(true);  // tutorial
    Finish(true);  // level 1 -> 2
    ASSERT_EQ(PlayerData::Instance().PlayerLevel(), 2);
    const int coins = PlayerData::Instance().CurrencyAmount();

    Relaunch();
    EXPECT_EQ(PlayerData::Instance().PlayerLevel(), 2);
    EXPECT_TRUE(PlayerData::Instance().TutorialPlayed());
    EXPECT_EQ(PlayerData::Instance().CurrencyAmount(), coins);
    EXPECT_EQ(LevelPath(), "Levels/Level_2");  // the shipped list's second entry
}

TEST_F(WholeGameTest, TheLevelListStartsAgainAfterItsLastEntry) {
    struct Case {
        int playerLevel;
        const char* expected;
    };
    for (Case c : {Case{6, "Levels/Level_L1"}, Case{5, "Levels/Level_L5"}, Case{2, "Levels/Level_L2"}}) {
        PreferencesStore::Main().SetInt("PlayerLevel", c.playerLevel);
        PreferencesStore::Main().SetInt("TutorialPlayed", 1);
        Relaunch([] { InGameController::Instance()->SetLevels({"L1", "L2", "L3", "L4", "L5"}); });
        EXPECT_EQ(LevelPath(), c.expected) << "PlayerLevel " << c.playerLevel;
    }
}

TEST_F(WholeGameTest, APauseWritesChangedStatsAtOnceAndAResumeWritesNothing) {
    Launch();
    PlayerData::Instance().SetCurrencyAmount(777);
    EXPECT_NE(StoredInt("CurrencyAmount"), 777);
    World::SendApplicationPause(true);
    EXPECT_EQ(StoredInt("CurrencyAmount"), 777);

    PlayerData::Instance().SetCurrencyAmount(778);
    World::SendApplicationPause(false);
    EXPECT_EQ(StoredInt("CurrencyAmount"), 777);
}

TEST_F(WholeGameTest, ASecondCompletionOfTheSameLevelIsIgnored) {
    Launch();
    int gameOverLines = 0, ended = 0;
    int sink = Log::AddSink([&](const LogEntry& e) { gameOverLines += e.text == "GameoverPanel"; });
    auto sub = InGameController::GameEnded.Listen([&](bool) { ++ended; });
    auto* level = InGameController::Instance()->CurrentLevel();
    level->Complete(true, 0);
    Frames(3, 1.0 / 30);
    Game::Scripts::Level::LevelBehaviour::Completed.Raise(false);  // during the 1-second wait
    Finish(true);  // completes once more, then leaves the panel
    Log::RemoveSink(sink);
    EXPECT_EQ(gameOverLines, 1);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(PlayerData::Instance().TutorialPlayed());  // judged a win, as first reported
}

// Between the tap on CLAIM and the next level the player never sees the finished level bare:
// the win panel (with its dim) stays until the crossfade's cover is fully up, the cover only
// rises until then, and the finished level is gone only under the full cover. Frames are
// stepped at the game's own 60 per second, so the cover's fade spans many of them.
TEST_F(WholeGameTest, AfterClaimTheWinPanelStaysUntilTheCoverIsUpAndTheFinishedLevelGoesUnderIt) {
    Launch();
    auto* cover = Game::Scripts::UI::CrossfadeBehaviour::Instance();
    ASSERT_NE(cover, nullptr);
    ASSERT_NE(cover->GetImage(), nullptr);
    const float coveredAlpha = cover->OpenColor().a;
    ASSERT_GT(coveredAlpha, 0.5f);
    Engine::ObjectRef<Game::Scripts::Level::LevelBehaviour> finished(InGameController::Instance()->CurrentLevel());
    const int finishedId = finished->GetInstanceID();
    float lastAlpha = 0;
    bool coverWasUp = false, panelWasShown = false;
    int frames = 0, bareFrames = 0, fallingFrames = 0, goneUncoveredFrames = 0;
    auto eachFrame = [&] {
        ++frames;
        const bool panel = OpenGameOver() != nullptr;
        panelWasShown = panelWasShown || panel;
        const float alpha = cover->GetSceneObject().ActiveInHierarchy() ? cover->GetImage()->Alpha() : 0.0f;
        const bool covered = alpha >= coveredAlpha - 1e-3f;
        auto* now = InGameController::Instance()->CurrentLevel();
        const bool nextLevelIn = now && now->GetInstanceID() != finishedId;
        if (!coverWasUp && alpha + 1e-4f < lastAlpha) ++fallingFrames;
        if (!nextLevelIn && !panel && !covered) ++bareFrames;
        if (!finished && !coverWasUp && !covered) ++goneUncoveredFrames;
        coverWasUp = coverWasUp || covered;
        lastAlpha = alpha;
    };
    Finish(true, false, 1.0 / 60, eachFrame);
    EXPECT_TRUE(panelWasShown);
    EXPECT_TRUE(coverWasUp) << "the cover never came up between the levels";
    EXPECT_EQ(bareFrames, 0) << "of " << frames << " frames, these showed neither the win panel nor the full cover";
    EXPECT_EQ(fallingFrames, 0) << "the cover fell before it was up";
    EXPECT_EQ(goneUncoveredFrames, 0) << "the finished level was removed before the cover was up";
    // The win is recorded as before: the tutorial is played and the list's first level is in.
    EXPECT_TRUE(PlayerData::Instance().TutorialPlayed());
    EXPECT_EQ(LevelPath(), "Levels/Level_1");
}

// The screens keep their pace in slow motion: a popup opened while the game runs at a quarter
// of its speed grows to full size in its 0.3 s of real time.
TEST_F(WholeGameTest, PopupsOpenAndCloseAtTheirOwnPaceInSlowMotion) {
    Launch();
    auto* popups = ZorbetNavigation::Nav::Popup();
    ASSERT_NE(popups, nullptr);
    const std::string settings = Game::Scripts::Models::GameContentTypes::SettingsPopup;
    Time::SetTimeScale(0.25f);
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening == 0 ? "first opening" : "second opening");
        popups->Register(settings, ZorbetNavigation::Models::NavigationType::Stack);
        ASSERT_TRUE(RunUntil([&] { return popups->CompareActiveContentType(settings); }, 2));
        Transform& t = popups->ActivePopupView()->GetTransform();
        if (opening == 1) {
            EXPECT_LT(t.LocalScale().x, 0.9f) << "grows from the closed size";
        }
        RunFor(0.4, 1.0 / 30);  // 0.1 s of game time
        EXPECT_NEAR(t.LocalScale().x, 1.0f, 1e-3f) << "open within its 0.3 s";
        popups->Close(settings);
        RunFor(0.3, 1.0 / 30);
        EXPECT_NEAR(t.LocalScale().x, 0.3f, 1e-3f) << "closed within its 0.2 s";
        EXPECT_FALSE(popups->ActivePopupView()) << "and gone";
    }
    Time::SetTimeScale(1.0f);
}

// Started at a level of the list on a fresh data folder, the game plays it as that level: the
// HUD and the game-over panel name it by its number, and the next level follows it.
TEST_F(WholeGameTest, DevelopmentStartLevelOfTheListIsPlayedAsThatLevel) {
    InGameController::SetStartLevel("3");
    Launch();
    EXPECT_EQ(LevelPath(), "Levels/Level_3");
    SceneObject* caption = World::Find("Level Caption");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->GetComponent<Text>()->GetText(), "LEVEL 3");
    EXPECT_EQ(Game::Scripts::UI::GameOverPanel::EndMessage(true), "LEVEL 3\nCOMPLETED!");
    Finish(true);
    EXPECT_EQ(LevelPath(), "Levels/Level_4");
    EXPECT_EQ(PlayerData::Instance().PlayerLevel(), 4);
}

TEST_F(WholeGameTest, DevelopmentStartLevelIsLoadedFirst) {
    InGameController::SetStartLevel("L3");
    Launch();
    EXPECT_EQ(LevelPath(), "Levels/Level_L3");
    Finish(true);
    EXPECT_EQ(LevelPath(), "Levels/Level_1");  // then the progress decides again: the list's first entry
}

}  // namespace
