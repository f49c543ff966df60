#include "tests/support/EngineTest.h"

namespace TestSupport {

void EngineTest::SetUp() {
    Engine::Log::SetConsoleEnabled(false);
    Engine::World::Reset();
    _clock = &Engine::FrameLoop::Main().UseManualClock();
}

void EngineTest::TearDown() {
    Engine::World::Reset();
    Engine::FrameLoop::Main().Reset();
}

}  // namespace TestSupport
