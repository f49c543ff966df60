// TweenTarget: what a tween animates, the key of kill-by-target and is-tweening.
#pragma once

#include <cstddef>
#include <memory>

#include "engine/core/Object.h"

namespace Engine {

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

}  // namespace Engine
