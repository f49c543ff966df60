// TweenCore: timing, cycles and callbacks shared by every tween.
#include "engine/tween/TweenCore.h"

#include <algorithm>
#include <cmath>

namespace Engine::TweenDetail {

// Odd yoyo cycles mirror the progress, so 0.25 into cycle 1 renders at 0.75. The two ends bypass
// the curve and give exactly 0 or 1.
void TweenCore::RenderAt(int cycleIndex, double frac) {
    bool backward = loopType == LoopType::Yoyo && (cycleIndex % 2) != 0;
    double linear = backward ? 1.0 - frac : frac;
    float eased;
    if (linear <= 0.0) eased = 0.0f;
    else if (linear >= 1.0) eased = 1.0f;
    else eased = Easing::Evaluate(ease, static_cast<float>(linear), easeParam, easePeriod);
    Render(cycleIndex, eased, linear);
}

void TweenCore::Goto(double pos) {
    if (killed) return;
    pos = std::max(0.0, pos);
    position = pos;
    if (!started) {
        // The position is already stored, but Startup and rendering wait until the delay is over.
        if (pos + kTimeEpsilon < delay) return;
        if (!Startup()) {
            MarkKilled(false);
            return;
        }
        started = true;
        if (!Call(onStart)) return;
    }
    const double local = std::max(0.0, pos - delay);
    bool finish;
    int c;
    double frac;
    if (duration <= 0.0) {
        finish = true;
        c = Endless() ? 0 : loops - 1;
        frac = 1.0;
    } else if (!Endless() && local + kTimeEpsilon >= duration * loops) {
        // With duration 2 and 3 loops, 6 seconds stays in cycle 2 at 1.0; flooring would give
        // cycle 3 at 0.
        finish = true;
        c = loops - 1;
        frac = 1.0;
    } else {
        finish = false;
        double cycles = local / duration;
        double whole = std::floor(cycles);
        // 5 seconds of 2-second cycles is 2.5, so cycle 2, half done. The cap keeps the cast
        // within int.
        c = static_cast<int>(std::min(whole, 2.0e9));
        frac = cycles - whole;
    }

    if (c > cycle) {
        // Every cycle passed in this step ends properly before the next begins.
        int passed = 0;
        while (cycle < c) {
            RenderAt(cycle, 1.0);
            if (killed) return;
            if (!Call(onStepComplete)) return;
            if (++passed > 10000) cycle = c;  // absurdly short cycles: skip ahead
            else ++cycle;
            CycleBegins(cycle);
            if (killed) return;
        }
    } else if (c < cycle) {
        cycle = c;  // played backwards (inside a yoyo sequence, or Goto)
    }
    // Moving back from the end lets the tween finish again later.
    if (!finish) completed = false;
    RenderAt(c, frac);
    if (killed) return;
    if (!Call(onUpdate)) return;
    if (finish && !completed) {
        // Set before the callbacks, so another Goto at the end does not report completion again.
        completed = true;
        if (!Call(onStepComplete)) return;
        Call(onComplete);
    }
}

// Starts the tween even if its delay is still running; a finite one then ends its remaining cycles
// through Goto.
void TweenCore::CompleteNow() {
    if (killed || completed) return;
    if (!started) {
        if (!Startup()) {
            MarkKilled(false);
            return;
        }
        started = true;
        if (!Call(onStart)) return;
    }
    if (!Endless()) {
        Goto(Span());
        return;
    }
    // Endless: finish the current cycle; a backward yoyo cycle goes on to the next forward end.
    if (loopType == LoopType::Yoyo && (cycle % 2) != 0) {
        // From cycle 3 this lands on the start value, and cycle 4 then renders the end value.
        RenderAt(cycle, 1.0);
        if (killed || !Call(onStepComplete)) return;
        ++cycle;
        CycleBegins(cycle);
        if (killed) return;
    }
    RenderAt(cycle, 1.0);
    if (killed || !Call(onUpdate)) return;
    completed = true;
    if (!Call(onStepComplete)) return;
    Call(onComplete);
}

void TweenCore::MarkKilled(bool runCallbacks) {
    if (killed) return;
    // Set first, so a nested call returns at once. A sequence's children are killed through Killed
    // before its own onKill runs.
    killed = true;
    Killed(runCallbacks);
    if (runCallbacks && onKill) onKill();
}

}  // namespace Engine::TweenDetail
