// The closed-form capsule, sphere and box contacts against Bullet's own narrowphase: the same pair,
// posed the same way, in a collision world with Bullet's stock dispatcher and in one with our
// algorithm registered, must give the same contact (normal, depth, and point where the closest
// point is unique), or no contact in both.
#include <gtest/gtest.h>

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/physics/CapsuleCollisionAlgorithm.h"

namespace PhysicsTests {
namespace {

using Engine::CapsuleCollisionAlgorithm;

enum class Kind { Sphere, Capsule, TwoCapsules, Box };

// The kind decides which fields MakeShape reads: a sphere only its radius, a box only half. The
// constants further down fill the struct by position, so reordering the fields could change their
// meaning without an error.
struct ShapeSpec {
    Kind kind;
    float radius;
    float halfHeight = 0;  // capsules: half the core segment
    int axis = 1;          // capsules: 0 x, 1 y, 2 z
    btVector3 half{0, 0, 0};  // boxes: half extents, margin included
};

struct Pose {
    btVector3 position;
    btVector3 rotationAxis = {0, 0, 1};
    float angleDeg = 0;
    btTransform Transform() const {
        btQuaternion q(btVector3(0, 0, 1), 0);
        // The angle is in degrees and Bullet wants radians, so 90 becomes about 1.571. The axis
        // need not be a unit vector: (1, 1, 0) is scaled to (0.707, 0.707, 0). It must not be zero
        // when an angle is given, since normalizing divides by its length.
        if (angleDeg != 0) q = btQuaternion(rotationAxis.normalized(), angleDeg * SIMD_PI / 180);
        return btTransform(q, position);
    }
};

struct ContactCase {
    std::string name;
    ShapeSpec a;
    Pose poseA;
    ShapeSpec b;
    Pose poseB;
    bool touches;       // a contact point is expected (touching, overlapping or within reach)
    bool uniquePoint;   // the closest points are unique, so the contact point must match too
};

std::ostream& operator<<(std::ostream& os, const ContactCase& c) { return os << c.name; }

// btCompoundShape stores only pointers to its children, so the capsules of a TwoCapsules shape go
// into parts, which has to outlive the returned shape. The other kinds leave parts untouched.
std::unique_ptr<btCollisionShape> MakeShape(const ShapeSpec& s, std::vector<std::unique_ptr<btCollisionShape>>& parts) {
    // Bullet takes the full length between the two cap centres, hence 2 * h; an axis other than 0
    // or 2 gives the upright y capsule.
    auto capsule = [](float r, float h, int axis) -> std::unique_ptr<btCollisionShape> {
        if (axis == 0) return std::make_unique<btCapsuleShapeX>(r, 2 * h);
        if (axis == 2) return std::make_unique<btCapsuleShapeZ>(r, 2 * h);
        return std::make_unique<btCapsuleShape>(r, 2 * h);
    };
    switch (s.kind) {
        case Kind::Sphere: return std::make_unique<btSphereShape>(s.radius);
        case Kind::Capsule: return capsule(s.radius, s.halfHeight, s.axis);
        case Kind::Box: {
            // As the physics world builds its boxes: a margin of at most 0.04 inside the extents.
            auto box = std::make_unique<btBoxShape>(s.half);
            // Half the smallest half extent caps the margin on thin boxes: kGround gets min(0.04,
            // 0.25) = 0.04, while kPlank, 0.05 from centre to face, gets 0.025 and keeps a core.
            const float margin = std::min(0.04f, 0.5f * std::min({s.half.x(), s.half.y(), s.half.z()}));
            box->setMargin(margin);
            // These dimensions leave out the margin, so it is taken off here to keep the outer
            // faces at s.half: kPlank's core is (0.475, 0.025, 0.475). This comes after setMargin,
            // which itself rewrites the dimensions.
            box->setImplicitShapeDimensions(s.half - btVector3(margin, margin, margin));
            return box;
        }
        case Kind::TwoCapsules: {
            // A limb of two capsules side by side along x, 0.5 apart (child 1 on the +x side).
            auto compound = std::make_unique<btCompoundShape>();
            for (int i = 0; i < 2; ++i) {
                parts.push_back(capsule(s.radius, s.halfHeight, s.axis));
                compound->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(i == 0 ? -0.25f : 0.25f, 0, 0)),
                                        parts.back().get());
            }
            return compound;
        }
    }
    return nullptr;
}

