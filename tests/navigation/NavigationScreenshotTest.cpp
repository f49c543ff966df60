// The demo scene drawn headless: with a popup over the main menu, the menu behind the popup is
// dimmed by the shared background while the popup itself is drawn in full.
#include <gtest/gtest.h>

#include <SDL2/SDL_image.h>

#include <cstdlib>
#include <string>

#include "engine/assets/AssetDatabase.h"
#include "engine/core/World.h"
#include "engine/render/Window.h"
#include "engine/tween/Tween.h"
#include "navigation/Demo.h"
#include "navigation/Nav.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"

namespace {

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
    Png(const Png&) = delete;
    Png& operator=(const Png&) = delete;
    bool Ok() const { return _s != nullptr; }
    // A pixel at logical screen coordinates (1080x1920, top-left origin) of a 540x960 shot.
    Rgb AtLogical(int x, int y) const {
        int px = x * _s->w / 1080, py = y * _s->h / 1920;
        Uint32 v = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(_s->pixels) + py * _s->pitch)[px];
        return {static_cast<int>(v >> 16) & 255, static_cast<int>(v >> 8) & 255, static_cast<int>(v) & 255};
    }

private:
    SDL_Surface* _s;
};

std::string Describe(Rgb c) { return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")"; }

class NavigationScreenshotTest : public TestSupport::EngineTest {
protected:
    void TearDown() override {
        Engine::Tweens::Clear();
        EngineTest::TearDown();
    }
};

TEST_F(NavigationScreenshotTest, PopupOverPanelHasTheDimmedBackgroundBetweenThem) {
    Engine::WindowOptions options;
    options.headless = true;
    std::string error;
    auto window = Engine::Window::Create(options, &error);
    ASSERT_TRUE(window) << error;
    Engine::AssetDatabase::LoadScene("Scenes/NavigationDemo");
    RunFor(0.2);
    TestSupport::TempDir dir;
    std::string before = dir.File("menu.png"), after = dir.File("popup.png");
    ASSERT_TRUE(window->SaveScreenshot(before));

    auto* demo = Engine::World::FindObjectOfType<ZorbetNavigation::Demo::NavigationDemoController>();
    ASSERT_NE(demo, nullptr);
    demo->InvokeUiCall("QueuePopup");
    RunFor(0.8);
    ASSERT_TRUE(ZorbetNavigation::Nav::Popup()->ActiveView);
    ASSERT_TRUE(window->SaveScreenshot(after));

    Png menu(before), popup(after);
    ASSERT_TRUE(menu.Ok() && popup.Ok()) << IMG_GetError();
    // The menu's backdrop outside the popup: 60 % black over it leaves 40 % of its colour.
    for (auto [x, y] : {std::pair{40, 500}, std::pair{1040, 1700}, std::pair{540, 1820}}) {
        Rgb m = menu.AtLogical(x, y), p = popup.AtLogical(x, y);
        EXPECT_GT(m.r + m.g + m.b, 500) << "menu backdrop at " << x << "," << y << " " << Describe(m);
        EXPECT_NEAR(p.r, m.r * 0.4, 6) << x << "," << y << " " << Describe(m) << " -> " << Describe(p);
        EXPECT_NEAR(p.g, m.g * 0.4, 6) << x << "," << y << " " << Describe(m) << " -> " << Describe(p);
        EXPECT_NEAR(p.b, m.b * 0.4, 6) << x << "," << y << " " << Describe(m) << " -> " << Describe(p);
    }
    // The popup's white box is drawn above the dimming, undimmed.
    Rgb box = popup.AtLogical(125, 1000);
    EXPECT_GE(box.r, 245) << Describe(box);
    EXPECT_GE(box.g, 245) << Describe(box);
    EXPECT_GE(box.b, 245) << Describe(box);
}

}  // namespace
