/*
 * Checks how poses combine through a hierarchy of transforms and how Euler angles convert to
 * quaternions and back. Expected values are compared per component within a tolerance, since
 * rotated values are rarely exact.
 */
#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "tests/support/EngineTest.h"

using namespace Engine;

namespace {
void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

class TransformTest : public TestSupport::EngineTest {};

TEST_F(TransformTest, WorldPoseComposesThroughParentsAndReparentingKeepsItUnlessAsked) {
    auto* parent = SceneObject::Create("parent");
    parent->GetTransform().SetLocalPosition({10, 0, 0});
    parent->GetTransform().SetLocalRotation(Quat::Euler(0, 0, 90));
    parent->GetTransform().SetLocalScale({2, 2, 2});
    auto* child = SceneObject::Create("child", &parent->GetTransform());
    child->GetTransform().SetLocalPosition({1, 0, 0});
    // Rotated 90 degrees about Z and scaled by 2: local +X lands at world +2Y.
    ExpectNear(child->GetTransform().Position(), {10, 2, 0});
    ExpectNear(child->GetTransform().InverseTransformPoint({10, 2, 0}), {0, 0, 0});

    auto* other = SceneObject::Create("other");
    other->GetTransform().SetPosition({-5, 0, 0});
    // With no second argument the world pose is kept and the local one is worked out anew: world
    // (10, 2, 0) under a parent at (-5, 0, 0) becomes local (15, 2, 0).
    child->GetTransform().SetParent(&other->GetTransform());
    ExpectNear(child->GetTransform().Position(), {10, 2, 0});
    ExpectNear(child->GetTransform().LossyScale(), {2, 2, 2});

    // Passing false keeps the local values instead, so the (15, 2, 0) gained under the other
    // parent stays and the world pose changes.
    child->GetTransform().SetParent(&parent->GetTransform(), false);
    ExpectNear(child->GetTransform().LocalPosition(), {15, 2, 0});
    EXPECT_EQ(parent->GetTransform().Find("child"), &child->GetTransform());
}

TEST(Quaternion, EulerRoundTripsAndRotatesLikeTheAxes) {
    struct Case {
        Vec3 euler;
        Vec3 in, out;
    } cases[] = {
        {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
        {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},
        {{90, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    for (auto& c : cases) {
        Quat q = Quat::Euler(c.euler);
        ExpectNear(q * c.in, c.out);
        ExpectNear(q.EulerAngles(), c.euler, 0.05f);  // 90 degrees of pitch is the least precise
    }
    Vec3 e{30, 45, 60};
    Quat q = Quat::Euler(e);
    // Compares the rotations and not the angles, because different Euler triples can describe the
    // same rotation.
    EXPECT_LT(Quat::Angle(q, Quat::Euler(q.EulerAngles())), 0.01f);
}
