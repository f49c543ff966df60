// Liveness: for an object that is not a scene object (a GM reporter, a controller's helper)
// and hands out callbacks that may run after it is gone. The object holds a Liveness; each
// callback keeps a Watch of it and does nothing once the watch reads not alive: the object was
// destroyed, or it ended its liveness early (End, for an object that stops answering before
// it is destroyed, such as a component at OnDestroy). A copy of an object is a life of its own.
#pragma once

#include <memory>

namespace Engine {

class Liveness {
public:
    class Watch {
    public:
        Watch() = default;
        bool Alive() const {
            const auto flag = _flag.lock();
            return flag && *flag;
        }

    private:
        friend class Liveness;
        explicit Watch(std::weak_ptr<const bool> flag) : _flag(std::move(flag)) {}
        std::weak_ptr<const bool> _flag;
    };

    Liveness() = default;
    Liveness(const Liveness&) : Liveness() {}
    Liveness& operator=(const Liveness&) { return *this; }

    // A watch of this life (also by conversion, for a callback's capture or a routine's argument).
    Watch Observe() const { return Watch(_flag); }
    operator Watch() const { return Observe(); }
    // Every watch reads not alive from now on, also while the object still exists.
    void End() { *_flag = false; }

private:
    std::shared_ptr<bool> _flag = std::make_shared<bool>(true);
};

}  // namespace Engine
