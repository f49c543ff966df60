// The gesture tutorials: one at a time through the controller, finished by the matching input
// (on the next frame) or by StopActiveTutorial.
#include <gtest/gtest.h>

#include "engine/assets/AssetDatabase.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/tween/Tween.h"
#include "game/input/InputController.h"
#include "game/screens/DragTutorial.h"
#include "game/screens/HoldTutorial.h"
#include "game/screens/TapTutorial.h"
#include "game/screens/TutorialController.h"
#include "tests/support/EngineTest.h"

using namespace Engine;
using namespace Game::Scripts::Utility::Tutorials;
using Game::Scripts::Helpers::InputController;

namespace {

// Loads a small canvas scene with a tutorial controller and three inactive tutorial objects, then
// plays them through the controller. A typical test calls Play, lets the hand animation run for
// some game time, raises a static InputController event as if the player had acted, and runs
// frames until the controller lets go of the tutorial. The dictionary pairs keys and values by
// index, so the two lists must keep the same order; Swipe has no entry, which the missing-type
// test needs.
const char* kTutorials = R"({ "objects": [ { "name": "Tutorials",
  "components": [ { "type": "RectTransform" }, { "type": "Canvas" },
    { "type": "TutorialController", "fields": { "_tutorialDictionary": {
        "m_keys": [ "Tap", "Drag", "Hold" ],
        "m_values": [ { "ref": "tap:TapTutorial" }, { "ref": "drag:DragTutorial" }, { "ref": "hold:HoldTutorial" } ] } } } ],
  "children": [
    { "id": "tap", "name": "Tap", "active": false,
      "components": [ { "type": "RectTransform" }, { "type": "TapTutorial", "fields": { "HandImage": { "ref": "tapHand" }, "Text": { "ref": "tapText" } } } ],
      "children": [ { "id": "tapHand", "name": "Hand", "components": [ { "type": "RectTransform" }, { "type": "Image" } ] },
                    { "id": "tapText", "name": "Text", "components": [ { "type": "RectTransform" }, { "type": "Text" } ] } ] },
    { "id": "hold", "name": "Hold", "active": false,
      "components": [ { "type": "RectTransform" }, { "type": "HoldTutorial", "fields": { "HandImage": { "ref": "holdHand" }, "holdPoint": { "ref": "holdPoint" } } } ],
      "children": [ { "id": "holdHand", "name": "Hand", "components": [ { "type": "RectTransform" }, { "type": "Image" } ] },
                    { "id": "holdPoint", "name": "Point", "components": [ { "type": "RectTransform" }, { "type": "Image" } ] } ] },
    { "id": "drag", "name": "Drag", "active": false,
      "components": [ { "type": "RectTransform" }, { "type": "DragTutorial", "fields": { "HandImage": { "ref": "dragHand" },
          "_pathTransforms": [ { "ref": "d0" }, { "ref": "d1" } ] } } ],
      "children": [ { "id": "dragHand", "name": "Hand", "components": [ { "type": "RectTransform" }, { "type": "Image" } ] },
                    { "id": "d0", "name": "From", "transform": { "localPosition": [100, 100, 0] } },
                    { "id": "d1", "name": "To", "transform": { "localPosition": [500, 100, 0] } } ] } ] } ] })";

class GestureTutorialTest : public TestSupport::EngineTest {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests use controller and tap
    // unchecked. The lookup of TapTutorial passes true because its object is still inactive in the
    // scene.
    void SetUp() override {
        EngineTest::SetUp();
        Instantiate(*AssetDatabase::ParseTemplate(kTutorials, "Tutorials.json"));
        Frames(1);
        controller = TutorialController::Instance();
        ASSERT_NE(controller, nullptr);
        tap = World::FindObjectOfType<TapTutorial>(true);
        ASSERT_NE(tap, nullptr);
    }
    TutorialController* controller = nullptr;
    TapTutorial* tap = nullptr;
    LogCapture log;
};

