/*
 * Finds up to two contact points between a capsule or sphere and a box and hands them to Bullet.
 * Register installs one create functor, which builds an algorithm object in dispatcher memory for
 * each pair. processCollision moves the core segment into the box's frame, where
 * ContactsOfSegmentAndBox finds the closest points, or passes on to Overlapping once the core
 * reaches the inner box; the results then return to world space in the body order Bullet gave. The
 * one thing an object keeps between steps is its manifold, taken in the constructor and released
 * in the destructor.
 */
#include "engine/physics/CapsuleBoxCollisionAlgorithm.h"

#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "engine/physics/CapsuleCollisionAlgorithm.h"

namespace Engine {

namespace {

// Bullet's stock configuration makes its algorithm pool slots at least as big as
// btConvexConvexAlgorithm, so an object no larger fits a slot.
static_assert(sizeof(CapsuleBoxCollisionAlgorithm) <= sizeof(btConvexConvexAlgorithm));

struct CreateFunc final : btCollisionAlgorithmCreateFunc {
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override {
        // The memory belongs to the dispatcher, hence placement new: the dispatcher runs the
        // destructor and takes the memory back itself.
        void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(CapsuleBoxCollisionAlgorithm));
        return new (mem) CapsuleBoxCollisionAlgorithm(ci, body0, body1);
    }
};

// Where the segment overlaps the inner box: the least push apart over the box's face axes and
// the axes across the segment and each box edge.
SegmentBoxContacts Overlapping(const btVector3& a, const btVector3& b, btScalar radius, const btVector3& half,
                               btScalar margin) {
    const btVector3 d = b - a;
    const btScalar rounding = radius + margin;
    btScalar best = std::numeric_limits<btScalar>::max();
    btVector3 n(0, 1, 0);
    bool across = false;
    for (int i = 0; i < 3; ++i)
        for (btScalar s : {btScalar(1), btScalar(-1)}) {
            // The end lying deeper along the axis sets the push. With half 1, radius 0.5, margin
            // 0.04 and a segment from (-0.5, 0.9, 0) to (0.5, 0.9, 0), +y needs 1 + 0.54 - 0.9 =
            // 0.64, while +x needs 1.54 + 0.5 = 2.04, so +y wins.
            const btScalar push = half[i] + rounding - std::min(s * a[i], s * b[i]);
            if (push < best) {
                best = push;
                n = btVector3(0, 0, 0);
                n[i] = s;
            }
        }
    for (int i = 0; i < 3; ++i) {
        btVector3 edge(0, 0, 0);
        edge[i] = 1;
        btVector3 k = d.cross(edge);
        // A segment parallel to the edge, or of no length, gives a cross product near zero that
        // cannot be normalized into an axis.
        if (k.length2() <= btScalar(1e-8) * d.length2() || k.length2() < btScalar(1e-12)) continue;
        k.normalize();
        // k is perpendicular to the segment, so every point of it has this same projection and one
        // end is enough.
        const btScalar c = a.dot(k);
        const btScalar extent = half.x() * std::fabs(k.x()) + half.y() * std::fabs(k.y()) + half.z() * std::fabs(k.z());
        const btScalar push = extent + rounding - std::fabs(c);
        // The small bias lets a face axis win a tie, so rounding does not flip the normal between
        // two equal directions.
        if (push < best - btScalar(1e-6)) {
            best = push;
            // Pushing towards the side the segment is already on is the shorter way out, which is
            // why the push uses the absolute value of c.
            n = c >= 0 ? k : -k;
            across = true;
        }
    }
    // The capsule's deepest point along -n.
    btScalar t;
    if (across) {
        // Across the segment all points are equally deep, so the one nearest the box's centre is
        // taken.
        t = d.length2() > 0 ? std::clamp(-a.dot(d) / d.length2(), btScalar(0), btScalar(1)) : btScalar(0);
    } else {
        const btScalar pa = a.dot(n), pb = b.dot(n);
        // Both ends equally deep means the segment lies along the face, and its middle stands for
        // it.
        t = std::fabs(pa - pb) < btScalar(1e-6) ? btScalar(0.5) : (pa < pb ? btScalar(0) : btScalar(1));
    }
    const btVector3 deepest = a + d * t - n * radius;
    SegmentBoxContacts out;
    // Moving the deepest point out by the push lands it on the rounded box's surface: in the
    // example above, y = 0.9 - 0.5 + 0.64 = 1.04, at distance -0.64.
    out.points[0] = {deepest + n * best, n, -best};
    out.count = 1;
    return out;
}

}  // namespace

