// Drawing ropes between anchors with scripted pointer input: ties, take-backs, the budget's end
// and the release it starts, refused presses, the ring pulse and the drag ray.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/World.h"
#include "engine/input/ScriptedInput.h"
#include "engine/rope/Rope.h"
#include "engine/rope/RopeCursor.h"
#include "engine/tween/Tween.h"
#include "game/flow/LevelController.h"
#include "game/input/InputController.h"
#include "tests/game/ropes/RopeTestSupport.h"

using namespace Engine;
using namespace CpiTemplate::Game::Scripts;
using Game::Scripts::Helpers::InputController;
using Game::Scripts::Level::LevelController;

namespace RopeTests {
namespace {

// Counts the events that drawing raises, so that a case can check how often something happened and
// not only the state it left behind. The counters belong to the fixture object and begin at 0 in
// each case.
class RopeDrawingTest : public RopeTest {
protected:
    void SetUp() override {
        RopeTest::SetUp();
        // The event carries a flag. Only false, the end of the slowing, counts as a release.
        _subs.Add(LevelController::RagdollsSlowed.Listen([this](bool slowed) {
            if (!slowed) ++releases;
        }));
        _subs.Add(RopeBehaviour::RopeConnected.Listen([this] { ++connections; }));
        _subs.Add(RopePointerSelector::OnCuttingStart.Listen([this] { ++cutsStarted; }));
    }
    void TearDown() override {
        // Dropped before the base class tears the world down, so that nothing raised on the way
        // reaches handlers that capture this.
        _subs.Clear();
        RopeTest::TearDown();
    }
    int releases = 0, connections = 0, cutsStarted = 0;

private:
    SubscriptionSet _subs;
};

TEST_F(RopeDrawingTest, ADragFromAnchorToAnchorTiesTheRopeWithItsEndsOnBothAnchors) {
    MakeLevel(3, {{-2, 1}, {2, 1}});
    // The finger stays down, so the rope can be looked at halfway through the drag, before it is
    // tied or taken back.
    Gesture({-2, 1}, {{0, 0}}, 6, false);
    Play();
    RopeBehaviour* rope = Selector()->CurrentlyControlledRope();
    ASSERT_NE(rope, nullptr) << "the press on the anchor spawned a rope";
    EXPECT_EQ(Anchor(0)->ConnectedRope(), rope);
    EXPECT_EQ(rope->StartPoint()->Parent(), &Anchor(0)->GetTransform());
    EXPECT_NEAR(Vec3::Distance(rope->StartPoint()->Position(), Anchor(0)->GetTransform().Position()), 0, 1e-4);
    EXPECT_NEAR(rope->EndPoint()->Position().x, 0, 0.05) << "the free end follows the finger";
    EXPECT_NEAR(rope->EndPoint()->Position().y, 0, 0.05);
    EXPECT_NEAR(rope->Cursor()->TargetLength(), Vec3::Distance({-2, 1, 0}, {0, 0, 0}), 0.05)
        << "as long as from the anchor to the finger";

    // Goes on with the same drag by hand, since Gesture would begin with a new press. Step 3 of 6,
    // for example, aims at {1, 0.5}, and step 6 is exactly the second anchor.
    for (int i = 1; i <= 6; ++i) ScriptedInput::MoveTo(Screen(Vec2{0, 0} + (Vec2{2, 1} - Vec2{0, 0}) * (i / 6.0f)));
    ScriptedInput::Release();
    Play();
    EXPECT_EQ(connections, 1);
    EXPECT_TRUE(log.Contains(LogChannel::Warning, "ConnectRope"));
    EXPECT_EQ(Selector()->CurrentlyControlledRope(), nullptr);
    EXPECT_EQ(Anchor(1)->ConnectedRope(), rope);
    // Being tied means that the end point becomes a child of the anchor, as the start point did at
    // the press.
    EXPECT_EQ(rope->EndPoint()->Parent(), &Anchor(1)->GetTransform());
    EXPECT_FALSE(rope->FollowsPointer());
    EXPECT_EQ(Generator()->GetLeftOverRopeCount(), 2);
}

TEST_F(RopeDrawingTest, BudgetOfTwoReleasesOneSecondAfterTheSecondTieAndThenIsOutOfRope) {
    // Four anchors for the two ties, and a fifth that stays free for the attempt without any rope
    // left.
    MakeLevel(2, {{-2, 2}, {2, 2}, {-2, -1}, {2, -1}, {0, 0.5f}});
    Tie(0, 1);
    // Longer than the 1 s delay, so a release wrongly started by the first tie would show here.
    RunFor(1.5);
    EXPECT_EQ(releases, 0) << "rope left: no release";
    Tie(2, 3);
    EXPECT_EQ(Generator()->GetLeftOverRopeCount(), 0);
    // Tie has already run two frames after the release of the finger, so the two checks fall
    // roughly 0.93 s and 1.13 s after the tie, on either side of the 1 s delay.
    RunFor(0.9);
    EXPECT_EQ(releases, 0);
    RunFor(0.2);
    EXPECT_EQ(releases, 1) << "the release phase began 1 s after the tie";
    EXPECT_FALSE(InputController::Instance()->Active()) << "input is off in the release";

    // The release phase switched input off. Without switching it on again the press would be
    // dropped for that reason, and the empty budget would not be tested.
    InputOn();
    Gesture({0, 0.5f}, {{1, 0}});
    Play();
    EXPECT_TRUE(log.Contains(LogChannel::Warning, "Out Of Rope"));
    EXPECT_EQ(Anchor(4)->ConnectedRope(), nullptr);
    EXPECT_EQ(LivingRopes().size(), 2u);
}

TEST_F(RopeDrawingTest, ARopeDroppedOnItsOwnStartOrOnAnOccupiedAnchorIsTakenBack) {
    MakeLevel(3, {{-2, 1}, {2, 1}, {0, -2}});
    Tie(0, 1);
    ASSERT_EQ(Generator()->GetLeftOverRopeCount(), 2);
    struct Case {
        const char* name;
        Vec2 dropAt;
    } cases[] = {{"own start anchor", {0, -2}}, {"anchor holding a rope", {2, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases start at the free anchor 2 and pass through the middle, so the drag leaves
        // the start anchor before it comes back to it in the first case.
        Gesture({0, -2}, {{0, 0}, c.dropAt});
        Play();
        EXPECT_EQ(Generator()->GetLeftOverRopeCount(), 2) << "the budget regained the rope";
        EXPECT_EQ(Anchor(2)->ConnectedRope(), nullptr) << "the start anchor is free again";
        EXPECT_EQ(LivingRopes().size(), 1u);
        EXPECT_EQ(Anchor(1)->ConnectedRope(), Anchor(0)->ConnectedRope()) << "the tied rope is untouched";
        // Time for the refused rope to reel in before the next case presses the same anchor.
        RunFor(2.0);
    }
    EXPECT_EQ(connections, 1);
}

TEST_F(RopeDrawingTest, ARopeReleasedOverEmptySpaceGivesItsPlaceBackAtTheReleaseAndThenShrinksAway) {
    MakeLevel(3, {{-2, 1}, {2, 1}});
    Gesture({-2, 1}, {{0, -1}}, 6, false);
    Play();
    RopeBehaviour* rope = Selector()->CurrentlyControlledRope();
    ASSERT_NE(rope, nullptr);
    EXPECT_EQ(Generator()->GetLeftOverRopeCount(), 2);
    // The raw pointer must not be used once the rope is gone. The reference turns false then,
    // which makes the end of the rope something the test can ask about.
    ObjectRef<RopeBehaviour> ref(rope);
    ScriptedInput::Release();
    // No extra frames: the checks see the state of the release itself, before the reeling in has
    // had time to finish.
    Play(0);
    EXPECT_EQ(Generator()->GetLeftOverRopeCount(), 3) << "at the release";
    ASSERT_TRUE(ref) << "still there, reeling in";
    EXPECT_TRUE(rope->IsDespawning());
    EXPECT_FALSE(rope->EndPoint()->GetSceneObject().ActiveSelf()) << "the free end let go";
    EXPECT_EQ(Anchor(0)->ConnectedRope(), nullptr);
    RunFor(3.0);
    EXPECT_FALSE(ref) << "gone once reeled in";
}

TEST_F(RopeDrawingTest, APressOnAnOccupiedAnchorIsRefusedWithItsWarning) {
    MakeLevel(3, {{-2, 1}, {2, 1}});
    Tie(0, 1);
    for (int a : {0, 1}) {
        SCOPED_TRACE(a);
        // The log still holds the messages of the tie's own drag and, in the second round, the
        // warning of the first. Without clearing it, one check would fail and the other would pass
        // for the wrong reason.
        log.Clear();
        Vec3 p = Anchor(a)->GetTransform().Position();
        Gesture({p.x, p.y}, {{0, -2}});
        Play();
        EXPECT_TRUE(log.Contains(LogChannel::Warning, "Already has Connected Rope"));
        EXPECT_FALSE(log.Contains("StartRopeDrag"));
        EXPECT_EQ(LivingRopes().size(), 1u);
        EXPECT_EQ(Generator()->GetLeftOverRopeCount(), 2);
        EXPECT_EQ(cutsStarted, 0) << "nor a cut";
    }
}

TEST_F(RopeDrawingTest, APressOnAnAnchorLayerColliderWithoutAnAnchorDoesNothing) {
    MakeLevel(3, {{-2, 1}, {2, 1}});
    // The press lands on the level's "Bare Anchor Collider", which is on the anchor layer but has
    // no RopePointBehaviour. The drag then ends on a real anchor, which must not make up for the
    // missing start: neither a rope nor a cut may begin.
    Gesture({0, 4}, {{-2, 1}});
    Play();
    EXPECT_EQ(cutsStarted, 0);
    EXPECT_TRUE(LivingRopes().empty());
    EXPECT_EQ(Selector()->CurrentlyRopePoint(), nullptr);
    EXPECT_FALSE(Cutter()->EnableCutting());
    EXPECT_EQ(Generator()->GetLeftOverRopeCount(), 3);
}

TEST_F(RopeDrawingTest, OnlyAFreeAnchorUnderTheFingerPulses) {
    MakeLevel(3, {{-2, 1}, {2, 1}, {0, -2}, {2, -2}});
    Tie(0, 1);
    // Lets a pulse left from the tying drag run out: 40 frames are about 0.67 s, and a pulse lasts
    // 0.5 s.
    Frames(40);
    for (int i = 0; i < 4; ++i) ASSERT_FALSE(Anchor(i)->IsPulsing()) << i;
    // Over the occupied anchor 1, then over the free anchor 3, holding there.
    Gesture({0, -2}, {{2, 1}}, 6, false);
    Play(0);
    EXPECT_FALSE(Anchor(1)->IsPulsing()) << "it holds a rope";
    EXPECT_NEAR(Anchor(1)->Circle()->LocalScale().x, Anchor(1)->CircleScale().x, 1e-4);
    EXPECT_FALSE(Anchor(2)->IsPulsing()) << "the start anchor holds the dragged rope";
    for (int i = 1; i <= 6; ++i) ScriptedInput::MoveTo(Screen(Vec2{2, 1} + (Vec2{2, -2} - Vec2{2, 1}) * (i / 6.0f)));
    // One more small step while already over anchor 3, since the ring reacts to drag steps.
    ScriptedInput::MoveTo(Screen({2.05f, -2}));
    Play(0);
    EXPECT_TRUE(Anchor(3)->IsPulsing());
    Frames(12);  // 0.2 s: growing towards three times its size
    EXPECT_GT(Anchor(3)->Circle()->LocalScale().x, 2.0f * Anchor(3)->CircleScale().x);
    ScriptedInput::Release();
    Play();
}

TEST_F(RopeDrawingTest, DraggingOverAFreeAnchorEveryFrameKeepsItsRingGrowingToFullSize) {
    MakeLevel(3, {{-2, 1}, {2, 1}});
    Gesture({-2, 1}, {{2.05f, 1}}, 6, false);
    Play(0);
    RopePointBehaviour* target = Anchor(1);
    ASSERT_NE(Selector()->CurrentlyControlledRope(), nullptr);
    const float small = target->CircleScale().x;
    // One drag step a frame for a second, wiggling over the anchor: every step restarts the pulse.
    std::vector<float> scales;
    for (int i = 0; i < 60; ++i) {
        // The target alternates between 1.95 and 2.05, both over the anchor, so that the pointer
        // really moves in each frame and gives a drag step.
        ScriptedInput::MoveTo(Screen({i % 2 ? 2.05f : 1.95f, 1}));
        Frames(1);
        scales.push_back(target->Circle()->LocalScale().x);
    }
    // Growing must never go backwards, even though a new pulse begins at each step. The small
    // tolerance is for rounding once the ring is at full size.
    for (std::size_t i = 1; i < scales.size(); ++i)
        ASSERT_GE(scales[i], scales[i - 1] - 1e-5f) << "the ring shrank at frame " << i;
    EXPECT_GT(scales[0], small) << "it grows from the first drag step on";
    EXPECT_NEAR(scales.back(), RopePointBehaviour::PulseScale * small, 0.02f * small);
    // The finger rests: the last pulse runs out and the ring is back at its own size.
    Frames(40);
    EXPECT_FALSE(target->IsPulsing());
    EXPECT_NEAR(target->Circle()->LocalScale().x, small, 1e-4f);
    ScriptedInput::Release();
    Play();
}

TEST_F(RopeDrawingTest, ADragStepWhileTheRingGrowsRestartsTheGrowthFromWhereItStands) {
    MakeLevel(3, {{-2, 1}, {2, 1}});
    // Stops at x = 1.5, short of the anchor at 2, so the ring is still at rest and the first step
    // over it is known exactly.
    Gesture({-2, 1}, {{1.5f, 1}}, 6, false);
    Play(0);
    RopePointBehaviour* target = Anchor(1);
    ASSERT_FALSE(target->IsPulsing());
    const float small = target->CircleScale().x;
    // A drag step over the anchor, another 0.1 s later (six frames), then the finger rests.
    std::vector<float> scales;
    auto frame = [&] {
        Frames(1);
        scales.push_back(target->Circle()->LocalScale().x);
    };
    ScriptedInput::MoveTo(Screen({2.0f, 1}));
    frame();
    for (int i = 0; i < 5; ++i) frame();
    ScriptedInput::MoveTo(Screen({2.05f, 1}));
    frame();  // scales[6]: the frame of the second step
    for (int i = 0; i < 40; ++i) frame();
    // max_element gives the first of equal values, so this is the frame in which the ring first
    // reaches its full size.
    const std::size_t peak = std::max_element(scales.begin(), scales.end()) - scales.begin();
    // The growth lasts 0.25 s (15 frames) from the second step, not from the first.
    EXPECT_EQ(peak, 6u + 14u);
    EXPECT_NEAR(scales[peak], RopePointBehaviour::PulseScale * small, 1e-3f * small);
    EXPECT_LT(scales[5], scales[6]) << "the restart goes on growing from where the ring stood";
    EXPECT_NEAR(scales[6 + 29], small, 1e-3f * small);  // and shrinks back over the next 0.25 s
    EXPECT_FALSE(target->IsPulsing());
    ScriptedInput::Release();
    Play();
}

TEST_F(RopeDrawingTest, TheDragRayIgnoresEverythingButTheInputWall) {
    MakeLevel(3, {{-2, 1}, {2, 1}});
    // Through the blocker (a collider in front of the wall, on another layer) and then off the
    // wall (it ends at y = -5).
    Gesture({-2, 1}, {{0, -4}}, 6, false);
    Play();
    RopeBehaviour* rope = Selector()->CurrentlyControlledRope();
    ASSERT_NE(rope, nullptr);
    // The wall is 0.02 thick around z = 0, while the blocker stands at z = -2, so the depth tells
    // which of the two was hit.
    EXPECT_GT(rope->EndPoint()->Position().z, -0.05f) << "on the wall, not on the blocker in front of it";
    EXPECT_NEAR(rope->EndPoint()->Position().y, -4, 0.05);
    // Steps of 0.4 aim at y = -4.4, -4.8, -5.2 and -5.6. The last one on the wall is -4.8, which
    // lies between the two bounds below. Its ray passes the blocker's plane at y = -3.84, inside
    // the blocker, so an end point placed there would fail the second bound.
    for (int i = 1; i <= 4; ++i) ScriptedInput::MoveTo(Screen(Vec2{0, -4} + (Vec2{0, -5.6f} - Vec2{0, -4}) * (i / 4.0f)));
    Play();
    EXPECT_GT(rope->EndPoint()->Position().y, -5.01f) << "off the wall the end stays where it was";
    EXPECT_LT(rope->EndPoint()->Position().y, -4.5f) << "after following the finger to the wall's edge";
    ScriptedInput::Release();
    Play();
}

}  // namespace
}  // namespace RopeTests
