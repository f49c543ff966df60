/*
 * Builds ready-made tweens for transforms, colours, fills and anchored positions, and passes kill,
 * completion and query calls on to the single TweenManager. A property builder wraps the property
 * in a getter and a setter, puts them into a value, rotation, punch or path core, and hands that
 * core to Register. Register fills in the shared settings, adds the core to the running set and
 * returns the user's handle. The start value is not read here but in the core's Startup, so a
 * tween starts from what the property holds by then.
 */
#include <utility>

#include "engine/platform/Log.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"

namespace Engine {

using TweenDetail::TweenManager;

void ReportTweenMisuse(const std::string& what) { Log::Error(what); }

namespace Tweens {

namespace {

// Callers name T explicitly, since it cannot be deduced from the lambdas they pass. The core's
// constructor throws on a missing accessor, so in that case nothing gets registered.
template <typename T>
Tween MakeValue(const TweenTarget& target, std::function<T()> get, std::function<void(T)> set, T end, float duration,
            bool snapping = false) {
    auto core = std::make_shared<TweenDetail::ValueTween<T>>(std::move(get), std::move(set), end);
    core->snapping = snapping;
    return Register(std::move(core), duration, target);
}

// Getter and setter of one axis of a vector property of a transform.
template <Vec3 (Transform::*Get)() const, void (Transform::*Set)(Vec3)>
Tween Axis(Transform& t, int axis, float to, float duration, bool snapping) {
    // The lambdas hold a bare pointer and do not keep the transform alive. Passing the same
    // transform as the target is what protects them: the core checks Alive() before it calls
    // either one.
    Transform* p = &t;
    return MakeValue<float>(
        &t, [p, axis] { return ((*p).*Get)()[axis]; },
        [p, axis](float v) {
            // The whole vector is read again for every write and only one component replaced, so
            // tweens on the other axes can run at the same time without undoing each other.
            Vec3 cur = ((*p).*Get)();
            cur[axis] = v;
            ((*p).*Set)(cur);
        },
        to, duration, snapping);
}

// The accessors are template arguments, so one body serves scale, local position and world
// position; the lambdas need to capture only the transform.
template <Vec3 (Transform::*Get)() const, void (Transform::*Set)(Vec3)>
Tween Whole(Transform& t, Vec3 to, float duration, bool snapping) {
    Transform* p = &t;
    return MakeValue<Vec3>(
        &t, [p] { return ((*p).*Get)(); }, [p](Vec3 v) { ((*p).*Set)(v); }, to, duration, snapping);
}

Tween RotateWith(Transform& t, bool local, Vec3 toEuler, float duration, RotateMode mode) {
    Transform* p = &t;
    // Both branches are wrapped in std::function explicitly, because two different lambdas have no
    // common type for the conditional operator.
    std::function<Quat()> get = local ? std::function<Quat()>([p] { return p->LocalRotation(); })
                                      : std::function<Quat()>([p] { return p->Rotation(); });
    std::function<void(Quat)> set = local ? std::function<void(Quat)>([p](Quat q) { p->SetLocalRotation(q); })
                                          : std::function<void(Quat)>([p](Quat q) { p->SetRotation(q); });
    return Register(std::make_shared<TweenDetail::RotateTween>(std::move(get), std::move(set), toEuler, mode),
                    duration, &t);
}

Tween PathWith(Transform& t, bool local, std::vector<Vec3> waypoints, float duration) {
    Transform* p = &t;
    std::function<Vec3()> get = local ? std::function<Vec3()>([p] { return p->LocalPosition(); })
                                      : std::function<Vec3()>([p] { return p->Position(); });
    std::function<void(Vec3)> set = local ? std::function<void(Vec3)>([p](Vec3 v) { p->SetLocalPosition(v); })
                                          : std::function<void(Vec3)>([p](Vec3 v) { p->SetPosition(v); });
    return Register(std::make_shared<TweenDetail::PathTween>(std::move(get), std::move(set), std::move(waypoints)),
                    duration, &t);
}

}  // namespace

// Returned by reference so that callers can change the defaults. Register copies the values, so a
// change affects tweens registered afterwards and leaves existing ones as they are.
Defaults& GetDefaults() {
    static Defaults defaults;
    return defaults;
}

// Every builder here ends up in this function. It overwrites ease and update with the defaults, so
// a builder that needs other values must set them after the call.
Tween Register(std::shared_ptr<TweenDetail::TweenCore> core, float duration, const TweenTarget& target) {
    // A negative duration becomes 0, and so does NaN, because the comparison inside std::max is
    // then false and the first argument is returned.
    core->duration = std::max(0.0f, duration);
    core->target = target;
    core->ease = GetDefaults().ease;
    core->update = GetDefaults().update;
    // The manager's step skips tweens created in its own frame unless they are immediate, so this
    // stamp makes a new tween wait for the next frame.
    core->createdFrame = Time::FrameCount();
    // Add takes its own copy of the pointer and must come before the move below, which leaves
    // `core` empty.
    TweenManager::Instance().Add(core);
    return Tween(std::move(core));
}

Tween Scale(Transform& t, Vec3 to, float duration) {
    return Whole<&Transform::LocalScale, &Transform::SetLocalScale>(t, to, duration, false);
}
Tween Scale(Transform& t, float to, float duration) { return Scale(t, Vec3{to, to, to}, duration); }
Tween ScaleX(Transform& t, float to, float duration) {
    return Axis<&Transform::LocalScale, &Transform::SetLocalScale>(t, 0, to, duration, false);
}
Tween ScaleY(Transform& t, float to, float duration) {
    return Axis<&Transform::LocalScale, &Transform::SetLocalScale>(t, 1, to, duration, false);
}
Tween ScaleZ(Transform& t, float to, float duration) {
    return Axis<&Transform::LocalScale, &Transform::SetLocalScale>(t, 2, to, duration, false);
}

Tween LocalMove(Transform& t, Vec3 to, float duration, bool snapping) {
    return Whole<&Transform::LocalPosition, &Transform::SetLocalPosition>(t, to, duration, snapping);
}
Tween LocalMoveX(Transform& t, float to, float duration, bool snapping) {
    return Axis<&Transform::LocalPosition, &Transform::SetLocalPosition>(t, 0, to, duration, snapping);
}
Tween LocalMoveY(Transform& t, float to, float duration, bool snapping) {
    return Axis<&Transform::LocalPosition, &Transform::SetLocalPosition>(t, 1, to, duration, snapping);
}
Tween LocalMoveZ(Transform& t, float to, float duration, bool snapping) {
    return Axis<&Transform::LocalPosition, &Transform::SetLocalPosition>(t, 2, to, duration, snapping);
}
Tween Move(Transform& t, Vec3 to, float duration, bool snapping) {
    return Whole<&Transform::Position, &Transform::SetPosition>(t, to, duration, snapping);
}
Tween MoveX(Transform& t, float to, float duration, bool snapping) {
    return Axis<&Transform::Position, &Transform::SetPosition>(t, 0, to, duration, snapping);
}
Tween MoveY(Transform& t, float to, float duration, bool snapping) {
    return Axis<&Transform::Position, &Transform::SetPosition>(t, 1, to, duration, snapping);
}
Tween MoveZ(Transform& t, float to, float duration, bool snapping) {
    return Axis<&Transform::Position, &Transform::SetPosition>(t, 2, to, duration, snapping);
}

Tween Rotate(Transform& t, Vec3 toEuler, float duration, RotateMode mode) {
    return RotateWith(t, false, toEuler, duration, mode);
}
Tween LocalRotate(Transform& t, Vec3 toEuler, float duration, RotateMode mode) {
    return RotateWith(t, true, toEuler, duration, mode);
}

// The punch is an offset added to the start scale, not a scale to reach: from 1 with a punch of
// 0.2, the first push peaks at 1.2.
Tween PunchScale(Transform& t, Vec3 punch, float duration, int vibrato, float elasticity) {
    Transform* p = &t;
    return Punch(
        &t, [p] { return p->LocalScale(); }, [p](Vec3 v) { p->SetLocalScale(v); }, punch, duration, vibrato,
        elasticity);
}
Tween PunchPosition(Transform& t, Vec3 punch, float duration, int vibrato, float elasticity, bool snapping) {
    Transform* p = &t;
    Tween tw = Punch(
        &t, [p] { return p->LocalPosition(); }, [p](Vec3 v) { p->SetLocalPosition(v); }, punch, duration, vibrato,
        elasticity);
    // Punch takes no snapping argument, so it is set through the handle afterwards; the core then
    // rounds each component it writes.
    return tw.SetSnapping(snapping);
}
Tween PunchRotation(Transform& t, Vec3 punchEuler, float duration, int vibrato, float elasticity) {
    // PunchTween works on vectors, so the orientation is kept beside it and the tween drives only
    // an Euler offset. `start` is shared because the getter fills it in and the setter, a separate
    // closure, reads it.
    Transform* p = &t;
    // Offsets are added to the start orientation, so the start's Euler form does not matter.
    auto start = std::make_shared<Quat>();
    auto core = std::make_shared<TweenDetail::PunchTween>(
        [p, start] {
            *start = p->LocalRotation();
            // Reporting a zero start makes the values that reach the setter pure offsets. The last
            // one is zero, which puts back exactly the recorded orientation.
            return Vec3{};
        },
        [p, start](Vec3 offset) { p->SetLocalRotation(*start * Quat::Euler(offset)); }, punchEuler, vibrato,
        elasticity);
    return Register(std::move(core), duration, &t);
}

Tween Path(Transform& t, std::vector<Vec3> waypoints, float duration) {
    return PathWith(t, false, std::move(waypoints), duration);
}
Tween LocalPath(Transform& t, std::vector<Vec3> waypoints, float duration) {
    return PathWith(t, true, std::move(waypoints), duration);
}

Tween AnchorPos(const TweenTarget& target, std::function<Vec2()> get, std::function<void(Vec2)> set, Vec2 to,
                float duration, bool snapping) {
    return MakeValue<Vec2>(target, std::move(get), std::move(set), to, duration, snapping);
}

namespace {
Tween AnchorAxis(const TweenTarget& target, std::function<Vec2()> get, std::function<void(Vec2)> set, int axis,
                 float to, float duration, bool snapping) {
    // Must be checked here: the lambdas below are never empty, so the check in the ValueTween
    // constructor could not notice a missing accessor inside them.
    TweenDetail::RequireAccessors(get, set, "anchored position tween");
    // Both lambdas need the getter, the second one to read the axis it must preserve, so they
    // share one copy of it.
    auto g = std::make_shared<std::function<Vec2()>>(std::move(get));
    return MakeValue<float>(
        target, [g, axis] { Vec2 v = (*g)(); return axis == 0 ? v.x : v.y; },
        [g, s = std::move(set), axis](float x) {
            Vec2 v = (*g)();
            (axis == 0 ? v.x : v.y) = x;
            // Writes the vector just read with one component changed, so the other axis keeps
            // whatever value it has at that moment.
            s(v);
        },
        to, duration, snapping);
}
}  // namespace

Tween AnchorPosX(const TweenTarget& target, std::function<Vec2()> get, std::function<void(Vec2)> set, float to,
                 float duration, bool snapping) {
    return AnchorAxis(target, std::move(get), std::move(set), 0, to, duration, snapping);
}
Tween AnchorPosY(const TweenTarget& target, std::function<Vec2()> get, std::function<void(Vec2)> set, float to,
                 float duration, bool snapping) {
    return AnchorAxis(target, std::move(get), std::move(set), 1, to, duration, snapping);
}

// Inside this namespace the function's name hides the type, so the type has to be written as
// Engine::Color.
Tween Color(const TweenTarget& target, std::function<Engine::Color()> get, std::function<void(Engine::Color)> set,
            Engine::Color to, float duration) {
    return MakeValue<Engine::Color>(target, std::move(get), std::move(set), to, duration);
}

// Tweens the alpha as a plain float. The setter reads the current colour on every write, so red,
// green and blue can change meanwhile, for example through another setter, and are kept.
Tween Fade(const TweenTarget& target, std::function<Engine::Color()> get, std::function<void(Engine::Color)> set,
           float toAlpha, float duration) {
    TweenDetail::RequireAccessors(get, set, "fade");
    auto g = std::make_shared<std::function<Engine::Color()>>(std::move(get));
    return MakeValue<float>(
        target, [g] { return (*g)().a; },
        [g, s = std::move(set)](float a) {
            Engine::Color c = (*g)();
            c.a = a;
            s(c);
        },
        toAlpha, duration);
}

Tween Fill(const TweenTarget& target, std::function<float()> get, std::function<void(float)> set, float to,
           float duration) {
    TweenDetail::RequireAccessors(get, set, "fill tween");
    // The clamp is in the setter, so it also catches eases that overshoot: a mixed value of 1.08
    // is written as 1. The getter is passed on unclamped.
    return MakeValue<float>(
        target, std::move(get), [s = std::move(set)](float v) { s(Mathf::Clamp01(v)); }, to, duration);
}

Tween Punch(const TweenTarget& target, std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 punch,
            float duration, int vibrato, float elasticity) {
    return Register(
        std::make_shared<TweenDetail::PunchTween>(std::move(get), std::move(set), punch, vibrato, elasticity),
        duration, target);
}

Sequence NewSequence() {
    auto core = std::make_shared<TweenDetail::SequenceCore>();
    // The empty target has no key and is not watched, so it counts as alive at all times.
    Register(core, 0.0f, {});
    // Set after Register, which would otherwise replace it with the default ease.
    core->ease = Ease::Linear;
    return Sequence(core);
}

// The wait is the tween's duration rather than its `delay` setting, and `fn` runs as the
// completion callback; an empty `fn` is skipped. With no target key, kill-by-target cannot find
// the call, so keep the handle to cancel this one alone.
Tween DelayedCall(float delay, std::function<void()> fn, bool ignoreTimeScale) {
    auto core = std::make_shared<TweenDetail::EmptyTween>();
    Tween t = Register(core, delay, {});
    core->ease = Ease::Linear;
    core->update = ignoreTimeScale ? UpdateType::Realtime : UpdateType::Scaled;
    core->onComplete = std::move(fn);
    return t;
}

// Returns how many tweens were killed; a target without a key matches nothing and gives 0.
int Kill(const TweenTarget& target, bool complete) { return TweenManager::Instance().KillTarget(target.key, complete); }
int KillAll(bool complete) { return TweenManager::Instance().KillAll(complete); }
void Clear() { TweenManager::Instance().Clear(); }
// Completing is a kill with `complete` set: the tween jumps to its end, runs its completion
// callbacks and is then removed, whatever its autoKill says.
int Complete(const TweenTarget& target) { return TweenManager::Instance().KillTarget(target.key, true); }
bool IsTweening(const TweenTarget& target) { return TweenManager::Instance().IsTweening(target.key); }
// Compares addresses only. TweenTarget makes its key from the same Object pointer, so the two
// match; a pointer to another base class of the object might not.
int Kill(const Object* target, bool complete) {
    return TweenManager::Instance().KillTarget(static_cast<const void*>(target), complete);
}
int Complete(const Object* target) {
    return TweenManager::Instance().KillTarget(static_cast<const void*>(target), true);
}
bool IsTweening(const Object* target) {
    return TweenManager::Instance().IsTweening(static_cast<const void*>(target));
}
int ActiveCount() { return TweenManager::Instance().ActiveCount(); }
// Steps by hand with the caller's own deltas. The largest possible frame number makes the
// created-this-frame test fail, so tweens made a moment ago advance as well.
void Update(float scaledDelta, float realDelta) {
    TweenManager::Instance().Step(scaledDelta, realDelta, std::numeric_limits<long>::max());
}

}  // namespace Tweens
}  // namespace Engine
