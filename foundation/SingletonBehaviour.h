// SingletonBehaviour<T>: base of scene-wide single components. Instance() finds the one object
// of type T in the loaded scenes on first use and calls its OnAwake() once; a second object of
// the same type destroys its own scene object when it is created.
//
//   class GameController : public ZorbetUtils::SingletonBehaviour<GameController> {
//   protected:
//       void OnAwake() override { ... }
//   };
#pragma once

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"

namespace ZorbetUtils {

// The full, readable name of a type ("Game::Scripts::GameController").
inline std::string FullTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

template <typename T>
class SingletonBehaviour : public Engine::Component {
public:
    // The single instance, looked up in the scenes when not yet known (null when there is none).
    static T* Instance() {
        if (T* live = _instance.Get(); live && !live->IsDestroying()) return live;
        T* found = Engine::World::FindObjectOfType<T>();
        _instance.Reset(found);
        if (found)
            static_cast<SingletonBehaviour*>(found)->OnAwake();
        else
            ReportMissing();
        return found;
    }
    static void SetInstance(T* instance) { _instance.Reset(instance); }

    // The creation callback: adopts this component or removes a duplicate. Derived classes use
    // OnAwake instead of overriding this.
    void Awake() override {
        T* current = Instance();
        if (!current) {
            T* found = Engine::World::FindObjectOfType<T>();
            if (found) {
                _instance.Reset(found);
                OnAwake();
            } else {
                ReportMissing();
            }
            return;
        }
        if (static_cast<Engine::Component*>(current) != static_cast<Engine::Component*>(this))
            Engine::World::Destroy(&GetSceneObject());
    }

protected:
    // Start-up hook of the derived class, run once for the instance that becomes the singleton.
    virtual void OnAwake() = 0;

private:
    static void ReportMissing() {
        Engine::Log::Error("An instance of " + FullTypeName(typeid(T)) + " is needed in the scene, but there is none.");
    }
    static inline Engine::ObjectRef<T> _instance;
};

}  // namespace ZorbetUtils
