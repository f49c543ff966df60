/*
 * Plays the demo scene from end to end, first by calling the controller's button methods by name
 * and then by tapping the buttons and pressing Escape. Both tests load the scene, give it time to
 * open its main menu, and read the outcome through the managers that Nav hands out. The waits
 * between steps leave room for opening and closing animations.
 */
#include <gtest/gtest.h>

#include "engine/assets/AssetDatabase.h"
#include "engine/core/World.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/RectTransform.h"
#include "engine/tween/Tween.h"
#include "foundation/ZorLog.h"
#include "navigation/BlackenManager.h"
#include "navigation/Demo.h"
#include "navigation/Nav.h"
#include "tests/support/EngineTest.h"

using namespace ZorbetNavigation;

namespace {

class NavigationDemoTest : public TestSupport::EngineTest {
protected:
    // Tweens are cleared before the base class tears down, so that none is left running on objects
    // that are going away.
    void TearDown() override {
        Engine::Tweens::Clear();
        EngineTest::TearDown();
    }
    // Returns false both when the scene has no controller and when the controller does not know
    // the method name.
    bool Call(const char* method) {
        auto* c = Engine::World::FindObjectOfType<Demo::NavigationDemoController>();
        return c && c->InvokeUiCall(method);
    }
};

TEST_F(NavigationDemoTest, DemoSceneOpensItsMenuAndItsButtonsDriveTheManagers) {
    Engine::AssetDatabase::LoadScene("Scenes/NavigationDemo");
    RunFor(0.2);
    ASSERT_NE(Nav::Panel(), nullptr);
    ASSERT_NE(Nav::Popup(), nullptr);
    ASSERT_NE(Nav::Overlay(), nullptr);
    ASSERT_TRUE(Nav::Panel()->ActiveView);
    EXPECT_EQ(Nav::Panel()->ActiveView->ContentType, "MainMenuPanel");

    EXPECT_TRUE(Call("QueuePopup"));
    EXPECT_TRUE(Call("QueuePopup"));
    RunFor(0.5);
    ASSERT_TRUE(Nav::Popup()->ActiveView);
    EXPECT_EQ(Nav::Popup()->ActiveView->ContentType, "MyPopup");
    // Two popups were queued: the first is active and has left the wait list, the second is still
    // in it.
    EXPECT_EQ(Nav::Popup()->WaitList().Count(), 1);
    auto* blacken = Engine::World::FindObjectOfType<BlackenManager>();
    ASSERT_NE(blacken, nullptr);
    EXPECT_TRUE(blacken->BackgroundObject()->GetSceneObject().ActiveSelf());

    EXPECT_TRUE(Call("Back"));  // closes the popup; the next one follows
    // Long enough for the first popup to close and the second to open, which empties the wait
    // list.
    RunFor(0.7);
    EXPECT_EQ(Nav::Popup()->WaitList().Count(), 0);
    Nav::Popup()->Close();
    RunFor(0.5);
    EXPECT_FALSE(Nav::Popup()->ActiveView);

    EXPECT_TRUE(Call("OpenOverlay"));
    RunFor(0.4);
    ASSERT_TRUE(Nav::Overlay()->ActiveView);
    EXPECT_EQ(Nav::Overlay()->ActiveView->ContentType, "NoticeOverlay");
    EXPECT_TRUE(Call("CloseOverlay"));
    RunFor(0.3);
    EXPECT_FALSE(Nav::Overlay()->ActiveView);

    EXPECT_TRUE(Call("ShowGamePanel"));
    RunFor(0.1);
    EXPECT_EQ(Nav::Panel()->ActiveView->ContentType, "GamePanel");
    // With no popup open, the same Back call now acts on the panel and returns to the main menu.
    EXPECT_TRUE(Call("Back"));
    RunFor(0.1);
    EXPECT_EQ(Nav::Panel()->ActiveView->ContentType, "MainMenuPanel");
    EXPECT_FALSE(Call("NoSuchButton"));
}

TEST_F(NavigationDemoTest, ButtonsAndTheEscapeKeyWorkThroughTheInputPath) {
    Engine::AssetDatabase::LoadScene("Scenes/NavigationDemo");
    RunFor(0.2);
    // Finds the button by its path under UI and taps its rectangle, so the input path is tested
    // and not just the handler. A failed ASSERT_NE leaves only this lambda.
    auto tap = [&](const char* path) {
        Engine::Transform* t = Engine::World::Find("UI")->GetTransform().Find(path);
        ASSERT_NE(t, nullptr) << path;
        Engine::ScriptedInput::TapOn(*t->GetSceneObject().GetComponent<Engine::RectTransform>());
        // A few frames let the scripted tap be played and handled.
        Frames(3);
    };
    tap("Panels/MainMenu/QueueButton");
    RunFor(0.5);
    ASSERT_TRUE(Nav::Popup()->ActiveView);
    EXPECT_EQ(Nav::Popup()->ActiveView->ContentType, "MyPopup");
    tap("Popups/MyPopup/CloseButton");
    RunFor(0.4);
    EXPECT_FALSE(Nav::Popup()->ActiveView);

    tap("Panels/MainMenu/StackButton");
    RunFor(0.5);
    ASSERT_TRUE(Nav::Popup()->ActiveView);
    Engine::ScriptedInput::PressKey(Engine::Key::Escape);
    Frames(2);
    RunFor(0.4);
    EXPECT_FALSE(Nav::Popup()->ActiveView) << "Escape is the back key";
    // The TearDown above clears only tweens, so the scripted key and the input state are reset
    // here.
    Engine::ScriptedInput::Clear();
    Engine::Input::Reset();
}

}  // namespace
