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
