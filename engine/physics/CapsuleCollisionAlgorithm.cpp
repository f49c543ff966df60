/*
 * Finds contacts between capsules and spheres by reducing each to a core segment with a radius and
 * measuring segment to segment. Register() enters one shared create function in the dispatcher's
 * table, which then builds an algorithm object for a pair. Each processCollision() poses both
 * shapes, takes the closest points of their segments and hands at most one point to the result,
 * which files it in the manifold. The object fetches that manifold from the dispatcher when given
 * none, and then releases it on destruction.
 */
#include "engine/physics/CapsuleCollisionAlgorithm.h"

#include "engine/physics/CapsuleBoxCollisionAlgorithm.h"

#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#include <initializer_list>
#include <new>

namespace Engine {

namespace {

// Compared with squared lengths, so a segment shorter than about 1e-6 counts as a point.
constexpr btScalar kTiny = btScalar(1e-12);

btScalar Clamp01(btScalar v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// A unit normal for two shapes whose core segments meet: across both segments when they cross,
// else across the first one, else (two spheres at one centre) the x axis.
btVector3 NormalWhereCoresMeet(const RoundShape& a, const RoundShape& b) {
    btVector3 da = a.p1 - a.p0, db = b.p1 - b.p0;
    btVector3 n = da.cross(db);
    if (n.length2() > kTiny) return n.normalized();
    if (da.length2() > kTiny || db.length2() > kTiny) {
        btVector3 axis = da.length2() > kTiny ? da : db;
        btVector3 p, q;
        // btPlaneSpace1 takes a unit vector and fills p and q with two unit vectors square to it;
        // either would do as a normal.
        btPlaneSpace1(axis.normalized(), p, q);
        return p;
    }
    return btVector3(1, 0, 0);
}

// The pool Bullet allocates algorithms from is sized for its own largest pair algorithm.
static_assert(sizeof(CapsuleCollisionAlgorithm) <= sizeof(btConvexConvexAlgorithm));

struct CreateFunc final : btCollisionAlgorithmCreateFunc {
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override {
        void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(CapsuleCollisionAlgorithm));
        // The memory is the dispatcher's, so the object is built in place; the null manifold makes
        // the constructor fetch one of its own.
        return new (mem) CapsuleCollisionAlgorithm(nullptr, ci, body0, body1);
    }
};

}  // namespace

SegmentParameters ClosestPointsOnSegments(const btVector3& p0, const btVector3& p1, const btVector3& q0,
                                          const btVector3& q1, btVector3& onP, btVector3& onQ) {
    const btVector3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    const btScalar a = d1.dot(d1), e = d2.dot(d2), f = d2.dot(r);
    btScalar s = 0, t = 0;
    if (a <= kTiny && e <= kTiny) {
        s = t = 0;
    } else if (a <= kTiny) {
        t = Clamp01(f / e);
    } else {
        const btScalar c = d1.dot(r);
        if (e <= kTiny) {
            s = Clamp01(-c / a);
        } else {
            const btScalar b = d1.dot(d2);
            const btScalar denom = a * e - b * b;
            if (denom > kTiny) {
                // Closest point to the second segment's infinite line, clamped to the first
                // segment. t then follows from s, and if it leaves [0, 1] it is clamped and s is
                // solved again for that end.
                s = Clamp01((b * f - c * e) / denom);
            } else {
                // Parallel: every point of the overlap is as close as any other; take its middle,
                // so the contact sits where the two segments lie side by side.
                const btScalar s0 = Clamp01(-c / a), s1 = Clamp01((b - c) / a);
                // s0 and s1 are the second segment's ends projected on the first. With the first
                // from x = 0 to 4 and the second from 2 to 6 they are 0.5 and 1 (clamped from
                // 1.5), so s = 0.75 and t = 0.25, both at x = 3.
                s = btScalar(0.5) * (s0 + s1);
            }
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = Clamp01(-c / a);
            } else if (t > 1) {
                t = 1;
                s = Clamp01((b - c) / a);
            }
        }
    }
    onP = p0 + d1 * s;
    onQ = q0 + d2 * t;
    return {s, t};
}

CapsuleCollisionAlgorithm::CapsuleCollisionAlgorithm(btPersistentManifold* manifold,
                                                     const btCollisionAlgorithmConstructionInfo& ci,
                                                     const btCollisionObjectWrapper* body0,
                                                     const btCollisionObjectWrapper* body1)
    : btActivatingCollisionAlgorithm(ci, body0, body1), _manifold(manifold) {
    // Only a manifold fetched here is owned; the flag later decides whether this object releases,
    // refreshes and reports it.
    if (!_manifold) {
        _manifold = m_dispatcher->getNewManifold(body0->getCollisionObject(), body1->getCollisionObject());
        _ownManifold = true;
    }
}

