/*
 * Holds one process-wide time record, written by the frame loop and read through static getters.
 * During a physics step the delta and scaled-time getters switch to the fixed-step values, so the
 * same code can run in either kind of update.
 */
#include "engine/time/Time.h"

#include "engine/time/Clock.h"

namespace Engine {

Time::State& Time::Mutable() {
    static State s;
    return s;
}
void Time::Reset() { Mutable() = State{}; }

float Time::DeltaTime() { return Mutable().inFixedStep ? Mutable().fixedDelta : Mutable().delta; }
float Time::UnscaledDeltaTime() { return Mutable().unscaledDelta; }
float Time::FixedDeltaTime() { return Mutable().fixedDelta; }
void Time::SetFixedDeltaTime(float seconds) {
    // Zero, negative and NaN values are ignored; with a step of zero the frame loop's accumulator
    // would never drain.
    if (seconds > 0) Mutable().fixedDelta = seconds;
}
float Time::TimeScale() { return Mutable().timeScale; }
void Time::SetTimeScale(float scale) { Mutable().timeScale = scale < 0 ? 0 : scale; }
double Time::ScaledTime() { return Mutable().inFixedStep ? Mutable().fixedTime : Mutable().scaledTime; }
double Time::UnscaledTime() { return Mutable().unscaledTime; }
double Time::FixedTime() { return Mutable().fixedTime; }
double Time::RealtimeSinceStartup() {
    const State& s = Mutable();
    // Reads the clock at the call, so the result moves on within a frame. Without a clock it uses
    // the frame's stored reading.
    return (s.clock ? s.clock->Now() : s.nowReal) - s.startReal;
}
long Time::FrameCount() { return Mutable().frameCount; }
bool Time::InFixedTimeStep() { return Mutable().inFixedStep; }
float Time::MaximumDeltaTime() { return Mutable().maxDelta; }
void Time::SetMaximumDeltaTime(float seconds) {
    if (seconds > 0) Mutable().maxDelta = seconds;
}
int Time::TargetFrameRate() { return Mutable().targetFrameRate; }
void Time::SetTargetFrameRate(int fps) { Mutable().targetFrameRate = fps; }

}  // namespace Engine
