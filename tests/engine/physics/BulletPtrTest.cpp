// BulletPtr refuses to delete what a Bullet world still points to: a collision object or rigid
// body still in its world, or a body a constraint still holds.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <memory>

#include "engine/physics/BulletPtr.h"

namespace {

using Engine::BulletPtr;

// Members are built top to bottom and destroyed in reverse, so the world comes last: its
// constructor needs the parts it points to, and they must outlive it.
struct BareWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
};

// Bullet keeps only a pointer to the shape, so callers declare the shape before the body to have
// it outlive the body. Mass is 1 and there is no motion state.
BulletPtr<btRigidBody> MakeBody(btCollisionShape* shape) {
    btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, shape, btVector3(1, 1, 1));
    return BulletPtr<btRigidBody>(new btRigidBody(info));
}

void DeleteABodyStillInItsWorld() {
    BareWorld w;
    btSphereShape shape(0.5f);
    BulletPtr<btRigidBody> body = MakeBody(&shape);
    w.world.addRigidBody(body.get());
    body.reset();
}

void DeleteABodyAConstraintStillHolds() {
    BareWorld w;
    btSphereShape shape(0.5f);
    BulletPtr<btRigidBody> a = MakeBody(&shape);
    BulletPtr<btRigidBody> b = MakeBody(&shape);
    w.world.addRigidBody(a.get());
    w.world.addRigidBody(b.get());
    BulletPtr<btTypedConstraint> joint(new btPoint2PointConstraint(*a, *b, btVector3(0, 0, 0), btVector3(0, 1, 0)));
    w.world.addConstraint(joint.get(), true);
    // With a out of the world, only the joint still holds it, so the abort has to come from the
    // constraint check and not from the world one.
    w.world.removeRigidBody(a.get());
    a.reset();
}

void DeleteACollisionObjectStillInItsWorld() {
    BareWorld w;
    btBoxShape shape(btVector3(1, 1, 1));
    BulletPtr<btCollisionObject> object(new btCollisionObject());
    object->setCollisionShape(&shape);
    w.world.addCollisionObject(object.get());
    object.reset();
}

TEST(BulletPtrDeathTest, WhatAWorldStillPointsToIsNotDeleted) {
    // The threadsafe style runs each child by starting the test binary again rather than by a bare
    // fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(DeleteABodyStillInItsWorld(), "rigid body deleted while still in a world");
    EXPECT_DEATH(DeleteABodyAConstraintStillHolds(), "rigid body deleted while a constraint still holds it");
    EXPECT_DEATH(DeleteACollisionObjectStillInItsWorld(), "collision object deleted while still in a world");
}

}  // namespace
