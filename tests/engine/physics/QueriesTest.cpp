/*
 * Checks ray casts, sphere overlaps, sphere contacts, closest points and layer masks against small
 * scenes whose answers can be worked out by hand. QueriesTest lays three objects along +x before
 * each of its tests, and the ray tables take their names and distances from that row; the overlap
 * and contact tests place their own shapes instead. Nothing here steps the simulation, so a query
 * has to see objects as they were just created or moved. The last test loads masks from JSON
 * through a small component.
 */
#include <algorithm>
#include <set>

#include "engine/assets/AssetDatabase.h"
#include "engine/assets/ComponentRegistry.h"
#include "tests/engine/physics/PhysicsFixture.h"

namespace PhysicsTests {
namespace {

class QueriesTest : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        // Along +x from the origin: a box on layer 8 at x = 5, a trigger on layer 9 at x = 8,
        // a ball body on layer 9 at x = 12.
        Box("Near", {5, 0, 0}, {1, 1, 1}, 0, 8);
        Trigger("Zone", {8, 0, 0}, {1, 1, 1}, 9);
        SceneObject* far = Ball("Far", {12, 0, 0}, 0.5f, 1, 9);
        far->GetComponent<Rigidbody>()->SetUseGravity(false);
    }
};

struct RayCase {
    const char* label;
    std::uint32_t mask;
    float maxDistance;
    QueryTriggerInteraction triggers;
    const char* expected;  // null: no hit
    // Compared with both hit.distance and hit.point.x, which agree because the ray starts at the
    // origin along +x.
    float distance;
};

class RaycastTable : public QueriesTest, public ::testing::WithParamInterface<RayCase> {};

TEST_P(RaycastTable, HonoursMaskDistanceAndTriggers) {
    const RayCase& c = GetParam();
    RaycastHit hit;
    // The direction has length 2, yet distances are expected in world units: the near box must
    // report 4.5, not 2.25 multiples of the direction.
    bool got = Physics::Raycast({0, 0, 0}, {2, 0, 0}, hit, c.maxDistance, c.mask, c.triggers);
    if (!c.expected) {
        EXPECT_FALSE(got);
        return;
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(hit.collider->GetSceneObject().Name(), c.expected);
    EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
    EXPECT_NEAR(hit.point.x, c.distance, 1e-3f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
}

constexpr std::uint32_t L8 = 1u << 8, L9 = 1u << 9;
// UseGlobal leaves the choice to the world's queries-hit-triggers setting, which these cases
// expect to be on: the layer9 case stops at Zone.
constexpr auto Use = QueryTriggerInteraction::UseGlobal;
constexpr auto Ignore = QueryTriggerInteraction::Ignore;
// Each object is 1 wide, so its near side lies 0.5 before its centre: Near at 4.5, Zone at 7.5,
// Far at 11.5. The lengths 4.49 and 4.51 bracket the first, and 10 ends between Zone and Far. The
// labels become test names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RaycastTable,
    ::testing::Values(RayCase{"everything", LayerMask::Everything, PhysicsWorld::Infinity, Use, "Near", 4.5f},
                      RayCase{"justShort", LayerMask::Everything, 4.49f, Use, nullptr, 0},
                      RayCase{"justLongEnough", LayerMask::Everything, 4.51f, Use, "Near", 4.5f},
                      RayCase{"layer9", L9, PhysicsWorld::Infinity, Use, "Zone", 7.5f},
                      RayCase{"layer9NoTriggers", L9, PhysicsWorld::Infinity, Ignore, "Far", 11.5f},
                      RayCase{"layer9Short", L9, 10.0f, Ignore, nullptr, 0},
                      RayCase{"layer8", L8, 100.0f, Use, "Near", 4.5f},
                      RayCase{"nothing", LayerMask::Nothing, 100.0f, Use, nullptr, 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(QueriesTest, RaycastReportsTheBodyAndSkipsIgnoreRaycastByDefault) {
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({12, 5, 0}, Vec3::Down(), hit));
    EXPECT_EQ(hit.rigidbody, World::Find("Far")->GetComponent<Rigidbody>());
    EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);

    // The default mask leaves this layer out, so the same ray misses until a mask of Everything is
    // passed.
    World::Find("Far")->SetLayer(LayerMask::IgnoreRaycast);
    EXPECT_FALSE(Physics::Raycast({12, 5, 0}, Vec3::Down(), hit));
    EXPECT_TRUE(Physics::Raycast({12, 5, 0}, Vec3::Down(), hit, 10, LayerMask::Everything));
}

TEST_F(QueriesTest, RaycastSeesObjectsCreatedAndMovedThisFrame) {
    SceneObject* wall = Box("Wall", {2, 0, 0}, {0.5f, 4, 4});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Vec3::Right(), hit));
    EXPECT_EQ(hit.collider->GetSceneObject().Name(), "Wall");
    // At y = 10 the wall reaches from 8 to 12, clear of the ray at y = 0. No step runs in between,
    // so the query itself must take up the new transform.
    wall->GetTransform().SetPosition({0, 10, 0});
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Vec3::Right(), hit));
    EXPECT_EQ(hit.collider->GetSceneObject().Name(), "Near");
}

