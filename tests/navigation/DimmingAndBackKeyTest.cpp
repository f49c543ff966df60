/*
 * Checks the shared dimming background and the back key on the UI that NavigationTest builds. The
 * dimming tests open and close popups and overlays, then look at which root holds the background,
 * at its alpha and at where the Coins element hangs. The back-key tests send a scripted Escape
 * press or call Nav::HandleEscapeButton directly, then read the active views and the quit flag of
 * the main FrameLoop. Opening and closing can take time, so many checks wait behind Frames, RunFor
 * or WaitForPopup.
 */
#include <gtest/gtest.h>

#include "engine/input/ScriptedInput.h"
#include "engine/time/FrameLoop.h"
#include "engine/ui/Image.h"
#include "tests/navigation/NavigationTestSupport.h"

using namespace ZorbetNavigation;
using namespace ZorbetNavigation::Models;

namespace NavigationTests {
namespace {

class DimmingTest : public NavigationTest {
protected:
    Engine::Transform& Background() { return *Blacken().BackgroundObject(); }
    float Alpha() { return Background().GetSceneObject().GetComponent<Engine::RawImage>()->Alpha(); }
    // The test UI lists a single non-blocked object, Coins, so index 0 is enough.
    Engine::Transform& Coins() { return *Blacken().NonBlockedObjects()[0].Object; }
    bool BackgroundUp() { return Background().GetSceneObject().ActiveSelf(); }
    // Checks parent and sibling index together: at index 0 the background comes before the root's
    // views, so they are layered over it.
    bool FirstChildOf(const std::string& root) {
        Engine::Transform& r = Find(root)->GetTransform();
        return Background().Parent() == &r && r.GetChild(0) == &Background();
    }
    // Steps frame by frame, at most 60 times, because a registered popup opens some frames later.
    // A failed ASSERT_EQ returns only from this helper, so after a timeout the calling test still
    // goes on.
    void WaitForPopup(const std::string& type) {
        for (int i = 0; i < 60 && ActivePopup() != type; ++i) Frames(1);
        ASSERT_EQ(ActivePopup(), type);
    }
};

TEST_F(DimmingTest, BackgroundFollowsPopupsAndOverlaysAndLiftsListedElements) {
    // 0.6 is the alpha of the background's RawImage colour in the test UI.
    EXPECT_FLOAT_EQ(Blacken().InitialAlphaValue(), 0.6f);
    EXPECT_EQ(Blacken().NonBlockedObjects()[0].OriginalParent.Get(), &Find("Panels/Hud")->GetTransform());
    EXPECT_FALSE(BackgroundUp());

    // PopupB is listed for Coins and PopupS has a transparent background, so one queue run covers
    // lifting, the gap between two popups and the alpha change.
    Popups().Register("PopupB", NavigationType::Queue);
    Popups().Register("PopupS", NavigationType::Queue);
    WaitForPopup("PopupB");
    EXPECT_TRUE(BackgroundUp());
    EXPECT_TRUE(FirstChildOf("Popups"));
    EXPECT_FLOAT_EQ(Alpha(), 0.6f);
    EXPECT_EQ(Coins().Parent(), &Background()) << "listed for PopupB: lifted above the dimming";

    // Between two popups of the wait list the screen stays dimmed.
    Popups().Close();
    // Stops on the first frame without PopupB. A fixed wait could run past the gap and find PopupS
    // already open.
    for (int i = 0; i < 60 && ActivePopup() == "PopupB"; ++i) Frames(1);
    EXPECT_EQ(ActivePopup(), "");
    EXPECT_TRUE(BackgroundUp());
    EXPECT_EQ(Coins().Parent(), &Find("Panels/Hud")->GetTransform());
    // Coins comes back as the first child of Hud, although the test UI has it second, after Level.
    EXPECT_EQ(Find("Panels/Hud")->GetTransform().GetChild(0), &Coins());
    WaitForPopup("PopupS");
    EXPECT_FLOAT_EQ(Alpha(), 0.0f) << "PopupS wants a transparent background";
    EXPECT_TRUE(BackgroundUp());

    // An overlay over the popup takes the background; it comes back when the overlay closes.
    Overlays().Open("NoInternetOverlay");
    EXPECT_TRUE(FirstChildOf("Overlays"));
    // NoInternetOverlay is also in the content types of Coins, so the overlay lifts it just as
    // PopupB did.
    EXPECT_EQ(Coins().Parent(), &Background());
    // An overlay opened by name animates, and 0.4 s lets that finish before the close begins.
    RunFor(0.4);
    Overlays().Close();
    RunFor(0.3);
    EXPECT_EQ(Overlays().ActiveView.Get(), nullptr);
    EXPECT_TRUE(FirstChildOf("Popups"));
    EXPECT_TRUE(BackgroundUp());
    EXPECT_EQ(Coins().Parent(), &Find("Panels/Hud")->GetTransform());

    Popups().Close();
    RunFor(0.25);
    // The alpha is back at 0.6 after the transparent PopupS, so the next popup does not inherit 0.
    EXPECT_FLOAT_EQ(Alpha(), 0.6f);
    RunFor(0.1);
    EXPECT_FALSE(BackgroundUp()) << "down once all popups have closed";
}

TEST_F(DimmingTest, OverlayAloneDimsAndTheBackgroundGoesWithIt) {
    // With these flags the overlay opens and closes within the call, so the checks after Open and
    // Close need no frames between.
    Overlays().Open(std::make_shared<OverlayParams>("LoadingOverlay", false, true, false));
    EXPECT_TRUE(BackgroundUp());
    EXPECT_TRUE(FirstChildOf("Overlays"));
    // A popup that opens under the overlay leaves the background with the overlay.
    Popups().Register("PopupB", NavigationType::Queue);
    WaitForPopup("PopupB");
    EXPECT_TRUE(FirstChildOf("Overlays"));
    Overlays().Close();
    EXPECT_TRUE(FirstChildOf("Popups"));
    Popups().CloseNow();
    RunFor(0.1);
    EXPECT_FALSE(BackgroundUp());
}

class BackKeyTest : public NavigationTest {
protected:
    // Key presses and input state are reached through static calls and are not tied to the
    // fixture, so they are cleared here to keep an Escape press out of the next test.
    void TearDown() override {
        Engine::ScriptedInput::Clear();
        Engine::Input::Reset();
        NavigationTest::TearDown();
    }
    void PressBack() {
        Engine::ScriptedInput::PressKey(Engine::Key::Escape);
        Frames(2);
    }
};

TEST_F(BackKeyTest, ClosesThePopupAndGoesBackToTheMainMenuInOnePress) {
    // PanelB rather than PanelA, because the test UI blacklists PopupA for PanelA.
    Panels().Open("PanelB");
    Popups().Register("PopupA", NavigationType::Queue);
    RunFor(0.5);
    ASSERT_EQ(ActivePopup(), "PopupA");
    int closing = 0;
    auto s = Popups().Closing.Listen([&](std::string) { ++closing; });
    PressBack();
    // The single press is counted through Closing, while the checks below show that the same press
    // also changed the panel.
    EXPECT_EQ(closing, 1);
    RunFor(0.3);
    EXPECT_EQ(ActivePopup(), "");
    EXPECT_EQ(Panels().ActiveView->ContentType, "MainMenuPanel");
    EXPECT_FALSE(Engine::FrameLoop::Main().QuitRequested());
}

TEST_F(BackKeyTest, TwoPressesOnTheMainMenuWithinOneSecondQuit) {
    Panels().Open("MainMenuPanel");
    PressBack();
    EXPECT_FALSE(Engine::FrameLoop::Main().QuitRequested()) << "the first press only arms the rule";
    // The two frames inside PressBack plus 0.5 s keep the second press within the one second.
    RunFor(0.5);
    PressBack();
    EXPECT_TRUE(Engine::FrameLoop::Main().QuitRequested());
}

TEST_F(BackKeyTest, PressesOneAndAHalfSecondsApartDoNotQuitButArmAgain) {
    Panels().Open("MainMenuPanel");
    // Calls the handler directly so that the gaps are just the RunFor times. 1.5 s is too long to
    // quit, but the second call arms the rule again, and the third comes 0.9 s after it and quits.
    Nav::HandleEscapeButton();
    RunFor(1.5);
    Nav::HandleEscapeButton();
    EXPECT_FALSE(Engine::FrameLoop::Main().QuitRequested());
    RunFor(0.9);
    Nav::HandleEscapeButton();
    EXPECT_TRUE(Engine::FrameLoop::Main().QuitRequested());
}

TEST_F(BackKeyTest, WithoutAMainMenuThePopupClosesAndTheActivePanelStays) {
    // With the definition gone there is no main menu to return to, which is the case under test.
    ASSERT_TRUE(Panels().Definitions().Remove("MainMenuPanel"));
    Panels().Open("PanelB");
    Popups().Register("PopupA", NavigationType::Queue);
    RunFor(0.5);
    ASSERT_EQ(ActivePopup(), "PopupA");
    Engine::LogCapture log;
    PressBack();
    RunFor(0.3);
    EXPECT_EQ(ActivePopup(), "");
    ASSERT_TRUE(Panels().ActiveView);
    EXPECT_EQ(Panels().ActiveView->ContentType, "PanelB") << "nothing to go back to: the panel is not closed";
    EXPECT_TRUE(Panels().ActiveView->GetSceneObject().ActiveSelf());
    EXPECT_EQ(log.Count(Engine::LogChannel::Error), 0u);
    // Two quick presses quit on the main menu, but here PanelB is active and they must not.
    PressBack();
    PressBack();
    EXPECT_FALSE(Engine::FrameLoop::Main().QuitRequested());
}

TEST_F(BackKeyTest, WithoutAPanelNothingHappens) {
    Nav::HandleEscapeButton();
    Nav::HandleEscapeButton();
    EXPECT_FALSE(Engine::FrameLoop::Main().QuitRequested());
    EXPECT_EQ(Panels().ActiveView.Get(), nullptr);
}

}  // namespace
}  // namespace NavigationTests
