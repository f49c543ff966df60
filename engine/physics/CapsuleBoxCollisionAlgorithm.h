// CapsuleBoxCollisionAlgorithm: Bullet's narrowphase for a capsule or a sphere against a box, in
// closed form. Bullet's box is an inner box rounded by its collision margin, and a capsule is a
// core segment rounded by its radius, so the pair's distance is the distance between the segment
// and the inner box less the margin and the radius:
//   - apart or touching (the segment outside the inner box): the squared distance from a point
//     of the segment to the box is convex and piecewise quadratic in the segment's parameter,
//     with its pieces bounded where the segment crosses the box's face planes; its least value is
//     found exactly, piece by piece. A segment lying parallel to the nearest face has a whole
//     stretch of closest points: its two ends both become contacts, so a limb lying on the ground
//     rests on two points at once;
//   - overlapping (the segment enters the inner box): the least push that separates them is
//     found over the box's three face axes and the three axes across the segment and the box's
//     edges, which are all the directions the pair can be pushed apart along.
// This is what Bullet's generic path (GJK, and EPA once the cores overlap) approximates: same
// normal and depth up to its tolerance. Points are kept in a persistent manifold as Bullet's do.
#pragma once

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <LinearMath/btTransform.h>

#include <array>

class btCollisionDispatcher;
class btCollisionShape;

namespace Engine {

// Contacts between a capsule's core segment [a, b] of radius `radius` and a box of inner half
// extents `half` rounded by `margin`, all in the box's frame (the box centred at the origin).
struct SegmentBoxContacts {
    struct Point {
        btVector3 onBox;     ///< on the rounded box's surface, box frame
        btVector3 normal;    ///< unit, from the box towards the capsule, box frame
        btScalar distance;   ///< m; negative when they overlap
    };
    std::array<Point, 2> points;
    int count = 0;  ///< 0 (farther apart than `reach`), 1 or 2
};
SegmentBoxContacts ContactsOfSegmentAndBox(const btVector3& a, const btVector3& b, btScalar radius,
                                           const btVector3& half, btScalar margin, btScalar reach);

class CapsuleBoxCollisionAlgorithm final : public btActivatingCollisionAlgorithm {
public:
    CapsuleBoxCollisionAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                                 const btCollisionObjectWrapper* body1);
    ~CapsuleBoxCollisionAlgorithm() override;

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& dispatchInfo, btManifoldResult* resultOut) override;
    btScalar calculateTimeOfImpact(btCollisionObject* body0, btCollisionObject* body1,
                                   const btDispatcherInfo& dispatchInfo, btManifoldResult* resultOut) override;
    void getAllContactManifolds(btManifoldArray& manifoldArray) override;

    // Makes the dispatcher use this algorithm for capsule–box and sphere–box pairs (either
    // order): a sphere is a capsule whose core is one point. Bullet's stock configuration sends
    // sphere–box pairs through GJK and EPA.
    static void Register(btCollisionDispatcher& dispatcher);

private:
    btPersistentManifold* _manifold = nullptr;
};

}  // namespace Engine