TEST_F(QueriesTest, RaycastAllListsHitsNearestFirst) {
    auto hits = Physics::RaycastAll({0, 0, 0}, Vec3::Right(), 100, LayerMask::Everything);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].collider->GetSceneObject().Name(), "Near");
    EXPECT_EQ(hits[1].collider->GetSceneObject().Name(), "Zone");
    EXPECT_EQ(hits[2].collider->GetSceneObject().Name(), "Far");
}

TEST_F(QueriesTest, HitsOnACompoundBodyNameTheChildCollider) {
    SceneObject* cart = World::CreateObject("Cart");
    cart->GetTransform().SetPosition({0, 20, 0});
    auto* rb = cart->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    // The wheels have no Rigidbody of their own and belong to the cart's body through the parent
    // transform. Different layers let the mask pick out one wheel of the pair.
    for (float x : {-1.0f, 1.0f}) {
        SceneObject* wheel = World::CreateObject(x < 0 ? "WheelL" : "WheelR", &cart->GetTransform());
        wheel->SetLayer(x < 0 ? 8 : 9);
        wheel->GetTransform().SetLocalPosition({x, 0, 0});
        wheel->AddComponent<SphereCollider>()->SetRadius(0.4f);
    }
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({1, 30, 0}, Vec3::Down(), hit, 20, LayerMask::Everything));
    EXPECT_EQ(hit.collider->GetSceneObject().Name(), "WheelR");
    EXPECT_EQ(hit.rigidbody, rb);
    EXPECT_NEAR(hit.point.y, 20.4f, 1e-3f);
    // The mask applies per collider, even inside one body.
    EXPECT_FALSE(Physics::Raycast({1, 30, 0}, Vec3::Down(), hit, 20, 1u << 8));
    auto found = Physics::OverlapSphere({-1, 20, 0}, 0.5f, LayerMask::Everything);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->GetSceneObject().Name(), "WheelL");
    EXPECT_EQ(found[0]->AttachedRigidbody(), rb);
}

TEST_F(QueriesTest, TriggersCanBeAskedForWhenQueriesSkipThemByDefault) {
    PhysicsWorld::Instance().SetQueriesHitTriggers(false);
    RaycastHit hit;
    // With triggers off by default the ray passes through Zone at 7.5 and reaches Far at 11.5; the
    // explicit Collide below overrides the world's setting for that one call.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Vec3::Right(), hit, 100, 1u << 9));
    EXPECT_EQ(hit.collider->GetSceneObject().Name(), "Far");
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Vec3::Right(), hit, 100, 1u << 9, QueryTriggerInteraction::Collide));
    EXPECT_EQ(hit.collider->GetSceneObject().Name(), "Zone");
    EXPECT_TRUE(Physics::OverlapSphere({8, 0, 0}, 0.1f, LayerMask::Everything).empty());
    EXPECT_EQ(Physics::OverlapSphere({8, 0, 0}, 0.1f, LayerMask::Everything, QueryTriggerInteraction::Collide).size(), 1u);
}

TEST_F(QueriesTest, ZeroDirectionOrDistanceHitsNothing) {
    RaycastHit hit;
    // A zero vector cannot be normalised, so this has to come back as a miss rather than as a hit
    // built from invalid numbers.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 0}, hit));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Vec3::Right(), hit, 0));
}

class OverlapTest : public PhysicsTest {};