SegmentBoxContacts ContactsOfSegmentAndBox(const btVector3& a, const btVector3& b, btScalar radius,
                                           const btVector3& half, btScalar margin, btScalar reach) {
    const btVector3 d = b - a;
    // The segment's parameters where it crosses a face plane bound the pieces of the distance.
    btScalar cuts[8];
    // Two ends plus at most two crossings on each of three axes fill the eight slots exactly.
    int n = 0;
    cuts[n++] = 0;
    cuts[n++] = 1;
    for (int i = 0; i < 3; ++i) {
        // Along an axis the segment does not move on, it crosses no face plane, and the division
        // below would blow up.
        if (std::fabs(d[i]) < btScalar(1e-9)) continue;
        for (btScalar s : {btScalar(1), btScalar(-1)}) {
            const btScalar t = (s * half[i] - a[i]) / d[i];
            if (t > 0 && t < 1) cuts[n++] = t;
        }
    }
    for (int i = 1; i < n; ++i)  // at most eight: insertion sort
        for (int j = i; j > 0 && cuts[j] < cuts[j - 1]; --j) std::swap(cuts[j], cuts[j - 1]);

    btScalar best = std::numeric_limits<btScalar>::max();
    btScalar bestT = 0, flatFrom = 0, flatTo = 0;
    bool flat = false;
    for (int k = 0; k + 1 < n; ++k) {
        const btScalar u = cuts[k], v = cuts[k + 1];
        if (v - u <= btScalar(1e-7) && n > 2) continue;
        // On this piece each axis is inside the box or beyond one fixed face.
        const btVector3 mid = a + d * (btScalar(0.5) * (u + v));
        btScalar qa = 0, qb = 0, qc = 0;  // squared distance: qa t² + 2 qb t + qc
        bool outside = false;
        for (int i = 0; i < 3; ++i) {
            btScalar face;
            if (mid[i] > half[i]) face = half[i];
            else if (mid[i] < -half[i]) face = -half[i];
            else continue;
            outside = true;
            const btScalar e = a[i] - face;
            qa += d[i] * d[i];
            qb += d[i] * e;
            qc += e * e;
        }
        // A piece inside on all three axes means the core enters the inner box, where the distance
        // is zero and gives no normal.
        if (!outside) return Overlapping(a, b, radius, half, margin);
        // Parallel to the faces it is beyond (to rounding): the distance is the same all along.
        // A segment of no length (a sphere's core) has one closest point, not a stretch of them.
        const bool lying = d.length2() > 0 && qa <= btScalar(1e-12) * d.length2();
        // The quadratic's minimum is at -qb / qa, held to the piece; a lying piece has qa near
        // zero, so its middle is used instead of dividing.
        const btScalar t = lying ? btScalar(0.5) * (u + v) : std::clamp(-qb / qa, u, v);
        const btScalar value = qa * t * t + 2 * qb * t + qc;
        if (value < best) {
            best = value;
            bestT = t;
            flat = lying;
            flatFrom = u;
            flatTo = v;
        }
    }

    SegmentBoxContacts out;
    // With half 1, radius 0.5 and margin 0.04, a segment from (-0.5, 1.6, 0) to (0.5, 1.6, 0) is
    // one lying piece: both ends become contacts, each at distance 0.6 - 0.5 - 0.04 = 0.06.
    const btScalar ts[2] = {flat ? flatFrom : bestT, flatTo};
    for (int i = 0; i < (flat ? 2 : 1); ++i) {
        const btVector3 p = a + d * ts[i];
        const btVector3 q(std::clamp(p.x(), -half.x(), half.x()), std::clamp(p.y(), -half.y(), half.y()),
                          std::clamp(p.z(), -half.z(), half.z()));
        const btVector3 diff = p - q;
        const btScalar len = diff.length();
        // The core just touches the inner box, so diff is too short to give a direction.
        if (len < btScalar(1e-6)) return Overlapping(a, b, radius, half, margin);
        const btScalar distance = len - radius - margin;
        if (distance > reach) continue;
        const btVector3 normal = diff / len;
        out.points[static_cast<std::size_t>(out.count++)] = {q + normal * margin, normal, distance};
    }
    return out;
}

