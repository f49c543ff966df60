/*
 * Drives single tweens through the real frame loop and checks their values, callbacks and
 * lifetime. A test starts a tween on a transform or on a local variable reached through a getter
 * and a setter, plays a stretch of time in 1/64 s frames, and compares the result with a value
 * worked out from the curve. Loops, delays, time scales and killing come first, then the special
 * kinds such as punches, rotations, fades and paths. The last tests cover destroyed targets and
 * tweens that are started or killed while a frame runs. Callbacks capture locals by reference, so
 * a tween must not outlive the variables it uses while frames still run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/platform/Log.h"
#include "tests/engine/tween/TweenFixture.h"

using namespace Engine;

namespace {
// Compares axis by axis, so a failure shows which component is off.
void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

// Out-quad at half time is 1 - 0.5 * 0.5 = 0.75, hence 7.5 of 10. The end is compared exactly, so
// the last write must be the end value itself and not a rounded interpolation. One second of 1/64
// s frames gives 64 updates, the finishing frame included.
TEST_F(TweenTest, DefaultEasingIsOutQuadAndTheTweenEndsExactlyAtItsEndValue) {
    float v = 0;
    int updates = 0, completes = 0;
    Tweens::To([&] { return v; }, [&](float x) { v = x; }, 10.0f, 1.0f)
        .OnUpdate([&] { ++updates; })
        .OnComplete([&] { ++completes; });
    Frames(0);
    EXPECT_EQ(v, 0.0f);  // nothing happens before the first frame
    Play(0.5);
    EXPECT_NEAR(v, 7.5f, 1e-4f);
    Play(0.5);
    EXPECT_EQ(v, 10.0f);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(updates, 64);
    Play(0.5);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

// Each expected value is the curve at 0.5 times the distance of 10, such as 0.765625 * 10 for
// out-bounce. In-back shows that a tween may leave the range between its start and end.
TEST_F(TweenTest, EasedTweenFollowsItsCurveThroughTheFrameLoop) {
    struct Case {
        Ease ease;
        float atHalf;
    };
    for (Case c : {Case{Ease::Linear, 5.0f}, Case{Ease::InCubic, 1.25f}, Case{Ease::OutBounce, 7.65625f},
                   Case{Ease::InBack, -0.876975f}}) {
        SCOPED_TRACE(std::string(Easing::Name(c.ease)));
        float v = 0;
        Tweens::To([&] { return v; }, [&](float x) { v = x; }, 10.0f, 2.0f).SetEase(c.ease);
        Play(1.0);
        EXPECT_NEAR(v, c.atHalf, 1e-4f);
        Play(1.0);
        EXPECT_EQ(v, 10.0f);
    }
}

// Three yoyo cycles run 0 to 1, 1 to 0 and 0 to 1, so an odd count ends at the end value. Each
// cycle raises a step, the last one included, but completion comes once.
TEST_F(TweenTest, YoyoLoopOfThreeGoesThereBackAndThereAgain) {
    float v = 0;
    int steps = 0, completes = 0;
    auto t = Tweens::To([&] { return v; }, [&](float x) { v = x; }, 1.0f, 1.0f)
                 .SetEase(Ease::Linear)
                 .SetLoops(3, LoopType::Yoyo)
                 .OnStepComplete([&] { ++steps; })
                 .OnComplete([&] { ++completes; });
    Play(0.5);
    EXPECT_NEAR(v, 0.5f, 1e-5f);
    Play(0.75);  // 1.25 s: a quarter into the way back
    EXPECT_NEAR(v, 0.75f, 1e-5f);
    EXPECT_EQ(steps, 1);
    Play(0.75);  // 2.0 s: back at the start
    EXPECT_NEAR(v, 0.0f, 1e-5f);
    Play(0.25);
    EXPECT_NEAR(v, 0.25f, 1e-5f);
    EXPECT_TRUE(t.IsActive());
    Play(0.75);
    EXPECT_EQ(v, 1.0f);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(completes, 1);
    EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenTest, EndlessRestartStartsOverEveryCycleUntilKilled) {
    Transform& tr = NewTransform();
    tr.SetLocalPosition({10, 0, 0});
    int steps = 0, completes = 0;
    auto t = Tweens::LocalMove(tr, {20, 0, 0}, 1.0f)
                 .SetEase(Ease::Linear)
                 .SetLoops(-1)
                 .OnStepComplete([&] { ++steps; })
                 .OnComplete([&] { ++completes; });
    // A quarter into the third cycle gives 10 + 0.25 * 10 = 12.5. The start of 10 is kept from the
    // first cycle; reading it again at 20 would leave the object standing still.
    Play(2.25);
    ExpectNear(tr.LocalPosition(), {12.5f, 0, 0});
    EXPECT_EQ(steps, 2);
    // 9.75 s in all: nine finished cycles and three quarters of the tenth, which is 17.5.
    Play(7.5);
    ExpectNear(tr.LocalPosition(), {17.5f, 0, 0});
    EXPECT_EQ(steps, 9);
    EXPECT_EQ(completes, 0);
    EXPECT_TRUE(t.IsActive());
    EXPECT_TRUE(Tweens::IsTweening(&tr));
    // A plain kill leaves the object where it stands.
    t.Kill();
    EXPECT_FALSE(t.IsActive());
    ExpectNear(tr.LocalPosition(), {17.5f, 0, 0});
}

// Each cycle adds the distance of the first one, 3 - 1 = 2, so the cycles run 1 to 3, 3 to 5 and 5
// to 7. At 1.5 s the second is half done, at 4.
TEST_F(TweenTest, IncrementalLoopsContinueFromTheLastEnd) {
    float v = 1;
    Tweens::To([&] { return v; }, [&](float x) { v = x; }, 3.0f, 1.0f)
        .SetEase(Ease::Linear)
        .SetLoops(3, LoopType::Incremental);
    Play(1.5);
    EXPECT_NEAR(v, 4.0f, 1e-5f);
    Play(1.5);
    EXPECT_EQ(v, 7.0f);
}

// The scaled tween covers real time multiplied by the scale: at 0.25 it stands at 0.125 after half
// a second, and at 0 it never leaves its start.
TEST_F(TweenTest, RealTimeTweenIgnoresTheTimeScaleWhileAScaledOneFollowsIt) {
    for (float scale : {0.25f, 0.0f}) {
        SCOPED_TRACE(scale);
        Time::SetTimeScale(scale);
        float real = 0, scaled = 0;
        Tweens::To([&] { return real; }, [&](float x) { real = x; }, 1.0f, 1.0f)
            .SetEase(Ease::Linear)
            .SetUpdate(true);
        Tweens::To([&] { return scaled; }, [&](float x) { scaled = x; }, 1.0f, 1.0f).SetEase(Ease::Linear);
        Play(0.5);
        EXPECT_NEAR(real, 0.5f, 1e-5f);
        EXPECT_NEAR(scaled, 0.5f * scale, 1e-5f);
        Play(0.5);
        EXPECT_EQ(real, 1.0f);
        EXPECT_NEAR(scaled, scale, 1e-5f);
        // The scaled tween is still running here and its accessors refer to locals of this loop
        // pass, so it has to go before the next pass plays frames.
        Tweens::KillAll();
    }
}

TEST_F(TweenTest, DelayHoldsTheStartAndTheStartValueIsReadWhenItEnds) {
    float v = 0;
    bool started = false;
    Tweens::To([&] { return v; }, [&](float x) { v = x; }, 10.0f, 1.0f)
        .SetEase(Ease::Linear)
        .SetDelay(0.5f)
        .OnStart([&] { started = true; });
    Play(0.25);
    EXPECT_FALSE(started);
    EXPECT_EQ(v, 0.0f);
    // With the start read as the delay ends, the tween runs from 6 to 10 and stands at 8 half way;
    // a start read at creation would give 5.
    v = 6.0f;  // changed while the delay runs
    Play(0.25);
    EXPECT_TRUE(started);
    EXPECT_NEAR(v, 6.0f, 1e-5f);
    Play(0.5);
    EXPECT_NEAR(v, 8.0f, 1e-5f);
    Play(0.5);
    EXPECT_EQ(v, 10.0f);
}

TEST_F(TweenTest, KillWithCompletionJumpsToTheEndAndCompletesOnce) {
    struct Case {
        bool complete;
        int loops;
        LoopType type;
        float expected;
    };
    // Completion goes to where the last cycle would end: a yoyo of two cycles ends back at 0. An
    // endless tween has no last cycle and takes the end of a single one.
    for (Case c : {Case{true, 1, LoopType::Restart, 10.0f}, Case{true, 2, LoopType::Yoyo, 0.0f},
                   Case{true, -1, LoopType::Restart, 10.0f}, Case{false, 1, LoopType::Restart, 5.0f}}) {
        SCOPED_TRACE(testing::Message() << "complete " << c.complete << " loops " << c.loops);
        float v = 0;
        int completes = 0, kills = 0;
        auto t = Tweens::To([&] { return v; }, [&](float x) { v = x; }, 10.0f, 1.0f)
                     .SetEase(Ease::Linear)
                     .SetLoops(c.loops, c.type)
                     .OnComplete([&] { ++completes; })
                     .OnKill([&] { ++kills; });
        Play(0.5);
        t.Kill(c.complete);
        EXPECT_NEAR(v, c.expected, 1e-5f);
        EXPECT_EQ(completes, c.complete ? 1 : 0);
        // OnKill runs once whether or not the kill completes the tween.
        EXPECT_EQ(kills, 1);
        t.Kill(true);  // a dead handle does nothing
        Play(1.0);
        EXPECT_NEAR(v, c.expected, 1e-5f);
        EXPECT_EQ(completes, c.complete ? 1 : 0);
        EXPECT_EQ(kills, 1);
    }
}

// The delay has 1.5 s left, so the tween has not read its start value yet. Completing must still
// work from there, and it returns the number of tweens completed.
TEST_F(TweenTest, CompletingATweenStillInItsDelayReadsItsStartAndEnds) {
    Transform& tr = NewTransform();
    int completes = 0;
    Tweens::Scale(tr, 2.0f, 1.0f).SetDelay(2.0f).OnComplete([&] { ++completes; });
    Play(0.5);
    EXPECT_EQ(Tweens::Complete(&tr), 1);
    ExpectNear(tr.LocalScale(), {2, 2, 2});
    EXPECT_EQ(completes, 1);
}

TEST_F(TweenTest, KillByTargetStopsOnlyThatTargetsTweensIncludingSequencesHoldingOne) {
    Transform& a = NewTransform("a");
    Transform& b = NewTransform("b");
    Tweens::Scale(a, 2.0f, 1.0f);
    Tweens::LocalMove(a, {5, 0, 0}, 1.0f);
    // This sequence holds a part for each transform. Killing by a takes the whole sequence, so the
    // scale of b goes with it, while the separate move of b plays on.
    Tweens::NewSequence().Append(Tweens::Rotate(a, {0, 0, 90}, 1.0f)).Append(Tweens::Scale(b, 3.0f, 1.0f));
    Tweens::LocalMove(b, {1, 0, 0}, 1.0f).SetEase(Ease::Linear);
    Play(0.5);
    EXPECT_TRUE(Tweens::IsTweening(&a));
    // Three are counted: the scale, the move and the sequence, which counts as one.
    EXPECT_EQ(Tweens::Kill(&a), 3);
    EXPECT_FALSE(Tweens::IsTweening(&a));
    EXPECT_TRUE(Tweens::IsTweening(&b));
    Vec3 scaleA = a.LocalScale();
    Play(0.5);
    EXPECT_EQ(a.LocalScale(), scaleA);
    ExpectNear(b.LocalPosition(), {1, 0, 0});
    EXPECT_EQ(Tweens::Kill(&a), 0);
    // The move of b has ended by itself after its full second, and its scale went with the
    // sequence, so nothing is left.
    EXPECT_FALSE(Tweens::IsTweening(&b));
}

// The address serves only as an identity to find and kill the tween by; reading and writing go
// through the two accessors.
TEST_F(TweenTest, KeyTargetsWorkForValuesOutsideTheEngine) {
    struct Gauge {
        Vec2 pos;
    } gauge;
    Tweens::AnchorPos(
        TweenTarget::Key(&gauge), [&] { return gauge.pos; }, [&](Vec2 p) { gauge.pos = p; }, {100, 0}, 0.6f);
    Play(0.1);
    EXPECT_TRUE(Tweens::IsTweening(TweenTarget::Key(&gauge)));
    EXPECT_EQ(Tweens::Kill(TweenTarget::Key(&gauge)), 1);
    EXPECT_FALSE(Tweens::IsTweening(TweenTarget::Key(&gauge)));
}

TEST_F(TweenTest, PunchSwingsAwayAndReturnsExactlyToTheStart) {
    struct Case {
        int vibrato;
        float elasticity;
    };
    for (Case c : {Case{0, 0.0f}, Case{10, 1.0f}, Case{4, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << "vibrato " << c.vibrato << " elasticity " << c.elasticity);
        Transform& tr = NewTransform();
        tr.SetLocalScale({2, 2, 2});
        float highest = 2, lowest = 2;
        // The extremes are gathered during play, because the end value equals the start and would
        // look the same if nothing had moved.
        Tweens::PunchScale(tr, {1.25f, 1.25f, 1.25f}, 0.5f, c.vibrato, c.elasticity).OnUpdate([&] {
            highest = std::max(highest, tr.LocalScale().x);
            lowest = std::min(lowest, tr.LocalScale().x);
        });
        Play(0.5);
        EXPECT_EQ(tr.LocalScale(), Vec3(2, 2, 2));
        EXPECT_GT(highest, 2.0f + 1.25f * 0.5f);
        EXPECT_LE(highest, 2.0f + 1.25f + 1e-4f);
        // Without elasticity the punch stays on its own side and never drops below 2; with it the
        // scale must swing through to the other side by more than 0.1.
        if (c.elasticity == 0.0f) EXPECT_GE(lowest, 2.0f - 1e-5f);
        else EXPECT_LT(lowest, 2.0f - 0.1f);
        EXPECT_FALSE(Tweens::IsTweening(&tr));
    }
}

// Two punches share one transform and may touch only their own property. Both must restore the
// start exactly, also from a start that is neither zero nor identity. Adding 2 to y measures the
// distance from the start at -2.
TEST_F(TweenTest, PositionAndRotationPunchesComeBackToTheirStart) {
    Transform& tr = NewTransform();
    tr.SetLocalPosition({3.5f, -2, 0});
    tr.SetLocalRotation(Quat::Euler(0, 0, 30));
    const Quat startRotation = tr.LocalRotation();
    float furthest = 0, turned = 0;
    Tweens::PunchPosition(tr, {0, 40, 0}, 0.5f, 6, 0.7f).OnUpdate([&] {
        furthest = std::max(furthest, std::fabs(tr.LocalPosition().y + 2));
    });
    Tweens::PunchRotation(tr, {0, 0, 20}, 0.5f).OnUpdate([&] {
        turned = std::max(turned, Quat::Angle(tr.LocalRotation(), startRotation));
    });
    Play(0.5);
    EXPECT_GT(furthest, 20.0f);
    EXPECT_GT(turned, 10.0f);
    EXPECT_EQ(tr.LocalPosition(), Vec3(3.5f, -2, 0));
    EXPECT_EQ(tr.LocalRotation(), startRotation);
}

// An empty getter or setter throws when the tween is made and not later in a frame, where the
// caller would be hard to find. The final count shows that a refused tween leaves nothing
// registered.
TEST_F(TweenTest, MissingAccessorsAreRefusedAtOnce) {
    std::function<float()> none;
    EXPECT_THROW(Tweens::To(none, [](float) {}, 1.0f, 1.0f), std::invalid_argument);
    float fill = 0;
    EXPECT_THROW(Tweens::Fill(TweenTarget::Key(this), [&] { return fill; }, nullptr, 1.0f, 1.0f),
                 std::invalid_argument);
    Color c;
    EXPECT_THROW(Tweens::Fade(TweenTarget::Key(this), nullptr, [&](Color x) { c = x; }, 0.0f, 1.0f),
                 std::invalid_argument);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

// The start of 0.3 snaps too, so the way back ends at 0 and not at 0.3. Two cycles of 0.6 s make
// about 77 frames, which leaves room above the required 60 writes.
TEST_F(TweenTest, SnappingWritesWholeUnitsOnly) {
    Vec2 pos{0.3f, 0};
    std::vector<Vec2> written;
    Tweens::AnchorPos(
        TweenTarget::Key(&pos), [&] { return pos; },
        [&](Vec2 p) {
            pos = p;
            written.push_back(p);
        },
        {-37.0f, 250.0f}, 0.6f, true)
        .SetEase(Ease::Linear)
        .SetLoops(2, LoopType::Yoyo)
        .SetUpdate(UpdateType::Realtime);
    Play(1.2);
    ASSERT_GT(written.size(), 60u);
    // Guards against a tween that jumps between its ends, which would also write whole numbers
    // only.
    bool someBetween = false;
    for (Vec2 p : written) {
        EXPECT_EQ(p.x, std::round(p.x));
        EXPECT_EQ(p.y, std::round(p.y));
        someBetween = someBetween || (p.y > 0 && p.y < 250);
    }
    EXPECT_TRUE(someBetween);
    EXPECT_EQ(written.back(), Vec2(0, 0));  // back at the (snapped) start after the yoyo
}

TEST_F(TweenTest, IntegerTweenCountsInWholeStepsToItsEnd) {
    int value = 2000;
    std::vector<int> shown;
    Tweens::To([&] { return value; }, [&](int v) {
        value = v;
        shown.push_back(v);
    }, 3500, 1.0f)
        .SetEase(Ease::OutCubic)
        .SetUpdate(true);
    Play(1.0);
    // Stops the test before back() is called on an empty vector, which is undefined.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), 3500);
    // Out-cubic never turns back, so rounding to whole numbers must not make the counter step down
    // either.
    for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_GE(shown[i], shown[i - 1]);
}

TEST_F(TweenTest, RotationBeyond360CountsWholeTurnsWhileFastTakesTheShortWay) {
    Transform& spin = NewTransform("spin");
    Transform& fast = NewTransform("fast");
    // 720 degrees in 2 s is 360 a second, so the angle is 90 after 0.25 s and again at 1.25 s, one
    // turn later. Interpolating between the two end orientations alone would show no movement, as
    // 720 degrees equals none.
    Tweens::LocalRotate(spin, {0, 0, 720}, 2.0f, RotateMode::FastBeyond360).SetEase(Ease::Linear);
    Tweens::LocalRotate(fast, {0, 0, 270}, 2.0f).SetEase(Ease::Linear);
    Play(0.25);
    EXPECT_NEAR(spin.LocalEulerAngles().z, 90.0f, 1e-2f);
    EXPECT_NEAR(fast.LocalEulerAngles().z, 360.0f - 11.25f, 1e-2f);  // -90 degrees the short way
    Play(1.0);  // 450 degrees: into the second turn
    EXPECT_NEAR(spin.LocalEulerAngles().z, 90.0f, 1e-2f);
    Play(0.25);
    EXPECT_NEAR(spin.LocalEulerAngles().z, 180.0f, 1e-2f);
    Play(0.5);
    // Compares orientations, since an Euler angle near zero may just as well read as almost 360.
    EXPECT_LT(Quat::Angle(spin.LocalRotation(), Quat::Identity()), 0.05f);
    EXPECT_NEAR(fast.LocalEulerAngles().z, 270.0f, 1e-2f);
}

TEST_F(TweenTest, EndlessSpinAndShakeFromAGivenStart) {
    Transform& bg = NewTransform();
    Tweens::Rotate(bg, {0, 0, 360}, 5.0f, RotateMode::FastBeyond360).SetEase(Ease::Linear).SetLoops(-1);
    // 360 degrees in 5 s is 72 a second; 6.25 s is 1.25 s into the second turn, which gives 90.
    Play(6.25);
    EXPECT_NEAR(bg.EulerAngles().z, 90.0f, 1e-2f);

    Transform& coin = NewTransform();
    int steps = 0;
    bool done = false;
    Tweens::LocalRotate(coin, {0, 0, -5}, 0.1f, RotateMode::FastBeyond360)
        .From(Vec3{0, 0, 5})
        .SetEase(Ease::Linear)
        .SetLoops(3)
        .OnStepComplete([&] { ++steps; })
        .OnComplete([&] { coin.SetLocalRotation(Quat::Identity()); done = true; });
    EXPECT_NEAR(coin.LocalEulerAngles().z, 5.0f, 1e-3f);  // From shows the start at once
    Play(0.25);
    EXPECT_EQ(steps, 2);
    EXPECT_FALSE(done);
    // Three cycles of 0.1 s end at 0.3 s; this brings the time to 0.3125 s, just past it.
    Play(0.0625);
    EXPECT_TRUE(done);
    EXPECT_EQ(steps, 3);
    // The completion callback resets the rotation, so the tween must not write its own end value
    // after calling it.
    EXPECT_EQ(coin.LocalRotation(), Quat::Identity());
}

TEST_F(TweenTest, FromOfTheWrongKindIsRefusedWithAClearError) {
    Transform& tr = NewTransform();
    auto t = Tweens::Scale(tr, 2.0f, 1.0f);
    try {
        t.From(Color::Red());
        // Reached only when From did not throw, which would otherwise pass unnoticed.
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("Color start value for a value tween of Vec3"), std::string::npos)
            << e.what();
    }
    float v = 0;
    // An int start for a float tween is accepted and converted. It is applied at once, before any
    // frame, and the half way value is 4 + 0.5 * 6 = 7.
    Tweens::To([&] { return v; }, [&](float x) { v = x; }, 10.0f, 1.0f).From(4).SetEase(Ease::Linear);
    EXPECT_EQ(v, 4.0f);
    Play(0.5);
    EXPECT_NEAR(v, 7.0f, 1e-5f);
}

TEST_F(TweenTest, DelayedCallsRunOnRealTimeByDefault) {
    Time::SetTimeScale(0.0f);
    int real = 0, scaled = 0;
    Tweens::DelayedCall(1.0f, [&] { ++real; });
    Tweens::DelayedCall(1.0f, [&] { ++scaled; }, false);
    // 62 frames, two short of the full second, so the call must still be pending.
    Play(0.96875);
    EXPECT_EQ(real, 0);
    Play(0.03125);
    EXPECT_EQ(real, 1);
    Time::SetTimeScale(0.5f);
    // No scaled time has passed so far. At half speed the call needs 2 s of real time, so it is
    // still waiting after 1.96875 s.
    Play(1.96875);
    EXPECT_EQ(scaled, 0);
    Play(0.03125);
    EXPECT_EQ(scaled, 1);
    EXPECT_EQ(real, 1);
    // A delayed call can be killed before it fires.
    auto call = Tweens::DelayedCall(0.5f, [&] { ++real; });
    call.Kill();
    Play(1.0);
    EXPECT_EQ(real, 1);
}

TEST_F(TweenTest, ColourFadeAndFillThroughAccessors) {
    Color c{1, 0.5f, 0, 1};
    float fill = 0;
    Tweens::Color(TweenTarget::Key(&c), [&] { return c; }, [&](Color x) { c = x; }, Color{0, 0.5f, 1, 1}, 1.0f)
        .SetEase(Ease::Linear);
    Tweens::Fill(TweenTarget::Key(&fill), [&] { return fill; }, [&](float f) { fill = f; }, 1.0f, 0.58f)
        .SetEase(Ease::OutBack);
    Play(0.5);
    EXPECT_NEAR(c.r, 0.5f, 1e-5f);
    EXPECT_NEAR(c.b, 0.5f, 1e-5f);
    // At 0.5 of 0.58 s the out-back curve stands at about 1.025, so without the clamp the fill
    // would exceed 1.
    EXPECT_LE(fill, 1.0f);  // clamped although out-back overshoots
    Play(0.5);
    EXPECT_EQ(c, (Color{0, 0.5f, 1, 1}));
    EXPECT_EQ(fill, 1.0f);

    // A fade touches the alpha only, also when the colour changes meanwhile.
    Tweens::Fade(TweenTarget::Key(&c), [&] { return c; }, [&](Color x) { c = x; }, 0.0f, 0.5f)
        .SetEase(Ease::Linear)
        .SetLoops(-1, LoopType::Yoyo);
    Play(0.25);
    // Changed in mid fade: the tween has to combine its alpha with the current colour, as writing
    // back a colour stored at the start would undo this.
    c.r = 0.25f;
    Play(0.25);
    EXPECT_NEAR(c.a, 0.0f, 1e-5f);
    EXPECT_EQ(c.r, 0.25f);
    Play(0.25);
    EXPECT_NEAR(c.a, 0.5f, 1e-4f);
}

// Progress is measured along the length of the path, 3 + 1 = 4 units, and not by the number of
// points. Giving each segment the same time would put the hand at the corner after half a second.
TEST_F(TweenTest, PathMovesAtEvenSpeedThroughItsPoints) {
    Transform& hand = NewTransform();
    hand.SetPosition({0, 0, 0});
    Tweens::Path(hand, {{0, 0, 0}, {3, 0, 0}, {3, 1, 0}}, 1.0f).SetEase(Ease::Linear).SetLoops(-1);
    Play(0.5);  // 2 of 4 units
    ExpectNear(hand.Position(), {2, 0, 0});
    Play(0.375);  // 3.5 units
    ExpectNear(hand.Position(), {3, 0.5f, 0});
    Play(0.375);  // restarted: 1 unit into the second run
    ExpectNear(hand.Position(), {1, 0, 0});
}

TEST_F(TweenTest, ATweenWhoseTargetWasDestroyedStopsSilently) {
    auto* obj = SceneObject::Create("coin");
    Transform& tr = obj->GetTransform();
    int completes = 0, updates = 0, kills = 0;
    auto t = Tweens::Move(tr, {10, 0, 0}, 1.0f)
                 .OnUpdate([&] { ++updates; })
                 .OnComplete([&] { ++completes; })
                 .OnKill([&] { ++kills; });
    // A value tween tied to the object dies with it too, before its setter could run.
    struct Holder {
        Transform* t;
    } holder{&tr};
    // The setter follows a pointer into the object. Passing the transform as the last argument
    // ties the tween to it, so that neither accessor runs once the object is gone.
    Tweens::To([&] { return holder.t->LocalScale().x; },
               [&](float s) { holder.t->SetLocalScale({s, s, s}); }, 3.0f, 1.0f, &tr);
    Play(0.25);
    int seen = updates;
    World::Destroy(obj);
    Play(0.25);  // the first frame deletes the object at its end
    EXPECT_FALSE(t.IsActive());
    EXPECT_FALSE(Tweens::IsTweening(&tr));
    EXPECT_EQ(Tweens::ActiveCount(), 0);
    // The object lives until the end of the frame, so one more update is allowed. Neither
    // completion nor kill callbacks run for a tween that loses its target.
    EXPECT_LE(updates, seen + 1);
    EXPECT_EQ(completes, 0);
    EXPECT_EQ(kills, 0);
    // Plays past the moment at which the move would have ended; a leftover tween would write to a
    // deleted transform here.
    Play(1.0);
}

TEST_F(TweenTest, CallbacksMayKillAndStartTweens) {
    Transform& tr = NewTransform();
    int grown = 0;
    // The ring pulse: grow, and when grown shrink back; restarting kills the running one.
    std::function<void()> pulse = [&] {
        Tweens::Kill(&tr);
        Tweens::Scale(tr, 3.0f, 0.25f).OnComplete([&] {
            ++grown;
            Tweens::Scale(tr, 1.0f, 0.25f);
        });
    };
    pulse();
    Play(0.125);
    // The first growth is killed without completing, so its callback never runs and the count
    // below stays at 1.
    pulse();  // restarts the growth from where it stood
    Play(0.25);
    EXPECT_EQ(grown, 1);
    // The wide tolerance allows for the shrinking tween to move within the frame that starts it:
    // one of its 16 frames covers about 12 percent of 2 units, or 0.24.
    ExpectNear(tr.LocalScale(), {3, 3, 3}, 0.3f);
    Play(0.25);
    ExpectNear(tr.LocalScale(), {1, 1, 1});

    // A tween killing itself from its update stops at once.
    float v = 0;
    int updates = 0;
    Tween self;
    self = Tweens::To([&] { return v; }, [&](float x) { v = x; }, 1.0f, 1.0f).OnUpdate([&] {
        // Completing raises one more update, so this callback is entered again from inside the
        // kill. Testing for exactly 3 keeps that inner call from killing again, and the inner call
        // makes the count 4.
        if (++updates == 3) self.Kill(true);
    });
    Play(0.5);
    EXPECT_EQ(updates, 4);  // the completion's own update
    EXPECT_EQ(v, 1.0f);
}

TEST_F(TweenTest, AnImmediateTweenMadeDuringAFrameMovesInThatFrame) {
    // Made before the frame's tween step, as input handlers and Update calls make them; each
    // frame kills the last one and starts a new one from where it stands.
    struct Case {
        bool immediate;
        bool moves;
    };
    for (Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.immediate ? "immediate" : "default");
        Transform& tr = NewTransform();
        Tween running;
        int made = 0;
        Subscription restart = FrameLoop::Main().AddSystem(FramePhase::PreUpdate, [&] {
            // In the first frame this is still an empty handle, on which Kill does nothing.
            running.Kill();
            running = Tweens::Scale(tr, 3.0f, 0.25f).SetImmediate(c.immediate);
            ++made;
        });
        Frames(1, kDt);
        EXPECT_EQ(tr.LocalScale().x > 1.0f, c.moves) << "in the frame it was made";
        Play(1.0);
        // Dropping the subscription removes the system, so the last tween is no longer replaced
        // and can finish. The system also refers to locals of this loop pass and must not outlive
        // them.
        restart = {};
        // One single frame and then 64 more.
        EXPECT_EQ(made, 65);
        // Each immediate tween lives for one frame and covers about 12 percent of the way left, so
        // after 65 of them less than 0.001 remains.
        if (c.moves) EXPECT_NEAR(tr.LocalScale().x, 3.0f, 0.01f);  // each restart goes on from where it stood
        else EXPECT_EQ(tr.LocalScale().x, 1.0f);                    // every tween is killed before it moves
        // The last one, left alone, plays to its end either way.
        Play(0.3);
        EXPECT_EQ(tr.LocalScale().x, 3.0f);
        Tweens::Clear();
    }
}

// The tween's own time scale of 2 halves its length to 0.5 s of playing time. The pause in the
// middle adds nothing, so it finishes 0.25 s after it resumes.
TEST_F(TweenTest, TimeScaleAndPauseOfOneTween) {
    float v = 0;
    auto t = Tweens::To([&] { return v; }, [&](float x) { v = x; }, 1.0f, 1.0f).SetEase(Ease::Linear).SetTimeScale(2);
    Play(0.25);
    EXPECT_NEAR(v, 0.5f, 1e-5f);
    t.Pause();
    Play(0.25);
    EXPECT_NEAR(v, 0.5f, 1e-5f);
    EXPECT_FALSE(t.IsPlaying());
    t.Play();
    Play(0.25);
    EXPECT_EQ(v, 1.0f);
}
