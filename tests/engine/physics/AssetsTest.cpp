// Bodies, colliders and joints as asset data: loaded from a template and copied from a live
// hierarchy, with the joint's connected body remapped to the copy.
#include "engine/assets/AssetDatabase.h"
#include "tests/engine/physics/PhysicsFixture.h"
#include "tests/support/StickFigureRig.h"

namespace PhysicsTests {
namespace {

class PhysicsAssetsTest : public PhysicsTest {};

// The joint finds its connected body through the id "pivot" and the component type, whereas the
// test looks objects up by name, so the two can be renamed independently. The anchor at x -1
// cancels the bob's offset of x 1 and puts the pivot point at the root's origin. The constraints
// are given as a number, which has to match the three freeze flags combined in the test below.
const char* kPendulum = R"({
  "objects": [ { "name": "Pendulum", "children": [
    { "id": "pivot", "name": "Pivot", "layer": 7,
      "components": [
        { "type": "Rigidbody", "fields": { "mass": 3, "isKinematic": true, "collisionDetectionMode": "ContinuousSpeculative" } },
        { "type": "SphereCollider", "fields": { "radius": 0.1 } } ] },
    { "name": "Bob", "layer": 7, "transform": { "localPosition": [1, 0, 0] },
      "components": [
        { "type": "Rigidbody", "fields": { "mass": 2, "drag": 0.5, "angularDrag": 1, "constraints": 56,
                                           "maxDepenetrationVelocity": 0.1 } },
        { "type": "CapsuleCollider", "fields": { "radius": 0.1, "height": 1.2, "direction": 0, "center": [0, 0, 0] } },
        { "type": "CharacterJoint", "fields": { "connectedBody": { "ref": "pivot:Rigidbody" }, "anchor": [-1, 0, 0],
                                                "axis": [0, 0, 1], "lowTwistLimit": -170, "highTwistLimit": 170 } } ] },
    { "name": "Sensor", "components": [
        { "type": "BoxCollider", "fields": { "isTrigger": true, "size": [2, 3, 4], "center": [0, 1, 0] } } ] }
  ] } ] })";

TEST_F(PhysicsAssetsTest, TemplateWithBodiesCollidersAndAJointLoadsAndSimulates) {
    auto templ = AssetDatabase::ParseTemplate(kPendulum, "Pendulum.json");
    SceneObject* root = Instantiate(*templ);
    Transform* bobT = root->GetTransform().Find("Bob");
    // Stops the test here, because bobT is dereferenced from the next line on.
    ASSERT_NE(bobT, nullptr);
    auto* bob = bobT->GetSceneObject().GetComponent<Rigidbody>();
    EXPECT_FLOAT_EQ(bob->Mass(), 2);
    EXPECT_FLOAT_EQ(bob->Drag(), 0.5f);
    EXPECT_EQ(bob->Constraints(), RigidbodyConstraints::FreezePositionZ | RigidbodyConstraints::FreezeRotationX |
                                      RigidbodyConstraints::FreezeRotationY);
    EXPECT_FLOAT_EQ(bob->MaxDepenetrationVelocity(), 0.1f);
    auto* pivot = root->GetTransform().Find("Pivot")->GetSceneObject().GetComponent<Rigidbody>();
    EXPECT_TRUE(pivot->IsKinematic());
    EXPECT_EQ(pivot->GetCollisionDetectionMode(), CollisionDetectionMode::ContinuousSpeculative);
    auto* joint = bobT->GetSceneObject().GetComponent<CharacterJoint>();
    // The textual reference has to come out as the very body of this instance's pivot, not just
    // any body.
    EXPECT_EQ(joint->ConnectedBody(), pivot);
    EXPECT_FLOAT_EQ(joint->LowTwistLimit(), -170);
    auto* cap = bobT->GetSceneObject().GetComponent<CapsuleCollider>();
    EXPECT_EQ(cap->Direction(), 0);
    EXPECT_FLOAT_EQ(cap->Height(), 1.2f);
    auto* sensor = root->GetTransform().Find("Sensor")->GetSceneObject().GetComponent<BoxCollider>();
    EXPECT_TRUE(sensor->IsTrigger());
    EXPECT_EQ(sensor->Size(), Vec3(2, 3, 4));

    // The bob starts at height 0 on an arm of length 1, so the bottom of its swing lies near -1;
    // the -0.8 demanded below leaves room for drag.
    float lowest = 0;
    for (int i = 0; i < 40; ++i) {
        Steps(1);
        // The anchor, taken to world space, must stay on the pivot after each step, so a joint
        // that gives way only for a moment fails too.
        EXPECT_NEAR(Vec3::Distance(bobT->TransformPoint({-1, 0, 0}), {0, 0, 0}), 0, 0.02f);
        lowest = std::min(lowest, bobT->Position().y);
    }
    EXPECT_LT(lowest, -0.8f);  // it swung down on its joint
}

