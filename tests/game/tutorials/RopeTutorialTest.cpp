// The rope tutorial's hand, driven by the level's events: the cut gesture 1 s after slow motion,
// the connect gesture 1 s after a tear, hidden at a connection or when slow motion ends.
#include <gtest/gtest.h>

#include "engine/assets/AssetDatabase.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/rope/Rope.h"
#include "engine/rope/RopeSolver.h"
#include "engine/tween/Tween.h"
#include "engine/ui/RectTransform.h"
#include "game/flow/LevelController.h"
#include "game/ropes/RopeBehaviour.h"
#include "engine/ui/Text.h"
#include "game/screens/InGameTutorialController.h"
#include "game/screens/TutorialStartBehaviour.h"
#include "tests/support/EngineTest.h"

using namespace Engine;
using namespace CpiTemplate::Game::Scripts;
using Game::Scripts::Level::LevelController;

namespace {

// Runs the rope tutorial in a real scene: a camera, a canvas with hand and caption, a rope, two
// points, and two TutorialStartBehaviour components for the Cut and Connect gestures. Raising the
// static events of LevelController and RopeBehaviour, or tearing the rope, drives them; the tests
// then sample the hand's place and the caption after set times. Rope and points lie in the plane z
// = 0, 10 units before the camera, and their projections are compared with the hand's canvas
// position in pixels.
const char* kScene = R"({ "objects": [ { "name": "Root", "children": [
  { "name": "Main Camera", "tag": "MainCamera", "transform": { "localPosition": [0, 0, -10] },
    "components": [ { "type": "Camera", "fields": { "_fieldOfView": 60 } } ] },
  { "id": "canvas", "name": "Tutorial Canvas",
    "components": [ { "type": "RectTransform" }, { "type": "Canvas" },
                    { "type": "InGameTutorialController", "fields": { "_hand": { "ref": "hand:RectTransform" },
                                                                       "_caption": { "ref": "caption:Text" } } } ],
    "children": [ { "id": "hand", "name": "Hand", "components": [ { "type": "RectTransform", "fields": { "sizeDelta": [150, 188] } },
                                                          { "type": "Image" } ] },
                  { "id": "caption", "name": "Caption", "components": [ { "type": "RectTransform" }, { "type": "Text" } ] } ] },
  { "id": "solver", "name": "Ropes", "components": [ { "type": "RopeSolver" } ],
    "children": [
      { "id": "a", "name": "Rope Start", "transform": { "localPosition": [-1, 1, 0] } },
      { "id": "b", "name": "Rope End", "transform": { "localPosition": [1, -1, 0] } },
      { "id": "rope", "name": "Rope", "components": [ { "type": "Rope", "fields": {
          "_startAttachment": { "ref": "a" }, "_endAttachment": { "ref": "b" } } } ] } ] },
  { "id": "p1", "name": "Point 1", "transform": { "localPosition": [-2, -3, 0] } },
  { "id": "p2", "name": "Point 2", "transform": { "localPosition": [2, -3, 0] } },
  { "name": "Tutorial",
    "components": [
      { "type": "TutorialStartBehaviour", "fields": { "TutorialType": "Cut", "Rope": { "ref": "rope:Rope" },
          "ConnectPoint1": { "ref": "p1" }, "ConnectPoint2": { "ref": "p2" } } },
      { "type": "TutorialStartBehaviour", "fields": { "TutorialType": "Connect", "Rope": { "ref": "rope:Rope" },
          "ConnectPoint1": { "ref": "p1" }, "ConnectPoint2": { "ref": "p2" } } } ] } ] } ] })";

class RopeTutorialTest : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Instantiate(*AssetDatabase::ParseTemplate(kScene, "Tutorial.json"));
        Frames(2);
        hand = InGameTutorialController::Instance();
        ASSERT_NE(hand, nullptr);
        rope = World::FindObjectOfType<Rope>();
        ASSERT_NE(rope, nullptr);
    }
    // Projects a scene object to screen pixels, the space HandAt already gives for the canvas, so
    // the two can be compared without conversion.
    Vec2 ScreenOf(const std::string& name) {
        Vec3 s = Camera::Main()->WorldToScreenPoint(World::Find(name)->GetTransform().Position());
        return {s.x, s.y};
    }
    Vec2 HandAt() {
        Vec3 p = hand->Hand()->GetTransform().Position();
        return {p.x, p.y};
    }
    // The words beside the hand; empty while they are hidden.
    std::string Caption() {
        Text* text = hand->Caption();
        return text && text->GetSceneObject().ActiveInHierarchy() ? text->GetText() : std::string();
    }
    InGameTutorialController* hand = nullptr;
    Rope* rope = nullptr;
};

