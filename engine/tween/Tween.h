// The tween library: animates scale, positions, rotations, colours, fills and plain values over
// time with easing, delay, loops, callbacks and sequences; stepped by the frame loop once a frame
// after the frame-driven tasks (FramePhase::Update).
//
//   Tweens::Scale(transform, {1.2f, 1.2f, 1.2f}, 0.2f).SetEase(Ease::OutBack).OnComplete([] { ... });
//   Tweens::To([&] { return value; }, [&](int v) { value = v; }, 100, 1.0f).SetUpdate(UpdateType::Realtime);
//   Sequence s = Tweens::NewSequence();
//   s.Append(Tweens::Scale(a, 0.9f, 0.9f)).Join(Tweens::Scale(b, 1.5f, 0.9f)).AppendInterval(0.5f).SetLoops(-1);
//   Tweens::DelayedCall(1.0f, [] { ... });           // real time by default
//   Tweens::Kill(&transform);                          // every tween on that target
//
// A tween starts playing by itself on the frame after it was made; settings are made right away
// (in the same call chain). Its start value is read when its delay is over. Handles are weak: a
// handle to a finished or killed tween does nothing and reads as inactive. Default easing is
// Ease::OutQuad (sequences: Ease::Linear), default clock scaled game time, one cycle.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Transform.h"
#include "engine/tween/Ease.h"
#include "engine/tween/SequenceCore.h"
#include "engine/tween/TweenKinds.h"
#include "engine/tween/TweenManager.h"

namespace Engine {

class Tween;
class Sequence;

// The settings and controls shared by Tween and Sequence; every setter returns the handle so
// calls chain.
template <typename Self>
class TweenApi {
public:
    // Easing curve; `param` is the overshoot of back curves or the amplitude of elastic ones,
    // `period` the period of elastic ones.
    Self& SetEase(Ease ease) { return Set([&](auto& c) { c.ease = ease; c.easeParam.reset(); }); }
    Self& SetEase(Ease ease, float param, float period = 0) {
        return Set([&](auto& c) { c.ease = ease; c.easeParam = param; c.easePeriod = period; });
    }
    // Seconds before the first cycle; negative counts as 0.
    Self& SetDelay(float seconds) { return Set([&](auto& c) { c.delay = std::max(0.0f, seconds); }); }
    // Number of cycles (1 plays once, -1 endlessly) and how they follow each other.
    Self& SetLoops(int loops, LoopType type = LoopType::Restart);
    Self& SetUpdate(UpdateType type) { return Set([&](auto& c) { c.update = type; }); }
    Self& SetUpdate(bool ignoreTimeScale) {
        return SetUpdate(ignoreTimeScale ? UpdateType::Realtime : UpdateType::Scaled);
    }
    // Rounds every value it writes to whole units.
    Self& SetSnapping(bool snap = true) { return Set([&](auto& c) { c.snapping = snap; }); }
    // The end value is an offset from the start value.
    Self& SetRelative(bool relative = true) { return Set([&](auto& c) { c.relative = relative; }); }
    // A tween made during a frame first moves on the next frame; an immediate one already moves
    // in the frame it is made when that frame's tween step is still to come (made from input or
    // an Update call). A tween restarted on every frame then still advances every frame.
    Self& SetImmediate(bool immediate = true) { return Set([&](auto& c) { c.immediate = immediate; }); }
    // Killed at the end by itself (default); otherwise it stays, complete, until killed.
    Self& SetAutoKill(bool autoKill) { return Set([&](auto& c) { c.autoKill = autoKill; }); }
    // Speed of this tween's own clock (2 plays twice as fast).
    Self& SetTimeScale(float scale) { return Set([&](auto& c) { c.timeScale = std::max(0.0f, scale); }); }
    Self& SetTarget(const TweenTarget& target) { return Set([&](auto& c) { c.target = target; }); }
    Self& SetId(std::string id) { return Set([&](auto& c) { c.id = std::move(id); }); }

