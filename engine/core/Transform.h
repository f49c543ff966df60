// Transform: position, rotation and scale of a SceneObject, and its place in the hierarchy.
#pragma once

#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace Engine {

// A node of the scene tree. Only the local pose is stored; the world accessors derive theirs
// through the parent chain on each call, so their cost grows with depth. Parent and child links
// are plain pointers that own nothing, and code that changes one side must change the other.
class Transform final : public Component {
public:
    std::string TypeName() const override { return "Transform"; }
    void Serialize(FieldVisitor& v) override;

    Transform* Parent() const { return _parent; }
    // Re-parents; with worldPositionStays the world pose is kept, else the local pose.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    // The order is the sibling order. Copy the list before running code that may re-parent, since
    // that changes it during iteration.
    const std::vector<Transform*>& Children() const { return _children; }
    int ChildCount() const { return static_cast<int>(_children.size()); }
    // Throws std::out_of_range for a bad index; a negative one turns into a huge unsigned value
    // and fails the same check.
    Transform* GetChild(int index) const { return _children.at(static_cast<std::size_t>(index)); }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling();
    // Finds a descendant by a slash-separated path of names ("Arm/Hand").
    Transform* Find(std::string_view path) const;
    Transform* Root();
    bool IsChildOf(const Transform* other) const;

    Vec3 LocalPosition() const { return _localPosition; }
    void SetLocalPosition(Vec3 p) { _localPosition = p; Touch(); }
    Quat LocalRotation() const { return _localRotation; }
    void SetLocalRotation(Quat q) { _localRotation = q; Touch(); }
    Vec3 LocalScale() const { return _localScale; }
    void SetLocalScale(Vec3 s) { _localScale = s; Touch(); }
    // Computed from the quaternion, as the angles given to the setter are not themselves stored.
    Vec3 LocalEulerAngles() const { return _localRotation.EulerAngles(); }
    void SetLocalEulerAngles(Vec3 e) { SetLocalRotation(Quat::Euler(e)); }

    Vec3 Position() const;
    void SetPosition(Vec3 p);
    Quat Rotation() const;
    void SetRotation(Quat q);
    Vec3 EulerAngles() const { return Rotation().EulerAngles(); }
    void SetEulerAngles(Vec3 e) { SetRotation(Quat::Euler(e)); }
    Vec3 LossyScale() const;
    void SetPositionAndRotation(Vec3 p, Quat q);

    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;
    // Applies rotation only, so neither position nor scale affects a direction.
    Vec3 TransformDirection(Vec3 local) const { return Rotation() * local; }
    Vec3 InverseTransformDirection(Vec3 world) const { return Rotation().Inverse() * world; }
    Vec3 Right() const { return Rotation() * Vec3::Right(); }
    Vec3 Up() const { return Rotation() * Vec3::Up(); }
    Vec3 Forward() const { return Rotation() * Vec3::Forward(); }
    void Translate(Vec3 worldDelta) { SetPosition(Position() + worldDelta); }
    // Multiplying on the right turns the object about its own local axes, whereas Translate moves
    // it in world space.
    void Rotate(Vec3 eulerDegrees) { SetLocalRotation(_localRotation * Quat::Euler(eulerDegrees)); }

    // Increases whenever this transform or an ancestor moved (for caches such as physics).
    unsigned Version() const;

private:
    // SceneObject and World reach the links directly; World clears them when it tears a tree down.
    friend class SceneObject;
    friend class World;
    // Every change of the local pose must end here. Children are not visited, because their
    // Version includes this counter.
    void Touch() { ++_version; }
    void DetachFromParent();

    // Null for a root.
    Transform* _parent = nullptr;
    std::vector<Transform*> _children;
    Vec3 _localPosition{};
    Quat _localRotation{};
    Vec3 _localScale{1, 1, 1};
    unsigned _version = 0;
};

}  // namespace Engine
