// The screens drawn headless: the in-game HUD, and the game-over panel won (the league table in
// the middle of its climb) and lost. The PNGs stay under the build's test-tmp/screens folder to
// be looked at; the checks read back colours where the layout puts its parts.
#include <filesystem>

#include <gtest/gtest.h>

#include "engine/render/Window.h"
#include "engine/ui/Button.h"
#include "game/screens/GameOverPanel.h"
#include "game/screens/InGamePanel.h"
#include "game/stats/PlayerData.h"
#include "tests/game/screens/ScreensFixture.h"
#include "tests/support/HeadlessScreen.h"

namespace ScreensTests {
namespace {

using Game::Scripts::Models::GameOverPanelParams;
using Game::Scripts::Models::PlayerData;
using namespace Game::Scripts::UI;

using TestSupport::Png;
using TestSupport::Rgb;

// Frames of the screenshot runs: coarse, so that drawing stays cheap.
constexpr double kDt = 1.0 / 20.0;

bool Near(Rgb a, Rgb b) { return TestSupport::Near(a, b, 40); }

class ScreenshotTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        std::string error;
        window = TestSupport::OpenHeadless(&error, 720, 1280);
        ASSERT_TRUE(window) << error;
        folder = TestSupport::ShotFolder("screens");
        canvas = MakeCanvas();
        // A sky in place of the level behind the screens.
        nlohmann::json sky = {{"objects",
                               {{{"name", "Sky"},
                                 {"components",
                                  {{{"type", "RectTransform"},
                                    {"fields", {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}}}},
                                   {{"type", "Image"}, {"fields", {{"color", "#5aa9f5"}, {"raycastTarget", false}}}}}}}}}};
        InstantiateJson(sky, &canvas->GetTransform());
    }
    void TearDown() override {
        window.reset();
        ScreensTest::TearDown();
    }
    Png Shot(const std::string& name) { return TestSupport::Shoot(*window, (folder / name).string()); }
    GameOverPanel* GameOver(bool ads = false, bool leaderboard = true) {
        nlohmann::json file = TemplateJson("UI/GameOverPanel.json");
        Fields(file, "gameOver", "GameOverPanel")["_adsAvailable"] = ads;
        Fields(file, "gameOver", "GameOverPanel")["_isLeaderboardActive"] = leaderboard;
        auto* root = InstantiateJson(file, &canvas->GetTransform());
        return root->GetComponent<GameOverPanel>();
    }

    std::unique_ptr<Engine::Window> window;
    std::filesystem::path folder;
    Engine::SceneObject* canvas = nullptr;
};

TEST_F(ScreenshotTest, InGameHud) {
    PlayerData::Instance().SetTutorialPlayed(true);
    PlayerData::Instance().SetPlayerLevel(12);
    PlayerData::Instance().SetCurrencyAmount(12480);
    auto* panel = InstantiateJson(TemplateJson("UI/InGamePanel.json"), &canvas->GetTransform())->GetComponent<InGamePanel>();
    panel->OpenPanel(std::make_shared<ZorbetNavigation::Models::PanelParams>("InGamePanel"));
    Frames(5);
    Png png = Shot("ingame_hud.png");
    ASSERT_TRUE(png.Ok()) << png.Error();
    EXPECT_TRUE(Near(png.AtLogical(540, 1200), {0x5a, 0xa9, 0xf5})) << "the level shows through the HUD";
}

TEST_F(ScreenshotTest, GameOverWonWithTheTableMidClimb) {
    PlayerData::Instance().SetTutorialPlayed(true);
    PlayerData::Instance().SetPlayerLevel(7);
    PlayerData::Instance().SetCurrencyAmount(2350);
    PlayerData::Instance().SetLeaderboardLeagueIndex(1);
    PlayerData::Instance().SetLeaderboardPosition(57);
    GameOverPanel* panel = GameOver();
    panel->OpenPanel(std::make_shared<GameOverPanelParams>(true, 150));
    RunFor(0.35 + 0.5 + 0.4, kDt);  // the top area has dropped, the player's row climbs
    Png png = Shot("gameover_won_climbing.png");
    ASSERT_TRUE(png.Ok()) << png.Error();
    RunFor(4, kDt);
    Png done = Shot("gameover_won.png");
    ASSERT_TRUE(done.Ok()) << done.Error();
    // The claim button (green) below the table.
    EXPECT_TRUE(Near(done.AtLogical(540, 960 + 730), {0x5f, 0xc4, 0x6a}));
    // Claimed: the coins fly from the reward to the counter.
    panel->ClaimButton()->Press();
    RunFor(1.2, kDt);
    Png flying = Shot("gameover_coins.png");
    ASSERT_TRUE(flying.Ok()) << flying.Error();
    EXPECT_FALSE(Near(flying.AtLogical(540, 960 + 730), {0x5f, 0xc4, 0x6a})) << "the claim button is gone";
}

TEST_F(ScreenshotTest, GameOverLost) {
    PlayerData::Instance().SetTutorialPlayed(true);
    PlayerData::Instance().SetPlayerLevel(7);
    GameOverPanel* panel = GameOver();
    panel->OpenPanel(std::make_shared<GameOverPanelParams>(false, 120));
    RunFor(5, kDt);
    Png png = Shot("gameover_lost.png");
    ASSERT_TRUE(png.Ok()) << png.Error();
    EXPECT_TRUE(Near(png.AtLogical(540, 960 + 730), {0x5f, 0xc4, 0x6a}));
}

// The other layouts of the scene switches: the ad group with its gauge, and the emoji area.
TEST_F(ScreenshotTest, GameOverWithAdsAndWithTheEmoji) {
    PlayerData::Instance().SetTutorialPlayed(true);
    PlayerData::Instance().SetPlayerLevel(3);
    GameOverPanel* panel = GameOver(true, true);
    panel->OpenPanel(std::make_shared<GameOverPanelParams>(true, 150));
    RunFor(5, kDt);
    Png ads = Shot("gameover_ads.png");
    ASSERT_TRUE(ads.Ok()) << ads.Error();
    panel->GetSceneObject().SetActive(false);
    GameOverPanel* emoji = GameOver(false, false);
    emoji->OpenPanel(std::make_shared<GameOverPanelParams>(true, 150));
    RunFor(2, kDt);
    Png won = Shot("gameover_emoji.png");
    ASSERT_TRUE(won.Ok()) << won.Error();
    EXPECT_TRUE(Near(won.AtLogical(540, 960 - 50), {0xff, 0xd2, 0x3f})) << "the emoji's face in the middle";
}

}  // namespace
}  // namespace ScreensTests
