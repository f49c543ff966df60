// FrameLoop: the player. One call of Tick() runs one frame in this order:
//   1. time: real delta from the clock, scaled delta (clipped to MaximumDeltaTime, times the
//      time scale), frame count;
//   2. Start of components that have not started;
//   3. PreUpdate systems (input events, web-request completions);
//   4. fixed steps, as many as the scaled time allows, each: FixedUpdate of components, the
//      FixedStep systems (physics, ropes), the AfterFixedStep systems (contact callbacks), then
//      tasks waiting for the physics step;
//   5. Update of components, then tasks (next frame, seconds, until, custom waits);
//   6. Update systems (tweens), LateUpdate of components, LateUpdate systems;
//   7. Render systems, then tasks waiting for the end of the frame, EndOfFrame systems;
//   8. destruction of everything Destroy() marked during the frame.
#pragma once

#include <functional>
#include <memory>

#include "engine/core/Event.h"
#include "engine/time/Clock.h"
#include "engine/time/TaskRunner.h"

namespace Engine {

enum class FramePhase { PreUpdate, FixedStep, AfterFixedStep, Update, LateUpdate, Render, EndOfFrame };

class FrameLoop {
public:
    // The loop of the process.
    static FrameLoop& Main();

    FrameLoop();
    void SetClock(std::shared_ptr<IClock> clock);
    // Replaces the clock by a manual one (for tests) and returns it.
    ManualClock& UseManualClock();
    IClock& Clock() { return *_clock; }

    TaskRunner& Tasks() { return _tasks; }
    // Adds a system callback to a phase; it stays while the returned handle lives.
    [[nodiscard]] Subscription AddSystem(FramePhase phase, std::function<void()> fn);

    void Tick();
    // With a manual clock: advances it by `dt` and runs one frame, `frames` times.
    void Step(double dt, int frames = 1);
    // With a manual clock: runs frames of `dt` until `seconds` of real time have passed.
    void RunFor(double seconds, double dt = 1.0 / 60.0);

    bool QuitRequested() const { return _quit; }
    void RequestQuit() { _quit = true; }

    // Starts the frame clock: the first frame's delta counts from now, so time spent before it
    // (opening the scene) is not one long frame. Tasks, the frame count and the time already
    // counted stay as they are; a program calls this once, after loading, before its first Tick.
    void StartClock();

    // A fresh loop for a new run (tests, the solver): stops every task (their owners hear of it,
    // see TaskRunner), zeroes time and takes the clock's current reading as the origin.
    void Reset();

private:
    Event<>& PhaseEvent(FramePhase p) { return _phases[static_cast<int>(p)]; }
    std::shared_ptr<IClock> _clock;
    TaskRunner _tasks;
    Event<> _phases[7];
    double _lastReal = 0;
    double _accumulator = 0;
    bool _quit = false;
};

}  // namespace Engine
