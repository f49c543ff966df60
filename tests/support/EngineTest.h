// Test fixture: a clean world and a frame loop on a manual clock, with the console log off.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/time/FrameLoop.h"
#include "engine/time/Time.h"

namespace TestSupport {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs `n` frames of `dt` seconds of real time each.
    void Frames(int n, double dt = 1.0 / 60.0) { Engine::FrameLoop::Main().Step(dt, n); }
    // Runs frames of `dt` until `seconds` of real time have passed.
    void RunFor(double seconds, double dt = 1.0 / 60.0) { Engine::FrameLoop::Main().RunFor(seconds, dt); }
    Engine::ManualClock& Clock() { return *_clock; }

private:
    Engine::ManualClock* _clock = nullptr;
};

}  // namespace TestSupport
