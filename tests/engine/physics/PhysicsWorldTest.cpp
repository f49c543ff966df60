/*
 * Checks the physics world from the outside: small scenes are built with the fixture's helpers,
 * stepped at 0.02 s, and then read back through transforms, bodies and the world's own getters.
 * The cases cover falling and resting, the step hooks, the exchange of poses between transform and
 * body, gravity, layer collisions, reset and repeatability. Settings such as gravity and the layer
 * matrix belong to the one shared PhysicsWorld instance, which is why World::Reset must bring back
 * their defaults.
 */
#include <cmath>

#include "tests/engine/physics/PhysicsFixture.h"
#include "tests/support/StickFigureRig.h"

namespace PhysicsTests {
namespace {

class WorldTest : public PhysicsTest {};

TEST_F(WorldTest, BallFallsAndComesToRestOnABox) {
    Box("Ground", {0, -0.5f, 0}, {10, 1, 10});
    SceneObject* ball = Ball("Ball", {0, 5, 0}, 0.5f, 1);
    auto* rb = ball->GetComponent<Rigidbody>();

    Steps(25);  // 0.5 s of free fall: y = 5 - g t² / 2
    // That is 5 - 1.226 = 3.774. Velocity is integrated step by step, which falls slightly further
    // than the formula, about 1.275 after 25 steps, so the tolerance must leave room for it.
    EXPECT_NEAR(ball->GetTransform().Position().y, 5 - 0.5f * 9.81f * 0.25f, 0.1f);
    EXPECT_LT(rb->Velocity().y, -4.0f);

    Steps(150);
    // The ground's top is at y = 0, so a resting ball has its centre one radius above it.
    EXPECT_NEAR(ball->GetTransform().Position().y, 0.5f, 0.03f);
    EXPECT_LT(rb->Velocity().Length(), 0.05f);
    EXPECT_NEAR(ball->GetTransform().Position().x, 0, 1e-3f);
}

TEST_F(WorldTest, BoxLandsFlatOnABox) {
    Box("Ground", {0, -0.5f, 0}, {10, 1, 10});
    SceneObject* crate = Box("Crate", {0, 2, 0}, {1, 1, 1}, 2);
    Steps(150);
    EXPECT_NEAR(crate->GetTransform().Position().y, 0.5f, 0.03f);
    EXPECT_LT(Quat::Angle(crate->GetTransform().Rotation(), Quat::Identity()), 1.0f);
}

TEST_F(WorldTest, StepsOncePerFixedStepWithHooksAroundIt) {
    auto& world = PhysicsWorld::Instance();
    std::vector<std::string> order;
    auto before = world.BeforeStep().Listen([&](float dt) {
        EXPECT_FLOAT_EQ(dt, 0.02f);
        order.push_back("before");
    });
    auto after = world.AfterStep().Listen([&](float) { order.push_back("after"); });
    long start = world.StepCount();
    // A frame of 0.05 s holds two and a half steps, so frames run two or three steps by turns and
    // 0.01 s is left at the end.
    Frames(5, 0.05);  // 0.25 s of frames = 12 fixed steps (the remainder waits)
    EXPECT_EQ(world.StepCount() - start, 12);
    // Two hooks for 12 steps make 24 entries, and strict alternation puts "before" at the even
    // indices.
    ASSERT_EQ(order.size(), 24u);
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i % 2 ? "after" : "before");
}

TEST_F(WorldTest, BodyWritesItsPoseToItsTransformAndFollowsATeleport) {
    SceneObject* ball = Ball("Ball", {0, 10, 0}, 0.5f, 1);
    Steps(10);
    float y = ball->GetTransform().Position().y;
    EXPECT_LT(y, 10.0f);
    ball->GetTransform().SetPosition({4, 20, 0});  // moved by hand: the body jumps there
    Steps(1);
    EXPECT_NEAR(ball->GetTransform().Position().x, 4, 1e-4f);
    // One step of falling from y = 20 costs only a few centimetres, so a height above 19.5 shows
    // that the body took the new place instead of writing its old one back.
    EXPECT_GT(ball->GetTransform().Position().y, 19.5f);
}

TEST_F(WorldTest, KinematicBodyFollowsItsTransformAndCarriesVelocity) {
    SceneObject* platform = Box("Platform", {0, 0, 0}, {2, 0.2f, 2}, 1);
    auto* rb = platform->GetComponent<Rigidbody>();
    rb->SetIsKinematic(true);
    // Settles the body at its starting pose before the platform begins to move.
    Steps(1);
    for (int i = 0; i < 10; ++i) {
        // Moved before every step, the last included, so the velocity read afterwards is that of a
        // body still in motion: 0.1 / 0.02 = 5.
        platform->GetTransform().Translate({0.1f, 0, 0});
        Steps(1);
    }
    EXPECT_NEAR(platform->GetTransform().Position().x, 1.0f, 1e-5f);
    EXPECT_NEAR(platform->GetTransform().Position().y, 0.0f, 1e-5f);  // gravity does not move it
    EXPECT_NEAR(rb->Position().x, 1.0f, 1e-5f);
    EXPECT_NEAR(rb->Velocity().x, 5.0f, 0.05f);  // 0.1 per 0.02 s
    RaycastHit hit;
    // The ray goes down through the platform's new centre at x = 1, which was merely its edge at
    // the start, so queries must see the moved collider.
    ASSERT_TRUE(Physics::Raycast({1, 5, 0}, Vec3::Down(), hit));
    EXPECT_EQ(hit.collider->GetSceneObject().Name(), "Platform");
}

TEST_F(WorldTest, ResetRestoresGravityLayerMatrixAndIgnoredPairs) {
    auto& world = PhysicsWorld::Instance();
    world.SetGravity({0, 0, 0});
    world.IgnoreLayerCollision(3, 4);
    world.SetQueriesHitTriggers(false);
    // The `world` reference is used again below, so the instance has to outlive the reset.
    World::Reset();
    EXPECT_EQ(world.Gravity(), Vec3(0, -9.81f, 0));
    EXPECT_FALSE(world.GetIgnoreLayerCollision(3, 4));
    EXPECT_TRUE(world.QueriesHitTriggers());
    EXPECT_TRUE(world.Colliders().empty());
    EXPECT_TRUE(world.Rigidbodies().empty());
}

TEST_F(WorldTest, LayerMatrixIsSymmetricAndMasksFollowIt) {
    auto& world = PhysicsWorld::Instance();
    world.IgnoreLayerCollision(8, 9);
    // Set as (8, 9) and read as (9, 8); further down it is cleared in the swapped order too.
    EXPECT_TRUE(world.GetIgnoreLayerCollision(9, 8));
    EXPECT_FALSE(world.LayerCollisionMask(8).Contains(9));
    EXPECT_TRUE(world.LayerCollisionMask(8).Contains(8));
    world.IgnoreLayerCollision(9, 8, false);
    EXPECT_TRUE(world.LayerCollisionMask(8).Contains(9));
    EXPECT_FALSE(world.GetIgnoreLayerCollision(40, 8));  // out of range: ignored quietly
}

TEST_F(WorldTest, GravityChangeWakesBodiesAndDisabledGravityKeepsThemStill) {
    SceneObject* a = Ball("A", {0, 0, 0}, 0.5f, 1);
    SceneObject* b = Ball("B", {5, 0, 0}, 0.5f, 1);
    b->GetComponent<Rigidbody>()->SetUseGravity(false);
    // Changed after both bodies exist, so it must reach bodies already in the world. After 50
    // steps, 1 s, A has risen 10 / 2 = 5, or 5.1 when summed step by step, which the tolerance of
    // 0.15 allows.
    PhysicsWorld::Instance().SetGravity({0, 10, 0});
    Steps(50);
    EXPECT_NEAR(a->GetTransform().Position().y, 5.0f, 0.15f);
    EXPECT_NEAR(b->GetTransform().Position().y, 0.0f, 1e-5f);
}

TEST_F(WorldTest, SameSceneGivesTheSamePosesEveryRun) {
    // Resets first, so the second run does not meet the objects of the first.
    auto run = [&] {
        World::Reset();
        Box("Ground", {0, -0.5f, 0}, {20, 1, 4});
        auto a = TestSupport::StickFigureRig::Create({0, 3, 0}, "A");
        auto b = TestSupport::StickFigureRig::Create({0.5f, 5, 0}, "B");
        b.root->GetTransform().SetRotation(Quat::AngleAxis(70, Vec3::Forward()));
        Steps(120);
        std::vector<Vec3> poses;
        // Poses are gathered in a fixed order, A's bodies and then B's, so index i stands for the
        // same body in both runs.
        for (auto* rig : {&a, &b})
            for (Rigidbody* rb : rig->bodies) poses.push_back(rb->GetTransform().Position());
        return poses;
    };
    auto first = run();
    auto second = run();
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], second[i]) << i;
}

}  // namespace
}  // namespace PhysicsTests
