// Inner workings of the tween library: the state every tween shares (timing, loops, callbacks,
// target) and the kinds that drive a value. Users hold Tween handles (Tween.h) and never keep a
// TweenCore themselves.
#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/tween/Ease.h"

namespace Engine {

// How the cycles of a looping tween follow each other.
enum class LoopType {
    Restart,      // every cycle starts over from the start value
    Yoyo,         // every other cycle plays backwards
    Incremental,  // every cycle continues from where the previous one ended
};

// Which clock moves a tween.
enum class UpdateType {
    Scaled,    // game time: follows the global time scale and stops while it is 0
    Realtime,  // real time: ignores the time scale
};

// How a rotation tween reaches its end.
enum class RotateMode {
    Fast,           // the shortest way to the end orientation (never more than 180 degrees)
    FastBeyond360,  // the Euler angles move from start to end as numbers: 720 degrees is two turns
};

// What a tween animates, for kill-by-target and is-tweening. Built from an engine object the
// tween also watches it: once the object is deleted the tween dies silently, before it reads or
// writes anything through its getter and setter. Any other identity can serve as a plain key.
struct TweenTarget {
    const void* key = nullptr;
    std::weak_ptr<void> life;
    bool watched = false;

    TweenTarget() = default;
    TweenTarget(std::nullptr_t) {}
    TweenTarget(const Object* object)
        : key(object), life(object ? object->LifeToken() : std::weak_ptr<void>{}), watched(object != nullptr) {}
    // An identity that is only compared, never watched.
    static TweenTarget Key(const void* key) {
        TweenTarget t;
        t.key = key;
        return t;
    }
    bool Alive() const { return !watched || !life.expired(); }
    explicit operator bool() const { return key != nullptr; }
};

// A start value given to Tween::From; converted to the tween's own value type.
using TweenValue = std::variant<float, int, Vec2, Vec3, Color>;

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

// Arithmetic of the value kinds a tween can drive.
inline float Mix(float a, float b, double t) { return static_cast<float>(a + (double(b) - a) * t); }
inline int Mix(int a, int b, double t) { return static_cast<int>(std::lround(a + (double(b) - a) * t)); }
inline Vec2 Mix(Vec2 a, Vec2 b, double t) { return {Mix(a.x, b.x, t), Mix(a.y, b.y, t)}; }
inline Vec3 Mix(Vec3 a, Vec3 b, double t) { return {Mix(a.x, b.x, t), Mix(a.y, b.y, t), Mix(a.z, b.z, t)}; }
inline Color Mix(Color a, Color b, double t) {
    return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t), Mix(a.a, b.a, t)};
}
inline float Add(float a, float b) { return a + b; }
inline int Add(int a, int b) { return a + b; }
inline Vec2 Add(Vec2 a, Vec2 b) { return a + b; }
inline Vec3 Add(Vec3 a, Vec3 b) { return a + b; }
inline Color Add(Color a, Color b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
inline float Snap(float v) { return std::round(v); }
inline int Snap(int v) { return v; }
inline Vec2 Snap(Vec2 v) { return {std::round(v.x), std::round(v.y)}; }
inline Vec3 Snap(Vec3 v) { return {std::round(v.x), std::round(v.y), std::round(v.z)}; }
inline Color Snap(Color v) { return v; }

template <typename T>
inline constexpr bool kSupported = std::is_same_v<T, float> || std::is_same_v<T, int> || std::is_same_v<T, Vec2> ||
                                   std::is_same_v<T, Vec3> || std::is_same_v<T, Color>;

template <typename T>
const char* ValueTypeName() {
    if constexpr (std::is_same_v<T, float>) return "float";
    else if constexpr (std::is_same_v<T, int>) return "int";
    else if constexpr (std::is_same_v<T, Vec2>) return "Vec2";
    else if constexpr (std::is_same_v<T, Vec3>) return "Vec3";
    else return "Color";
}

// Converts a From value to T: numbers convert between float and int, a Vec2 widens to a Vec3
// with z = 0; anything else is a caller's mistake.
template <typename T>
T ConvertFrom(const TweenValue& v, const char* kind) {
    if (auto p = std::get_if<T>(&v)) return *p;
    if constexpr (std::is_same_v<T, float>) {
        if (auto i = std::get_if<int>(&v)) return static_cast<float>(*i);
    } else if constexpr (std::is_same_v<T, int>) {
        if (auto f = std::get_if<float>(&v)) return static_cast<int>(std::lround(*f));
    } else if constexpr (std::is_same_v<T, Vec3>) {
        if (auto v2 = std::get_if<Vec2>(&v)) return Vec3(*v2);
    }
    static const char* names[] = {"float", "int", "Vec2", "Vec3", "Color"};
    throw std::invalid_argument(std::string("Tween::From: a ") + names[v.index()] + " start value for a " + kind +
                                " of " + ValueTypeName<T>() + " values");
}

// Accessors are required; a missing one is the caller's mistake, reported at once.
template <typename G, typename S>
void RequireAccessors(const G& get, const S& set, const char* kind) {
    if (!get || !set) throw std::invalid_argument(std::string("Tweens: a ") + kind + " needs both a getter and a setter");
}

// A tween of one value read and written through a getter and a setter.
template <typename T>
class ValueTween final : public TweenCore {
    static_assert(kSupported<T>, "tweens drive float, int, Vec2, Vec3 or Color values");

public:
    ValueTween(std::function<T()> get, std::function<void(T)> set, T end)
        : _get(std::move(get)), _set(std::move(set)), _endInput(end) {
        RequireAccessors(_get, _set, "value tween");
    }
    const char* KindName() const override { return "value tween"; }
    void SetFrom(const TweenValue& v) override {
        _from = ConvertFrom<T>(v, KindName());
        // The target shows the start value at once, also while a delay runs.
        if (!started && target.Alive() && _set) _set(*_from);
    }
    T StartValue() const { return _start; }
    T EndValue() const { return _end; }

protected:
    bool Startup() override {
        if (!target.Alive()) return false;
        _start = _from ? *_from : _get();
        _end = relative ? Add(_start, _endInput) : _endInput;
        return true;
    }
    void Render(int cycleIndex, float eased, double) override {
        if (DropIfTargetGone()) return;
        double base = loopType == LoopType::Incremental ? cycleIndex : 0;
        T v = Mix(_start, _end, base + eased);
        if (snapping) v = Snap(v);
        _set(v);
    }

private:
    std::function<T()> _get;
    std::function<void(T)> _set;
    T _endInput{}, _start{}, _end{};
    std::optional<T> _from;
};

// Rotation through a getter and setter of a quaternion; ends are Euler angles in degrees.
class RotateTween final : public TweenCore {
public:
    RotateTween(std::function<Quat()> get, std::function<void(Quat)> set, Vec3 endEuler, RotateMode mode)
        : _get(std::move(get)), _set(std::move(set)), _endInput(endEuler), _mode(mode) {
        RequireAccessors(_get, _set, "rotation tween");
    }
    const char* KindName() const override { return "rotation tween"; }
    void SetFrom(const TweenValue& v) override {
        _from = ConvertFrom<Vec3>(v, KindName());
        if (!started && target.Alive() && _set) _set(Quat::Euler(*_from));
    }

protected:
    bool Startup() override;
    void Render(int cycleIndex, float eased, double) override;

private:
    std::function<Quat()> _get;
    std::function<void(Quat)> _set;
    Vec3 _endInput;
    RotateMode _mode;
    std::optional<Vec3> _from;
    Quat _startQ, _endQ;
    Vec3 _startE, _endE;
};

// Punch: pushes a vector value towards start + punch and lets it swing back to the start.
// `vibrato` is the number of swings after the first push; `elasticity` (0..1) how far each
// swing goes past the start, relative to the push. The value ends exactly at the start.
class PunchTween final : public TweenCore {
public:
    PunchTween(std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 punch, int vibrato, float elasticity)
        : _get(std::move(get)), _set(std::move(set)), _punch(punch), _vibrato(std::max(0, vibrato)),
          _elasticity(Mathf::Clamp01(elasticity)) {
        RequireAccessors(_get, _set, "punch tween");
    }
    const char* KindName() const override { return "punch tween"; }
    // Offset from the start, as a multiple of the punch, at progress t.
    static float Curve(float t, int vibrato, float elasticity);

protected:
    bool Startup() override {
        if (!target.Alive()) return false;
        _start = _get();
        return true;
    }
    void Render(int, float eased, double) override {
        if (DropIfTargetGone()) return;
        Vec3 v = eased >= 1.0f ? _start : _start + _punch * Curve(eased, _vibrato, _elasticity);
        _set(snapping ? Snap(v) : v);
    }

private:
    std::function<Vec3()> _get;
    std::function<void(Vec3)> _set;
    Vec3 _punch, _start;
    int _vibrato;
    float _elasticity;
};

// Moves a position along straight segments through waypoints at constant speed.
class PathTween final : public TweenCore {
public:
    PathTween(std::function<Vec3()> get, std::function<void(Vec3)> set, std::vector<Vec3> waypoints)
        : _get(std::move(get)), _set(std::move(set)), _waypoints(std::move(waypoints)) {
        RequireAccessors(_get, _set, "path tween");
    }
    const char* KindName() const override { return "path tween"; }

protected:
    bool Startup() override;
    void Render(int cycleIndex, float eased, double) override;

private:
    std::function<Vec3()> _get;
    std::function<void(Vec3)> _set;
    std::vector<Vec3> _waypoints, _points;
    std::vector<double> _lengths;  // cumulative, _lengths[i] at _points[i]
};

// No value: a stretch of time with callbacks (delayed calls).
class EmptyTween final : public TweenCore {
public:
    const char* KindName() const override { return "delayed call"; }

protected:
    void Render(int, float, double) override {}
};

class SequenceCore final : public TweenCore {
public:
    const char* KindName() const override { return "sequence"; }
    bool HasTarget(const void* key) const override;

    // Building; each returns an error text, empty when done.
    std::string Insert(double at, std::shared_ptr<TweenCore> tween);
    std::string Append(std::shared_ptr<TweenCore> tween) { return Insert(duration, std::move(tween)); }
    std::string Join(std::shared_ptr<TweenCore> tween) { return Insert(_lastAt, std::move(tween)); }
    std::string Prepend(std::shared_ptr<TweenCore> tween);
    std::string InsertCallback(double at, std::function<void()> cb);
    std::string AppendInterval(double seconds);
    std::string PrependInterval(double seconds);
    std::string PrependCallback(std::function<void()> cb);
    std::size_t ItemCount() const { return _items.size(); }

protected:
    void Render(int cycleIndex, float eased, double linear) override;
    void CycleBegins(int cycleIndex) override;
    void Killed(bool runCallbacks) override;

private:
    struct Item {
        double at = 0;
        std::shared_ptr<TweenCore> tween;
        std::function<void()> callback;
        int order = 0;
    };
    std::string CheckBuildable(const std::shared_ptr<TweenCore>* tween) const;
    void Adopt(const std::shared_ptr<TweenCore>& tween);
    void Shift(double seconds);
    void MoveTo(double local);
    std::vector<Item> _items;
    double _lastAt = 0;
    double _local = -1;  // the sequence time last shown; below 0 before the cycle's first frame
    bool _quiet = false;  // rewinding: no callbacks of the sequence's own
    int _nextOrder = 0;
    bool _sorted = false;
};

// The set of running tweens, stepped once a frame after the frame-driven tasks.
class TweenManager {
public:
    static TweenManager& Instance();
    void Add(const std::shared_ptr<TweenCore>& t);
    void Detach(TweenCore* t);  // a tween that went into a sequence
    // Advances every playing tween; those created in frame `frame` or later wait a frame,
    // except immediate ones.
    void Step(float scaledDelta, float realDelta, long frame);
    void Kill(TweenCore& t, bool complete);
    int KillTarget(const void* key, bool complete);
    int KillAll(bool complete);
    void Clear();
    int CompleteTarget(const void* key);
    bool IsTweening(const void* key) const;
    int ActiveCount() const;
    std::vector<std::shared_ptr<TweenCore>> Snapshot() const { return _active; }

private:
    TweenManager();
    void Cleanup();
    std::vector<std::shared_ptr<TweenCore>> _active;
    struct Hook;
    std::shared_ptr<Hook> _hook;
    int _stepping = 0;
};

}  // namespace TweenDetail
}  // namespace Engine
