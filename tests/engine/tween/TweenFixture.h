// Fixture for tween tests: the engine test fixture with every tween killed between tests.
#pragma once

#include "engine/core/World.h"
#include "engine/tween/Tween.h"
#include "tests/support/EngineTest.h"

class TweenTest : public TestSupport::EngineTest {
protected:
    void TearDown() override {
        Engine::Tweens::Clear();
        Engine::Time::SetTimeScale(1.0f);
        EngineTest::TearDown();
    }
    // Frames of 1/64 s: exact in binary, so sample times land exactly.
    static constexpr double kDt = 1.0 / 64.0;
    void Play(double seconds) { RunFor(seconds, kDt); }
    Engine::Transform& NewTransform(const char* name = "t") {
        return Engine::SceneObject::Create(name)->GetTransform();
    }
};
