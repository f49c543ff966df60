// CapsuleCollisionAlgorithm: Bullet's narrowphase for capsule–capsule, capsule–sphere and
// sphere–sphere pairs in closed form. A sphere is a capsule whose core segment has no length, so
// every such pair is the distance between two segments less the two radii: one exact contact
// point per pair and step, where Bullet's generic convex path would run GJK and, once the shapes
// overlap, EPA. The contact it adds is the one the generic path finds (same normal, depth and
// point up to rounding); it keeps its points in a persistent manifold the same way, so warm
// starting and contact reduction work as before. Bodies made of several colliders reach it
// through Bullet's compound algorithm, child by child.
#pragma once

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionCreateFunc.h>
#include <LinearMath/btVector3.h>

class btCollisionDispatcher;
class btCollisionShape;
class btTransform;

namespace Engine {

// A capsule or a sphere in world space: the core segment and the radius around it.
struct RoundShape {
    btVector3 p0, p1;  ///< segment ends, m (equal for a sphere)
    btScalar radius;   ///< m
};

// Where two segments come closest: onP = p0 + (p1 - p0) * s and onQ = q0 + (q1 - q0) * t.
struct SegmentParameters {
    btScalar s;  ///< on the first segment, in [0, 1]
    btScalar t;  ///< on the second segment, in [0, 1]
};

// Closest points between the segments [p0, p1] and [q0, q1] (either may have zero length), and
// their parameters along each. Parallel segments that overlap meet in the middle of the overlap.
// The one segment–segment distance of the engine: the closed-form contacts and the rope's
// contacts with capsules both use it.
SegmentParameters ClosestPointsOnSegments(const btVector3& p0, const btVector3& p1, const btVector3& q0,
                                          const btVector3& q1, btVector3& onP, btVector3& onQ);

class CapsuleCollisionAlgorithm final : public btActivatingCollisionAlgorithm {
public:
    CapsuleCollisionAlgorithm(btPersistentManifold* manifold, const btCollisionAlgorithmConstructionInfo& ci,
                              const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1);
    ~CapsuleCollisionAlgorithm() override;

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& dispatchInfo, btManifoldResult* resultOut) override;
    btScalar calculateTimeOfImpact(btCollisionObject* body0, btCollisionObject* body1,
                                   const btDispatcherInfo& dispatchInfo, btManifoldResult* resultOut) override;
    void getAllContactManifolds(btManifoldArray& manifoldArray) override;

    // Whether the shape is one this algorithm handles (a capsule along any axis, or a sphere).
    static bool Handles(const btCollisionShape& shape);
    // The shape posed at `pose`, which must be a shape Handles() accepts.
    static RoundShape Posed(const btCollisionShape& shape, const btTransform& pose);

    // Makes the dispatcher use this algorithm for every capsule and sphere pair. The dispatcher
    // keeps pointers to process-wide create functions, so it may be made and destroyed freely.
    static void Register(btCollisionDispatcher& dispatcher);

private:
    btPersistentManifold* _manifold = nullptr;
    bool _ownManifold = false;
};

// Registers every closed-form pair algorithm (this one and CapsuleBoxCollisionAlgorithm) with
// the dispatcher, when they are in use.
void RegisterClosedFormContacts(btCollisionDispatcher& dispatcher);
// Whether Bullet worlds made from now on use the closed-form pair algorithms (default true).
// Process-wide, so it outlives world resets; benchmarks switch it off to measure Bullet's generic
// path (GJK/EPA) beside them.
bool ClosedFormContactsInUse();
void SetClosedFormContactsInUse(bool use);

}  // namespace Engine