TEST_F(RopeTutorialTest, TheCutIsShownOneSecondAfterSlowMotionThenTheConnectAfterATearUntilAConnection) {
    EXPECT_FALSE(hand->IsShowing()) << "hidden when the controller is enabled";
    LevelController::RagdollsSlowed.Raise(true);
    RunFor(0.9);
    EXPECT_FALSE(hand->IsShowing());
    EXPECT_EQ(Caption(), "");
    // 0.9 s and 0.12 s bracket the 1 s delay: nothing at 0.9, shown at 1.02. The hand is sampled
    // about 0.02 s into its sweep, still near the right end.
    RunFor(0.12);
    ASSERT_TRUE(hand->IsShowing());
    Vec2 r = ScreenOf("Rope");
    Vec2 h = HandAt();
    EXPECT_EQ(Caption(), "Swipe to cut the rope!");
    EXPECT_GT(hand->Caption()->GetTransform().Position().y, r.y) << "above the gesture, clear of the hand";
    EXPECT_NEAR(h.y, r.y - 50, 1.0f) << "50 below the rope";
    EXPECT_GT(h.x, r.x) << "starting right of the rope, moving left";
    RunFor(0.5);
    EXPECT_LT(HandAt().x, h.x);
    EXPECT_GT(HandAt().x, r.x - 100);
    // About 1.1 s into the gesture now; a sweep that ran just once would have left the hand on the
    // left.
    RunFor(0.6);
    EXPECT_GT(HandAt().x, r.x) << "looping: started over on the right";

    ASSERT_TRUE(rope->Tear(rope->ElementCount() / 2));
    EXPECT_TRUE(TutorialStartBehaviour::RopeTorn());
    RunFor(1.05);
    Vec2 p1 = ScreenOf("Point 1"), p2 = ScreenOf("Point 2");
    h = HandAt();
    EXPECT_NEAR(h.y, p1.y - 50, 1.0f) << "the connect gesture, 50 below the points";
    EXPECT_EQ(Caption(), "Connect the rings!");
    EXPECT_GT(h.x, p1.x - 1);
    // The hand is 0.05 s past the 1 s delay and has barely left the first point. The points are 4
    // units apart, so the bound of 0.3 allows it the first 1.2 units of the way.
    EXPECT_LT(h.x, p1.x + 0.3f * (p2.x - p1.x));
    RunFor(0.5);
    EXPECT_GT(HandAt().x, h.x + 0.2f * (p2.x - p1.x)) << "on its way to the second point";

    // No frame runs between the event and the checks, so the hand, the caption and the tween must
    // all go inside the event's handler.
    RopeBehaviour::RopeConnected.Raise();
    EXPECT_FALSE(hand->IsShowing()) << "a connection hides it at once";
    EXPECT_EQ(Caption(), "") << "and its words";
    EXPECT_FALSE(Tweens::IsTweening(&hand->Hand()->GetTransform()));
}

TEST_F(RopeTutorialTest, SlowMotionEndingEarlyStopsTheHandButTheDelayedCutStillShows) {
    LevelController::RagdollsSlowed.Raise(true);
    RunFor(0.5);
    LevelController::RagdollsSlowed.Raise(false);
    EXPECT_FALSE(hand->IsShowing());
    RunFor(0.6);
    EXPECT_TRUE(hand->IsShowing()) << "the pending call fires anyway";
    LevelController::RagdollsSlowed.Raise(false);
    EXPECT_FALSE(hand->IsShowing());
}

TEST_F(RopeTutorialTest, TheWordsStayWholeOnTheScreenWhenTheGestureIsNearASide) {
    // A caption box as wide as the shipped one (1000 of 1080 pixels), over gestures near the left
    // and the right edge and in the middle: the box never reaches past an edge.
    auto* box = hand->Caption()->GetComponent<RectTransform>();
    ASSERT_NE(box, nullptr);
    // Just 0.08 of the width is left over, 0.04 on each side. Centred over a gesture at 0.08 the
    // box would run from -0.38 to 0.54 of the width, so it has to be moved inwards; at 0.5 it fits
    // from 0.04 to 0.96 and stays centred.
    box->SetSizeDelta({0.92f * float(Screen::Width()), 140});
    Camera* cam = Camera::Main();
    const float width = float(Screen::Width());
    for (float screenX : {0.08f * width, 0.5f * width, 0.92f * width}) {
        SCOPED_TRACE(screenX);
        const Vec3 world = cam->ScreenToWorldPoint({screenX, 0.5f * float(Screen::Height()), 10});
        rope->GetTransform().SetPosition({world.x, world.y, 0});
        // Called directly, without the event's 1 s delay, and measured with no frame in between:
        // the caption must be placed by the call itself.
        hand->StartCutTutorial(*rope);
        const Rect r = box->WorldRect();
        EXPECT_GE(r.x, -0.5f) << "clipped at the left edge";
        EXPECT_LE(r.XMax(), width + 0.5f) << "clipped at the right edge";
        EXPECT_GT(hand->Caption()->GetTransform().Position().y, HandAt().y) << "still above the gesture";
        if (screenX == 0.5f * width) {
            // The hand starts CutHalfWidth to the right of the rope, so taking that off gives the
            // middle of the sweep.
            EXPECT_NEAR(r.Center().x, HandAt().x - InGameTutorialController::CutHalfWidth, 1.0f)
                << "centred over a gesture in the middle";
        }
    }
    const Transform& left = World::Find("Point 1")->GetTransform();
    Transform& right = World::Find("Point 2")->GetTransform();
    const Vec3 edge = cam->ScreenToWorldPoint({0.97f * width, 0.3f * float(Screen::Height()), 10});
    right.SetPosition({edge.x, edge.y, 0});
    hand->StartConnectTutorial(right, left);
    EXPECT_LE(box->WorldRect().XMax(), width + 0.5f);
    EXPECT_GE(box->WorldRect().x, -0.5f);
}

TEST_F(RopeTutorialTest, SlowMotionAfterATearShowsTheConnectGesture) {
    ASSERT_TRUE(rope->Tear(1));
    // Waits until the tear's own connect gesture has come, then stops it, so that the hand seen
    // later stems from the slow motion event. Its height tells the gestures apart: the points lie
    // 3 units below the rope.
    RunFor(1.1);
    hand->StopTutorial();
    LevelController::RagdollsSlowed.Raise(true);
    RunFor(1.05);
    ASSERT_TRUE(hand->IsShowing());
    EXPECT_NEAR(HandAt().y, ScreenOf("Point 1").y - 50, 1.0f);
}

}  // namespace