CapsuleBoxCollisionAlgorithm::CapsuleBoxCollisionAlgorithm(const btCollisionAlgorithmConstructionInfo& ci,
                                                           const btCollisionObjectWrapper* body0,
                                                           const btCollisionObjectWrapper* body1)
    : btActivatingCollisionAlgorithm(ci, body0, body1) {
    _manifold = m_dispatcher->getNewManifold(body0->getCollisionObject(), body1->getCollisionObject());
}

CapsuleBoxCollisionAlgorithm::~CapsuleBoxCollisionAlgorithm() {
    if (_manifold) m_dispatcher->releaseManifold(_manifold);
}

void CapsuleBoxCollisionAlgorithm::processCollision(const btCollisionObjectWrapper* body0,
                                                    const btCollisionObjectWrapper* body1, const btDispatcherInfo&,
                                                    btManifoldResult* resultOut) {
    if (!_manifold) return;
    // Must come before any addContactPoint, which writes into the manifold set here.
    resultOut->setPersistentManifold(_manifold);
    // Whatever is not the box is taken as the round side, which relies on Register pairing a box
    // with a capsule or sphere.
    const bool capsuleFirst = body0->getCollisionShape()->getShapeType() != BOX_SHAPE_PROXYTYPE;
    const btCollisionObjectWrapper* capsuleSide = capsuleFirst ? body0 : body1;
    const btCollisionObjectWrapper* boxSide = capsuleFirst ? body1 : body0;
    const auto& box = static_cast<const btBoxShape&>(*boxSide->getCollisionShape());
    const RoundShape capsule =
        CapsuleCollisionAlgorithm::Posed(*capsuleSide->getCollisionShape(), capsuleSide->getWorldTransform());
    const btTransform& pose = boxSide->getWorldTransform();
    const btTransform toBox = pose.inverse();
    // Contacts are reported while still slightly apart, up to the distance at which the manifold
    // would drop them.
    const btScalar reach = _manifold->getContactBreakingThreshold() + resultOut->m_closestPointDistanceThreshold;
    const SegmentBoxContacts contacts = ContactsOfSegmentAndBox(toBox * capsule.p0, toBox * capsule.p1, capsule.radius,
                                                                box.getHalfExtentsWithoutMargin(), box.getMargin(), reach);
    for (int i = 0; i < contacts.count; ++i) {
        const SegmentBoxContacts::Point& p = contacts.points[static_cast<std::size_t>(i)];
        const btVector3 normal = pose.getBasis() * p.normal;  // box → capsule
        const btVector3 onBox = pose * p.onBox;
        // Bullet wants the normal on the second body, pointing at the first, and the second
        // body's surface point.
        if (capsuleFirst)
            resultOut->addContactPoint(normal, onBox, p.distance);
        else
            resultOut->addContactPoint(-normal, onBox + normal * p.distance, p.distance);
    }
    // Brings the kept points up to date with the bodies' present poses and drops those that have
    // drifted apart.
    resultOut->refreshContactPoints();
}

btScalar CapsuleBoxCollisionAlgorithm::calculateTimeOfImpact(btCollisionObject*, btCollisionObject*,
                                                             const btDispatcherInfo&, btManifoldResult*) {
    return 1;  // the world's continuous detection sweeps shapes itself
}

void CapsuleBoxCollisionAlgorithm::getAllContactManifolds(btManifoldArray& manifoldArray) {
    if (_manifold) manifoldArray.push_back(_manifold);
}

void CapsuleBoxCollisionAlgorithm::Register(btCollisionDispatcher& dispatcher) {
    // The dispatcher stores only the pointer, so the functor is static to outlive it. It holds no
    // state, so all four pairings, and several dispatchers, can share it.
    static CreateFunc create;
    dispatcher.registerCollisionCreateFunc(CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &create);
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE, &create);
    dispatcher.registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &create);
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, &create);
}

}  // namespace Engine