    // When the first cycle begins (after the delay), once.
    Self& OnStart(std::function<void()> fn) { return Set([&](auto& c) { c.onStart = std::move(fn); }); }
    // After every frame in which the tween moved.
    Self& OnUpdate(std::function<void()> fn) { return Set([&](auto& c) { c.onUpdate = std::move(fn); }); }
    // At the end of every cycle.
    Self& OnStepComplete(std::function<void()> fn) { return Set([&](auto& c) { c.onStepComplete = std::move(fn); }); }
    // At the end of the last cycle, or when killed with completion; once.
    Self& OnComplete(std::function<void()> fn) { return Set([&](auto& c) { c.onComplete = std::move(fn); }); }
    // When the tween is killed, by itself at the end or by a Kill (not when its target died).
    Self& OnKill(std::function<void()> fn) { return Set([&](auto& c) { c.onKill = std::move(fn); }); }

    // Starts from this value instead of the current one (the target takes it at once). Numbers
    // convert between float and int; a mismatched kind throws std::invalid_argument.
    Self& From(const TweenValue& value) {
        if (auto c = Core()) c->SetFrom(value);
        return Self_();
    }

    // Stops the tween; with `complete` it first jumps to its end value and runs OnComplete.
    // A tween inside a sequence is driven by its sequence: kill the sequence instead.
    void Kill(bool complete = false);
    // Jumps to the end now (and is killed unless auto-kill is off).
    void Complete() { Kill(true); }
    void Pause() { Set([](auto& c) { c.playing = false; }); }
    void Play() { Set([](auto& c) { c.playing = true; }); }
    // Moves to `seconds` of play (delay included), as if it had played that long.
    void Goto(float seconds) {
        if (auto c = Core()) c->Goto(std::max(0.0f, seconds));
    }

    bool IsActive() const { return Core() != nullptr; }
    bool IsPlaying() const { auto c = Core(); return c && c->playing && !c->completed; }
    bool IsComplete() const { auto c = Core(); return c && c->completed; }
    // Seconds played, delay included.
    float Elapsed() const { auto c = Core(); return c ? static_cast<float>(c->position) : 0.0f; }
    // Length of one cycle (or, with loops, of all cycles; infinite when endless).
    float Duration(bool includeLoops = false) const {
        auto c = Core();
        if (!c) return 0;
        return static_cast<float>(includeLoops ? c->Span() - c->delay : c->duration);
    }
    int CompletedLoops() const { auto c = Core(); return c ? c->cycle + (c->completed ? 1 : 0) : 0; }
    const TweenTarget* Target() const { auto c = Core(); return c ? &c->target : nullptr; }

    explicit operator bool() const { return IsActive(); }

protected:
    TweenApi() = default;
    explicit TweenApi(std::shared_ptr<TweenDetail::TweenCore> core) : _core(core) {}
    TweenDetail::TweenCore* Core() const {
        auto c = _core.lock();
        return c && !c->killed ? c.get() : nullptr;
    }
    std::shared_ptr<TweenDetail::TweenCore> Shared() const {
        auto c = _core.lock();
        return c && !c->killed ? c : nullptr;
    }
    template <typename Fn>
    Self& Set(Fn&& fn) {
        if (auto c = Core()) fn(*c);
        return Self_();
    }
    Self& Self_() { return static_cast<Self&>(*this); }
    std::weak_ptr<TweenDetail::TweenCore> _core;

    friend class Sequence;
};

class Tween : public TweenApi<Tween> {
public:
    Tween() = default;
    explicit Tween(std::shared_ptr<TweenDetail::TweenCore> core) : TweenApi(std::move(core)) {}
    bool operator==(const Tween& o) const { return _core.lock() == o._core.lock(); }
};

// A timeline of tweens and callbacks played as one tween. Tweens given to it leave the running
// set and play at their place in the sequence; their own delays count as part of their place.
// Build it in the call that made it: a sequence that has begun playing takes nothing more, and
// a tween's own settings (delay, loops) must be made before it is added.
class Sequence : public TweenApi<Sequence> {
public:
    Sequence() = default;
    explicit Sequence(std::shared_ptr<TweenDetail::SequenceCore> core) : TweenApi(std::move(core)) {}
    operator Tween() const { return Tween(_core.lock()); }

