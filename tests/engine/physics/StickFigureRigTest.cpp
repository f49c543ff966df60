#include <cmath>

#include "tests/engine/physics/PhysicsFixture.h"
#include "tests/support/StickFigureRig.h"

namespace PhysicsTests {
namespace {

class StickFigureRigTest : public PhysicsTest {};

TEST_F(StickFigureRigTest, HasTheExpectedPartsAndJoints) {
    auto rig = TestSupport::StickFigureRig::Create({0, 0, 0});
    EXPECT_EQ(rig.bodies.size(), 11u);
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
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!parts[i].parent) continue;
        Transform& self = rig.bodies[i]->GetTransform();
        Transform& parent = rig.Part(parts[i].parent)->GetTransform();
        Vec3 anchor = parts[i].jointPoint - parts[i].centre;
        const auto* parentSpec = &parts[0];
        for (auto& p : parts)
            if (std::string(p.name) == parts[i].parent) parentSpec = &p;
        Vec3 parentAnchor = parts[i].jointPoint - parentSpec->centre;
        EXPECT_LT(Vec3::Distance(self.TransformPoint(anchor), parent.TransformPoint(parentAnchor)), 0.05f)
            << parts[i].name;
    }
}

}  // namespace
}  // namespace PhysicsTests