TEST_F(OverlapTest, SphereFindsExactlyTheCollidersInRangeOnTheMask) {
    // Sphere of radius 2 at the origin.
    Ball("Inside", {0.5f, 0, 0}, 0.2f, 0, 8);
    Ball("Touching", {2.4f, 0, 0}, 0.45f, 0, 8);   // surface at 1.95
    Ball("JustOut", {2.6f, 0, 0}, 0.5f, 0, 8);     // surface at 2.1
    Box("BoxCorner", {2.0f, 2.0f, 0}, {1.4f, 1.4f, 1}, 0, 8);  // corner at (1.3, 1.3): 1.84 away
    Box("BoxCornerOut", {-2.2f, -2.2f, 0}, {1.4f, 1.4f, 1}, 0, 8);  // corner at 2.12: out, though its bounds touch
    SceneObject* rod = World::CreateObject("Rod");
    rod->SetLayer(8);
    rod->GetTransform().SetPosition({0, 3, 0});
    rod->GetTransform().SetRotation(Quat::Euler(0, 0, 90));  // lies along x, 1 above the sphere
    auto* cap = rod->AddComponent<CapsuleCollider>();
    cap->SetRadius(0.1f);
    // Height 6 along x puts the rod's underside at y = 2.9: out of reach at radius 2, found at
    // radius 3. Unrotated it would span y from 0 to 6 and touch the smaller sphere.
    cap->SetHeight(6);
    Ball("OtherLayer", {0, -0.5f, 0}, 0.2f, 0, 9);
    Trigger("Zone", {0, 0, 1}, {0.5f, 0.5f, 0.5f}, 8);
    Ball("Body", {-1, 0, 0}, 0.3f, 1, 8)->GetComponent<Rigidbody>()->SetUseGravity(false);

    auto names = [](const std::vector<Collider*>& cs) {
        std::set<std::string> out;
        for (Collider* c : cs) out.insert(c->GetSceneObject().Name());
        return out;
    };
    EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 2, 1u << 8)),
              (std::set<std::string>{"Inside", "Touching", "BoxCorner", "Zone", "Body"}));
    EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 2, 1u << 8, QueryTriggerInteraction::Ignore)),
              (std::set<std::string>{"Inside", "Touching", "BoxCorner", "Body"}));
    EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 2, 1u << 9)), (std::set<std::string>{"OtherLayer"}));
    EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 3, 1u << 8)).count("Rod"), 1u);
    EXPECT_FALSE(Physics::CheckSphere({0, 0, 0}, 2, 1u << 10));
}

// One probe sphere in world space against one shape. The normal points from the shape to the
// probe, and depth is how far the probe must move along it to separate; both go unread when
// overlaps is false.
struct ShapeCase {
    ColliderShape shape;
    Vec3 probe;
    float probeRadius;
    bool overlaps;
    Vec3 normal;
    float depth;
};
class ShapeContactTable : public PhysicsTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ShapeContactTable, SphereContactGivesPushOut) {
    const ShapeCase& c = GetParam();
    SceneObject* o = World::CreateObject("Shape");
    o->GetTransform().SetPosition({1, 1, 0});
    Collider* col = nullptr;
    switch (c.shape) {
        case ColliderShape::Box: {
            auto* b = o->AddComponent<BoxCollider>();
            b->SetSize({2, 2, 2});
            col = b;
            break;
        }
        case ColliderShape::Sphere: col = o->AddComponent<SphereCollider>(); break;  // radius 0.5
        case ColliderShape::Capsule: {
            auto* cap = o->AddComponent<CapsuleCollider>();  // radius 0.5, segment y in [0.5, 1.5]
            col = cap;
            break;
        }
    }
    Vec3 n;
    float depth = 0;
    ASSERT_EQ(col->SphereContact(c.probe, c.probeRadius, n, depth), c.overlaps);
    if (!c.overlaps) return;
    EXPECT_NEAR(n.x, c.normal.x, 1e-4f);
    EXPECT_NEAR(n.y, c.normal.y, 1e-4f);
    EXPECT_NEAR(depth, c.depth, 1e-4f);
}

// The shapes are centred on (1, 1). The box ends at y = 2, so a 0.2 probe at 2.1 sinks in by 0.2 -
// 0.1 = 0.1. With the centre inside at x = 1.8 the nearest face is 0.2 away, and the depth adds
// the radius: 0.2 + 0.1 = 0.3. For the sphere and capsule the radii sum to 0.7: a probe 0.6 from
// the centre or segment gives 0.1, one 0.8 away misses.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShapeContactTable,
    ::testing::Values(ShapeCase{ColliderShape::Box, {1, 2.1f, 0}, 0.2f, true, {0, 1}, 0.1f},
                      ShapeCase{ColliderShape::Box, {1, 2.3f, 0}, 0.2f, false, {}, 0},
                      ShapeCase{ColliderShape::Box, {1.8f, 1, 0}, 0.1f, true, {1, 0}, 0.3f},  // centre inside
                      ShapeCase{ColliderShape::Sphere, {1, 1.6f, 0}, 0.2f, true, {0, 1}, 0.1f},
                      ShapeCase{ColliderShape::Sphere, {1.8f, 1, 0}, 0.2f, false, {}, 0},
                      ShapeCase{ColliderShape::Capsule, {1.6f, 1.4f, 0}, 0.2f, true, {1, 0}, 0.1f},
                      ShapeCase{ColliderShape::Capsule, {1, 2.1f, 0}, 0.2f, true, {0, 1}, 0.1f},
                      ShapeCase{ColliderShape::Capsule, {1, 2.3f, 0}, 0.2f, false, {}, 0}));