// Expressed for the case's own A and B, whichever order Bullet had the pair in. The vectors have
// no initial value, so they may be read only when any is true.
struct Found {
    bool any = false;
    btVector3 normalOnB, pointOnB;
    float distance = 0;
    int childA = -1;
};

// One discrete detection of the pair in a fresh collision world.
Found Detect(const ContactCase& c, bool closedForm) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    // The dispatcher picks a pair's algorithm when it first handles the pair, so registration has
    // to happen before detection.
    if (closedForm) Engine::RegisterClosedFormContacts(dispatcher);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &config);

    // Locals are destroyed in reverse, so parts, declared before the shapes, still holds the
    // compound's children while the compound goes.
    std::vector<std::unique_ptr<btCollisionShape>> parts;
    auto shapeA = MakeShape(c.a, parts), shapeB = MakeShape(c.b, parts);
    btCollisionObject a, b;
    a.setCollisionShape(shapeA.get());
    b.setCollisionShape(shapeB.get());
    a.setWorldTransform(c.poseA.Transform());
    b.setWorldTransform(c.poseB.Transform());
    world.addCollisionObject(&a);
    world.addCollisionObject(&b);
    world.performDiscreteCollisionDetection();

    Found f;
    // Keeps the deepest point over all manifolds: a smaller distance is a deeper overlap, and on a
    // tie the first one stays.
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        for (int p = 0; p < m->getNumContacts(); ++p) {
            const btManifoldPoint& pt = m->getContactPoint(p);
            if (f.any && pt.getDistance() >= f.distance) continue;
            // Bullet may store the pair the other way round. Body 0 is then our B, so the
            // manifold's normal points from A to B and is negated, its point on A is the one on
            // our B, and A's child index is in m_index1.
            const bool swapped = m->getBody0() != &a;  // report as seen from A towards B
            f.any = true;
            f.distance = pt.getDistance();
            f.normalOnB = swapped ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB;
            f.pointOnB = swapped ? pt.getPositionWorldOnA() : pt.getPositionWorldOnB();
            f.childA = swapped ? pt.m_index1 : pt.m_index0;
        }
    }
    // The world was declared before a and b and so outlives them; its destructor goes through the
    // objects it still lists, so both have to leave first. The values in f are copies and survive
    // this.
    world.removeCollisionObject(&a);
    world.removeCollisionObject(&b);
    return f;
}

// A capsule's full reach adds its radius to halfHeight: kLimb spans y from -0.35 to 0.35, kArmX
// spans x from -0.28 to 0.28. The top of kGround is at y 0.5.
const ShapeSpec kLimb{Kind::Capsule, 0.1f, 0.25f};
const ShapeSpec kArmX{Kind::Capsule, 0.08f, 0.2f, 0};
const ShapeSpec kStickZ{Kind::Capsule, 0.05f, 0.3f, 2};
const ShapeSpec kHead{Kind::Sphere, 0.3f};
const ShapeSpec kPebble{Kind::Sphere, 0.05f};
const ShapeSpec kPair{Kind::TwoCapsules, 0.1f, 0.25f};
const ShapeSpec kGround{Kind::Box, 0, 0, 1, {2, 0.5f, 1}};
const ShapeSpec kCrate{Kind::Box, 0, 0, 1, {0.3f, 0.3f, 0.3f}};
const ShapeSpec kPlank{Kind::Box, 0, 0, 1, {0.5f, 0.05f, 0.5f}};

class CapsuleContactTest : public ::testing::TestWithParam<ContactCase> {};

// Runs the case with the stock dispatcher and with the closed forms. The stock result is checked
// against the table first, so a wrong row fails there instead of looking like an error in the
// algorithm.
TEST_P(CapsuleContactTest, MatchesBulletsOwnNarrowphase) {
    const ContactCase& c = GetParam();
    const Found stock = Detect(c, false);
    const Found ours = Detect(c, true);
    ASSERT_EQ(stock.any, c.touches) << "the stock path disagrees with the table";
    ASSERT_EQ(ours.any, c.touches);
    if (!c.touches) return;
    EXPECT_NEAR(ours.distance, stock.distance, 2e-3f);
    EXPECT_GT(ours.normalOnB.dot(stock.normalOnB), 0.999f)
        << "ours (" << ours.normalOnB.x() << ", " << ours.normalOnB.y() << ", " << ours.normalOnB.z() << ") stock ("
        << stock.normalOnB.x() << ", " << stock.normalOnB.y() << ", " << stock.normalOnB.z() << ")";
    // Where cores run parallel, or lie along a face, a whole stretch of points is equally near,
    // and the two paths may each pick a different one.
    if (c.uniquePoint) {
        EXPECT_LT((ours.pointOnB - stock.pointOnB).length(), 3e-3f);
    }
    EXPECT_EQ(ours.childA, stock.childA) << "the contact names the same child collider";
}