CapsuleCollisionAlgorithm::~CapsuleCollisionAlgorithm() {
    if (_ownManifold && _manifold) m_dispatcher->releaseManifold(_manifold);
}

bool CapsuleCollisionAlgorithm::Handles(const btCollisionShape& shape) {
    return shape.getShapeType() == CAPSULE_SHAPE_PROXYTYPE || shape.getShapeType() == SPHERE_SHAPE_PROXYTYPE;
}

RoundShape CapsuleCollisionAlgorithm::Posed(const btCollisionShape& shape, const btTransform& pose) {
    if (shape.getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
        const auto& sphere = static_cast<const btSphereShape&>(shape);
        return {pose.getOrigin(), pose.getOrigin(), sphere.getRadius()};
    }
    btAssert(shape.getShapeType() == CAPSULE_SHAPE_PROXYTYPE);
    const auto& capsule = static_cast<const btCapsuleShape&>(shape);
    btVector3 half(0, 0, 0);
    // Bullet's half height leaves out the caps, so this is an end of the core segment, with the
    // radius still to come beyond it.
    half[capsule.getUpAxis()] = capsule.getHalfHeight();
    return {pose * half, pose * -half, capsule.getRadius()};
}

void CapsuleCollisionAlgorithm::processCollision(const btCollisionObjectWrapper* body0,
                                                 const btCollisionObjectWrapper* body1, const btDispatcherInfo&,
                                                 btManifoldResult* resultOut) {
    if (!_manifold) return;
    // Has to come before addContactPoint(), which writes to the manifold set here.
    resultOut->setPersistentManifold(_manifold);
    const RoundShape a = Posed(*body0->getCollisionShape(), body0->getWorldTransform());
    const RoundShape b = Posed(*body1->getCollisionShape(), body1->getWorldTransform());
    btVector3 onA, onB;
    ClosestPointsOnSegments(a.p0, a.p1, b.p0, b.p1, onA, onB);
    const btVector3 diff = onA - onB;
    const btScalar len = diff.length();
    const btScalar distance = len - a.radius - b.radius;  // negative: penetration depth
    // Points a little apart are kept too (as the generic path does), so the solver sees a
    // contact coming and warm starting carries over between steps.
    const btScalar reach = _manifold->getContactBreakingThreshold() + resultOut->m_closestPointDistanceThreshold;
    if (distance < reach) {
        // The normal points from B to A, as Bullet expects, and the contact point lies on B's
        // surface. Two spheres of radius 0.5 with centres 0.8 apart give a distance of -0.2. Near
        // zero length diff has no usable direction, so the cores choose the normal.
        const btVector3 normalOnB = len > btScalar(1e-6) ? diff / len : NormalWhereCoresMeet(a, b);
        resultOut->addContactPoint(normalOnB, onB + normalOnB * b.radius, distance);
    }
    // Moves the kept points to the bodies' current poses and drops those that have drifted too
    // far.
    if (_ownManifold) resultOut->refreshContactPoints();
}

btScalar CapsuleCollisionAlgorithm::calculateTimeOfImpact(btCollisionObject*, btCollisionObject*,
                                                          const btDispatcherInfo&, btManifoldResult*) {
    return 1;  // the world's continuous detection sweeps shapes itself
}

void CapsuleCollisionAlgorithm::getAllContactManifolds(btManifoldArray& manifoldArray) {
    if (_manifold && _ownManifold) manifoldArray.push_back(_manifold);
}

void CapsuleCollisionAlgorithm::Register(btCollisionDispatcher& dispatcher) {
    static CreateFunc create;
    // Both orders of the mixed pair are entered; Posed() turns either side into the same form, so
    // no swapped variant is needed.
    for (int a : {CAPSULE_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE})
        for (int b : {CAPSULE_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE})
            dispatcher.registerCollisionCreateFunc(a, b, &create);
}

namespace {
bool g_closedFormInUse = true;
}

bool ClosedFormContactsInUse() { return g_closedFormInUse; }
void SetClosedFormContactsInUse(bool use) { g_closedFormInUse = use; }

void RegisterClosedFormContacts(btCollisionDispatcher& dispatcher) {
    // The switch is read only at registration, so changing it leaves dispatchers already set up as
    // they are.
    if (!g_closedFormInUse) return;
    CapsuleCollisionAlgorithm::Register(dispatcher);
    CapsuleBoxCollisionAlgorithm::Register(dispatcher);
}

}  // namespace Engine