    // After everything so far.
    Sequence& Append(const Tween& tween) { return Build([&](auto& s) { return s.Append(tween.Shared()); }); }
    // At the same time as the tween appended, joined, inserted or prepended last.
    Sequence& Join(const Tween& tween) { return Build([&](auto& s) { return s.Join(tween.Shared()); }); }
    // At `seconds` from the sequence's start.
    Sequence& Insert(float seconds, const Tween& tween) {
        return Build([&](auto& s) { return s.Insert(std::max(0.0f, seconds), tween.Shared()); });
    }
    // Before everything so far, which moves later by the tween's length.
    Sequence& Prepend(const Tween& tween) { return Build([&](auto& s) { return s.Prepend(tween.Shared()); }); }
    Sequence& AppendInterval(float seconds) { return Build([&](auto& s) { return s.AppendInterval(seconds); }); }
    Sequence& PrependInterval(float seconds) { return Build([&](auto& s) { return s.PrependInterval(seconds); }); }
    Sequence& AppendCallback(std::function<void()> fn) {
        return Build([&](auto& s) { return s.InsertCallback(s.duration, std::move(fn)); });
    }
    Sequence& PrependCallback(std::function<void()> fn) {
        return Build([&](auto& s) { return s.PrependCallback(std::move(fn)); });
    }
    Sequence& InsertCallback(float seconds, std::function<void()> fn) {
        return Build([&](auto& s) { return s.InsertCallback(std::max(0.0f, seconds), std::move(fn)); });
    }

private:
    template <typename Fn>
    Sequence& Build(Fn&& fn);
};

namespace Tweens {

// Values through a getter and a setter: T is float, int, Vec2, Vec3 or Color (deduced from
// `end`; write 1.0f for a float tween). The target (optional) makes it killable by target and
// stops it silently once the object is gone.
template <typename T, typename Getter, typename Setter>
Tween To(Getter&& getter, Setter&& setter, T end, float duration, const TweenTarget& target = {});

// Transforms (the transform is the target).
Tween Scale(Transform& t, Vec3 to, float duration);
Tween Scale(Transform& t, float to, float duration);
Tween ScaleX(Transform& t, float to, float duration);
Tween ScaleY(Transform& t, float to, float duration);
Tween ScaleZ(Transform& t, float to, float duration);
Tween LocalMove(Transform& t, Vec3 to, float duration, bool snapping = false);
Tween LocalMoveX(Transform& t, float to, float duration, bool snapping = false);
Tween LocalMoveY(Transform& t, float to, float duration, bool snapping = false);
Tween LocalMoveZ(Transform& t, float to, float duration, bool snapping = false);
Tween Move(Transform& t, Vec3 to, float duration, bool snapping = false);
Tween MoveX(Transform& t, float to, float duration, bool snapping = false);
Tween MoveY(Transform& t, float to, float duration, bool snapping = false);
Tween MoveZ(Transform& t, float to, float duration, bool snapping = false);
// World rotation to Euler angles in degrees.
Tween Rotate(Transform& t, Vec3 toEuler, float duration, RotateMode mode = RotateMode::Fast);
Tween LocalRotate(Transform& t, Vec3 toEuler, float duration, RotateMode mode = RotateMode::Fast);
// Punches: a push by `punch` that swings back to where it started.
Tween PunchScale(Transform& t, Vec3 punch, float duration, int vibrato = 10, float elasticity = 1);
Tween PunchPosition(Transform& t, Vec3 punch, float duration, int vibrato = 10, float elasticity = 1,
                    bool snapping = false);
Tween PunchRotation(Transform& t, Vec3 punchEuler, float duration, int vibrato = 10, float elasticity = 1);
// World position along straight segments through `waypoints`, from where it stands, at even speed.
Tween Path(Transform& t, std::vector<Vec3> waypoints, float duration);
Tween LocalPath(Transform& t, std::vector<Vec3> waypoints, float duration);

// Targets outside this library (UI rect transforms, images, labels) through their accessors.
Tween AnchorPos(const TweenTarget& target, std::function<Vec2()> get, std::function<void(Vec2)> set, Vec2 to,
                float duration, bool snapping = false);
Tween AnchorPosX(const TweenTarget& target, std::function<Vec2()> get, std::function<void(Vec2)> set, float to,
                 float duration, bool snapping = false);
Tween AnchorPosY(const TweenTarget& target, std::function<Vec2()> get, std::function<void(Vec2)> set, float to,
                 float duration, bool snapping = false);
Tween Color(const TweenTarget& target, std::function<Engine::Color()> get, std::function<void(Engine::Color)> set,
            Engine::Color to, float duration);
// Alpha only: the other channels stay as they are at every frame.
Tween Fade(const TweenTarget& target, std::function<Engine::Color()> get, std::function<void(Engine::Color)> set,
           float toAlpha, float duration);
// Image fill amount, clamped to 0..1 when written.
Tween Fill(const TweenTarget& target, std::function<float()> get, std::function<void(float)> set, float to,
           float duration);
Tween Punch(const TweenTarget& target, std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 punch,
            float duration, int vibrato = 10, float elasticity = 1);

// A value of its own from `from` to `to`, handed to `onValue` every frame (T as in To).
template <typename T>
Tween Value(T from, T to, float duration, std::type_identity_t<std::function<void(T)>> onValue) {
    return To([from] { return from; }, std::move(onValue), to, duration);
}

// An empty sequence to build on.
Sequence NewSequence();
// Calls `fn` after `delay` seconds; real time unless ignoreTimeScale is false.
Tween DelayedCall(float delay, std::function<void()> fn, bool ignoreTimeScale = true);

// Kills every tween on `target` (also sequences holding one); returns how many.
int Kill(const TweenTarget& target, bool complete = false);
int KillAll(bool complete = false);
// Drops every tween at once without running any callback (scene teardown, tests).
void Clear();
// Completes (and kills) every tween on `target`; returns how many.
int Complete(const TweenTarget& target);
// Whether a tween on `target` is alive (playing, paused or waiting for its delay).
bool IsTweening(const TweenTarget& target);
// The same for an engine object; the object is only compared, so it may already be gone.
int Kill(const Object* target, bool complete = false);
int Complete(const Object* target);
bool IsTweening(const Object* target);
// Tweens alive at top level (a sequence counts once).
int ActiveCount();
// Steps every tween by hand (the frame loop does this every frame).
void Update(float scaledDelta, float realDelta);

// Defaults for tweens made from now on.
struct Defaults {
    Ease ease = Ease::OutQuad;
    UpdateType update = UpdateType::Scaled;
};
Defaults& GetDefaults();

// Internal: registers a new tween with the running set and returns its handle.
Tween Register(std::shared_ptr<TweenDetail::TweenCore> core, float duration, const TweenTarget& target);

template <typename T, typename Getter, typename Setter>
Tween To(Getter&& getter, Setter&& setter, T end, float duration, const TweenTarget& target) {
    static_assert(TweenDetail::kSupported<T>, "Tweens::To drives float, int, Vec2, Vec3 or Color values");
    auto core = std::make_shared<TweenDetail::ValueTween<T>>(std::function<T()>(std::forward<Getter>(getter)),
                                                            std::function<void(T)>(std::forward<Setter>(setter)),
                                                            end);
    return Register(std::move(core), duration, target);
}

}  // namespace Tweens

// Out-of-line members of the handles.
void ReportTweenMisuse(const std::string& what);

template <typename Self>
Self& TweenApi<Self>::SetLoops(int loops, LoopType type) {
    return Set([&](auto& c) {
        c.loops = loops < 0 ? -1 : std::max(1, loops);
        c.loopType = type;
    });
}

template <typename Self>
void TweenApi<Self>::Kill(bool complete) {
    auto c = Core();
    if (!c) return;
    if (c->parent) {
        ReportTweenMisuse("Tween::Kill: this tween is played by a sequence; kill the sequence instead");
        return;
    }
    TweenDetail::TweenManager::Instance().Kill(*c, complete);
}

template <typename Fn>
Sequence& Sequence::Build(Fn&& fn) {
    auto c = Shared();
    if (!c) return *this;
    auto& s = static_cast<TweenDetail::SequenceCore&>(*c);
    std::string error = fn(s);
    if (!error.empty()) ReportTweenMisuse(error);
    return *this;
}

}  // namespace Engine
