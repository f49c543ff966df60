// The kinds of tween that drive a value: one value through a getter and a setter, a rotation,
// a punch, a path through waypoints, and the empty tween of delayed calls.
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/tween/TweenCore.h"

namespace Engine {
namespace TweenDetail {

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

}  // namespace TweenDetail
}  // namespace Engine
