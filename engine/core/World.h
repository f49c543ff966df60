// World: owns every scene object, the active and the persistent ("survive level change")
// scenes, and drives the component lifecycle for the frame loop.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/SceneObject.h"

namespace Engine {

struct Scene {
    std::string name;
    int handle = 0;
    bool persistent = false;
};

class World {
public:
    static SceneObject* CreateObject(std::string name = "SceneObject", Transform* parent = nullptr);

    // Destroy at the end of the frame (objects take their children with them).
    static void Destroy(Object* obj);
    // Destroy now; for scene unloading and tests, not from inside lifecycle callbacks.
    static void DestroyImmediate(Object* obj);
    // Deletes everything marked by Destroy; called by the frame loop at the end of a frame.
    static void ProcessDestroyed();

    static Scene& ActiveScene();
    static Scene& PersistentScene();
    // Moves the root of `obj` into the persistent scene.
    static void DontDestroyOnLoad(SceneObject* obj);
    // Destroys every object of the active scene now and starts an empty scene of this name.
    static Scene& NewActiveScene(std::string name);
    static std::vector<SceneObject*> RootObjects(const Scene& scene);
    static const std::vector<std::unique_ptr<SceneObject>>& AllObjects() { return Objects(); }

    template <typename T>
    static T* FindObjectOfType(bool includeInactive = false) {
        for (auto& o : Objects()) {
            if (o->IsDestroying() || (!includeInactive && !o->ActiveInHierarchy())) continue;
            for (auto& c : o->Components())
                if (!c->IsDestroying())
                    if (auto p = dynamic_cast<T*>(c.get())) return p;
        }
        return nullptr;
    }
    template <typename T>
    static std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
        std::vector<T*> out;
        for (auto& o : Objects()) {
            if (o->IsDestroying() || (!includeInactive && !o->ActiveInHierarchy())) continue;
            for (auto& c : o->Components())
                if (!c->IsDestroying())
                    if (auto p = dynamic_cast<T*>(c.get())) out.push_back(p);
        }
        return out;
    }
    static SceneObject* Find(const std::string& name);

    // Increases whenever what the hierarchy holds may have changed: an object created, destroyed
    // or marked for destruction, a component added, destroyed, enabled or disabled, an object
    // activated or deactivated, re-parented or moved among its siblings. Caches of which objects
    // and components exist where (the UI's hit-test list) compare it; poses do not move it.
    static unsigned long HierarchyVersion();
    // Called by the core classes on each such change (internal).
    static void NoteHierarchyChange();

    // Lifecycle phases, called by the frame loop.
    static void RunPendingStarts();
    static void RunFixedUpdate();
    static void RunUpdate();
    static void RunLateUpdate();
    static void SendApplicationPause(bool paused);
    static void SendApplicationFocus(bool focused);
    static void SendApplicationQuit();
    // Visits every active-and-enabled component in the order they woke.
    static void ForEachActiveComponent(const std::function<void(Component&)>& fn);

    // While a batch is open, Awake/OnEnable of new components wait until it closes, so that a
    // whole hierarchy loaded from a file is wired before any of it wakes.
    class ActivationBatch {
    public:
        ActivationBatch();
        ~ActivationBatch();
        ActivationBatch(const ActivationBatch&) = delete;
        ActivationBatch& operator=(const ActivationBatch&) = delete;
    };

    // Hooks that run once, before the first scene loads (RunStartHooks is idempotent).
    static void AddStartHook(std::function<void()> hook);
    static void RunStartHooks();

    // Destroys everything, forgets both scenes and raises Resetting first (tests call this;
    // process-wide services subscribe to drop their state).
    static void Reset();
    static Event<>& Resetting();

    // Objects' components register here when they wake (internal).
    static void RegisterAwake(Component* c);

private:
    static std::vector<std::unique_ptr<SceneObject>>& Objects();
};

// Registers a function to run once before the first scene loads.
#define TW_START_HOOK(fn)                                                             \
    static void fn();                                                                 \
    static const bool fn##_registered = (::Engine::World::AddStartHook(&fn), true);   \
    static void fn()

}  // namespace Engine