// One row of the table: a component type, the JSON for its fields holding a bad value, and the
// name to look for in the error.
struct BadField {
    const char* component;
    const char* fields;
    const char* field;  // what the error must name
};
class BadFieldTable : public PhysicsTest, public ::testing::WithParamInterface<BadField> {};

TEST_P(BadFieldTable, OutOfRangeValueIsAnErrorNamingTheField) {
    const BadField& c = GetParam();
    std::string text = std::string(R"({ "objects": [ { "name": "Thing", "components": [ { "type": ")") + c.component +
                       R"(", "fields": )" + c.fields + " } ] } ] }";
    // Counted before parsing, so whatever a failed load leaves behind shows up as a difference.
    std::size_t before = World::AllObjects().size();
    // Parsing and instantiating share one block because the error is accepted from either stage.
    try {
        auto templ = AssetDatabase::ParseTemplate(text, "Bad.json");
        Instantiate(*templ);
        FAIL() << "no error for " << c.fields;
    } catch (const AssetError& e) {
        // Searches for the name and does not demand equality, so a longer field description that
        // contains it passes as well.
        EXPECT_NE(e.Field().find(c.field), std::string::npos) << e.what();
        EXPECT_EQ(e.File(), "Bad.json");
    }
    EXPECT_EQ(World::AllObjects().size(), before);  // nothing half-built is left behind
    EXPECT_TRUE(PhysicsWorld::Instance().Colliders().empty());
}
// Rows cover numbers out of range, an unknown mode name and, last, a min above its max, which is
// reported under min.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadFieldTable,
    ::testing::Values(BadField{"Rigidbody", R"({ "mass": 0 })", "mass"},
                      BadField{"Rigidbody", R"({ "drag": -1 })", "drag"},
                      BadField{"Rigidbody", R"({ "constraints": 1 })", "constraints"},
                      BadField{"Rigidbody", R"({ "collisionDetectionMode": "Sometimes" })", "collisionDetectionMode"},
                      BadField{"BoxCollider", R"({ "size": [1, -2, 1] })", "size"},
                      BadField{"SphereCollider", R"({ "radius": -0.5 })", "radius"},
                      BadField{"CapsuleCollider", R"({ "direction": 3 })", "direction"},
                      BadField{"CharacterJoint", R"({ "lowTwistLimit": 20 })", "lowTwistLimit"},
                      BadField{"CharacterJoint", R"({ "swing1Limit": 200 })", "swing1Limit"},
                      BadField{"HingeJoint", R"({ "min": 30, "max": -30 })", "min"}));

TEST_F(PhysicsAssetsTest, CopyOfAFigureIsJointedToItsOwnParts) {
    auto rig = TestSupport::StickFigureRig::Create({0, 0, 0});
    // This copies a live hierarchy, not a parsed template, so joints that already point at bodies
    // have to be pointed at the copied ones. Otherwise the copy, moved 8 units away, would stay
    // tied to the original figure.
    SceneObject* copy = Instantiate(*rig.root);
    copy->GetTransform().SetPosition({8, 0, 0});
    std::vector<CharacterJoint*> joints = copy->GetComponentsInChildren<CharacterJoint>();
    // Stops on a wrong count, since an empty list would let the loop below pass without checking
    // anything.
    ASSERT_EQ(joints.size(), 10u);
    for (CharacterJoint* j : joints) {
        ASSERT_NE(j->ConnectedBody(), nullptr);
        // The original's parts do not lie under the copy's root, so a joint still holding on to
        // one of them fails here.
        EXPECT_TRUE(j->ConnectedBody()->GetTransform().IsChildOf(&copy->GetTransform()));
    }
    // Its top is at -1.5 + 0.5 = -1 and it reaches from x -15 to 15, so it lies under both the
    // original at 0 and the copy at 8.
    Box("Ground", {0, -1.5f, 0}, {30, 1, 4});
    Steps(100);
    Transform* head = copy->GetTransform().Find("Head");
    Transform* chest = copy->GetTransform().Find("Chest");
    EXPECT_NEAR(head->Position().x, 8, 2.0f);  // it fell where it was put, in one piece
    // After 100 steps of falling and landing, head and chest are still close together only if the
    // joints between them have held.
    EXPECT_LT(Vec3::Distance(head->Position(), chest->Position()), 0.5f);
}

}  // namespace
}  // namespace PhysicsTests
