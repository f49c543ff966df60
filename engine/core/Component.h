// Component: the unit of behaviour attached to a SceneObject, with the engine's lifecycle
// callbacks. The World calls them in this order: Awake (when created on an active object or
// when the object first becomes active), OnEnable, Start (before its first FixedUpdate/Update),
// FixedUpdate, Update, LateUpdate, OnDisable, OnDestroy.
#pragma once

#include <cstdint>

#include <string>

#include "engine/core/Object.h"
#include "engine/core/Serialization.h"

namespace Engine {

class SceneObject;
class Transform;
class Collider;
struct Collision;

class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    SceneObject& GetSceneObject() const { return *_owner; }
    Transform& GetTransform() const;

    // Behaviour switch; a disabled component gets no updates (Transform is always enabled).
    bool Enabled() const { return _enabled; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;
    bool HasAwoken() const { return _awoken; }
    bool HasStarted() const { return _started; }

    // The type name under which the component is registered for asset files.
    virtual std::string TypeName() const;
    // Lists the serialized fields (see FieldVisitor).
    virtual void Serialize(FieldVisitor&) {}

    // Convenience lookups on the owning object.
    template <typename T>
    T* GetComponent() const;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // The engine's own per-step callbacks do nothing but note that the component's class keeps
    // them: the World does not call them on that component again. Overrides never call these.
    virtual void FixedUpdate() { _emptyCallbacks |= FixedUpdateStep; }
    virtual void Update() { _emptyCallbacks |= UpdateStep; }
    virtual void LateUpdate() { _emptyCallbacks |= LateUpdateStep; }
    enum StepCallback : std::uint8_t { FixedUpdateStep = 1, UpdateStep = 2, LateUpdateStep = 4 };
    // Whether the callback was found to be the engine's empty one on this component.
    bool HasEmptyCallback(StepCallback c) const { return (_emptyCallbacks & c) != 0; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationQuit() {}

    // Physics callbacks, delivered after the physics step.
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnCollisionStay(const Collision&) {}
    virtual void OnCollisionExit(const Collision&) {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}

protected:
    std::string& NameRef() const override;

private:
    friend class SceneObject;
    friend class World;
    SceneObject* _owner = nullptr;
    bool _enabled = true;
    bool _awoken = false;
    bool _started = false;
    bool _enabledCalled = false;  // OnEnable delivered and OnDisable not yet
    bool _destroyCalled = false;
    std::uint8_t _emptyCallbacks = 0;  // StepCallback bits
};

}  // namespace Engine
