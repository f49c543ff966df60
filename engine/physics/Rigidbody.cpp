/*
 * Keeps a body's settings in plain fields and passes them on to its Bullet body while one exists.
 * Setters store the value first, then either apply it at once through ApplySettings or mark the
 * body dirty for the world to take up later, as mass and the kinematic flag do. Velocities set
 * before there is a Bullet body wait in pending fields, whereas the force methods first ask the
 * world to build a body that is due. Kinematic bodies ignore forces and velocity changes and are
 * moved through the targets that MovePosition and MoveRotation leave for the next step.
 */
#include "engine/physics/Rigidbody.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsImpl.h"

namespace Engine {

Rigidbody::Rigidbody() = default;

// Asks for the existing world, which may already be gone when the last objects are destroyed.
Rigidbody::~Rigidbody() {
    if (_registered)
        if (auto* w = PhysicsWorld::Existing()) w->Unregister(*this);
}

void Rigidbody::Serialize(FieldVisitor& v) {
    v.Field("mass", _mass);
    v.Field("drag", _drag);
    v.Field("angularDrag", _angularDrag);
    v.Field("useGravity", _useGravity);
    v.Field("isKinematic", _isKinematic);
    v.EnumField("collisionDetectionMode", _collisionDetection,
                {"Discrete", "Continuous", "ContinuousDynamic", "ContinuousSpeculative"});
    // Goes through a local so that the raw value is still there for the check below, after the
    // field has been masked. A stored 130 (128 + 2) keeps only FreezePositionX (2) and is reported
    // because of the 128.
    auto constraints = static_cast<std::int32_t>(_constraints);
    v.Field("constraints", constraints);
    _constraints = static_cast<std::uint32_t>(constraints) & RigidbodyConstraints::FreezeAll;
    v.Field("maxDepenetrationVelocity", _maxDepenetrationVelocity);
    if (v.IsReading()) {
        // Out-of-range values are reported (a file names the field); a copy just clamps them.
        if (!(_mass > 0)) v.Fail("mass", "a mass above 0");
        // The checks are written as negated comparisons so that NaN is reported as well. They must
        // come before the clamps, which would hide a bad value.
        if (!(_drag >= 0)) v.Fail("drag", "a drag of 0 or more");
        if (!(_angularDrag >= 0)) v.Fail("angularDrag", "an angular drag of 0 or more");
        if (!(_maxDepenetrationVelocity >= 0)) v.Fail("maxDepenetrationVelocity", "a speed of 0 or more");
        if (static_cast<std::uint32_t>(constraints) & ~RigidbodyConstraints::FreezeAll)
            v.Fail("constraints", "freeze flags (bits 1 to 6)");
        // The floor keeps the mass above zero, as a dynamic body's inverse mass has to stay
        // finite.
        _mass = std::max(_mass, 1e-7f);
        _drag = std::max(_drag, 0.0f);
        _angularDrag = std::max(_angularDrag, 0.0f);
        _maxDepenetrationVelocity = std::max(_maxDepenetrationVelocity, 0.0f);
        if (_registered) PhysicsWorld::Instance().MarkDirty(*this);
    }
}

void Rigidbody::OnEnable() { PhysicsWorld::Instance().Register(*this); }

void Rigidbody::OnDisable() {
    if (auto* w = PhysicsWorld::Existing()) w->Unregister(*this);
}

// Builds the Bullet body if a registration or change is waiting.
static btRigidBody* Built(Rigidbody& rb) {
    // Rebind may still leave the component without a body, for instance when it isn't registered,
    // so callers have to check for null.
    if (!rb.NativeBody())
        if (auto* w = PhysicsWorld::Existing()) w->GetImpl().Rebind();
    return rb.NativeBody();
}

// Only marks the body dirty, so Bullet sees the new mass later, unlike drag, which is applied at
// once.
void Rigidbody::SetMass(float mass) {
    _mass = std::max(mass, 1e-7f);
    if (auto* w = PhysicsWorld::Existing()) w->MarkDirty(*this);
}

void Rigidbody::SetDrag(float drag) {
    // With 0 as the first argument, std::max also turns a NaN drag into 0.
    _drag = std::max(0.0f, drag);
    if (_body) PhysicsWorld::Instance().GetImpl().ApplySettings(*this);
}

void Rigidbody::SetAngularDrag(float drag) {
    _angularDrag = std::max(0.0f, drag);
    if (_body) PhysicsWorld::Instance().GetImpl().ApplySettings(*this);
}

void Rigidbody::SetUseGravity(bool use) {
    _useGravity = use;
    if (_body) {
        PhysicsWorld::Instance().GetImpl().ApplySettings(*this);
        // A sleeping body isn't simulated, so without this it would ignore the change and hang
        // where it is.
        if (!_isKinematic) _body->activate(true);
    }
}

void Rigidbody::SetIsKinematic(bool kinematic) {
    // Setting the same value again must not cost a rebuild and a new look at the pairs.
    if (_isKinematic == kinematic) return;
    _isKinematic = kinematic;
    if (auto* w = PhysicsWorld::Existing()) {
        w->MarkDirty(*this);
        // Contacts and pair rules depend on it: re-evaluate this body's pairs.
        if (_body) w->GetImpl().RefreshProxy(_body.get());
    }
}

void Rigidbody::SetCollisionDetectionMode(CollisionDetectionMode mode) {
    _collisionDetection = mode;
    if (_body) PhysicsWorld::Instance().GetImpl().ApplySettings(*this);
}

void Rigidbody::SetConstraints(std::uint32_t constraints) {
    _constraints = constraints & RigidbodyConstraints::FreezeAll;
    if (_body) {
        // The anchor is the current centre of mass, not the object's origin, so a frozen axis
        // holds the body where it is at this call.
        _frozenPosition = FromBt(_body->getCenterOfMassPosition());
        PhysicsWorld::Instance().GetImpl().ApplySettings(*this);
    }
}

void Rigidbody::SetMaxDepenetrationVelocity(float speed) { _maxDepenetrationVelocity = std::max(0.0f, speed); }

Vec3 Rigidbody::Velocity() const { return _body ? FromBt(_body->getLinearVelocity()) : _pendingVelocity; }

void Rigidbody::SetVelocity(Vec3 v) {
    if (!_body) {
        _pendingVelocity = v;
        return;
    }
    if (_isKinematic) return;
    // Bullet's linear factor scales each world axis, which drops motion along frozen ones: a
    // factor of (1, 0, 1) turns (3, 4, 5) into (3, 0, 5).
    _body->setLinearVelocity(ToBt(v) * _body->getLinearFactor());
    // Setting a zero velocity doesn't wake a sleeping body.
    if (v.SqrLength() > 0) _body->activate(true);
}

Vec3 Rigidbody::AngularVelocity() const {
    return _body ? FromBt(_body->getAngularVelocity()) : _pendingAngularVelocity;
}

void Rigidbody::SetAngularVelocity(Vec3 w) {
    if (!_body) {
        _pendingAngularVelocity = w;
        return;
    }
    if (_isKinematic) return;
    _body->setAngularVelocity(ToBt(w) * _body->getAngularFactor());
    if (w.SqrLength() > 0) _body->activate(true);
}

Vec3 Rigidbody::CenterOfMass() const { return _com; }

Vec3 Rigidbody::WorldCenterOfMass() const {
    if (_body) return FromBt(_body->getCenterOfMassPosition());
    const Transform& t = GetTransform();
    return t.Position() + t.Rotation() * _com;
}

// Adds the spin's share, angular velocity × offset from the centre of mass. For a body turning at
// (0, 2, 0) without linear motion, a point 3 units along +X moves at (0, 0, -6).
Vec3 Rigidbody::GetPointVelocity(Vec3 worldPoint) const {
    return Velocity() + Vec3::Cross(AngularVelocity(), worldPoint - WorldCenterOfMass());
}

// Bullet places a body's origin at its centre of mass, so the object's origin is found by taking
// off the rotated local centre. With _com (0, 1, 0), no rotation and a world centre of (5, 3, 0),
// the result is (5, 2, 0).
Vec3 Rigidbody::Position() const {
    if (!_body) return GetTransform().Position();
    return WorldCenterOfMass() - Rotation() * _com;
}

Quat Rigidbody::Rotation() const {
    if (!_body) return GetTransform().Rotation();
    btQuaternion q = _body->getWorldTransform().getRotation();
    return {q.x(), q.y(), q.z(), q.w()};
}

void Rigidbody::AddForce(Vec3 force, ForceMode mode) {
    btRigidBody* b = Built(*this);
    if (!b || _isKinematic) return;
    btVector3 f = ToBt(force);
    switch (mode) {
        case ForceMode::Force: b->applyCentralForce(f); break;
        // Bullet divides by the mass, so multiplying first cancels it out: mass 2 and acceleration
        // 5 give a force of 10, which speeds the body up by 5 m/s². VelocityChange does the same
        // with an impulse.
        case ForceMode::Acceleration: b->applyCentralForce(f * _mass); break;
        case ForceMode::Impulse: b->applyCentralImpulse(f); break;
        case ForceMode::VelocityChange: b->applyCentralImpulse(f * _mass); break;
    }
    // Bullet's apply calls don't wake a body, so that is done here, and a zero force lets it sleep
    // on.
    if (force.SqrLength() > 0) b->activate(true);
}

void Rigidbody::AddRelativeForce(Vec3 localForce, ForceMode mode) { AddForce(Rotation() * localForce, mode); }

void Rigidbody::AddTorque(Vec3 torque, ForceMode mode) {
    btRigidBody* b = Built(*this);
    if (!b || _isKinematic) return;
    btVector3 t = ToBt(torque);
    // Inertia-scaled modes: torque = I · angular acceleration, in world space.
    auto scaled = [&] { return b->getInvInertiaTensorWorld().inverse() * t; };
    // Bullet stores the inverse inertia, so the scaled modes have to invert it back; as a lambda,
    // that cost falls only on the two cases that call it.
    switch (mode) {
        case ForceMode::Force: b->applyTorque(t); break;
        case ForceMode::Acceleration: b->applyTorque(scaled()); break;
        case ForceMode::Impulse: b->applyTorqueImpulse(t); break;
        case ForceMode::VelocityChange: b->applyTorqueImpulse(scaled()); break;
    }
    if (torque.SqrLength() > 0) b->activate(true);
}

void Rigidbody::AddForceAtPosition(Vec3 force, Vec3 worldPosition, ForceMode mode) {
    btRigidBody* b = Built(*this);
    if (!b || _isKinematic) return;
    btVector3 f = ToBt(force);
    // Bullet expects the lever arm from the centre of mass, not a world point. An offset of zero
    // gives no torque and acts like AddForce.
    btVector3 rel = ToBt(worldPosition) - b->getCenterOfMassPosition();
    switch (mode) {
        case ForceMode::Force: b->applyForce(f, rel); break;
        case ForceMode::Acceleration: b->applyForce(f * _mass, rel); break;
        case ForceMode::Impulse: b->applyImpulse(f, rel); break;
        case ForceMode::VelocityChange: b->applyImpulse(f * _mass, rel); break;
    }
    if (force.SqrLength() > 0) b->activate(true);
}

void Rigidbody::AddExplosionForce(float explosionForce, Vec3 position, float radius, float upwardsModifier,
                                  ForceMode mode) {
    btRigidBody* b = Built(*this);
    if (!b || _isKinematic) return;
    Vec3 com = WorldCenterOfMass();
    float distance = Vec3::Distance(com, position);
    // The distance to the centre of mass counts only for a body without colliders; the first
    // collider replaces it and the others can only lower it.
    for (std::size_t i = 0; i < _colliders.size(); ++i) {
        float d = Vec3::Distance(_colliders[i]->ClosestPoint(position), position);
        distance = i == 0 ? d : std::min(distance, d);
    }
    float falloff = 1.0f;
    if (radius > 0) {
        if (distance > radius) return;
        // Linear falloff: with radius 10, distance 2.5 and a force of 400, the factor is 0.75 and
        // the body gets 300. At the radius itself it reaches 0.
        falloff = 1.0f - distance / radius;
    }
    // The shift changes the direction only, not the falloff. With the blast at the origin, the
    // centre of mass at (3, 0, 0) and a modifier of 4, the direction becomes (0.6, 0.8, 0).
    Vec3 from = position - Vec3::Up() * upwardsModifier;
    Vec3 dir = (com - from).Normalized();
    // A centre of mass exactly on the blast point gives no direction, so the push goes straight
    // up.
    if (dir.SqrLength() == 0) dir = Vec3::Up();
    AddForce(dir * (explosionForce * falloff), mode);
}

void Rigidbody::AddRestingImpulse(Vec3 impulse, Vec3 angularImpulse) {
    btRigidBody* b = Built(*this);
    // Sleeping bodies are turned away here because an impulse would leave them with a velocity
    // that shows up only once something wakes them.
    if (!b || _isKinematic || !b->isActive()) return;
    if (impulse.SqrLength() > 0) b->applyCentralImpulse(ToBt(impulse));
    if (angularImpulse.SqrLength() > 0) b->applyTorqueImpulse(ToBt(angularImpulse));
}

// A component without a Bullet body counts as awake.
bool Rigidbody::IsSleeping() const { return _body && !_body->isActive(); }

void Rigidbody::WakeUp() {
    if (btRigidBody* b = Built(*this); b && !_isKinematic) b->activate(true);
}

void Rigidbody::Sleep() {
    btRigidBody* b = Built(*this);
    if (!b || _isKinematic) return;
    // Both velocities are cleared first, so that the body doesn't carry on with its old motion
    // when it is woken.
    b->setLinearVelocity(btVector3(0, 0, 0));
    b->setAngularVelocity(btVector3(0, 0, 0));
    b->setActivationState(ISLAND_SLEEPING);
}

// A body that isn't kinematic is moved at once through its transform; only a kinematic one keeps a
// target for the next step.
void Rigidbody::MovePosition(Vec3 position) {
    if (!_isKinematic) {
        GetTransform().SetPosition(position);
        return;
    }
    _movePosition = position;
    _hasMoveTarget = true;
}

void Rigidbody::MoveRotation(Quat rotation) {
    if (!_isKinematic) {
        GetTransform().SetRotation(rotation);
        return;
    }
    // Both targets share _hasMoveTarget, so a rotation on its own also needs a position: the
    // current one, unless MovePosition has already set a target.
    if (!_hasMoveTarget) _movePosition = GetTransform().Position();
    _moveRotation = rotation;
    _hasMoveTarget = _hasMoveRotation = true;
}

}  // namespace Engine

TW_REGISTER_COMPONENT(Engine::Rigidbody);