// SpheresOverlap has centres 0.51 apart against radii adding up to 0.6, so it overlaps by 0.09. A
// small gap still counts as a contact: CapsulesWithinReach leaves 0.383 - 0.28 - 0.1 = 0.003 and
// expects one, as do the two box rows within reach, while the rows that expect none leave 0.05 or
// more. A changed shape constant moves these gaps, so the rows using it have to be worked out
// again.
INSTANTIATE_TEST_SUITE_P(
    Poses, CapsuleContactTest,
    ::testing::Values(
        ContactCase{"SpheresOverlap", kHead, {{0, 0, 0}}, kHead, {{0.5f, 0.1f, 0}}, true, true},
        ContactCase{"SpheresApart", kHead, {{0, 0, 0}}, kHead, {{0.7f, 0, 0}}, false, true},
        ContactCase{"SphereOnCapsuleSide", kLimb, {{0, 0, 0}}, kHead, {{0.35f, 0.1f, 0}}, true, true},
        ContactCase{"SphereOnCapsuleEnd", kLimb, {{0, 0, 0}}, kPebble, {{0.02f, 0.38f, 0}}, true, true},
        ContactCase{"SphereDeepInCapsule", kLimb, {{0, 0, 0}}, kPebble, {{0.03f, 0.1f, 0}}, true, true},
        ContactCase{"CapsuleOnSphereSwapped", kHead, {{0, 0, 0}}, kLimb, {{0.1f, 0.5f, 0}, {0, 0, 1}, 30}, true, true},
        ContactCase{"SphereJustOutOfCapsuleReach", kLimb, {{0, 0, 0}}, kPebble, {{0.25f, 0, 0}}, false, true},
        ContactCase{"CapsulesCrossed", kLimb, {{0, 0, 0}}, kLimb, {{0, 0.1f, 0.15f}, {0, 0, 1}, 90}, true, true},
        ContactCase{"CapsulesCrossedInPlane", kLimb, {{0, 0, 0}}, kArmX, {{0.1f, 0.15f, 0.12f}}, true, true},
        ContactCase{"CapsulesEndToEnd", kLimb, {{0, 0, 0}}, kLimb, {{0.05f, 0.68f, 0}}, true, true},
        ContactCase{"CapsulesTeeSkewed", kLimb, {{0, 0, 0}}, kArmX, {{0.3f, 0.1f, 0}, {0, 0, 1}, 20}, true, true},
        ContactCase{"CapsulesParallel", kLimb, {{0, 0, 0}}, kLimb, {{0.18f, 0.1f, 0}}, true, false},
        ContactCase{"CapsulesParallelApart", kLimb, {{0, 0, 0}}, kLimb, {{0.3f, 0, 0}}, false, false},
        ContactCase{"CapsulesTilted3D", kLimb, {{0, 0, 0}}, kStickZ, {{0.1f, 0.2f, 0.1f}, {1, 1, 0}, 40}, true, true},
        ContactCase{"CapsulesDeepCrossing", kLimb, {{0, 0, 0}}, kArmX, {{0.02f, 0.05f, 0.03f}, {0, 1, 0}, 25}, true, true},
        ContactCase{"CapsulesWithinReach", kLimb, {{0, 0, 0}}, kArmX, {{0.383f, 0.1f, 0}}, true, true},
        ContactCase{"CompoundChildOneMeetsSphere", kPair, {{0, 0, 0}}, kHead, {{0.6f, 0.1f, 0}}, true, true},
        ContactCase{"CompoundChildZeroMeetsCapsule", kPair, {{0, 0, 0}}, kArmX, {{-0.6f, 0.2f, 0}}, true, true},
        // Capsules against boxes (the box rounded by its margin).
        ContactCase{"CapsuleTiltedOnBoxTop", kLimb, {{0.3f, 0.695f, 0}, {0, 0, 1}, 60}, kGround, {{0, 0, 0}}, true, true},
        ContactCase{"CapsuleUprightOnBoxTop", kLimb, {{0.5f, 0.83f, 0.2f}}, kGround, {{0, 0, 0}}, true, true},
        ContactCase{"CapsuleOverBoxEdge", kLimb, {{1.98f, 0.76f, 0}, {0, 0, 1}, 20}, kGround, {{0, 0, 0}}, true, true},
        ContactCase{"CapsuleOverBoxCorner", kLimb, {{2.0f, 0.8f, 1.0f}}, kGround, {{0, 0, 0}}, true, true},
        ContactCase{"CapsuleLyingOnBox", kLimb, {{0.2f, 0.58f, 0}, {0, 0, 1}, 90}, kGround, {{0, 0, 0}}, true, false},
        ContactCase{"CapsuleLyingOverBoxEdge", kLimb, {{1.9f, 0.59f, 0}, {0, 0, 1}, 90}, kGround, {{0, 0, 0}}, true, false},
        ContactCase{"CapsuleWithinReachOfBox", kLimb, {{0, 0.853f, 0}}, kGround, {{0, 0, 0}}, true, true},
        ContactCase{"CapsuleAboveBox", kLimb, {{0, 0.9f, 0}}, kGround, {{0, 0, 0}}, false, true},
        ContactCase{"CapsuleBesideTurnedCrate", kArmX, {{0.62f, 0.1f, 0}}, kCrate, {{0, 0, 0}, {0, 0, 1}, 45}, true, true},
        ContactCase{"BoxFirstThenCapsule", kGround, {{0, 0, 0}}, kLimb, {{0.3f, 0.695f, 0}, {0, 0, 1}, 60}, true, true},
        ContactCase{"CapsuleCoreInsideBoxTop", kLimb, {{0, 0.35f, 0}, {0, 0, 1}, 90}, kGround, {{0, 0, 0}}, true, false},
        ContactCase{"CapsuleCoreTiltedIntoBox", kLimb, {{-0.5f, 0.6f, 0.1f}, {0, 0, 1}, 35}, kGround, {{0, 0, 0}}, true, true},
        ContactCase{"CapsuleCoreThroughPlankEdge", kStickZ, {{0.49f, 0.03f, 0.3f}, {0, 1, 0}, 40}, kPlank, {{0, 0, 0}}, true, false},
        ContactCase{"CapsuleThroughCrateSide", kArmX, {{0.25f, 0.05f, 0}, {0, 1, 1}, 30}, kCrate, {{0, 0, 0}}, true, false},
        // Spheres against boxes.
        ContactCase{"SphereOnBoxTop", kHead, {{0.4f, 0.79f, 0.1f}}, kGround, {{0, 0, 0}}, true, true},
        ContactCase{"SphereSunkIntoBoxTop", kHead, {{-0.7f, 0.72f, 0}}, kGround, {{0, 0, 0}}, true, true},
        ContactCase{"SphereOverBoxEdge", kHead, {{2.15f, 0.65f, 0}}, kGround, {{0, 0, 0}}, true, true},
        ContactCase{"SphereOverBoxCorner", kPebble, {{2.0f, 0.51f, 1.0f}}, kGround, {{0, 0, 0}}, true, true},
        ContactCase{"SphereBesideTurnedCrate", kHead, {{0.71f, 0.05f, 0}}, kCrate, {{0, 0, 0}, {0, 0, 1}, 45}, true, true},
        ContactCase{"SphereWithinReachOfBox", kHead, {{0.1f, 0.803f, 0}}, kGround, {{0, 0, 0}}, true, true},
        ContactCase{"SphereAboveBox", kHead, {{0, 0.9f, 0}}, kGround, {{0, 0, 0}}, false, true},
        ContactCase{"BoxFirstThenSphere", kCrate, {{0, 0, 0}, {1, 0, 0}, 30}, kHead, {{0.1f, 0.55f, 0.05f}}, true, true},
        ContactCase{"SphereCentreInsidePlank", kPebble, {{0.2f, 0.01f, 0.1f}}, kPlank, {{0, 0, 0}}, true, true}));

