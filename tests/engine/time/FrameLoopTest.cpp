#include <gtest/gtest.h>

#include "tests/support/EngineTest.h"

using namespace Engine;

class FrameLoopTest : public TestSupport::EngineTest {};

TEST_F(FrameLoopTest, ScaledTimeFollowsTheScaleAndLongFramesAreClipped) {
    Time::SetTimeScale(0.5f);
    Frames(10, 0.1);
    EXPECT_NEAR(Time::ScaledTime(), 0.5, 1e-9);
    EXPECT_NEAR(Time::UnscaledTime(), 1.0, 1e-9);
    EXPECT_NEAR(Time::RealtimeSinceStartup(), 1.0, 1e-9);
    EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.05f);
    EXPECT_FLOAT_EQ(Time::UnscaledDeltaTime(), 0.1f);
    Time::SetTimeScale(1);
    Frames(1, 2.0);
    EXPECT_NEAR(Time::DeltaTime(), Time::MaximumDeltaTime(), 1e-6);
    EXPECT_EQ(Time::FrameCount(), 11);
}

TEST_F(FrameLoopTest, FixedStepsMatchScaledTimeAndStopAtScaleZero) {
    int steps = 0;
    auto sys = FrameLoop::Main().AddSystem(FramePhase::FixedStep, [&] {
        ++steps;
        EXPECT_TRUE(Time::InFixedTimeStep());
        EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.02f);
    });
    Frames(60, 1.0 / 60.0);  // one second
    EXPECT_EQ(steps, 50);
    Time::SetTimeScale(0);
    Frames(60, 1.0 / 60.0);
    EXPECT_EQ(steps, 50);
    Time::SetTimeScale(0.1f);
    Frames(100, 0.02);  // two seconds real, 0.2 s scaled
    EXPECT_EQ(steps, 60);
}

namespace {
Routine EveryFrame(int& steps) {
    while (true) {
        ++steps;
        co_yield nullptr;
    }
}
Routine AfterRealtime(double seconds, bool& done) {
    co_yield WaitForSecondsRealtime(seconds);
    done = true;
}
}  // namespace

TEST_F(FrameLoopTest, StartingTheClockAfterLoadingKeepsTheTasksStartedWhileLoading) {
    // "Loading": tasks start before the first frame, then the scene takes 3 s to open.
    int steps = 0;
    bool waited = false;
    auto counter = FrameLoop::Main().Tasks().Start(EveryFrame(steps));
    FrameLoop::Main().Tasks().Start(AfterRealtime(5, waited));
    Time::SetTimeScale(0.5f);  // set by the scene while it loads
    Clock().Advance(3);
    FrameLoop::Main().StartClock();

    Frames(1, 0.1);
    EXPECT_TRUE(counter.Running());
    EXPECT_EQ(steps, 2);
    // The load is not one long first frame, and what the scene set stays.
    EXPECT_FLOAT_EQ(Time::UnscaledDeltaTime(), 0.1f);
    EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.05f);
    EXPECT_FLOAT_EQ(Time::TimeScale(), 0.5f);
    // A real-time wait counts from its start: 3 s of loading and 1.9 s of frames are not 5 s.
    Frames(19, 0.1);
    EXPECT_FALSE(waited);
    Frames(2, 0.1);
    EXPECT_TRUE(waited);
}
