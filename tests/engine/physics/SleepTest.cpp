// Bodies at rest fall asleep, and whatever takes their support away or pushes them wakes them:
// a crate asleep on a block must fall when the block goes, moves, stops colliding with it, or a
// blast or a rope reaches it.
#include <functional>
#include <string>

#include "engine/rope/Rope.h"
#include "engine/rope/RopeSolver.h"
#include "tests/engine/physics/PhysicsFixture.h"

namespace PhysicsTests {
namespace {

class SleepTest : public PhysicsTest {
protected:
    // A crate (1 m, 1 kg) asleep on a static block whose top is at y = 0, over a floor at y = -3.
    void SetUpSleepingCrate() {
        Box("Floor", {0, -3.5f, 0}, {20, 1, 4});
        block = Box("Block", {0, -0.5f, 0}, {2, 1, 2});
        crate = Box("Crate", {0, 0.5f, 0}, {1, 1, 1}, 1);
        body = crate->GetComponent<Rigidbody>();
        Steps(200);  // 4 s at rest
    }
    SceneObject* block = nullptr;
    SceneObject* crate = nullptr;
    Rigidbody* body = nullptr;
};

TEST_F(SleepTest, BodyAtRestFallsAsleepAndStaysWhereItIs) {
    SetUpSleepingCrate();
    EXPECT_TRUE(body->IsSleeping());
    EXPECT_NEAR(crate->GetTransform().Position().y, 0.5f, 0.02f);
    Steps(100);
    EXPECT_TRUE(body->IsSleeping());
    EXPECT_NEAR(crate->GetTransform().Position().y, 0.5f, 0.02f);
}

struct WakeCase {
    std::string name;
    std::function<void(SceneObject& block, SceneObject& crate)> act;
};
std::ostream& operator<<(std::ostream& os, const WakeCase& c) { return os << c.name; }

class SupportTakenTest : public SleepTest, public ::testing::WithParamInterface<WakeCase> {};

TEST_P(SupportTakenTest, SleepingBodyFallsWhenItsSupportGoes) {
    SetUpSleepingCrate();
    ASSERT_TRUE(body->IsSleeping());
    GetParam().act(*block, *crate);
    Steps(40);  // 0.8 s: a free fall of about 3 m
    EXPECT_LT(crate->GetTransform().Position().y, -1.0f) << "the crate fell";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SupportTakenTest,
    ::testing::Values(
        WakeCase{"BlockDestroyed", [](SceneObject& block, SceneObject&) { World::Destroy(&block); }},
        WakeCase{"BlockDisabled", [](SceneObject& block, SceneObject&) { block.SetActive(false); }},
        WakeCase{"BlockColliderOff",
                 [](SceneObject& block, SceneObject&) { block.GetComponent<BoxCollider>()->SetEnabled(false); }},
        WakeCase{"BlockMovedAway",
                 [](SceneObject& block, SceneObject&) { block.GetTransform().SetPosition({5, -0.5f, 0}); }},
        WakeCase{"PairIgnored",
                 [](SceneObject& block, SceneObject& crate) {
                     Physics::IgnoreCollision(*block.GetComponent<BoxCollider>(), *crate.GetComponent<BoxCollider>());
                 }},
        WakeCase{"LayersStopColliding",
                 [](SceneObject& block, SceneObject& crate) {
                     block.SetLayer(3);
                     crate.SetLayer(4);
                     Physics::IgnoreLayerCollision(3, 4);
                 }},
        WakeCase{"BlockBecomesATrigger",
                 [](SceneObject& block, SceneObject&) { block.GetComponent<BoxCollider>()->SetIsTrigger(true); }}));

TEST_F(SleepTest, BlastWakesASleepingBody) {
    SetUpSleepingCrate();
    ASSERT_TRUE(body->IsSleeping());
    body->AddExplosionForce(30, {-1.5f, 0.2f, 0}, 4, 0, ForceMode::Impulse);
    EXPECT_FALSE(body->IsSleeping());
    Steps(10);
    EXPECT_GT(crate->GetTransform().Position().x, 0.3f) << "pushed away from the blast";
}

TEST_F(SleepTest, BodyLandingOnASleepingBodyWakesIt) {
    SetUpSleepingCrate();
    ASSERT_TRUE(body->IsSleeping());
    Ball("Ball", {0.45f, 3, 0}, 0.3f, 5);
    Steps(40);
    EXPECT_FALSE(body->IsSleeping());
}

// A rope of `length` tied between two posts 4 m apart at height `y`, over the crate.
Rope* TieRope(float y, float length) {
    SceneObject* solverObject = World::CreateObject("Solver");
    solverObject->AddComponent<RopeSolver>();
    SceneObject* a = World::CreateObject("PostA");
    a->GetTransform().SetPosition({-2, y, 0});
    SceneObject* b = World::CreateObject("PostB");
    b->GetTransform().SetPosition({2, y, 0});
    SceneObject* r = World::CreateObject("Rope", &solverObject->GetTransform());
    World::ActivationBatch batch;
    auto* rope = r->AddComponent<Rope>();
    RopeTemplate t;
    t.length = length;
    rope->SetTemplate(t);
    rope->SetStartAttachment(&a->GetTransform());
    rope->SetEndAttachment(&b->GetTransform());
    return rope;
}

TEST_F(SleepTest, RopeComingDownOnASleepingBodyPushesIt) {
    SetUpSleepingCrate();
    ASSERT_TRUE(body->IsSleeping());
    // A slack rope tied above the crate sags down over it.
    ASSERT_NE(TieRope(1.2f, 6.0f), nullptr);
    Steps(60);
    EXPECT_FALSE(body->IsSleeping()) << "the rope's push woke it";
}

TEST_F(SleepTest, BodyRestingOnARopeFallsWhenTheRopeIsCut) {
    Box("Floor", {0, -3.5f, 0}, {20, 1, 4});
    Rope* rope = TieRope(0, 4.2f);
    SceneObject* crate = Box("Crate", {0, 0.6f, 0}, {0.6f, 0.6f, 0.6f}, 1);
    Steps(250);  // 5 s held by the rope
    const float held = crate->GetTransform().Position().y;
    ASSERT_GT(held, -1.0f) << "the rope holds the crate";
    rope->Tear(static_cast<int>(rope->Elements().size() / 2));
    Steps(50);
    EXPECT_LT(crate->GetTransform().Position().y, held - 1.0f) << "the crate fell through the cut rope";
}

}  // namespace
}  // namespace PhysicsTests
