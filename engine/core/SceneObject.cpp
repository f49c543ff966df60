/*
 * Builds a scene object around its Transform and passes scene and active changes on to the
 * hierarchy.
 */
#include "engine/core/SceneObject.h"

#include "engine/core/World.h"

namespace Engine {

SceneObject* SceneObject::Create(std::string name, Transform* parent) {
    return World::CreateObject(std::move(name), parent);
}

SceneObject::SceneObject() {
    auto t = std::make_unique<Transform>();
    t->_owner = this;
    // Taken before the move below empties t; the pointer stays valid when the vector grows,
    // because only the unique_ptr moves.
    _transform = t.get();
    _components.push_back(std::move(t));
}

SceneObject::~SceneObject() = default;

void SceneObject::SetLayer(int layer) { _layer = layer < 0 ? 0 : (layer > 31 ? 31 : layer); }

void SceneObject::SetActive(bool active) {
    if (_activeSelf == active) return;
    _activeSelf = active;
    // An object without a parent counts as having an active one.
    Transform* parent = _transform->Parent();
    UpdateActiveInHierarchy(parent ? parent->GetSceneObject().ActiveInHierarchy() : true);
}

void SceneObject::SetSceneRecursive(Scene* scene) {
    _scene = scene;
    for (Transform* c : _transform->Children()) c->GetSceneObject().SetSceneRecursive(scene);
}

}  // namespace Engine
