// The value kinds of tween whose steps are not written inline: rotation, punch and path.
#include "engine/tween/TweenKinds.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Engine::TweenDetail {

bool RotateTween::Startup() {
    if (!target.Alive()) return false;
    if (_from) {
        // A start given by the caller keeps its Euler numbers, so 720 degrees stays two turns;
        // angles read back from a quaternion have lost any full turns.
        _startE = *_from;
        _startQ = Quat::Euler(*_from);
    } else {
        _startQ = _get();
        _startE = _startQ.EulerAngles();
    }
    _endE = relative ? _startE + _endInput : _endInput;
    _endQ = Quat::Euler(_endE);
    return true;
}

void RotateTween::Render(int cycleIndex, float eased, double) {
    if (DropIfTargetGone()) return;
    if (_mode == RotateMode::Fast) {
        _set(Quat::Slerp(_startQ, _endQ, eased));
        return;
    }
    // Finished cycles are added to the progress, so the mix runs on past the end: from 0 to 90
    // degrees, cycle 2 at eased 0.5 gives 0 + 90 * 2.5 = 225.
    double base = loopType == LoopType::Incremental ? cycleIndex : 0;
    _set(Quat::Euler(Mix(_startE, _endE, base + eased)));
}

// ---- punch -------------------------------------------------------------------------------------

float PunchTween::Curve(float t, int vibrato, float elasticity) {
    // Keys at even spacing: 0, +1, then swings whose size shrinks evenly to nothing; the swings
    // towards the far side are scaled by the elasticity; the last key is 0 again.
    const int strokes = std::max(0, vibrato) + 1;
    // With vibrato 2 there are 3 strokes and 4 segments, and the keys are 0, 1, -2/3 of the
    // elasticity, 1/3, 0.
    const int segments = strokes + 1;
    auto key = [&](int k) -> float {
        if (k <= 0 || k > strokes) return 0.0f;
        float amp = static_cast<float>(strokes - k + 1) / static_cast<float>(strokes);
        return (k % 2 == 1) ? amp : -amp * elasticity;
    };
    double x = Mathf::Clamp01(t) * segments;
    // At t = 1, x equals `segments`; the cap keeps the last segment with f = 1, which yields the
    // closing key.
    int i = std::min(static_cast<int>(std::floor(x)), segments - 1);
    double f = x - i;
    float a = key(i), b = key(i + 1);
    // The half cosine is flat at both keys, so the swing turns round without a corner.
    float s = static_cast<float>(0.5 - 0.5 * std::cos(Mathf::PI * f));
    return a + (b - a) * s;
}

// ---- path --------------------------------------------------------------------------------------

bool PathTween::Startup() {
    if (!target.Alive()) return false;
    Vec3 start = _get();
    _points.assign(1, start);
    // Relative waypoints are offsets from the start, not from the waypoint before them.
    for (Vec3 w : _waypoints) _points.push_back(relative ? start + w : w);
    _lengths.assign(1, 0.0);
    for (std::size_t i = 1; i < _points.size(); ++i)
        _lengths.push_back(_lengths.back() + Vec3::Distance(_points[i - 1], _points[i]));
    return true;
}

void PathTween::Render(int, float eased, double) {
    if (DropIfTargetGone()) return;
    double total = _lengths.back();
    if (_points.size() < 2 || total <= 0.0) {
        _set(_points.back());
        return;
    }
    double d = Mathf::Clamp01(eased) * total;
    // Finds the segment containing d: with lengths 0, 3, 7 and eased 0.5, d is 3.5, i becomes 2
    // and f is 0.5 / 4 = 0.125.
    std::size_t i = 1;
    while (i + 1 < _points.size() && _lengths[i] < d) ++i;
    double seg = _lengths[i] - _lengths[i - 1];
    double f = seg > 0 ? (d - _lengths[i - 1]) / seg : 1.0;
    Vec3 v = Mix(_points[i - 1], _points[i], std::clamp(f, 0.0, 1.0));
    _set(snapping ? Snap(v) : v);
}

}  // namespace Engine::TweenDetail
