// SceneObject: a named object in a scene with an active flag, a layer (0-31), a tag, a
// Transform and components. Created and destroyed through the World.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"

namespace Engine {

struct Scene;

// Owns its components through _components, which from construction on holds the Transform that
// _transform points to. Lookups walk that list and, for children and parents, the Transform links.
class SceneObject final : public Object {
public:
    // Creates an object in the active scene (or under `parent`). Same as World::CreateObject.
    static SceneObject* Create(std::string name = "SceneObject", Transform* parent = nullptr);
    ~SceneObject() override;

    Transform& GetTransform() { return *_transform; }
    const Transform& GetTransform() const { return *_transform; }

    bool ActiveSelf() const { return _activeSelf; }
    // Reads a stored flag, which can be false while ActiveSelf is true because an ancestor is
    // inactive.
    bool ActiveInHierarchy() const { return _activeInHierarchy; }
    void SetActive(bool active);

    int Layer() const { return _layer; }
    // Values outside 0 to 31 are clamped: -1 becomes 0 and 40 becomes 31.
    void SetLayer(int layer);
    const std::string& Tag() const { return _tag; }
    void SetTag(std::string tag) { _tag = std::move(tag); }
    bool CompareTag(const std::string& tag) const { return _tag == tag; }

    Scene* GetScene() const { return _scene; }

    template <typename T, typename... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        // The pointer is taken before ownership moves to Attach; the caller must not delete it.
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    Component* AddComponent(std::unique_ptr<Component> c) { return Attach(std::move(c)); }

    // Returns the first match in list order, or null. The dynamic_cast lets T be a base class or
    // interface, and components already marked for destruction are skipped.
    template <typename T>
    T* GetComponent() const {
        for (auto& c : _components)
            if (!c->IsDestroying())
                if (auto p = dynamic_cast<T*>(c.get())) return p;
        return nullptr;
    }
    template <typename T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : _components)
            if (!c->IsDestroying())
                if (auto p = dynamic_cast<T*>(c.get())) out.push_back(p);
        return out;
    }
    // Searches depth first, starting with this object. Unless includeInactive is set, an inactive
    // object ends the search of its whole branch, so calling this on an inactive object returns
    // null.
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !_activeInHierarchy) return nullptr;
        if (auto p = GetComponent<T>()) return p;
        for (Transform* child : _transform->Children())
            if (auto p = child->GetSceneObject().GetComponentInChildren<T>(includeInactive)) return p;
        return nullptr;
    }
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    // Starts at this object and climbs to the root. Unlike the searches through children, it
    // ignores active flags.
    template <typename T>
    T* GetComponentInParent() const {
        for (const Transform* t = _transform; t; t = t->Parent())
            if (auto p = t->GetSceneObject().GetComponent<T>()) return p;
        return nullptr;
    }
    // The raw list, including components marked for destruction that the lookups above leave out.
    const std::vector<std::unique_ptr<Component>>& Components() const { return _components; }

private:
    friend class World;
    friend class Transform;
    SceneObject();
    Component* Attach(std::unique_ptr<Component> c);
    void UpdateActiveInHierarchy(bool parentActive);
    // Appends to one shared vector throughout the recursion, so an object's own matches precede
    // those of its children.
    template <typename T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !_activeInHierarchy) return;
        for (auto& c : _components)
            if (!c->IsDestroying())
                if (auto p = dynamic_cast<T*>(c.get())) out.push_back(p);
        for (Transform* child : _transform->Children())
            child->GetSceneObject().CollectInChildren<T>(out, includeInactive);
    }
    void SetSceneRecursive(Scene* scene);

    std::vector<std::unique_ptr<Component>> _components;
    Transform* _transform = nullptr;
    bool _activeSelf = true;
    // Kept in step with _activeSelf and the ancestors through UpdateActiveInHierarchy; writing
    // either flag directly would let them disagree.
    bool _activeInHierarchy = true;
    int _layer = 0;
    std::string _tag = "Untagged";
    Scene* _scene = nullptr;
};

// Defined here because it needs the complete SceneObject. It dereferences _owner, so the component
// must already belong to an object.
template <typename T>
T* Component::GetComponent() const {
    return _owner->GetComponent<T>();
}

template <typename T>
bool ObjectRef<T>::ResolveOn(SceneObject* owner, const std::string& componentType) {
    // Each failure path clears the reference, so an earlier target does not survive a failed
    // resolve.
    if (!owner) {
        Reset(nullptr);
        return false;
    }
    if constexpr (std::is_same_v<T, SceneObject>) {
        Reset(owner);
        return true;
    } else {
        for (auto& c : owner->Components()) {
            // An empty componentType admits any component that casts to T; otherwise the type name
            // must match exactly, and the cast must still succeed. Components marked for
            // destruction are not skipped here, unlike in GetComponent.
            if (!componentType.empty() && c->TypeName() != componentType) continue;
            if (auto p = dynamic_cast<T*>(c.get())) {
                Reset(p);
                return true;
            }
        }
        Reset(nullptr);
        return false;
    }
}

// Applies the same name and type tests as ResolveOn to a single component, without changing the
// reference. For a SceneObject reference both arguments are ignored.
template <typename T>
bool ObjectRef<T>::Accepts(const Component& c, const std::string& componentType) const {
    if constexpr (std::is_same_v<T, SceneObject>) {
        return true;
    } else {
        if (!componentType.empty() && c.TypeName() != componentType) return false;
        // When T is Component or one of its bases the conversion is known at compile time, so no
        // runtime cast is needed.
        if constexpr (std::is_convertible_v<const Component*, const T*>) return true;
        else return dynamic_cast<const T*>(&c) != nullptr;
    }
}

}  // namespace Engine