TEST(CapsuleContact, DepthIsNegativeOverlapAndPositiveGap) {
    // Two unit-radius spheres 1.5 apart overlap by 0.5; a sphere 0.004 off a capsule's side is
    // within reach and reads its gap.
    const Found overlap = Detect({"", {Kind::Sphere, 1}, {{0, 0, 0}}, {Kind::Sphere, 1}, {{1.5f, 0, 0}}, true, true}, true);
    ASSERT_TRUE(overlap.any);
    EXPECT_NEAR(overlap.distance, -0.5f, 1e-5f);
    EXPECT_NEAR(overlap.normalOnB.x(), -1, 1e-5f) << "the normal points from B to A";
    EXPECT_NEAR(overlap.pointOnB.x(), 0.5f, 1e-5f) << "the point lies on B's surface";
    // The centre is 0.404 from the capsule's core; taking off the radii 0.1 and 0.3 leaves the gap
    // of 0.004.
    const Found gap = Detect({"", kLimb, {{0, 0, 0}}, kHead, {{0.404f, 0, 0}}, true, true}, true);
    ASSERT_TRUE(gap.any);
    EXPECT_NEAR(gap.distance, 0.004f, 1e-5f);
}

// The arm's centre (0, 0.05, 0) lies on the limb's core, so the closest points coincide and give
// no direction for a normal. Either side is then valid: the test asks for a unit normal
// perpendicular to both cores and leaves its sign open. The depth is -(0.1 + 0.08) = -0.18.
TEST(CapsuleContact, CoresThroughEachOtherPushApartAcrossBoth) {
    // The two core segments cross at one point: the contact's normal is across both segments
    // and its depth the two radii, whatever the order of the pair.
    for (bool swap : {false, true}) {
        ContactCase c{"", kLimb, {{0, 0, 0}}, kArmX, {{0, 0.05f, 0}, {0, 1, 0}, 25}, true, true};
        // Shape and pose have to swap together, or the arm would take the limb's place unturned.
        if (swap) std::swap(c.a, c.b), std::swap(c.poseA, c.poseB);
        const Found f = Detect(c, true);
        ASSERT_TRUE(f.any);
        EXPECT_NEAR(f.distance, -0.18f, 1e-5f);
        EXPECT_NEAR(f.normalOnB.length(), 1, 1e-5f);
        EXPECT_NEAR(f.normalOnB.y(), 0, 1e-5f) << "across the upright limb";
        // A kArmX capsule lies along its local x; the basis turns that into world space, from
        // whichever side the arm is on after the swap.
        const btVector3 armAxis = (swap ? c.poseA : c.poseB).Transform().getBasis() * btVector3(1, 0, 0);
        EXPECT_NEAR(f.normalOnB.dot(armAxis), 0, 1e-5f) << "across the arm";
    }
}

