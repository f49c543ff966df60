// SequenceCore: building a sequence and playing its timeline.
#include "engine/tween/SequenceCore.h"

#include <algorithm>
#include <cstddef>

#include "engine/tween/Tween.h"
#include "engine/tween/TweenManager.h"

namespace Engine::TweenDetail {

// A null key matches nothing, even when the sequence's own target key is null. Nested sequences
// are searched too, since each live child answers through its own HasTarget.
bool SequenceCore::HasTarget(const void* key) const {
    if (!key) return false;
    if (target.key == key) return true;
    return std::any_of(_items.begin(), _items.end(),
                       [&](const Item& i) { return i.tween && !i.tween->killed && i.tween->HasTarget(key); });
}

// A null `tween` means a callback or an interval is being added, so only the started rule applies;
// a pointer to an empty shared_ptr is a handle whose tween is gone. Callers check this before
// changing anything, so a refused call leaves the sequence as it was.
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

// Detaching leaves MoveTo to step the tween. Callers read Span() only after this, because an
// endless tween would make the sequence's duration infinite.
void SequenceCore::Adopt(const std::shared_ptr<TweenCore>& tween) {
    if (tween->Endless()) {
        ReportTweenMisuse("Sequence: an endless tween inside a sequence plays one cycle");
        tween->loops = 1;
    }
    tween->parent = this;
    TweenManager::Instance().Detach(tween.get());
}

// _lastAt moves along so that a later Join still lines up with the same tween; callers adjust
// duration themselves.
void SequenceCore::Shift(double seconds) {
    for (auto& i : _items) i.at += seconds;
    _lastAt += seconds;
}

std::string SequenceCore::Insert(double at, std::shared_ptr<TweenCore> tween) {
    if (auto e = CheckBuildable(&tween); !e.empty()) return e;
    Adopt(tween);
    // Grows only if the tween ends past the current end: with duration 2, a span of 1 placed at
    // 1.5 gives 2.5, but placed at 0.5 it stays 2.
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
    // _lastAt is left alone, so a Join after a callback still aligns with the last tween.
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
    // No item is stored; the gap comes from the next Append starting at the longer duration.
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
    // Overshooting curves leave the 0 to 1 range; the clamp holds the timeline at its ends.
    MoveTo(std::clamp(progress, 0.0, 1.0) * duration);
}

void SequenceCore::MoveTo(double local) {
    if (local >= _local) {
        for (std::size_t k = 0; k < _items.size() && !killed; ++k) {
            Item& item = _items[k];
            if (item.callback) {
                // With _local at -1, a callback at time 0 fires on the first frame, since -1 < 0.
                if (_local < item.at && item.at <= local + kTimeEpsilon && !_quiet) item.callback();
                continue;
            }
            TweenCore& t = *item.tween;
            if (t.killed || item.at > local + kTimeEpsilon || t.completed) continue;
            t.Goto(local - item.at);
        }
    } else {
        // Going back, later items are undone first, so where two tweens drive the same value the
        // earlier one writes last.
        for (std::size_t k = _items.size(); k-- > 0 && !killed;) {
            Item& item = _items[k];
            if (item.callback) {
                if (local < item.at && item.at <= _local && !_quiet) item.callback();
                continue;
            }
            TweenCore& t = *item.tween;
            // Leaves out children that never began and those still past their end at the new time.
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
    // Below 0 again, so callbacks at 0 fire in the next cycle too. The completed flags are cleared
    // because the forward pass of MoveTo skips completed tweens.
    _local = -1;
    for (auto& i : _items)
        if (i.tween) i.tween->completed = false;
}

void SequenceCore::Killed(bool runCallbacks) {
    for (auto& i : _items)
        if (i.tween) i.tween->MarkKilled(runCallbacks);
}

}  // namespace Engine::TweenDetail
