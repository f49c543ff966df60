// The demo scene drawn headless: with a popup over the main menu, the menu behind the popup is
// dimmed by the shared background while the popup itself is drawn in full.
#include <gtest/gtest.h>

#include <string>

#include "engine/assets/AssetDatabase.h"
#include "engine/core/World.h"
#include "engine/render/Window.h"
#include "engine/tween/Tween.h"
#include "navigation/Demo.h"
#include "navigation/Nav.h"
#include "tests/support/EngineTest.h"
#include "tests/support/HeadlessScreen.h"
#include "tests/support/TempDir.h"

namespace {

using TestSupport::Describe;
using TestSupport::Png;
using TestSupport::Rgb;

class NavigationScreenshotTest : public TestSupport::EngineTest {
protected:
    void TearDown() override {
        Engine::Tweens::Clear();
        EngineTest::TearDown();
    }
};

TEST_F(NavigationScreenshotTest, PopupOverPanelHasTheDimmedBackgroundBetweenThem) {
    std::string error;
    auto window = TestSupport::OpenHeadless(&error);
    ASSERT_TRUE(window) << error;
    Engine::AssetDatabase::LoadScene("Scenes/NavigationDemo");
    RunFor(0.2);
    TestSupport::TempDir dir;
    Png menu = TestSupport::Shoot(*window, dir.File("menu.png"));
    ASSERT_TRUE(menu.Ok()) << menu.Error();

    auto* demo = Engine::World::FindObjectOfType<ZorbetNavigation::Demo::NavigationDemoController>();
    ASSERT_NE(demo, nullptr);
    demo->InvokeUiCall("QueuePopup");
    RunFor(0.8);
    ASSERT_TRUE(ZorbetNavigation::Nav::Popup()->ActiveView);
    Png popup = TestSupport::Shoot(*window, dir.File("popup.png"));
    ASSERT_TRUE(popup.Ok()) << popup.Error();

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
