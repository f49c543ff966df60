// Time: the frame loop's view of time. Scaled time follows the time scale; unscaled and real
// time do not. During a physics step DeltaTime() is the fixed step.
#pragma once

namespace Engine {

class IClock;

class Time {
public:
    static float DeltaTime();
    static float UnscaledDeltaTime();
    static float FixedDeltaTime();
    static void SetFixedDeltaTime(float seconds);
    static float TimeScale();
    static void SetTimeScale(float scale);
    // Scaled seconds since the loop started (the fixed-step clock inside a physics step).
    static double ScaledTime();
    static double UnscaledTime();
    static double FixedTime();
    static double RealtimeSinceStartup();
    static long FrameCount();
    static bool InFixedTimeStep();
    // Largest scaled delta one frame may take (seconds); longer frames are clipped.
    static float MaximumDeltaTime();
    static void SetMaximumDeltaTime(float seconds);
    static int TargetFrameRate();
    static void SetTargetFrameRate(int fps);

    // Internal: the frame loop writes these.
    struct State {
        double scaledTime = 0, unscaledTime = 0, fixedTime = 0, startReal = 0, nowReal = 0;
        float delta = 0, unscaledDelta = 0, fixedDelta = 0.02f, timeScale = 1, maxDelta = 1.0f / 3.0f;
        long frameCount = 0;
        bool inFixedStep = false;
        int targetFrameRate = -1;
        const IClock* clock = nullptr;  // read live by RealtimeSinceStartup
    };
    static State& Mutable();
    static void Reset();
};

}  // namespace Engine
