#include <cmath>

#include <btBulletDynamicsCommon.h>

#include "tests/engine/physics/PhysicsFixture.h"

namespace PhysicsTests {
namespace {

class BodiesTest : public PhysicsTest {
protected:
    // A free ball with gravity off, so only what a test does moves it.
    static Rigidbody* Floating(const std::string& name, Vec3 position, float mass = 1, float radius = 0.5f) {
        auto* rb = Ball(name, position, radius, mass)->GetComponent<Rigidbody>();
        rb->SetUseGravity(false);
        rb->SetAngularDrag(0);
        return rb;
    }
};

TEST_F(BodiesTest, ExplosionPushesBodiesAwayHarderWhenCloser) {
    Rigidbody* near = Floating("Near", {1.5f, 0, 0});
    Rigidbody* far = Floating("Far", {0, 3.5f, 0});
    Rigidbody* outside = Floating("Outside", {-7, 0, 0});
    for (Rigidbody* rb : {near, far, outside}) rb->AddExplosionForce(500, {0, 0, 0}, 5);
    Steps(1);
    // Distance is measured to the surface: 1 and 3 of a radius of 5.
    EXPECT_NEAR(near->Velocity().x, 500 * (1 - 1.0f / 5) * 0.02f, 0.05f);
    EXPECT_NEAR(far->Velocity().y, 500 * (1 - 3.0f / 5) * 0.02f, 0.05f);
    EXPECT_NEAR(near->Velocity().y, 0, 1e-4f);
    EXPECT_GT(near->Velocity().Length(), far->Velocity().Length());
    EXPECT_EQ(outside->Velocity(), Vec3(0, 0, 0));
}

TEST_F(BodiesTest, ExplosionUpwardsModifierLiftsAndImpulseModeActsAtOnce) {
    Rigidbody* rb = Floating("Body", {2, 0, 0}, 2);
    rb->AddExplosionForce(10, {0, 0, 0}, 0, 2, ForceMode::Impulse);  // radius 0: no falloff
    Vec3 v = rb->Velocity();
    EXPECT_NEAR(v.Length(), 5.0f, 1e-3f);  // 10 N·s on 2 kg
    EXPECT_NEAR(v.x, v.y, 1e-3f);          // from (0, -2): 45° upwards
}

struct ModeCase {
    ForceMode mode;
    float expectedSpeed;  // after one step, 2 kg body, input 10
};
class ForceModeTable : public BodiesTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ForceModeTable, ForceModesChangeVelocityAsDefined) {
    Rigidbody* rb = Floating("Body", {0, 0, 0}, 2);
    rb->AddForce({10, 0, 0}, GetParam().mode);
    Steps(1);
    EXPECT_NEAR(rb->Velocity().x, GetParam().expectedSpeed, 1e-3f);
    Steps(1);  // continuous forces last one step only
    EXPECT_NEAR(rb->Velocity().x, GetParam().expectedSpeed, 1e-3f);
}
INSTANTIATE_TEST_SUITE_P(Modes, ForceModeTable,
                         ::testing::Values(ModeCase{ForceMode::Force, 10 * 0.02f / 2},
                                           ModeCase{ForceMode::Acceleration, 10 * 0.02f},
                                           ModeCase{ForceMode::Impulse, 10.0f / 2},
                                           ModeCase{ForceMode::VelocityChange, 10.0f}));

TEST_F(BodiesTest, ForceAtAnOffsetSpinsTheBodyAndPointVelocityFollows) {
    Rigidbody* rb = Floating("Body", {0, 0, 0}, 1);
    rb->AddForceAtPosition({0, 1, 0}, {0.5f, 0, 0}, ForceMode::Impulse);
    EXPECT_NEAR(rb->Velocity().y, 1.0f, 1e-4f);
    EXPECT_GT(rb->AngularVelocity().z, 0.0f);
    Vec3 edge = rb->GetPointVelocity({0.5f, 0, 0});
    EXPECT_GT(edge.y, rb->Velocity().y);
}

TEST_F(BodiesTest, FrozenAxesHoldUnderForcesAndPushes) {
    Rigidbody* rb = Floating("Body", {0, 0, 2});
    rb->SetConstraints(RigidbodyConstraints::FreezePositionZ | RigidbodyConstraints::FreezeRotationX |
                       RigidbodyConstraints::FreezeRotationY);
    rb->SetVelocity({1, 0, 3});
    rb->AddTorque({5, 5, 5}, ForceMode::Impulse);
    Steps(20);
    EXPECT_NEAR(rb->GetTransform().Position().z, 2.0f, 1e-5f);
    EXPECT_NEAR(rb->GetTransform().Position().x, 0.4f, 1e-3f);
    EXPECT_NEAR(rb->AngularVelocity().x, 0.0f, 1e-5f);
    EXPECT_NEAR(rb->AngularVelocity().y, 0.0f, 1e-5f);
    EXPECT_GT(std::fabs(rb->AngularVelocity().z), 0.1f);
}

TEST_F(BodiesTest, DragSlowsLinearly) {
    Rigidbody* rb = Floating("Body", {0, 0, 0});
    rb->SetDrag(1);
    rb->SetVelocity({10, 0, 0});
    Steps(50);
    EXPECT_NEAR(rb->Velocity().x, 10 * std::pow(0.98f, 50.0f), 0.05f);
}

TEST_F(BodiesTest, KinematicBodyIgnoresForcesAndGravityAndBecomesDynamicAgain) {
    Rigidbody* rb = Ball("Body", {0, 0, 0}, 0.5f, 1)->GetComponent<Rigidbody>();
    rb->SetIsKinematic(true);
    rb->AddForce({0, 100, 0}, ForceMode::Impulse);
    Steps(10);
    EXPECT_EQ(rb->GetTransform().Position(), Vec3(0, 0, 0));
    rb->SetIsKinematic(false);
    Steps(10);
    EXPECT_LT(rb->GetTransform().Position().y, -0.1f);
}

TEST_F(BodiesTest, MaxDepenetrationVelocityCapsThePushOut) {
    Box("Ground", {0, -0.5f, 0}, {20, 1, 20});
    // Two boxes sunk 0.3 into the ground; one may leave it at 0.1 m/s only.
    Rigidbody* capped = Box("Capped", {-3, 0.2f, 0}, {1, 1, 1}, 1)->GetComponent<Rigidbody>();
    Rigidbody* free = Box("Free", {3, 0.2f, 0}, {1, 1, 1}, 1)->GetComponent<Rigidbody>();
    capped->SetMaxDepenetrationVelocity(0.1f);
    Steps(1);
    EXPECT_LE(capped->GetTransform().Position().y - 0.2f, 0.1f * 0.02f * 1.5f);
    EXPECT_GT(free->GetTransform().Position().y - 0.2f, 0.1f * 0.02f * 3.0f);
    Steps(49);  // the capped one still gets out, slowly
    float rise = capped->GetTransform().Position().y - 0.2f;
    EXPECT_GT(rise, 0.03f);
    EXPECT_LT(rise, 0.1f * 1.0f * 1.2f);
    EXPECT_NEAR(free->GetTransform().Position().y, 0.5f, 0.02f);
}

class CcdTable : public BodiesTest, public ::testing::WithParamInterface<CollisionDetectionMode> {};

TEST_P(CcdTable, FastBulletAndThinWall) {
    Box("Wall", {5, 0, 0}, {0.1f, 4, 4});
    Rigidbody* bullet = Floating("Bullet", {0, 0, 0}, 0.1f, 0.05f);
    bullet->SetCollisionDetectionMode(GetParam());
    bullet->SetVelocity({300, 0, 0});  // 6 units per step
    Steps(3);
    bool passed = bullet->GetTransform().Position().x > 5;
    EXPECT_EQ(passed, GetParam() == CollisionDetectionMode::Discrete);
}
INSTANTIATE_TEST_SUITE_P(Modes, CcdTable,
                         ::testing::Values(CollisionDetectionMode::Discrete, CollisionDetectionMode::Continuous,
                                           CollisionDetectionMode::ContinuousDynamic,
                                           CollisionDetectionMode::ContinuousSpeculative));

TEST_F(BodiesTest, CompoundBodyHasItsCentreOfMassBetweenItsColliders) {
    SceneObject* o = World::CreateObject("Dumbbell");
    o->AddComponent<Rigidbody>()->SetUseGravity(false);
    for (float x : {-1.0f, 3.0f}) {
        SceneObject* end = World::CreateObject("End", &o->GetTransform());
        end->GetTransform().SetLocalPosition({x, 0, 0});
        end->AddComponent<SphereCollider>()->SetRadius(0.5f);
    }
    auto* rb = o->GetComponent<Rigidbody>();
    Steps(1);
    EXPECT_NEAR(rb->WorldCenterOfMass().x, 1.0f, 1e-4f);
    EXPECT_EQ(rb->AttachedColliders().size(), 2u);
    // Spinning about the centre of mass leaves it in place and moves the object's origin.
    rb->SetAngularVelocity({0, 0, Mathf::PI});
    Steps(50);  // half a turn
    EXPECT_NEAR(rb->WorldCenterOfMass().x, 1.0f, 1e-3f);
    EXPECT_NEAR(o->GetTransform().Position().x, 2.0f, 0.02f);
}

TEST_F(BodiesTest, HingeHoldsAPendulumOnItsPivot) {
    SceneObject* rod = Box("Rod", {1, 0, 0}, {2, 0.2f, 0.2f}, 1);
    auto* hinge = rod->AddComponent<HingeJoint>();
    hinge->SetAxis({0, 0, 1});
    hinge->SetAnchor({-1, 0, 0});  // the pivot at the world origin
    float worstGap = 0, lowest = 0;
    for (int i = 0; i < 60; ++i) {
        Steps(1);
        worstGap = std::max(worstGap, rod->GetTransform().TransformPoint({-1, 0, 0}).Length());
        lowest = std::min(lowest, rod->GetTransform().Position().y);
    }
    EXPECT_LT(worstGap, 0.02f);
    EXPECT_NEAR(lowest, -1.0f, 0.02f);  // it swung through the bottom
    EXPECT_LT(rod->GetTransform().Position().x, 0.0f);  // and up the other side
    EXPECT_NEAR(rod->GetTransform().Position().z, 0.0f, 1e-3f);
}

TEST_F(BodiesTest, CharacterJointKeepsItsTwistWithinLimits) {
    SceneObject* upper = Box("Upper", {0, 0, 0}, {0.2f, 1, 0.2f}, 1);
    upper->GetComponent<Rigidbody>()->SetIsKinematic(true);
    SceneObject* lower = Box("Lower", {0, -1.05f, 0}, {0.2f, 1, 0.2f}, 1);
    auto* joint = lower->AddComponent<CharacterJoint>();
    joint->SetConnectedBody(upper->GetComponent<Rigidbody>());
    joint->SetAnchor({0, 0.525f, 0});
    joint->SetAxis({0, 0, 1});
    joint->SetLowTwistLimit(-30);
    joint->SetHighTwistLimit(30);
    joint->SetSwing1Limit(0);
    joint->SetSwing2Limit(0);
    auto* rb = lower->GetComponent<Rigidbody>();
    rb->SetUseGravity(false);
    Steps(1);
    rb->SetAngularVelocity({0, 0, 8});
    float worst = 0;
    for (int i = 0; i < 60; ++i) {
        Steps(1);
        Vec3 e = lower->GetTransform().EulerAngles();
        float z = e.z > 180 ? e.z - 360 : e.z;
        worst = std::max(worst, std::fabs(z));
    }
    EXPECT_GT(worst, 20.0f);
    EXPECT_LT(worst, 36.0f);
    EXPECT_NEAR(Vec3::Distance(lower->GetTransform().TransformPoint({0, 0.525f, 0}), {0, -0.525f, 0}), 0, 0.03f);
}

TEST_F(BodiesTest, BodiesNestedUnderBodiesEachKeepTheirOwnWorldPose) {
    // A root body with a part body below it, as in a figure whose parts hang under its root.
    SceneObject* root = Ball("Root", {0, 5, 0}, 0.3f, 1);
    SceneObject* part = World::CreateObject("Part", &root->GetTransform());
    part->GetTransform().SetLocalPosition({2, 0, 0});
    part->AddComponent<SphereCollider>()->SetRadius(0.3f);
    auto* partBody = part->AddComponent<Rigidbody>();
    partBody->SetUseGravity(false);  // floats while the root falls
    Steps(25);
    EXPECT_NEAR(root->GetTransform().Position().y, 5 - 0.5f * 9.81f * 0.25f, 0.1f);
    EXPECT_NEAR(part->GetTransform().Position().y, 5.0f, 1e-4f);
    EXPECT_NEAR(part->GetTransform().Position().x, 2.0f, 1e-4f);
    EXPECT_NEAR(partBody->Position().y, 5.0f, 1e-4f);
    // Moving the root by hand carries the part with it.
    root->GetTransform().SetPosition({10, 0, 0});
    Steps(1);
    EXPECT_NEAR(part->GetTransform().Position().x, 10 + 2 - 0, 0.05f);
}

TEST_F(BodiesTest, JointWhoseConnectedBodyIsDestroyedHoldsOnToTheWorldWhereItIs) {
    SceneObject* upper = Box("Upper", {0, 0, 0}, {0.2f, 1, 0.2f}, 1);
    upper->GetComponent<Rigidbody>()->SetIsKinematic(true);
    SceneObject* lower = Box("Lower", {0.3f, -1.05f, 0}, {0.2f, 1, 0.2f}, 1);
    auto* joint = lower->AddComponent<HingeJoint>();
    joint->SetConnectedBody(upper->GetComponent<Rigidbody>());
    joint->SetAxis({0, 0, 1});
    joint->SetAnchor({-0.3f, 0.525f, 0});
    Steps(1);
    for (int i = 1; i <= 10; ++i) {  // carry the lower one along first
        upper->GetTransform().SetPosition({0.5f * i, 0, 0});
        Steps(1);
    }
    Steps(30);
    Vec3 pivot = lower->GetTransform().TransformPoint({-0.3f, 0.525f, 0});
    EXPECT_NEAR(pivot.x, 5.0f, 0.05f);
    World::Destroy(upper);
    Steps(60);
    EXPECT_EQ(joint->ConnectedBody(), nullptr);
    Vec3 after = lower->GetTransform().TransformPoint({-0.3f, 0.525f, 0});
    EXPECT_LT(Vec3::Distance(after, pivot), 0.05f);
}

TEST_F(BodiesTest, DestroyingABodyLeavesItsColliderStatic) {
    SceneObject* o = Ball("Ball", {0, 0, 0}, 0.5f, 1);
    Steps(5);
    float y = o->GetTransform().Position().y;
    World::DestroyImmediate(o->GetComponent<Rigidbody>());
    Steps(10);
    EXPECT_EQ(o->GetTransform().Position().y, y);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, Vec3::Down(), hit));
    EXPECT_EQ(hit.rigidbody, nullptr);
    EXPECT_EQ(o->GetComponent<Collider>()->AttachedRigidbody(), nullptr);
}

