// SequenceCore: the tween behind a Sequence handle, which plays the tweens and callbacks put
// into it on its own timeline.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/tween/TweenCore.h"

namespace Engine {
namespace TweenDetail {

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

}  // namespace TweenDetail
}  // namespace Engine
