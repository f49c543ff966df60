/*
 * Drives the game and in-game controllers directly and checks the results the calls leave behind:
 * events raised, the path chosen, the level that is current. Player progress comes from the
 * PlayerData singleton, so a test sets the tutorial flag or player level there before asking a
 * controller for a level. Tests that build real levels write small JSON files to a temporary
 * folder, point the global asset root at it and put the root back at the end. Destruction takes
 * effect only when a frame runs, which is why Dispose is followed by Frames(1).
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetDatabase.h"
#include "engine/core/World.h"
#include "engine/platform/PreferencesStore.h"
#include "game/flow/GameController.h"
#include "game/flow/InGameController.h"
#include "game/stats/PlayerData.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"

using namespace Engine;
using Game::Scripts::Controllers::GameController;
using Game::Scripts::Controllers::InGameController;
using Game::Scripts::Models::PlayerData;

namespace {

class GameControllerTest : public TestSupport::EngineTest {
protected:
    // The singleton outlives a test, so its Stats are overwritten with those of a freshly made
    // PlayerData, and Initialize then works on these, not on what an earlier test left. The
    // preferences are opened first, on this test's own folder.
    void SetUp() override {
        EngineTest::SetUp();
        PreferencesStore::Main().Open(_dir.Path().string());
        PlayerData::Instance().Stats = PlayerData().Stats;
        Plugins::QenStats::PlayerStats::Initialize(PlayerData::Instance().Stats);
    }
    // Runs in the reverse order of SetUp: objects destroyed by the reset still find the
    // preferences open.
    void TearDown() override {
        World::Reset();
        PreferencesStore::Main().Close();
        EngineTest::TearDown();
    }
    // A member, so the folder outlives TearDown and is still there when the store is closed.
    TestSupport::TempDir _dir;
};

// Without its start-up: the flag and its event alone.
class BareGameController : public GameController {
protected:
    void OnAwake() override {}
};

TEST_F(GameControllerTest, IsInitializedRaisesOnlyOnChangeAndDoAfterInitializedRunsOnceReady) {
    auto* game = World::CreateObject("Game")->AddComponent<BareGameController>();
    std::vector<bool> raised;
    auto sub = GameController::Initialized.Listen([&](bool v) { raised.push_back(v); });
    int runs = 0;
    game->DoAfterInitialized([&] { ++runs; });
    // The flag starts out false, so this is no change: nothing is raised and the waiting callback
    // stays unrun.
    game->SetIsInitialized(false);
    EXPECT_TRUE(raised.empty());
    EXPECT_EQ(runs, 0);

    game->SetIsInitialized(true);
    game->SetIsInitialized(true);
    EXPECT_EQ(raised, std::vector<bool>{true});
    EXPECT_EQ(runs, 1);

    // Once initialized: at once, before returning; the earlier one-shot handler is gone.
    game->DoAfterInitialized([&] { runs += 10; });
    EXPECT_EQ(runs, 11);
    game->SetIsInitialized(false);
    game->SetIsInitialized(true);
    // A second rise of the flag runs neither callback again; a handler left behind would have
    // given 12 or 21.
    EXPECT_EQ(runs, 11);
}

TEST_F(GameControllerTest, TheLevelFollowsTheTutorialFlagAndGoesRoundTheList) {
    auto* inGame = World::CreateObject("InGame")->AddComponent<InGameController>();
    inGame->SetLevels({"A", "B", "C", "D", "E"});
    EXPECT_EQ(inGame->GetLevelToLoad(1), "Levels/Level_Tutorial");
    EXPECT_EQ(inGame->GetLevelToLoad(7), "Levels/Level_Tutorial");  // the tutorial until it is played

    PlayerData::Instance().SetTutorialPlayed(true);
    struct Case {
        int playerLevel;
        const char* path;
    };
    // The list is taken round by (level - 1) mod 5: level 6 gives 0, "A"; level 12 gives 1, "B";
    // the largest int gives 2147483646 mod 5 = 1, "B" again, without overflowing.
    for (Case c : {Case{1, "Levels/Level_A"}, Case{5, "Levels/Level_E"}, Case{6, "Levels/Level_A"},
                   Case{12, "Levels/Level_B"}, Case{2147483647, "Levels/Level_B"}})
        EXPECT_EQ(inGame->GetLevelToLoad(c.playerLevel), c.path) << c.playerLevel;

    inGame->SetLevels({});
    EXPECT_EQ(inGame->GetLevelToLoad(3), "Levels/Level_Tutorial");  // an empty list: the tutorial, with an error
}

TEST_F(GameControllerTest, CurrentLevelIsSetWhenALevelIsCreatedAndNeverClearedByTheController) {
    TestSupport::TempDir assets;
    std::filesystem::create_directories(assets.Path() / "Levels");
    std::ofstream(assets.Path() / "Levels" / "Level_A.json")
        << R"({ "name": "Level_A", "objects": [ { "name": "Level_A", "components": [ { "type": "LevelBehaviour" } ] } ] })";
    AssetDatabase::SetRoot(assets.Path());
    PlayerData::Instance().SetTutorialPlayed(true);
    auto* inGame = World::CreateObject("InGame")->AddComponent<InGameController>();
    EXPECT_EQ(inGame->CurrentLevel(), nullptr) << "none before the first level";
    inGame->SetLevels({"A"});
    int started = 0;
    inGame->Initialize([&] { ++started; });
    auto* level = inGame->CurrentLevel();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(started, 1);

    // A level that cannot be made leaves the current one as it is.
    inGame->SetLevels({"Missing"});
    inGame->Initialize([&] { ++started; });
    // The callback runs even though no level was made, so a caller waiting on it is not left
    // hanging.
    EXPECT_EQ(started, 2);
    EXPECT_EQ(inGame->CurrentLevel(), level);

    // Dispose destroys the level's object at the end of the frame; until then it is still the
    // current level, and once it is gone the reference reads as none instead of pointing at a
    // deleted level.
    inGame->Dispose();
    EXPECT_EQ(inGame->CurrentLevel(), level);
    // The pointer may be followed only before the next frame, because the level is deleted in it.
    EXPECT_TRUE(level->GetSceneObject().IsDestroying());
    Frames(1);
    EXPECT_EQ(inGame->CurrentLevel(), nullptr);
    AssetDatabase::SetRoot(TW_ASSETS_DIR);
}

TEST_F(GameControllerTest, ANewLevelIsBuiltWithNoParseOfTheLevelLeftBehindButAReplayKeepsItsOwn) {
    TestSupport::TempDir assets;
    std::filesystem::create_directories(assets.Path() / "Levels");
    for (const char* name : {"A", "B"})
        std::ofstream(assets.Path() / "Levels" / (std::string("Level_") + name + ".json"))
            << R"({ "objects": [ { "name": "Level", "components": [ { "type": "LevelBehaviour" } ] } ] })";
    AssetDatabase::SetRoot(assets.Path());
    PlayerData::Instance().SetTutorialPlayed(true);
    auto* inGame = World::CreateObject("InGame")->AddComponent<InGameController>();
    inGame->SetLevels({"A", "B"});
    // Plays one level through and runs the frame that removes it, so the next Initialize starts
    // with no level standing.
    auto playAndLeave = [&](int playerLevel) {
        PlayerData::Instance().SetPlayerLevel(playerLevel);
        inGame->Initialize(nullptr);
        EXPECT_NE(inGame->CurrentLevel(), nullptr);
        inGame->Dispose();
        Frames(1);
    };
    playAndLeave(1);
    // Held weakly, so the test itself does not keep the parse alive; it expires as soon as its
    // other owners let go.
    std::weak_ptr<const Template> a = AssetDatabase::LoadTemplate("Levels/Level_A");
    ASSERT_FALSE(a.expired()) << "a level's parse stays while no other level is built";
    playAndLeave(1);
    // Equal pointers mean the same parsed object, not merely one with equal contents.
    EXPECT_EQ(AssetDatabase::LoadTemplate("Levels/Level_A"), a.lock()) << "a level played again is not parsed again";
    playAndLeave(2);
    EXPECT_EQ(inGame->CurrentLevelPath(), "Levels/Level_B");
    EXPECT_TRUE(a.expired()) << "the level left behind was let go before the next was built";
    AssetDatabase::SetRoot(TW_ASSETS_DIR);
}

TEST_F(GameControllerTest, InsufficientFundsRaisesItsEvent) {
    auto* game = World::CreateObject("Game")->AddComponent<BareGameController>();
    int shakes = 0;
    auto sub = GameController::InsufficientFundOccured.Listen([&] { ++shakes; });
    game->InsufficientFunds();
    EXPECT_EQ(shakes, 1);
}

}  // namespace
