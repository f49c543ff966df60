// Colliders: box, sphere and capsule shapes on a scene object. A collider belongs to the nearest
// Rigidbody on its object or its ancestors (attachedRigidbody); without one it is static. A
// trigger collider reports overlaps (OnTriggerEnter/Stay/Exit) instead of making contacts. Sizes
// are in the object's local space and scale with its transform.
//
// World-space shape queries (used by the rope solver and by the sphere overlap): WorldBox(),
// WorldSphere(), WorldCapsule(), Bounds(), ClosestPoint() and SphereContact().
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/physics/BulletPtr.h"
#include "engine/physics/ColliderShapes.h"
#include "engine/physics/PhysicsWorld.h"

namespace Engine {

class Rigidbody;

enum class ColliderShape { Box, Sphere, Capsule };

class Collider : public Component {
public:
    ~Collider() override;
    void Serialize(FieldVisitor& v) override;

    virtual ColliderShape Shape() const = 0;

    bool IsTrigger() const { return _isTrigger; }
    void SetIsTrigger(bool trigger);
    // Centre of the shape in the object's local space.
    Vec3 Center() const { return _center; }
    void SetCenter(Vec3 c);
    // The body this collider belongs to (nearest active Rigidbody on the object or its ancestors).
    Rigidbody* AttachedRigidbody() const;

    // World-space axis-aligned bounds of the shape.
    virtual Bounds GetBounds() const = 0;
    // Closest point of the shape (surface or inside) to `point`; `point` itself when inside.
    virtual Vec3 ClosestPoint(Vec3 point) const = 0;
    // Sphere against this shape: true when they overlap; `normal` (unit, from the shape out
    // towards the sphere centre) and `depth` (> 0) say how to push the sphere out.
    virtual bool SphereContact(Vec3 centre, float radius, Vec3& normal, float& depth) const = 0;

    void OnEnable() override;
    void OnDisable() override;

    // Bullet side (while registered).
    btCollisionObject* NativeObject() const { return _object.get(); }

protected:
    void Changed();  // size or shape parameters changed
    // The object's world position of the centre, rotation and lossy scale.
    Vec3 WorldCentre() const;

private:
    friend struct PhysicsWorld::Impl;
    friend class PhysicsWorld;
    bool _isTrigger = false;
    Vec3 _center;

    // Bullet side, made and released by the world's implementation.
    BulletPtr<btCollisionShape> _shape;
    BulletPtr<btCollisionObject> _object;  // own object when static or a trigger
    Rigidbody* _body = nullptr;            // body whose compound holds the shape
    int _childIndex = -1;                  // index in that body's shape
    int _layer = 0;                        // layer seen at the last sync
    unsigned _syncedVersion = 0;
    Vec3 _syncedScale{1, 1, 1};
    bool _registered = false;
};

class BoxCollider final : public Collider {
public:
    std::string TypeName() const override { return "BoxCollider"; }
    void Serialize(FieldVisitor& v) override;
    ColliderShape Shape() const override { return ColliderShape::Box; }

    Vec3 Size() const { return _size; }
    void SetSize(Vec3 size);

    WorldBoxShape WorldBox() const;
    Bounds GetBounds() const override;
    Vec3 ClosestPoint(Vec3 point) const override;
    bool SphereContact(Vec3 centre, float radius, Vec3& normal, float& depth) const override;

private:
    Vec3 _size{1, 1, 1};
};

class SphereCollider final : public Collider {
public:
    std::string TypeName() const override { return "SphereCollider"; }
    void Serialize(FieldVisitor& v) override;
    ColliderShape Shape() const override { return ColliderShape::Sphere; }

    float Radius() const { return _radius; }
    void SetRadius(float r);

    WorldSphereShape WorldSphere() const;
    Bounds GetBounds() const override;
    Vec3 ClosestPoint(Vec3 point) const override;
    bool SphereContact(Vec3 centre, float radius, Vec3& normal, float& depth) const override;

private:
    float _radius = 0.5f;
};

class CapsuleCollider final : public Collider {
public:
    std::string TypeName() const override { return "CapsuleCollider"; }
    void Serialize(FieldVisitor& v) override;
    ColliderShape Shape() const override { return ColliderShape::Capsule; }

    float Radius() const { return _radius; }
    void SetRadius(float r);
    // Total height, caps included (never less than twice the radius in effect).
    float Height() const { return _height; }
    void SetHeight(float h);
    // Axis of the capsule in local space: 0 = X, 1 = Y, 2 = Z.
    int Direction() const { return _direction; }
    void SetDirection(int axis);

    WorldCapsuleShape WorldCapsule() const;
    Bounds GetBounds() const override;
    Vec3 ClosestPoint(Vec3 point) const override;
    bool SphereContact(Vec3 centre, float radius, Vec3& normal, float& depth) const override;

private:
    float _radius = 0.5f;
    float _height = 2.0f;
    int _direction = 1;
};

}  // namespace Engine
