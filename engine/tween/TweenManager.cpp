// TweenManager: the running set, stepped by the frame loop.
#include "engine/tween/TweenManager.h"

#include <algorithm>

#include "engine/core/Event.h"
#include "engine/time/FrameLoop.h"
#include "engine/time/Time.h"

namespace Engine::TweenDetail {

// Defined here so that the header does not need the subscription type; it holds the manager's
// registration with the frame loop.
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
    // Erasing is put off while a step runs. Cleanup recognises the tween by its `parent`, so that
    // pointer must be set by the time the step ends.
    if (_stepping) return;  // Cleanup drops it after the step
    _active.erase(std::remove_if(_active.begin(), _active.end(), [&](const auto& p) { return p.get() == t; }),
                  _active.end());
}

void TweenManager::Step(float scaledDelta, float realDelta, long frame) {
    // A counter rather than a flag, because a callback may step the manager again; only the
    // outermost step brings it back to 0 and lets Cleanup erase.
    ++_stepping;
    // Callbacks may add tweens and so reallocate `_active`. The copy keeps the iteration valid and
    // its tweens alive; tweens added meanwhile are first visited by a later step.
    auto snapshot = _active;
    for (auto& t : snapshot) {
        if (t->killed || t->parent || (t->createdFrame >= frame && !t->immediate)) continue;
        if (!t->target.Alive()) {
            t->MarkKilled(false);
            continue;
        }
        if (!t->playing || t->completed) continue;
        double dt = (t->update == UpdateType::Realtime ? realDelta : scaledDelta) * double(t->timeScale);
        // A paused clock or a time scale of 0 skips the tween altogether, so Goto is not called
        // and no callbacks run from here.
        if (dt <= 0.0) continue;
        t->Goto(t->position + dt);
        // Goto runs user callbacks that may already have killed the tween, hence the second look
        // at `killed`.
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
    // Cleanup may drop the manager's reference, which can be the last one; this one keeps `t`
    // valid until the function returns.
    auto keep = t.shared_from_this();
    if (complete) t.CompleteNow();
    t.MarkKilled(true);
    Cleanup();
}

int TweenManager::KillTarget(const void* key, bool complete) {
    if (!key) return 0;
    int n = 0;
    // Works on a copy because Kill runs callbacks and erases from `_active`. A callback may also
    // kill a tween further on, so `killed` is tested for each, and such a tween is not counted.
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
