// Cutting ropes: the segment test, and cut gestures on ropes under the solver (the segment from
// the press to the release, projected to the screen, tears what it crosses).
#include <gtest/gtest.h>

#include "engine/input/ScriptedInput.h"
#include "engine/render/LineRenderer.h"
#include "engine/rope/Rope.h"
#include "game/input/InputController.h"
#include "game/ropes/RopeCutting.h"
#include "game/ropes/RopePointHelper.h"
#include "game/ropes/RopeSweepCutController.h"
#include "tests/game/ropes/RopeTestSupport.h"

using namespace Engine;
using namespace CpiTemplate::Game::Scripts;
using Game::Scripts::Helpers::InputController;

namespace RopeTests {
namespace {

TEST(SegmentSegmentIntersectionTest, CrossingsTouchingEndsParallelAndCollinearSegments) {
    struct Case {
        const char* name;
        Vec2 a, b, c, d;
        bool crosses;
        float r, s;
    } cases[] = {
        {"an X", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true, 0.5f, 0.5f},
        {"ends short", {0, 0}, {2, 2}, {0, 2}, {0.9f, 1.1f}, false, 0.5f, 1.111111f},
        {"touching B, bound included", {0, 0}, {1, 1}, {0, 2}, {2, 0}, true, 1.0f, 0.5f},
        {"parallel", {0, 0}, {2, 0}, {0, 1}, {2, 1}, false, -1, -1},
        {"collinear, overlapping", {0, 0}, {2, 0}, {1, 0}, {3, 0}, false, -1, -1},
        {"cut line through A", {1, 1}, {2, 2}, {0, 2}, {2, 0}, false, -1, -1},
        {"apart", {0, 0}, {1, 0}, {5, -1}, {5, 1}, false, 5.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float r = 0, s = 0;
        EXPECT_EQ(RopeLineCutController::SegmentSegmentIntersection(c.a, c.b, c.c, c.d, r, s), c.crosses);
        EXPECT_NEAR(r, c.r, 1e-4);
        EXPECT_NEAR(s, c.s, 1e-4);
        float r2 = 0, s2 = 0;
        EXPECT_EQ(RopeSweepCutController::SegmentSegmentIntersection(c.a, c.b, c.c, c.d, r2, s2), c.crosses)
            << "both cutters agree";
    }
}

class RopeCuttingTest : public RopeTest {
protected:
    void SetUp() override {
        RopeTest::SetUp();
        MakeLevel(3, {{-2.5f, 4}, {2.5f, 4}});
    }
};

TEST_F(RopeCuttingTest, ASwipeCrossingAHangingRopeTwiceTearsItTwice) {
    // A long rope between two close points hangs down in a U; a swipe across both arms.
    Rope* rope = PlaceRope({-0.5f, 1}, {0.5f, 1}, 4.0f);
    Frames(150);
    ASSERT_FALSE(rope->IsTorn());
    Gesture({-2.5f, 0.2f}, {{2.5f, 0.2f}});
    Play();
    EXPECT_EQ(rope->TearCount(), 2);
}

TEST_F(RopeCuttingTest, OnlyTheStraightSegmentFromPressToReleaseCounts) {
    Rope* rope = PlaceRope({-2, -1}, {2, -1});
    Frames(30);
    // The finger crosses the rope and comes back: the release is above it, like the press.
    Gesture({-1, 1}, {{-1, -2.5f}, {0.5f, -2.5f}, {1, 0.5f}});
    Play();
    EXPECT_FALSE(rope->IsTorn());
    EXPECT_FALSE(static_cast<Component*>(Cutter()->Line())->Enabled()) << "the line is hidden again";
}

TEST_F(RopeCuttingTest, ASwipeAlongAStraightRopeTearsNothing) {
    Rope* rope = PlaceRope({-2, -1}, {2, -1});
    // Projected particles lie exactly on a line: a segment along it, and one parallel beside it.
    Vec3 p1, p2;
    ASSERT_TRUE(rope->ElementPositions(0, p1, p2));
    Vec2 a = Screen({-1.5f, p1.y}), b = Screen({1.5f, p1.y});
    int tears = Cutter()->ScreenSpaceCut(a, b);
    tears += Cutter()->ScreenSpaceCut(a + Vec2{0, 12}, b + Vec2{0, 12});
    EXPECT_EQ(tears, 0);
    EXPECT_FALSE(rope->IsTorn());
    EXPECT_EQ(Cutter()->ScreenSpaceCut(Screen({0, 0}), Screen({0.1f, -2})), 1) << "while a crossing tears";
}

TEST_F(RopeCuttingTest, ACutInProgressWhenInputGoesOffIsAppliedThen) {
    Rope* rope = PlaceRope({-2, -1}, {2, -1});
    Frames(30);
    Gesture({0, 1}, {{0.2f, -2}}, 6, false);
    Play(0);
    ASSERT_TRUE(Cutter()->EnableCutting());
    EXPECT_TRUE(static_cast<Component*>(Cutter()->Line())->Enabled()) << "the line is shown while cutting";
    EXPECT_FALSE(rope->IsTorn()) << "nothing before the end of the gesture";
    InputController::Instance()->Toggle(false);  // as the level's release does
    EXPECT_FALSE(Cutter()->EnableCutting());
    EXPECT_EQ(rope->TearCount(), 1) << "cut along the segment to where the finger is";
    ScriptedInput::Release();
    Play();
    EXPECT_EQ(rope->TearCount(), 1);
}

TEST_F(RopeCuttingTest, APressOnAnAnchorNeverCuts) {
    Rope* rope = PlaceRope({-2, 2}, {2, 2});
    Frames(30);
    Gesture({-2.5f, 4}, {{-2.4f, 0}});
    Play();
    EXPECT_FALSE(Cutter()->EnableCutting());
    EXPECT_FALSE(rope->IsTorn()) << "the drag crossed the rope, but it was a rope drag";
}

TEST_F(RopeCuttingTest, TheSweepCutterCutsAlongThePathWhileSwitchedOnAndNeverFromWhereTheLastGestureEnded) {
    Cutter()->SetEnabled(false);  // only the sweep cutter here
    auto* sweep = Solver()->AddComponent<RopeSweepCutController>();
    Rope* rope = PlaceRope({-2, -1}, {2, -1});
    Frames(30);
    Gesture({-1, 0}, {{-1, -2}});
    Play();
    EXPECT_FALSE(rope->IsTorn()) << "switched off, it does nothing";

    sweep->SetEnableCutting(true);
    // Ends above the rope; the next press is below it: no cut between the two.
    Gesture({1.5f, 0}, {{1.5f, 0.5f}});
    Gesture({1.5f, -2}, {{1.5f, -2.5f}});
    Play();
    EXPECT_FALSE(rope->IsTorn());
    Gesture({0, 0}, {{0.3f, -2}});
    Play();
    EXPECT_EQ(rope->TearCount(), 1) << "the path crossed the rope once";

    InputController::Toggled.Raise(false);
    EXPECT_FALSE(sweep->EnableCutting()) << "input off switches it off";
}

TEST_F(RopeCuttingTest, TheHelperFlipsEveryAnchorBelowIt) {
    auto* helper = Level()->GetComponentInChildren<RopePointHelper>();
    ASSERT_NE(helper, nullptr);
    Anchor(1)->GetSceneObject().SetActive(false);
    helper->ToggleRopePoints();
    EXPECT_FALSE(Anchor(0)->GetSceneObject().ActiveSelf());
    EXPECT_TRUE(Anchor(1)->GetSceneObject().ActiveSelf()) << "inactive ones included";
}

}  // namespace
}  // namespace RopeTests
