// Rigidbody: makes its object a simulated (or kinematic) body of the PhysicsWorld. Its shape is
// made of the non-trigger colliders on its object and on descendants that have no body of their
// own. Angular quantities are in radians per second; forces in newtons with the mass in kg.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/physics/BulletPtr.h"
#include "engine/physics/PhysicsWorld.h"

namespace Engine {

class Collider;

enum class ForceMode {
    Force,           // continuous force, applied over the next step (N)
    Acceleration,    // continuous acceleration, mass ignored (m/s²)
    Impulse,         // instant impulse (N·s): velocity changes now by impulse / mass
    VelocityChange,  // instant velocity change, mass ignored (m/s)
};

// Discrete: no sweep. The continuous modes all map onto Bullet's one continuous mechanism
// (swept-sphere motion clamping with predictive contacts), which Bullet runs for dynamic bodies
// only; on a kinematic body the mode is kept and takes effect when it becomes dynamic.
enum class CollisionDetectionMode { Discrete, Continuous, ContinuousDynamic, ContinuousSpeculative };

// Axis freezes, world axes, as bit flags (RigidbodyConstraints::FreezePositionZ | ...).
namespace RigidbodyConstraints {
enum : std::uint32_t {
    None = 0,
    FreezePositionX = 1u << 1,
    FreezePositionY = 1u << 2,
    FreezePositionZ = 1u << 3,
    FreezeRotationX = 1u << 4,
    FreezeRotationY = 1u << 5,
    FreezeRotationZ = 1u << 6,
    FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
    FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
    FreezeAll = FreezePosition | FreezeRotation,
};
}  // namespace RigidbodyConstraints

class Rigidbody final : public Component {
public:
    Rigidbody();
    ~Rigidbody() override;
    std::string TypeName() const override { return "Rigidbody"; }
    void Serialize(FieldVisitor& v) override;

    float Mass() const { return _mass; }
    void SetMass(float mass);  // clamped to at least 1e-7
    // Linear drag (1/s): each step velocity *= max(0, 1 - drag * dt). Same for angular drag.
    float Drag() const { return _drag; }
    void SetDrag(float drag);
    float AngularDrag() const { return _angularDrag; }
    void SetAngularDrag(float drag);
    bool UseGravity() const { return _useGravity; }
    void SetUseGravity(bool use);
    bool IsKinematic() const { return _isKinematic; }
    void SetIsKinematic(bool kinematic);
    CollisionDetectionMode GetCollisionDetectionMode() const { return _collisionDetection; }
    void SetCollisionDetectionMode(CollisionDetectionMode mode);
    std::uint32_t Constraints() const { return _constraints; }
    void SetConstraints(std::uint32_t constraints);
    // Largest speed at which the solver pushes this body out of a penetration (m/s).
    float MaxDepenetrationVelocity() const { return _maxDepenetrationVelocity; }
    void SetMaxDepenetrationVelocity(float speed);

    Vec3 Velocity() const;
    void SetVelocity(Vec3 v);
    Vec3 AngularVelocity() const;
    void SetAngularVelocity(Vec3 w);
    // Centre of mass in the object's local space (the volume-weighted centre of its colliders).
    Vec3 CenterOfMass() const;
    Vec3 WorldCenterOfMass() const;
    // Velocity of the body at a world point.
    Vec3 GetPointVelocity(Vec3 worldPoint) const;
    Vec3 Position() const;  // the body's pose (its transform's, once registered)
    Quat Rotation() const;

    void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(Vec3 localForce, ForceMode mode = ForceMode::Force);
    void AddTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(Vec3 force, Vec3 worldPosition, ForceMode mode = ForceMode::Force);
    // Pushes the body away from `position`: full force at the centre, falling off linearly to
    // zero at `radius` (distance measured to the closest point of the body's colliders; a
    // radius of 0 means no falloff). The direction is taken from a point `upwardsModifier`
    // below the centre, which lifts bodies more. Applied at the body's centre of mass.
    void AddExplosionForce(float explosionForce, Vec3 position, float radius, float upwardsModifier = 0,
                           ForceMode mode = ForceMode::Force);

    // Gives an awake body an impulse and an angular impulse (N·s, N·m·s) without restarting
    // its sleep clock, as contact pushes do: a body held still by such pushes still falls
    // asleep. AddForce and AddTorque wake the body. Nothing happens to a sleeping body.
    void AddRestingImpulse(Vec3 impulse, Vec3 angularImpulse);

    bool IsSleeping() const;
    void WakeUp();
    void Sleep();
    // Moves a kinematic body to this pose in the next step (velocity follows from the move).
    void MovePosition(Vec3 position);
    void MoveRotation(Quat rotation);

    // The colliders that make the body's shape (valid after the next sync).
    const std::vector<Collider*>& AttachedColliders() const { return _colliders; }
    // The Bullet body while registered, else null.
    btRigidBody* NativeBody() const { return _body.get(); }

    void OnEnable() override;
    void OnDisable() override;

private:
    friend struct PhysicsWorld::Impl;
    friend class PhysicsWorld;
    float _mass = 1.0f;
    float _drag = 0.0f;
    float _angularDrag = 0.05f;
    bool _useGravity = true;
    bool _isKinematic = false;
    CollisionDetectionMode _collisionDetection = CollisionDetectionMode::Discrete;
    std::uint32_t _constraints = RigidbodyConstraints::None;
    float _maxDepenetrationVelocity = 1e32f;

    // Bullet side, made and released by the world's implementation.
    BulletPtr<btRigidBody> _body;
    BulletPtr<btCompoundShape> _compound;     // the body's shape when it has several colliders
    BulletPtr<btCollisionShape> _emptyShape;  // stand-in shape for a body without colliders
    Vec3 _inertia;
    bool _comChanged = false;
    std::vector<Collider*> _colliders;
    Vec3 _com;                 // local centre of mass
    Vec3 _frozenPosition;      // position kept on frozen axes
    Vec3 _pendingVelocity, _pendingAngularVelocity;  // while not registered
    unsigned _syncedVersion = 0;
    bool _registered = false;
    bool _hasMoveTarget = false;
    Vec3 _movePosition;
    Quat _moveRotation;
    bool _hasMoveRotation = false;
    Vec3 _preStepVelocity, _preStepAngularVelocity;
};

}  // namespace Engine
