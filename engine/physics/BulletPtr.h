// BulletPtr<T>: sole ownership of a Bullet shape, collision object, rigid body or constraint.
// The deleter lives in BulletPtr.cpp, so headers that hold one need only forward declarations of
// the Bullet classes.
//
// Bullet keeps raw pointers to everything added to a world: a collision object or rigid body is
// removed from its world (and a body from every constraint) before its BulletPtr lets go of it,
// and a shape outlives every object that uses it. The deleter checks the first two in builds with
// assertions.
#pragma once

#include <memory>

class btCollisionShape;
class btCompoundShape;
class btCollisionObject;
class btRigidBody;
class btTypedConstraint;

namespace Engine {

struct BulletDelete {
    void operator()(btCollisionShape* shape) const noexcept;
    void operator()(btCompoundShape* shape) const noexcept;
    void operator()(btCollisionObject* object) const noexcept;
    void operator()(btRigidBody* body) const noexcept;
    void operator()(btTypedConstraint* constraint) const noexcept;
};

template <typename T>
using BulletPtr = std::unique_ptr<T, BulletDelete>;

}  // namespace Engine
