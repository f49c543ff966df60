/*
 * Drives one frame at a time: Tick reads the clock, writes the shared Time state, then runs
 * components, phase systems and tasks in a fixed order. Scaled time feeds an accumulator that
 * decides how many physics steps a frame gets. Step and RunFor move a manual clock and call Tick,
 * while Reset and StartClock set where the next delta is measured from.
 */
#include "engine/time/FrameLoop.h"

#include <algorithm>

#include "engine/core/World.h"
#include "engine/time/Time.h"

namespace Engine {

FrameLoop& FrameLoop::Main() {
    static FrameLoop loop;
    return loop;
}

FrameLoop::FrameLoop() : _clock(std::make_shared<SystemClock>()) { Reset(); }

void FrameLoop::SetClock(std::shared_ptr<IClock> clock) {
    _clock = std::move(clock);
    Reset();
}

ManualClock& FrameLoop::UseManualClock() {
    auto c = std::make_shared<ManualClock>();
    ManualClock& ref = *c;
    SetClock(c);
    return ref;
}

Subscription FrameLoop::AddSystem(FramePhase phase, std::function<void()> fn) {
    return PhaseEvent(phase).Listen([f = std::move(fn)] { f(); });
}

void FrameLoop::Tick() {
    Time::State& t = Time::Mutable();
    t.clock = _clock.get();
    double now = _clock->Now();
    // A clock that went backwards gives a zero delta, not a negative one.
    double realDelta = std::max(0.0, now - _lastReal);
    _lastReal = now;
    t.nowReal = now;
    t.unscaledDelta = static_cast<float>(realDelta);
    t.unscaledTime += realDelta;
    // Clipped before scaling: with a limit of 1/3 s and a time scale of 2, a 1 s stall yields
    // about 0.667 s.
    double scaled = std::min<double>(realDelta, t.maxDelta) * t.timeScale;
    t.delta = static_cast<float>(scaled);
    t.scaledTime += scaled;
    ++t.frameCount;

    World::RunPendingStarts();
    PhaseEvent(FramePhase::PreUpdate).Raise();

    // The remainder carries over: with a 0.02 s step, two frames of 0.03 s run one step, then two.
    _accumulator += scaled;
    const double fixed = t.fixedDelta;
    // A small tolerance keeps 0.02 s frames from drifting a step behind through rounding.
    while (_accumulator + 1e-9 >= fixed) {
        _accumulator -= fixed;
        t.inFixedStep = true;
        t.fixedTime += fixed;
        World::RunFixedUpdate();
        PhaseEvent(FramePhase::FixedStep).Raise();
        PhaseEvent(FramePhase::AfterFixedStep).Raise();
        // Cleared before tasks resume, so they read the frame's delta and scaled time, not the
        // step's.
        t.inFixedStep = false;
        _tasks.ResumeAfterFixedStep();
        World::RunPendingStarts();
    }
    // The tolerance above can leave a tiny negative remainder.
    if (_accumulator < 0) _accumulator = 0;

    World::RunUpdate();
    _tasks.ResumeFrame();
    PhaseEvent(FramePhase::Update).Raise();
    World::RunLateUpdate();
    PhaseEvent(FramePhase::LateUpdate).Raise();
    PhaseEvent(FramePhase::Render).Raise();
    _tasks.ResumeEndOfFrame();
    PhaseEvent(FramePhase::EndOfFrame).Raise();
    World::ProcessDestroyed();
}

void FrameLoop::Step(double dt, int frames) {
    auto* manual = dynamic_cast<ManualClock*>(_clock.get());
    for (int i = 0; i < frames; ++i) {
        if (manual) manual->Advance(dt);
        Tick();
    }
}

void FrameLoop::RunFor(double seconds, double dt) {
    auto* manual = dynamic_cast<ManualClock*>(_clock.get());
    if (!manual) return;
    // The margin keeps rounding in the summed steps from adding an extra frame.
    double end = manual->Now() + seconds - 1e-9;
    while (manual->Now() < end) {
        manual->Advance(dt);
        Tick();
    }
}

void FrameLoop::StartClock() {
    _lastReal = _clock->Now();
    _accumulator = 0;
}

void FrameLoop::Reset() {
    _tasks.StopAll();
    _accumulator = 0;
    _quit = false;
    Time::Reset();
    // Time::Reset has just cleared this pointer.
    Time::Mutable().clock = _clock.get();
    _lastReal = _clock->Now();
    Time::Mutable().startReal = _lastReal;
    Time::Mutable().nowReal = _lastReal;
}

}  // namespace Engine
