// Inner workings of the tween library: the state every tween shares (timing, loops, callbacks,
// target). The kinds that drive a value are in TweenKinds.h, sequences in SequenceCore.h, the
// running set in TweenManager.h. Users hold Tween handles (Tween.h) and never keep a TweenCore
// themselves.
#pragma once

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/tween/Ease.h"
#include "engine/tween/TweenSettings.h"
#include "engine/tween/TweenTarget.h"
#include "engine/tween/TweenValue.h"

namespace Engine {
namespace TweenDetail {

inline constexpr double kTimeEpsilon = 1e-5;

class TweenCore : public std::enable_shared_from_this<TweenCore> {
public:
    virtual ~TweenCore() = default;
    virtual const char* KindName() const { return "tween"; }

    // Settings.
    double duration = 0;
    double delay = 0;
    int loops = 1;  // -1: endless
    LoopType loopType = LoopType::Restart;
    Ease ease = Ease::OutQuad;
    std::optional<float> easeParam;
    float easePeriod = 0;
    UpdateType update = UpdateType::Scaled;
    float timeScale = 1;
    bool snapping = false;
    bool relative = false;
    bool autoKill = true;
    bool immediate = false;  // moves already in the frame it is made (see TweenApi::SetImmediate)
    TweenTarget target;
    std::string id;
    std::function<void()> onStart, onUpdate, onStepComplete, onComplete, onKill;

    // State.
    double position = 0;  // seconds played, delay included
    int cycle = 0;        // the cycle the tween is in (0-based)
    bool started = false;
    bool completed = false;
    bool killed = false;
    bool playing = true;
    TweenCore* parent = nullptr;  // the sequence that owns it, if any
    long createdFrame = 0;

    bool Endless() const { return loops < 0; }
    // Time from the start of the delay to the end of the last cycle (infinite when endless).
    double Span() const {
        return Endless() ? std::numeric_limits<double>::infinity() : delay + duration * std::max(loops, 1);
    }
    // Whether this tween, or one nested in it, animates `key`.
    virtual bool HasTarget(const void* key) const { return key && target.key == key; }

    // Plays to `pos` seconds (delay included), running callbacks on the way.
    void Goto(double pos);
    // Jumps to the end value and runs the completion callbacks once.
    void CompleteNow();
    // Marks the tween dead; with callbacks it runs OnKill (and its children's).
    void MarkKilled(bool runCallbacks);

    virtual void SetFrom(const TweenValue&) {
        throw std::invalid_argument(std::string("Tween::From: a ") + KindName() + " has no start value to set");
    }

protected:
    // Reads the start values; false when the target is gone.
    virtual bool Startup() { return target.Alive(); }
    // Shows cycle `cycleIndex` at eased progress `eased` (linear progress `linear`, already
    // reversed for backward yoyo cycles).
    virtual void Render(int cycleIndex, float eased, double linear) = 0;
    // A new cycle begins (after the previous one was rendered at its end).
    virtual void CycleBegins(int /*cycleIndex*/) {}
    virtual void Killed(bool /*runCallbacks*/) {}

    // Dies without a word when its target went away; true when it did.
    bool DropIfTargetGone() {
        if (target.Alive()) return false;
        MarkKilled(false);
        return true;
    }

private:
    void RenderAt(int cycleIndex, double frac);
    bool Call(const std::function<void()>& fn) {
        if (fn) fn();
        return !killed;
    }
};

}  // namespace TweenDetail
}  // namespace Engine
