// TweenManager: the set of running tweens.
#pragma once

#include <memory>
#include <vector>

#include "engine/tween/TweenCore.h"

namespace Engine {
namespace TweenDetail {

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
