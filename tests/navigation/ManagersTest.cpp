/*
 * Covers the panel, popup and overlay managers: how they take definitions from scene data, how
 * opening, changing and closing move ActiveView, and what they log when they refuse. The tests run
 * on the UI from NavigationTest and read back views, events and _log. Checks placed right after a
 * call show what happens within it, while those after Frames or RunFor show what needs time to
 * pass.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "engine/assets/AssetDatabase.h"
#include "tests/navigation/NavigationTestSupport.h"

using namespace ZorbetNavigation;
using namespace ZorbetNavigation::Models;
using Engine::LogChannel;

namespace NavigationTests {
namespace {

class ManagersTest : public NavigationTest {};

TEST_F(ManagersTest, DefinitionsComeFromTheSceneMaps) {
    // The four keys of the Default variation in the test UI: MainMenuPanel, PanelA, PanelB and
    // AnimatedPanel.
    EXPECT_EQ(Panels().Definitions().Count(), 4u);
    EXPECT_EQ(Panels().Definitions().At("PanelA").Get(), Content<PanelView>("Panels/PanelA"));
    // Looks up by content class instead of by name. MyPanel is the class behind the key
    // MainMenuPanel, so both ways lead to the same component.
    EXPECT_EQ(Panels().GetDefinition<Demo::MyPanel>(), Content<Demo::MyPanel>("Panels/MainMenu"));
    EXPECT_EQ(Popups().Definitions().At("AsyncPopup").Get(), Content<Demo::MyAsyncPopup>("Popups/Async"));
    EXPECT_EQ(Overlays().GetOverlayView("NoInternetOverlay"), Content<OverlayView>("Overlays/NoInternet"));
    EXPECT_EQ(Popups().CurrentOrder(), 15);

    // A copy of the live UI keeps its definitions pointing into the copy.
    Engine::SceneObject* copy = Engine::Instantiate(*_root);
    auto* copiedPanels = copy->GetComponent<PanelManager>();
    // Compared with the PanelA found inside the copy, because a pointer left on the original would
    // still be a valid view but would open the wrong UI.
    EXPECT_EQ(copiedPanels->Definitions().At("PanelA").Get(),
              copy->GetTransform().Find("Panels/PanelA")->GetSceneObject().GetComponent<PanelView>());
}

// One and Two are different keys but both are plain PanelView. Contents are also mapped by class,
// so the second one collides; this is why the shared test UI gives its contents separate classes.
TEST_F(ManagersTest, TwoContentsOfOneClassAbortTheStartWithTheMapsError) {
    const char* twice = R"({ "objects": [ { "id": "m", "name": "Panels",
      "components": [ { "type": "PanelManager", "fields": { "Variations": { "m_keys": ["Default"], "m_values": [
        { "m_keys": ["One", "Two"], "m_values": [ { "ref": "one:PanelView" }, { "ref": "two:PanelView" } ] } ] } } } ],
      "children": [ { "id": "one", "name": "One", "active": false, "components": [ { "type": "PanelView" } ] },
                    { "id": "two", "name": "Two", "active": false, "components": [ { "type": "PanelView" } ] } ] } ] })";
    Engine::SceneObject* obj = Engine::Instantiate(*Engine::AssetDatabase::ParseTemplate(twice, "Twice.json"));
    // The managers start in this frame. The exception ends up in the log instead of leaving
    // Frames, so the test can go on.
    Frames(1);
    EXPECT_TRUE(_log.Contains(LogChannel::Exception, "An item with the same key has already been added"));
    // One was mapped before Two collided, so the lookup by class still answers with One.
    EXPECT_EQ(obj->GetComponent<PanelManager>()->GetDefinition<PanelView>(),
              obj->GetTransform().Find("One")->GetSceneObject().GetComponent<PanelView>());
}

TEST_F(ManagersTest, AddDefinitionKeepsTheFirstAndNamesTheType) {
    auto* b = Content<PanelView>("Panels/PanelB");
    // PanelA is taken in the Default variation, so the call logs an error and the existing view
    // stays.
    Panels().AddDefinition("PanelA", b, "Default");
    EXPECT_EQ(Panels().Definitions().At("PanelA").Get(), Content<PanelView>("Panels/PanelA"));
    // The text is matched letter for letter, odd spelling included, so a change to the message has
    // to be made here too.
    EXPECT_TRUE(_log.Contains(LogChannel::Error, "[PanelManager] : PanelA alreadys EXISTS in definitions!"));
    // An unknown variation is created with a warning, not refused. The same view may stand in two
    // variations: b is already PanelB in Default.
    Panels().AddDefinition("Extra", b, "Winter");
    EXPECT_TRUE(_log.Contains(LogChannel::Warning, "Variation Winter does not exist. Adding new."));
    EXPECT_EQ(Panels().Variations.At("Winter").At("Extra").Get(), b);
}

TEST_F(ManagersTest, ChangePanelClosesWithinTheCallAndOpensOnePhysicsStepLater) {
    auto* a = Content<PanelView>("Panels/PanelA");
    auto* b = Content<PanelView>("Panels/PanelB");
    // With no active panel the new one opens within the call.
    Panels().ChangePanel("PanelA");
    ASSERT_EQ(Panels().ActiveView.Get(), a);
    EXPECT_TRUE(a->GetSceneObject().ActiveSelf());

    std::vector<std::string> events;
    auto s1 = a->Closed.Listen([&](bool) { events.push_back("A Closed"); });
    auto s2 = Panels().Closed.Listen([&](std::string t) { events.push_back("manager Closed " + t); });
    auto s3 = b->Opening.Listen([&] { events.push_back("B Opening"); });
    // The close is complete when this call returns, but PanelB is not open yet, so ActiveView is
    // null in between. Code that runs in this gap must cope with having no active panel.
    Panels().ChangePanel("PanelB");
    // Sorted because the order of the two Closed events is left open. An early "B Opening" would
    // still fail the comparison as a third entry.
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::string>{"A Closed", "manager Closed PanelA"}));
    EXPECT_EQ(Panels().ActiveView.Get(), nullptr);
    EXPECT_EQ(Panels().PreviousPanelView.Get(), a);
    EXPECT_FALSE(a->GetSceneObject().ActiveSelf());

    Frames(1, 0.015);  // less than one physics step of real time
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(Panels().ActiveView.Get(), nullptr);
    // The elapsed time is now 0.025 s, which is enough to reach the physics step that opens
    // PanelB.
    Frames(1, 0.01);
    EXPECT_EQ(events.back(), "B Opening");
    EXPECT_EQ(Panels().ActiveView.Get(), b);
    EXPECT_EQ(Panels().ActivePanelView()->Parameters()->ContentType, "PanelB");
}

TEST_F(ManagersTest, ChangePanelToTheActivePanelDoesNothing) {
    Panels().Open("PanelA");
    // Drops what Open logged, so the last check sees only what ChangePanel writes.
    _log.Clear();
    int closed = 0;
    auto s = Panels().Closed.Listen([&](std::string) { ++closed; });
    Panels().ChangePanel("PanelA");
    // Longer than the physics step a real change waits for, so a delayed reopening would show up
    // as well.
    RunFor(0.1);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(Panels().ActiveView.Get(), Content<PanelView>("Panels/PanelA"));
    EXPECT_TRUE(_log.Entries().empty());
}

TEST_F(ManagersTest, OpeningFailuresAnswerNullWithTheirMessages) {
    Panels().Open("PanelA");
    EXPECT_EQ(Panels().Open("PanelB"), nullptr);
    EXPECT_TRUE(_log.Contains(LogChannel::Error, "PanelA is ALREADY opened. Close it or use ChangePanel"));
    // PanelA is closed first so that the next two failures cannot come from the already-opened
    // refusal.
    Panels().Close();
    EXPECT_EQ(Panels().Open("Nowhere"), nullptr);
    EXPECT_TRUE(_log.Contains(LogChannel::Error, "Content Definition could NOT be found!"));
    // The typed null pointer selects the overload that takes parameters instead of the one that
    // takes a name.
    EXPECT_EQ(Panels().Open(std::shared_ptr<PanelParams>()), nullptr);
    EXPECT_TRUE(_log.Contains(LogChannel::Error, "Content Params could NOT be found!"));
    EXPECT_EQ(Panels().ActiveView.Get(), nullptr);
    try {
        // Unlike Open, which logs and returns null, GetPanelView throws for an unknown type. The
        // catch block is there to check the message as well as the exception type.
        Panels().GetPanelView("Nowhere");
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Content type Nowhere is not defined as a panel!");
    }
}

// A second overlay neither replaces the first nor waits for it: the call returns null, and the
// refused object stays inactive.
TEST_F(ManagersTest, OverlayRefusedWhileAnotherIsActiveNamesBoth) {
    ASSERT_NE(Overlays().Open("LoadingOverlay"), nullptr);
    EXPECT_EQ(Overlays().Open("NoInternetOverlay"), nullptr);
    EXPECT_TRUE(_log.Contains(LogChannel::Error,
                              "Can NOT open NoInternetOverlay overlay because LoadingOverlay is ALREADY active!"));
    EXPECT_EQ(Overlays().ActiveView->ContentType, "LoadingOverlay");
    EXPECT_FALSE(Find("Overlays/NoInternet")->ActiveSelf());
}

TEST_F(ManagersTest, OverlayOpensAndClosesWithItsAnimationOrAtOnce) {
    auto* overlay = Content<OverlayView>("Overlays/NoInternet");
    std::vector<std::string> events;
    auto s1 = Overlays().Opened.Listen([&](std::string t) { events.push_back("Opened " + t); });
    auto s2 = Overlays().Closed.Listen([&](std::string t) { events.push_back("Closed " + t); });

    // With these flags the overlay appears at full scale and Opened fires before the call returns.
    // Close then fires Closed at once too.
    Overlays().Open(std::make_shared<OverlayParams>("NoInternetOverlay", false, true, false));
    EXPECT_EQ(events, (std::vector<std::string>{"Opened NoInternetOverlay"}));
    EXPECT_EQ(overlay->GetTransform().LocalScale(), Engine::Vec3(1, 1, 1));
    Overlays().Close();
    EXPECT_EQ(events.back(), "Closed NoInternetOverlay");
    EXPECT_EQ(Overlays().PreviousOverlayView.Get(), overlay);

    events.clear();
    // Opening by name animates. The scale starts at 0.3 and Opened fires only when the animation
    // has run, so listeners can take Opened to mean fully shown.
    Overlays().Open("NoInternetOverlay");
    EXPECT_EQ(overlay->GetTransform().LocalScale(), Engine::Vec3(0.3f, 0.3f, 0.3f));
    EXPECT_TRUE(events.empty());
    RunFor(0.4);
    EXPECT_EQ(events, (std::vector<std::string>{"Opened NoInternetOverlay"}));
    EXPECT_NEAR(overlay->GetTransform().LocalScale().x, 1.0f, 1e-4);
    Overlays().Close();
    // Still only the Opened entry: Closed waits for the closing animation, and the object must
    // stay active until then to be seen shrinking.
    EXPECT_EQ(events.size(), 1u);
    EXPECT_TRUE(overlay->GetSceneObject().ActiveSelf());
    RunFor(0.3);
    EXPECT_EQ(events.back(), "Closed NoInternetOverlay");
    EXPECT_FALSE(overlay->GetSceneObject().ActiveSelf());
    // The scale ends at 0.3, the same value the next animated opening starts from.
    EXPECT_NEAR(overlay->GetTransform().LocalScale().x, 0.3f, 1e-4);
}

}  // namespace
}  // namespace NavigationTests
