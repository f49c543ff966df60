// The deleter of BulletPtr: deletes through the complete Bullet classes.
#include "engine/physics/BulletPtr.h"

#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/ConstraintSolver/btTypedConstraint.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "engine/core/Assert.h"

namespace Engine {

// The virtual destructor of each Bullet base class makes deleting through the base pointer run the
// derived one.
void BulletDelete::operator()(btCollisionShape* shape) const noexcept { delete shape; }

// A compound does not own its child shapes, so deleting it leaves them to their owner.
void BulletDelete::operator()(btCompoundShape* shape) const noexcept { delete shape; }

void BulletDelete::operator()(btCollisionObject* object) const noexcept {
    // The world sets the broadphase handle on adding an object and clears it on removal.
    TW_ASSERT(!object->getBroadphaseHandle(), "collision object deleted while still in a world");
    delete object;
}

void BulletDelete::operator()(btRigidBody* body) const noexcept {
    TW_ASSERT(!body->getBroadphaseHandle(), "rigid body deleted while still in a world");
    // Constraints refer to their bodies, so they go first.
    TW_ASSERT(body->getNumConstraintRefs() == 0, "rigid body deleted while a constraint still holds it");
    delete body;
}

void BulletDelete::operator()(btTypedConstraint* constraint) const noexcept { delete constraint; }

}  // namespace Engine