TEST_F(GestureTutorialTest, ATapTutorialRunsUntilThePressAndFinishesOnTheNextFrame) {
    int completed = 0;
    controller->Play(TutorialType::Tap, [&] { ++completed; }, "Tap to start", 2.0f);
    EXPECT_TRUE(controller->HasActiveTutorial());
    EXPECT_TRUE(tap->GetSceneObject().ActiveSelf());
    EXPECT_EQ(tap->Text->GetText(), "Tap to start");
    EXPECT_FLOAT_EQ(tap->SpeedMultiplier, 1.0f) << "the base keeps a speed of 1";
    // At speed 1 the same shrink would take 0.6 s, so a hand already at 0.8 here proves that the
    // multiplier reached the tween.
    RunFor(0.3);  // speed 2: one shrink takes 0.3 s
    EXPECT_NEAR(tap->HandImage->GetTransform().LocalScale().x, 0.8f, 0.02f);

    // Raise runs the listeners before it returns, so IsClicked is set at once, while the
    // completion callback waits for the controller's next look at the tutorial.
    InputController::PointerDown.Raise({10, 10});
    EXPECT_TRUE(tap->IsClicked);
    EXPECT_EQ(completed, 0) << "the scheduler notices on the next frame";
    Frames(2);
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(controller->HasActiveTutorial());
    EXPECT_FALSE(tap->GetSceneObject().ActiveSelf());
    EXPECT_FALSE(Tweens::IsTweening(&tap->HandImage->GetTransform())) << "the pulse is over";
    InputController::PointerDown.Raise({10, 10});
    Frames(2);
    EXPECT_EQ(completed, 1) << "unsubscribed";
}

// Drag runs first and Tap is the one refused, because tap is the object the fixture holds: its
// staying inactive shows that the refused call left it switched off.
TEST_F(GestureTutorialTest, PlayWhileOneRunsIsAnErrorAndTheRunningOneGoesOn) {
    controller->Play(TutorialType::Drag);
    ASSERT_TRUE(controller->HasActiveTutorial());
    TutorialBase* running = controller->ActiveTutorial();
    controller->Play(TutorialType::Tap);
    EXPECT_TRUE(log.Contains(LogChannel::Error, "There is a tutorial which is currently running!"));
    EXPECT_EQ(controller->ActiveTutorial(), running);
    EXPECT_FALSE(tap->GetSceneObject().ActiveSelf());

    controller->StopActiveTutorial();
    Frames(2);
    EXPECT_FALSE(controller->HasActiveTutorial());
    EXPECT_FALSE(running->GetSceneObject().ActiveSelf());
}

TEST_F(GestureTutorialTest, StopWithNoneActiveWarnsAndAMissingTypeIsAnError) {
    controller->StopActiveTutorial();
    // The whole list is compared, so exactly one warning is allowed; the Swipe error below goes to
    // another channel.
    EXPECT_EQ(log.Lines(LogChannel::Warning), std::vector<std::string>{"There is not an active tutorial!"});
    controller->Play(TutorialType::Swipe);
    EXPECT_TRUE(log.Contains(LogChannel::Error, "There is not a tutorial with type: Swipe"));
    EXPECT_FALSE(controller->HasActiveTutorial());
}

TEST_F(GestureTutorialTest, TheDragTutorialFollowsItsPathAndEndsAtADragBegin) {
    auto* drag = World::FindObjectOfType<DragTutorial>(true);
    int completed = 0;
    controller->Play(TutorialType::Drag, [&] { ++completed; });
    // World positions are compared, since the canvas may place the points' local 100 and 500
    // elsewhere. Halfway is the mean, local 300, and reaching it after 0.5 s means the whole path
    // takes about 1 s.
    Vec3 from = World::Find("From")->GetTransform().Position(), to = World::Find("To")->GetTransform().Position();
    EXPECT_NEAR(drag->HandImage->GetTransform().Position().x, from.x, 1.0f) << "starts at the first point";
    RunFor(0.5);
    EXPECT_NEAR(drag->HandImage->GetTransform().Position().x, (from.x + to.x) / 2, 15.0f) << "halfway, linear";
    InputController::DragBegin.Raise({0, 0, 0});
    Frames(2);
    EXPECT_EQ(completed, 1);
}

// Two phases in sequence: the hand is pressed down to 0.9 after 0.9 s, and the point has grown to
// 1.5 after 1.8 s. A change to either duration moves these sample times.
TEST_F(GestureTutorialTest, TheHoldTutorialEndsAtAPress) {
    auto* hold = World::FindObjectOfType<HoldTutorial>(true);
    controller->Play(TutorialType::Hold);
    RunFor(0.9);
    EXPECT_NEAR(hold->HandImage->GetTransform().LocalScale().x, 0.9f, 0.02f);
    RunFor(0.9);
    EXPECT_NEAR(hold->holdPoint->GetTransform().LocalScale().x, 1.5f, 0.03f);
    InputController::PointerDown.Raise({1, 1});
    Frames(2);
    EXPECT_FALSE(controller->HasActiveTutorial());
    // The tight tolerance asks for a scale put back to 1 at the finish, so that the next run does
    // not start from a pressed hand.
    EXPECT_NEAR(hold->HandImage->GetTransform().LocalScale().x, 1.0f, 1e-4);
}

}  // namespace
