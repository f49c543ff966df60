/*
 * Tests a jointed figure first as it is built, then dropped onto a ground box whose top is at y =
 * 0, then with parts destroyed, frozen, switched off and removed. The last two tests step the
 * simulation and read the outcome from the figure's bodies, its joint anchors and the collision
 * events recorded on the ground.
 */
#include <algorithm>
#include <cmath>

#include "tests/engine/physics/PhysicsFixture.h"
#include "tests/support/StickFigureRig.h"

namespace PhysicsTests {
namespace {

class StickFigureRigTest : public PhysicsTest {};

TEST_F(StickFigureRigTest, HasTheExpectedPartsAndJoints) {
    auto rig = TestSupport::StickFigureRig::Create({0, 0, 0});
    EXPECT_EQ(rig.bodies.size(), 11u);
    // Ten joints for eleven bodies: each part but one is tied to a parent.
    EXPECT_EQ(rig.joints.size(), 10u);
    EXPECT_NEAR(rig.TotalMass(), 10.0f, 0.5f);
    for (const char* name : {"Head", "Chest", "Hips", "UpperArmL", "LowerArmR", "UpperLegR", "LowerLegL"})
        EXPECT_NE(rig.Part(name), nullptr) << name;
    EXPECT_NEAR(rig.HighestPoint() - rig.LowestPoint(), 1.9f, 0.2f);
}

TEST_F(StickFigureRigTest, DroppedFigureLandsInOnePieceInThePlane) {
    Box("Ground", {0, -0.5f, 0}, {20, 1, 4});
    auto rig = TestSupport::StickFigureRig::Create({0, 4, 0});
    Rigidbody* chest = rig.Part("Chest");
    chest->SetVelocity({2, 0, 0.5f});  // a push out of the plane is dropped
    chest->AddTorque({3, 3, 3}, ForceMode::VelocityChange);
    Steps(200);
    EXPECT_GT(rig.LowestPoint(), -0.05f);   // nothing sank into the ground
    EXPECT_LT(rig.LowestPoint(), 0.05f);    // and it lies on it
    EXPECT_LT(rig.MaxAbsZ(), 1e-3f);
    EXPECT_LT(rig.MaxSpeed(), 0.5f);
    // Every joint still holds its two parts together.
    const auto& parts = TestSupport::StickFigureRig::Parts();
    // Relies on bodies and Parts() sharing one order, so index i names the same part in both.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!parts[i].parent) continue;
        Transform& self = rig.bodies[i]->GetTransform();
        Transform& parent = rig.Part(parts[i].parent)->GetTransform();
        // The joint point is taken relative to each of the two centres, then carried back to world
        // space by each part's own transform; an intact joint brings both results to the same
        // place.
        Vec3 anchor = parts[i].jointPoint - parts[i].centre;
        const auto* parentSpec = &parts[0];
        for (auto& p : parts)
            if (std::string(p.name) == parts[i].parent) parentSpec = &p;
        Vec3 parentAnchor = parts[i].jointPoint - parentSpec->centre;
        EXPECT_LT(Vec3::Distance(self.TransformPoint(anchor), parent.TransformPoint(parentAnchor)), 0.05f)
            << parts[i].name;
    }
}

TEST_F(StickFigureRigTest, PartsSurviveBeingDestroyedDeactivatedAndFrozen) {
    Box("Ground", {0, -0.5f, 0}, {20, 1, 4});
    auto rig = TestSupport::StickFigureRig::Create({0, 1.2f, 0});
    auto* groundEars = World::Find("Ground")->AddComponent<Recorder>();
    Steps(60);
    // Enter events minus exit events gives the contacts still open.
    int touching = groundEars->Count("CollisionEnter") - groundEars->Count("CollisionExit");
    ASSERT_GT(touching, 0);

    // Lose a forearm (its joint goes with it), freeze the figure, then let it go again.
    Rigidbody* forearm = rig.Part("LowerArmL");
    // bodies and colliders are parallel lists, so the same index leaves both, and before Destroy,
    // as the loops below call into every body left.
    auto at = std::find(rig.bodies.begin(), rig.bodies.end(), forearm) - rig.bodies.begin();
    rig.bodies.erase(rig.bodies.begin() + at);
    rig.colliders.erase(rig.colliders.begin() + at);
    World::Destroy(&forearm->GetSceneObject());
    Steps(10);
    for (Rigidbody* rb : rig.bodies) rb->SetIsKinematic(true);
    // Kinematic bodies are not moved by gravity or contacts, so the position must match exactly.
    Vec3 frozen = rig.Part("Head")->GetTransform().Position();
    Steps(20);
    EXPECT_EQ(rig.Part("Head")->GetTransform().Position(), frozen);
    for (Rigidbody* rb : rig.bodies) rb->SetIsKinematic(false);
    Steps(20);

    // Switch the whole figure off and on: its contacts end and start again.
    rig.root->SetActive(false);
    Steps(5);
    EXPECT_EQ(groundEars->Count("CollisionEnter"), groundEars->Count("CollisionExit"));
    rig.root->SetActive(true);
    Steps(30);
    EXPECT_GT(groundEars->Count("CollisionEnter"), groundEars->Count("CollisionExit"));
    EXPECT_GT(rig.LowestPoint(), -0.05f);

    World::Destroy(rig.root);
    Steps(5);
    EXPECT_EQ(groundEars->Count("CollisionEnter"), groundEars->Count("CollisionExit"));
    // The ground has no Rigidbody, so its collider is all that may remain.
    EXPECT_EQ(PhysicsWorld::Instance().Rigidbodies().size(), 0u);
    EXPECT_EQ(PhysicsWorld::Instance().Colliders().size(), 1u);
}

}  // namespace
}  // namespace PhysicsTests
