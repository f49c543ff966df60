#include "engine/tween/TweenCore.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/core/Event.h"
#include "engine/time/FrameLoop.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"

namespace Engine::TweenDetail {

// ---- timing shared by every tween -------------------------------------------------------------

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
        finish = true;
        c = loops - 1;
        frac = 1.0;
    } else {
        finish = false;
        double cycles = local / duration;
        double whole = std::floor(cycles);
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
    if (!finish) completed = false;
    RenderAt(c, frac);
    if (killed) return;
    if (!Call(onUpdate)) return;
    if (finish && !completed) {
        completed = true;
        if (!Call(onStepComplete)) return;
        Call(onComplete);
    }
}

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
    killed = true;
    Killed(runCallbacks);
    if (runCallbacks && onKill) onKill();
}

// ---- rotation ----------------------------------------------------------------------------------

bool RotateTween::Startup() {
    if (!target.Alive()) return false;
    if (_from) {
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
    double base = loopType == LoopType::Incremental ? cycleIndex : 0;
    _set(Quat::Euler(Mix(_startE, _endE, base + eased)));
}

// ---- punch -------------------------------------------------------------------------------------

float PunchTween::Curve(float t, int vibrato, float elasticity) {
    // Keys at even spacing: 0, +1, then swings whose size shrinks evenly to nothing; the swings
    // towards the far side are scaled by the elasticity; the last key is 0 again.
    const int strokes = std::max(0, vibrato) + 1;
    const int segments = strokes + 1;
    auto key = [&](int k) -> float {
        if (k <= 0 || k > strokes) return 0.0f;
        float amp = static_cast<float>(strokes - k + 1) / static_cast<float>(strokes);
        return (k % 2 == 1) ? amp : -amp * elasticity;
    };
    double x = Mathf::Clamp01(t) * segments;
    int i = std::min(static_cast<int>(std::floor(x)), segments - 1);
    double f = x - i;
    float a = key(i), b = key(i + 1);
    float s = static_cast<float>(0.5 - 0.5 * std::cos(Mathf::PI * f));
    return a + (b - a) * s;
}

// ---- path --------------------------------------------------------------------------------------

bool PathTween::Startup() {
    if (!target.Alive()) return false;
    Vec3 start = _get();
    _points.assign(1, start);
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
    std::size_t i = 1;
    while (i + 1 < _points.size() && _lengths[i] < d) ++i;
    double seg = _lengths[i] - _lengths[i - 1];
    double f = seg > 0 ? (d - _lengths[i - 1]) / seg : 1.0;
    Vec3 v = Mix(_points[i - 1], _points[i], std::clamp(f, 0.0, 1.0));
    _set(snapping ? Snap(v) : v);
}

// ---- sequence ----------------------------------------------------------------------------------

bool SequenceCore::HasTarget(const void* key) const {
    if (!key) return false;
    if (target.key == key) return true;
    return std::any_of(_items.begin(), _items.end(),
                       [&](const Item& i) { return i.tween && !i.tween->killed && i.tween->HasTarget(key); });
}

std::string SequenceCore::CheckBuildable(const std::shared_ptr<TweenCore>* tween) const {
    if (started) return "Sequence: it has begun playing and takes nothing more";
    if (!tween) return {};
    if (!*tween) return "Sequence: the tween to add is no longer active";
    const TweenCore* t = tween->get();
    if (t == this) return "Sequence: a sequence cannot contain itself";
    if (t->parent) return "Sequence: the tween is already part of a sequence";
    if (t->started) return "Sequence: the tween has begun playing on its own";
    return {};
}

void SequenceCore::Adopt(const std::shared_ptr<TweenCore>& tween) {
    if (tween->Endless()) {
        ReportTweenMisuse("Sequence: an endless tween inside a sequence plays one cycle");
        tween->loops = 1;
    }
    tween->parent = this;
    TweenManager::Instance().Detach(tween.get());
}

void SequenceCore::Shift(double seconds) {
    for (auto& i : _items) i.at += seconds;
    _lastAt += seconds;
}

std::string SequenceCore::Insert(double at, std::shared_ptr<TweenCore> tween) {
    if (auto e = CheckBuildable(&tween); !e.empty()) return e;
    Adopt(tween);
    duration = std::max(duration, at + tween->Span());
    _lastAt = at;
    _items.push_back({at, std::move(tween), {}, _nextOrder++});
    return {};
}

std::string SequenceCore::Prepend(std::shared_ptr<TweenCore> tween) {
    if (auto e = CheckBuildable(&tween); !e.empty()) return e;
    Adopt(tween);
    double span = tween->Span();
    Shift(span);
    duration += span;
    _lastAt = 0;
    _items.push_back({0.0, std::move(tween), {}, _nextOrder++});
    return {};
}

std::string SequenceCore::InsertCallback(double at, std::function<void()> cb) {
    if (auto e = CheckBuildable(nullptr); !e.empty()) return e;
    duration = std::max(duration, at);
    _items.push_back({at, nullptr, std::move(cb), _nextOrder++});
    return {};
}

std::string SequenceCore::PrependCallback(std::function<void()> cb) {
    if (auto e = CheckBuildable(nullptr); !e.empty()) return e;
    _items.push_back({0.0, nullptr, std::move(cb), _nextOrder++});
    return {};
}

std::string SequenceCore::AppendInterval(double seconds) {
    if (auto e = CheckBuildable(nullptr); !e.empty()) return e;
    duration += std::max(0.0, seconds);
    return {};
}

std::string SequenceCore::PrependInterval(double seconds) {
    if (auto e = CheckBuildable(nullptr); !e.empty()) return e;
    seconds = std::max(0.0, seconds);
    Shift(seconds);
    duration += seconds;
    return {};
}

void SequenceCore::Render(int, float eased, double linear) {
    if (_items.empty()) return;
    if (!_sorted) {
        // Items in time order once the content is fixed (the first frame).
        std::stable_sort(_items.begin(), _items.end(), [](const Item& a, const Item& b) {
            return a.at != b.at ? a.at < b.at : a.order < b.order;
        });
        _sorted = true;
    }
    // Linear sequences keep the clock's full precision, so items start exactly on time.
    double progress = ease == Ease::Linear ? linear : static_cast<double>(eased);
    MoveTo(std::clamp(progress, 0.0, 1.0) * duration);
}

void SequenceCore::MoveTo(double local) {
    if (local >= _local) {
        for (std::size_t k = 0; k < _items.size() && !killed; ++k) {
            Item& item = _items[k];
            if (item.callback) {
                if (_local < item.at && item.at <= local + kTimeEpsilon && !_quiet) item.callback();
                continue;
            }
            TweenCore& t = *item.tween;
            if (t.killed || item.at > local + kTimeEpsilon || t.completed) continue;
            t.Goto(local - item.at);
        }
    } else {
        for (std::size_t k = _items.size(); k-- > 0 && !killed;) {
            Item& item = _items[k];
            if (item.callback) {
                if (local < item.at && item.at <= _local && !_quiet) item.callback();
                continue;
            }
            TweenCore& t = *item.tween;
            if (t.killed || !t.started || local - item.at >= t.Span()) continue;
            t.Goto(std::max(0.0, local - item.at));
        }
    }
    _local = local;
}

void SequenceCore::CycleBegins(int) {
    if (loopType == LoopType::Yoyo) return;  // the next cycle plays back from where this one ended
    // Restart: everything goes back to how it was when the sequence began, quietly.
    _quiet = true;
    MoveTo(0.0);
    _quiet = false;
    _local = -1;
    for (auto& i : _items)
        if (i.tween) i.tween->completed = false;
}

void SequenceCore::Killed(bool runCallbacks) {
    for (auto& i : _items)
        if (i.tween) i.tween->MarkKilled(runCallbacks);
}

// ---- the running set ---------------------------------------------------------------------------

struct TweenManager::Hook {
    Subscription system;
};

TweenManager& TweenManager::Instance() {
    static TweenManager manager;
    return manager;
}

TweenManager::TweenManager() : _hook(std::make_shared<Hook>()) {
    _hook->system = FrameLoop::Main().AddSystem(FramePhase::Update, [this] {
        Step(Time::DeltaTime(), Time::UnscaledDeltaTime(), Time::FrameCount());
    });
}

void TweenManager::Add(const std::shared_ptr<TweenCore>& t) { _active.push_back(t); }

void TweenManager::Detach(TweenCore* t) {
    if (_stepping) return;  // Cleanup drops it after the step
    _active.erase(std::remove_if(_active.begin(), _active.end(), [&](const auto& p) { return p.get() == t; }),
                  _active.end());
}

void TweenManager::Step(float scaledDelta, float realDelta, long frame) {
    ++_stepping;
    auto snapshot = _active;
    for (auto& t : snapshot) {
        if (t->killed || t->parent || (t->createdFrame >= frame && !t->immediate)) continue;
        if (!t->target.Alive()) {
            t->MarkKilled(false);
            continue;
        }
        if (!t->playing || t->completed) continue;
        double dt = (t->update == UpdateType::Realtime ? realDelta : scaledDelta) * double(t->timeScale);
        if (dt <= 0.0) continue;
        t->Goto(t->position + dt);
        if (!t->killed && t->completed && t->autoKill) t->MarkKilled(true);
    }
    --_stepping;
    Cleanup();
}

void TweenManager::Cleanup() {
    if (_stepping) return;
    _active.erase(std::remove_if(_active.begin(), _active.end(), [](const auto& p) { return p->killed || p->parent; }),
                  _active.end());
}

void TweenManager::Kill(TweenCore& t, bool complete) {
    if (t.killed) return;
    auto keep = t.shared_from_this();
    if (complete) t.CompleteNow();
    t.MarkKilled(true);
    Cleanup();
}

int TweenManager::KillTarget(const void* key, bool complete) {
    if (!key) return 0;
    int n = 0;
    for (auto& t : std::vector<std::shared_ptr<TweenCore>>(_active)) {
        if (t->killed || t->parent || !t->HasTarget(key)) continue;
        Kill(*t, complete);
        ++n;
    }
    return n;
}

int TweenManager::KillAll(bool complete) {
    int n = 0;
    for (auto& t : std::vector<std::shared_ptr<TweenCore>>(_active)) {
        if (t->killed || t->parent) continue;
        Kill(*t, complete);
        ++n;
    }
    return n;
}

void TweenManager::Clear() {
    for (auto& t : std::vector<std::shared_ptr<TweenCore>>(_active)) t->MarkKilled(false);
    Cleanup();
}

bool TweenManager::IsTweening(const void* key) const {
    if (!key) return false;
    return std::any_of(_active.begin(), _active.end(),
                       [&](const auto& t) { return !t->killed && !t->parent && t->HasTarget(key); });
}

int TweenManager::ActiveCount() const {
    return static_cast<int>(
        std::count_if(_active.begin(), _active.end(), [](const auto& t) { return !t->killed && !t->parent; }));
}

}  // namespace Engine::TweenDetail