TEST_F(OverlapTest, ClosestPointIsOnTheSurfaceOrThePointItself) {
    SceneObject* o = Box("Crate", {0, 0, 0}, {2, 2, 2});
    // Turned by 45 degrees, the 2 by 2 box has corners at sqrt(2), about 1.414, on the x and y
    // axes, so both the closest point and the world bounds must take in the rotation.
    o->GetTransform().SetRotation(Quat::Euler(0, 0, 45));
    auto* box = o->GetComponent<BoxCollider>();
    Vec3 p = box->ClosestPoint({0, 5, 0});
    EXPECT_NEAR(p.y, std::sqrt(2.0f), 1e-4f);  // the rotated box's top corner
    Vec3 inside = box->ClosestPoint({0.1f, 0.1f, 0});
    EXPECT_NEAR(inside.x, 0.1f, 1e-5f);
    EXPECT_NEAR(inside.y, 0.1f, 1e-5f);
    Bounds b = box->GetBounds();
    EXPECT_NEAR(b.max.x, std::sqrt(2.0f), 1e-4f);
}

TEST_F(OverlapTest, LayerNamesAndMasks) {
    EXPECT_EQ(LayerMask::NameToLayer("Default"), 0);
    EXPECT_EQ(LayerMask::NameToLayer("Ignore Raycast"), 2);
    EXPECT_EQ(LayerMask::NameToLayer("NoSuchLayer"), -1);
    LayerMask::SetLayerName(11, "Anchor");
    EXPECT_EQ(LayerMask::LayerToName(11), "Anchor");
    // Bits 11 and 0 are set. The unknown name resolves to -1, which must add no bit and must not
    // be used as a shift count.
    EXPECT_EQ(LayerMask::GetMask({"Anchor", "Default", "NoSuchLayer"}).value, (1u << 11) | 1u);
    EXPECT_TRUE(LayerMask::Of(31).Contains(31));
    // 32 is one past the last bit, and shifting a 32-bit value by 32 is undefined in C++, so the
    // range needs an explicit check.
    EXPECT_FALSE(LayerMask::Of(32).Contains(32));
    EXPECT_EQ(LayerMask::LayerToName(40), "");
    // The name was set through a static call, so it is taken back here to keep it from later
    // tests.
    LayerMask::SetLayerName(11, "");
}

}  // namespace

// A component with a layer mask field, as game components keep them.
class MaskHolder final : public Component {
public:
    std::string TypeName() const override { return "MaskHolder"; }
    void Serialize(FieldVisitor& v) override { v.Field("_mask", mask); }
    LayerMask mask = LayerMask::Everything;
};

namespace {

TEST_F(OverlapTest, LayerMaskFieldsLoadFromAssetsAsIntegers) {
    // The template names this type as a string, so it must be registered before the objects are
    // made. Being static, the registration is built once even if the test repeats.
    static ComponentRegistration<MaskHolder> registration("MaskHolder");
    auto templ = AssetDatabase::ParseTemplate(
        R"({ "objects": [ { "name": "A", "components": [ { "type": "MaskHolder", "fields": { "_mask": 2304 } } ],
             "children": [ { "name": "B", "components": [ { "type": "MaskHolder", "fields": {} } ] } ] } ] })",
        "Masks.json");
    SceneObject* a = Instantiate(*templ);
    // 2304 is 2048 + 256, that is bits 11 and 8.
    EXPECT_EQ(a->GetComponent<MaskHolder>()->mask.value, (1u << 8) | (1u << 11));
    EXPECT_EQ(a->GetTransform().GetChild(0)->GetSceneObject().GetComponent<MaskHolder>()->mask.value,
              LayerMask::Everything);  // absent: the default stays
    SceneObject* copy = Instantiate(*a);
    EXPECT_EQ(copy->GetComponent<MaskHolder>()->mask.value, (1u << 8) | (1u << 11));
}

}  // namespace
}  // namespace PhysicsTests