// s and t run from 0 at the first end to 1 at the second. In the overlapping parallel row the
// segments share x from 1 to 2, so the middle 1.5 is expected: s = 1.5 / 2 = 0.75 and t = (1.5 -
// 1) / 3 = 1/6. A segment of no length expects parameter 0.
TEST(CapsuleContact, ClosestPointsOnSegments) {
    struct Case {
        btVector3 p0, p1, q0, q1, onP, onQ;
        float s, t;  // parameters along each segment
    };
    const Case cases[] = {
        {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1, 3, 0}, {1, 0, 0}, {1, 1, 0}, 0.5f, 0},             // tee
        {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {5, 1, 0}, {2, 0, 0}, {3, 1, 0}, 1, 0},                // parallel, disjoint
        {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {4, 1, 0}, {1.5f, 0, 0}, {1.5f, 1, 0}, 0.75f, 1.0f / 6}, // overlap: middle
        {{0, 0, 0}, {0, 0, 0}, {-1, 2, 0}, {1, 2, 0}, {0, 0, 0}, {0, 2, 0}, 0, 0.5f},            // point and segment
        {{1, 1, 1}, {1, 1, 1}, {2, 1, 1}, {2, 1, 1}, {1, 1, 1}, {2, 1, 1}, 0, 0},                // two points
        {{-1, 0, 0}, {1, 0, 0}, {0, -1, 1}, {0, 1, 1}, {0, 0, 0}, {0, 0, 1}, 0.5f, 0.5f},        // skew, crossing
        {{0, 0, 0}, {1, 0, 0}, {2, -1, 0}, {2, -3, 0}, {1, 0, 0}, {2, -1, 0}, 1, 0},             // ends nearest
    };
    for (const Case& c : cases) {
        btVector3 onP, onQ;
        const Engine::SegmentParameters at = Engine::ClosestPointsOnSegments(c.p0, c.p1, c.q0, c.q1, onP, onQ);
        EXPECT_LT((onP - c.onP).length(), 1e-5f) << onP.x() << " " << onP.y() << " " << onP.z();
        EXPECT_LT((onQ - c.onQ).length(), 1e-5f) << onQ.x() << " " << onQ.y() << " " << onQ.z();
        EXPECT_NEAR(at.s, c.s, 1e-5f);
        EXPECT_NEAR(at.t, c.t, 1e-5f);
    }
}

}  // namespace
}  // namespace PhysicsTests
