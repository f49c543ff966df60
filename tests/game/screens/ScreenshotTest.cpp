// The screens drawn headless: the in-game HUD, and the game-over panel won (the league table in
// the middle of its climb) and lost. The PNGs stay under the build's test-tmp/screens folder to
// be looked at; the checks read back colours where the layout puts its parts.
#include <cstdlib>
#include <filesystem>

#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include "engine/render/Window.h"
#include "engine/ui/Button.h"
#include "game/screens/GameOverPanel.h"
#include "game/screens/InGamePanel.h"
#include "game/stats/PlayerData.h"
#include "tests/game/screens/ScreensFixture.h"

namespace ScreensTests {
namespace {

using Game::Scripts::Models::GameOverPanelParams;
using Game::Scripts::Models::PlayerData;
using namespace Game::Scripts::UI;

struct Rgb {
    int r, g, b;
};

class Png {
public:
    explicit Png(const std::string& path) : _s(IMG_Load(path.c_str())) {
        if (_s) {
            SDL_Surface* c = SDL_ConvertSurfaceFormat(_s, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_FreeSurface(_s);
            _s = c;
        }
    }
    ~Png() {
        if (_s) SDL_FreeSurface(_s);
    }
    bool Ok() const { return _s != nullptr; }
    // At a point of the 1080x1920 logical screen (y down).
    Rgb At(float lx, float ly) const {
        int x = static_cast<int>(lx * _s->w / 1080), y = static_cast<int>(ly * _s->h / 1920);
        Uint32 v = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(_s->pixels) + y * _s->pitch)[x];
        return {static_cast<int>(v >> 16) & 255, static_cast<int>(v >> 8) & 255, static_cast<int>(v) & 255};
    }

private:
    SDL_Surface* _s;
};

// Frames of the screenshot runs: coarse, so that drawing stays cheap.
constexpr double kDt = 1.0 / 20.0;

bool Near(Rgb a, Rgb b, int tol = 40) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

class ScreenshotTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        Engine::WindowOptions options;
        options.headless = true;
        options.width = 720;
        options.height = 1280;
        std::string error;
        window = Engine::Window::Create(options, &error);
        ASSERT_TRUE(window) << error;
        const char* tmp = std::getenv("TW_TEST_TMP");
        folder = std::filesystem::path(tmp ? tmp : "test-tmp") / "screens";
        std::filesystem::create_directories(folder);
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
    std::string Shot(const std::string& name) {
        std::string path = (folder / name).string();
        EXPECT_TRUE(window->SaveScreenshot(path));
        return path;
    }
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
    Png png(Shot("ingame_hud.png"));
    ASSERT_TRUE(png.Ok());
    EXPECT_TRUE(Near(png.At(540, 1200), {0x5a, 0xa9, 0xf5})) << "the level shows through the HUD";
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
    Png png(Shot("gameover_won_climbing.png"));
    ASSERT_TRUE(png.Ok());
    RunFor(4, kDt);
    Png done(Shot("gameover_won.png"));
    ASSERT_TRUE(done.Ok());
    // The claim button (green) below the table.
    EXPECT_TRUE(Near(done.At(540, 960 + 730), {0x5f, 0xc4, 0x6a}));
    // Claimed: the coins fly from the reward to the counter.
    panel->ClaimButton()->Press();
    RunFor(1.2, kDt);
    Png flying(Shot("gameover_coins.png"));
    ASSERT_TRUE(flying.Ok());
    EXPECT_FALSE(Near(flying.At(540, 960 + 730), {0x5f, 0xc4, 0x6a})) << "the claim button is gone";
}

TEST_F(ScreenshotTest, GameOverLost) {
    PlayerData::Instance().SetTutorialPlayed(true);
    PlayerData::Instance().SetPlayerLevel(7);
    GameOverPanel* panel = GameOver();
    panel->OpenPanel(std::make_shared<GameOverPanelParams>(false, 120));
    RunFor(5, kDt);
    Png png(Shot("gameover_lost.png"));
    ASSERT_TRUE(png.Ok());
    EXPECT_TRUE(Near(png.At(540, 960 + 730), {0x5f, 0xc4, 0x6a}));
}

// The other layouts of the scene switches: the ad group with its gauge, and the emoji area.
TEST_F(ScreenshotTest, GameOverWithAdsAndWithTheEmoji) {
    PlayerData::Instance().SetTutorialPlayed(true);
    PlayerData::Instance().SetPlayerLevel(3);
    GameOverPanel* panel = GameOver(true, true);
    panel->OpenPanel(std::make_shared<GameOverPanelParams>(true, 150));
    RunFor(5, kDt);
    Png ads(Shot("gameover_ads.png"));
    ASSERT_TRUE(ads.Ok());
    panel->GetSceneObject().SetActive(false);
    GameOverPanel* emoji = GameOver(false, false);
    emoji->OpenPanel(std::make_shared<GameOverPanelParams>(true, 150));
    RunFor(2, kDt);
    Png won(Shot("gameover_emoji.png"));
    ASSERT_TRUE(won.Ok());
    EXPECT_TRUE(Near(won.At(540, 960 - 50), {0xff, 0xd2, 0x3f})) << "the emoji's face in the middle";
}

}  // namespace
}  // namespace ScreensTests
