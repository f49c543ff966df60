/*
 * Keeps each pose relative to its parent and computes world values on demand by walking up the
 * _parent chain, so moving a parent rewrites nothing in its children. World setters convert the
 * value into the parent's space, store it and bump a local counter, which Version sums along the
 * chain. SetParent keeps _parent and the parent's _children in step, then passes the new scene and
 * active state on to the SceneObject.
 */
#include "engine/core/Transform.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

namespace Engine {

void Transform::Serialize(FieldVisitor& v) {
    v.Field("localPosition", _localPosition);
    v.Field("localRotation", _localRotation);
    // Euler angles in the data are read after the quaternion, so they win if both are present.
    // They are read only; writing stores the quaternion alone.
    if (v.IsReading() && v.Has("localEulerAngles")) {
        Vec3 e;
        v.Field("localEulerAngles", e);
        _localRotation = Quat::Euler(e);
    }
    v.Field("localScale", _localScale);
    // The fields were filled directly, without the setters, so the change has to be counted here.
    if (v.IsReading()) Touch();
}

unsigned Transform::Version() const {
    unsigned v = 0;
    // With a counter of 2 here and 3 on the parent the result is 5; moving the parent makes it 6,
    // though this object was not touched.
    for (const Transform* t = this; t; t = t->_parent) v += t->_version;
    return v;
}

void Transform::DetachFromParent() {
    if (!_parent) return;
    auto& siblings = _parent->_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    _parent = nullptr;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == _parent || parent == this) return;
    if (parent && parent->IsChildOf(this)) return;  // would make a cycle
    // The world pose runs through the old parent, so it must be read before the link changes.
    Vec3 wp = Position();
    Quat wr = Rotation();
    Vec3 ws = LossyScale();
    DetachFromParent();
    _parent = parent;
    if (parent) parent->_children.push_back(this);
    World::NoteHierarchyChange();
    SceneObject& self = GetSceneObject();
    if (parent) self.SetSceneRecursive(parent->GetSceneObject().GetScene());
    if (worldPositionStays) {
        // SetPosition and SetRotation convert through the new _parent, so they must follow the
        // relinking.
        SetPosition(wp);
        SetRotation(wr);
        Vec3 ps = parent ? parent->LossyScale() : Vec3::One();
        // A world scale of 6 under a parent scale of 2 becomes a local 3. A parent scale of 0
        // cannot be divided out, so the world value is stored as it is.
        auto div = [](float a, float b) { return b != 0 ? a / b : a; };
        _localScale = {div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)};
    }
    Touch();
    // A root counts as having an active parent. This may run OnEnable or OnDisable, so it comes
    // after the pose is final.
    self.UpdateActiveInHierarchy(parent ? parent->GetSceneObject().ActiveInHierarchy() : true);
}

int Transform::GetSiblingIndex() const {
    if (!_parent) return 0;
    auto& s = _parent->_children;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!_parent) return;
    auto& s = _parent->_children;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
    // The list no longer holds this transform, so its size is a valid index and means last: of
    // three siblings two remain, and index 2 appends.
    index = std::clamp(index, 0, static_cast<int>(s.size()));
    s.insert(s.begin() + index, this);
    World::NoteHierarchyChange();
}

void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }
void Transform::SetAsFirstSibling() { SetSiblingIndex(0); }

// Matches direct children one level per name, taking the first in sibling order. An empty path
// returns this transform, and a missing name returns null.
Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : cur->_children)
            if (c->GetSceneObject().Name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Transform*>(cur);
}

Transform* Transform::Root() {
    Transform* t = this;
    while (t->_parent) t = t->_parent;
    return t;
}

// A transform counts as a child of itself, and a null argument gives false.
bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->_parent)
        if (t == other) return true;
    return false;
}

Vec3 Transform::Position() const { return _parent ? _parent->TransformPoint(_localPosition) : _localPosition; }

void Transform::SetPosition(Vec3 p) {
    _localPosition = _parent ? _parent->InverseTransformPoint(p) : p;
    Touch();
}

Quat Transform::Rotation() const { return _parent ? _parent->Rotation() * _localRotation : _localRotation; }

void Transform::SetRotation(Quat q) {
    // World rotation is parent times local, so the parent's inverse goes on the left. Normalizing
    // keeps rounding errors from building up.
    _localRotation = _parent ? (_parent->Rotation().Inverse() * q).Normalized() : q;
    Touch();
}

Vec3 Transform::LossyScale() const {
    return _parent ? Vec3::Scale(_parent->LossyScale(), _localScale) : _localScale;
}

void Transform::SetPositionAndRotation(Vec3 p, Quat q) {
    SetPosition(p);
    SetRotation(q);
}

Vec3 Transform::TransformPoint(Vec3 local) const {
    Vec3 p = _localRotation * Vec3::Scale(local, _localScale) + _localPosition;
    return _parent ? _parent->TransformPoint(p) : p;
}

Vec3 Transform::InverseTransformPoint(Vec3 world) const {
    // Undoes TransformPoint in reverse, outermost ancestor first. With position 10 and scale 2,
    // local 3 maps to 16, and (16 - 10) / 2 gives 3 again.
    Vec3 p = _parent ? _parent->InverseTransformPoint(world) : world;
    p = _localRotation.Inverse() * (p - _localPosition);
    // An axis scaled to 0 has lost its coordinate, so 0 is returned for it.
    auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
    return {div(p.x, _localScale.x), div(p.y, _localScale.y), div(p.z, _localScale.z)};
}

}  // namespace Engine
