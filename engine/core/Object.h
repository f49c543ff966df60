// Base of every engine object (scene objects and components): name, instance id and liveness.
// ObjectRef<T> is the reference to keep across frames: it reads as none once the object is gone.
#pragma once

#include <memory>
#include <string>
#include <typeinfo>

namespace Engine {

class SceneObject;
class Component;

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    int GetInstanceID() const { return _instanceId; }
    const std::string& Name() const { return NameRef(); }
    void SetName(std::string name) { NameRef() = std::move(name); }
    // True once Destroy was asked for; the object is removed at the end of the frame.
    bool IsDestroying() const { return _destroying; }

    // Weak token that expires when the object is deleted.
    std::weak_ptr<void> LifeToken() const { return _life; }

protected:
    virtual std::string& NameRef() const { return _name; }
    void MarkDestroying() { _destroying = true; }
    friend class World;

private:
    mutable std::string _name;
    int _instanceId;
    bool _destroying = false;
    std::shared_ptr<int> _life;
};

// Type-erased part of ObjectRef, used by serializers.
class ObjectRefBase {
public:
    virtual ~ObjectRefBase() = default;
    virtual Object* GetObject() const = 0;
    // Points this reference at the object of the right type on `owner` (the scene object itself
    // or one of its components); returns false when `owner` has none.
    virtual bool ResolveOn(SceneObject* owner, const std::string& componentType) = 0;
    // Whether ResolveOn would take `c` (of an object not yet in the world), for checking a file
    // before anything is built from it.
    virtual bool Accepts(const Component& c, const std::string& componentType) const = 0;
    virtual void Clear() = 0;
    virtual bool RefersToSceneObject() const = 0;
};

template <typename T>
class ObjectRef final : public ObjectRefBase {
public:
    ObjectRef() = default;
    ObjectRef(std::nullptr_t) {}
    ObjectRef(T* p) { Reset(p); }
    ObjectRef(const ObjectRef&) = default;
    ObjectRef& operator=(const ObjectRef&) = default;
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ObjectRef(const ObjectRef<U>& o) { Reset(o.Get()); }

    void Reset(T* p = nullptr) {
        _ptr = p;
        _token = p ? static_cast<const Object*>(p)->LifeToken() : std::weak_ptr<void>{};
    }
    T* Get() const { return _token.expired() ? nullptr : _ptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool IsNone() const { return Get() == nullptr; }
    bool operator==(const ObjectRef& o) const { return Get() == o.Get(); }
    bool operator==(const T* p) const { return Get() == p; }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }

    Object* GetObject() const override { return Get(); }
    bool ResolveOn(SceneObject* owner, const std::string& componentType) override;
    bool Accepts(const Component& c, const std::string& componentType) const override;
    void Clear() override { Reset(nullptr); }
    bool RefersToSceneObject() const override { return std::is_same_v<T, SceneObject>; }

private:
    T* _ptr = nullptr;
    std::weak_ptr<void> _token;
};

}  // namespace Engine
