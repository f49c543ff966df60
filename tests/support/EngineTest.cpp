#include "tests/support/EngineTest.h"

#include "engine/tween/Tween.h"

namespace TestSupport {

void EngineTest::SetUp() {
    Engine::Log::SetConsoleEnabled(false);
    Engine::World::Reset();
    _clock = &Engine::FrameLoop::Main().UseManualClock();
}

void EngineTest::TearDown() {
    // Tweens without an object target (delayed calls, value tweens on test locals) must not
    // outlive their test.
    Engine::Tweens::Clear();
    Engine::Tweens::GetDefaults() = Engine::Tweens::Defaults{};  // each test starts from the library's own
    Engine::World::Reset();
    Engine::FrameLoop::Main().Reset();
}

}  // namespace TestSupport
