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
    // The engine's own per-step and physics callbacks do nothing but note that the component's
    // class keeps them: the World and the physics do not call them on that component again.
    // Overrides never call these.
    virtual void FixedUpdate() { _emptyCallbacks |= FixedUpdateCall; }
    virtual void Update() { _emptyCallbacks |= UpdateCall; }
    virtual void LateUpdate() { _emptyCallbacks |= LateUpdateCall; }
    enum Callback : std::uint16_t {
        FixedUpdateCall = 1,
        UpdateCall = 2,
        LateUpdateCall = 4,
        CollisionEnterCall = 8,
        CollisionStayCall = 16,
        CollisionExitCall = 32,
        TriggerEnterCall = 64,
        TriggerStayCall = 128,
        TriggerExitCall = 256,
    };
    // Whether the callback was found to be the engine's empty one on this component.
    bool HasEmptyCallback(Callback c) const { return (_emptyCallbacks & c) != 0; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationQuit() {}

    // Physics callbacks, delivered after the physics step.
    virtual void OnCollisionEnter(const Collision&) { _emptyCallbacks |= CollisionEnterCall; }
    virtual void OnCollisionStay(const Collision&) { _emptyCallbacks |= CollisionStayCall; }
    virtual void OnCollisionExit(const Collision&) { _emptyCallbacks |= CollisionExitCall; }
    virtual void OnTriggerEnter(Collider&) { _emptyCallbacks |= TriggerEnterCall; }
    virtual void OnTriggerStay(Collider&) { _emptyCallbacks |= TriggerStayCall; }
    virtual void OnTriggerExit(Collider&) { _emptyCallbacks |= TriggerExitCall; }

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
    std::uint16_t _emptyCallbacks = 0;  // Callback bits
};

}  // namespace Engine