// Every contact manifold Bullet keeps names two objects that are still in its world: nothing that
// walks the manifolds (waking what touched a removed body, contact reports) reads a freed object.
::testing::AssertionResult ManifoldsNameOnlyLiveObjects() {
    btDiscreteDynamicsWorld& world = PhysicsWorld::Instance().BulletWorld();
    const btCollisionObjectArray& live = world.getCollisionObjectArray();
    btDispatcher* dispatcher = world.getDispatcher();
    for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
        const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        for (const btCollisionObject* o : {m->getBody0(), m->getBody1()})
            if (live.findLinearSearch(const_cast<btCollisionObject*>(o)) == live.size())
                return ::testing::AssertionFailure() << "manifold " << i << " of " << dispatcher->getNumManifolds()
                                                     << " names an object no longer in the world";
    }
    return ::testing::AssertionSuccess();
}

// A fast body with continuous detection that will reach something within its next step is held
// back by a predictive contact made for that step alone. Such contacts belong to no pair of the
// broadphase, so taking either object out of the world must drop them too, whichever goes first
// and in whatever order the rest follows.
TEST_F(BodiesTest, RemovingWhatAFastBodyIsAboutToHitLeavesNoContactNamingIt) {
    struct Case {
        const char* what;
        bool wallDynamic;   // the thing hit: a static wall or a resting body
        bool bulletFirst;   // which of the two is destroyed first
        bool componentOnly; // destroy only the Rigidbody component, not the object
    };
    const Case cases[] = {
        {"static wall, wall first", false, false, false},
        {"static wall, bullet first", false, true, false},
        {"body, body first", true, false, false},
        {"body, bullet first", true, true, false},
        {"body, its Rigidbody only", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World::Reset();
        SceneObject* wall = Box("Wall", {2, 0, 0}, {0.2f, 3, 3}, c.wallDynamic ? 5.0f : 0.0f);
        if (c.wallDynamic) wall->GetComponent<Rigidbody>()->SetUseGravity(false);
        SceneObject* bullet = Ball("Bullet", {0.6f, 0, 0}, 0.1f, 0.2f);
        auto* rb = bullet->GetComponent<Rigidbody>();
        rb->SetUseGravity(false);
        rb->SetCollisionDetectionMode(CollisionDetectionMode::ContinuousDynamic);
        Steps(1);
        rb->SetVelocity({80, 0, 0});  // 1.6 m a step: the wall is within the next step's sweep
        Steps(1);
        SceneObject* first = c.bulletFirst ? bullet : wall;
        SceneObject* second = c.bulletFirst ? wall : bullet;
        if (c.componentOnly)
            World::DestroyImmediate(first->GetComponent<Rigidbody>());
        else
            World::DestroyImmediate(first);
        EXPECT_TRUE(ManifoldsNameOnlyLiveObjects());
        World::DestroyImmediate(second);
        EXPECT_TRUE(ManifoldsNameOnlyLiveObjects());
        Steps(2);
        EXPECT_TRUE(ManifoldsNameOnlyLiveObjects());
    }
}

}  // namespace
}  // namespace PhysicsTests
