/*
 * Steps small physics scenes and checks which objects are told of triggers and collisions, how
 * often and in what order. A test builds its scene with Box, Ball and Trigger, adds a listening
 * component before the steps it cares about, runs Steps and then reads what the listener stored.
 * The parameterized suites repeat a scene over drop heights or over ways to end a contact. Many
 * expected numbers rest on steps of 0.02 s, gravity of 9.81 and a ground box whose top is at y 0,
 * so changing one of these shifts step counts and heights.
 */
#include <cmath>

#include "tests/engine/physics/PhysicsFixture.h"

namespace PhysicsTests {
namespace {

class ContactsTest : public PhysicsTest {};

// The zone fills y from -0.5 to 0.5. A ball of radius 0.25 is inside it for 1.5 m of fall at more
// than 6 m/s, some eight to ten steps, which leaves room for stays between the one enter and the
// one exit.
TEST_F(ContactsTest, TriggerReportsEnterAndExitOncePerCollider) {
    SceneObject* zone = Trigger("Zone", {0, 0, 0}, {4, 1, 4});
    auto* zoneEars = zone->AddComponent<Recorder>();
    SceneObject* a = Ball("A", {-1, 3, 0}, 0.25f, 1);
    SceneObject* b = Ball("B", {1, 4, 0}, 0.25f, 1);
    auto* aEars = a->AddComponent<Recorder>();

    Steps(100);  // both fall through the zone
    ASSERT_LT(b->GetTransform().Position().y, -1.0f);
    for (const char* name : {"A", "B"}) {
        EXPECT_EQ(zoneEars->Count("TriggerEnter", name), 1) << name;
        EXPECT_EQ(zoneEars->Count("TriggerExit", name), 1) << name;
        EXPECT_GT(zoneEars->Count("TriggerStay", name), 0) << name;
    }
    EXPECT_EQ(aEars->Count("TriggerEnter", "Zone"), 1);
    EXPECT_EQ(aEars->Count("TriggerExit", "Zone"), 1);
    EXPECT_EQ(zoneEars->Count("CollisionEnter"), 0);  // a trigger makes no contact
    // Enter comes before every stay, exit after.
    EXPECT_EQ(aEars->heard.front().kind, "TriggerEnter");
    EXPECT_EQ(aEars->heard.back().kind, "TriggerExit");
}

// The wall lies wholly inside the zone, so the silence comes from both being static and not from a
// miss.
TEST_F(ContactsTest, StaticTriggerIgnoresStaticColliders) {
    SceneObject* zone = Trigger("Zone", {0, 0, 0}, {4, 4, 4});
    auto* ears = zone->AddComponent<Recorder>();
    Box("Wall", {0, 0, 0}, {1, 1, 1});
    Steps(5);
    EXPECT_TRUE(ears->heard.empty());
}

struct DropCase {
    float height;  // of the ball's lowest point above the ground
};
class RelativeSpeedTest : public PhysicsTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(RelativeSpeedTest, ContactReportsTheImpactSpeedToBothSides) {
    const float h = GetParam().height;
    SceneObject* ground = Box("Ground", {0, -0.5f, 0}, {10, 1, 10});
    auto* groundEars = ground->AddComponent<Recorder>();
    SceneObject* ball = Ball("Ball", {0, 0.5f + h, 0}, 0.5f, 1);
    auto* ballEars = ball->AddComponent<Recorder>();
    // The fall takes sqrt(2h / g) seconds: for h = 2 that is 0.639 s, 31 whole steps, and the 10
    // spare ones make sure the landing is included.
    Steps(static_cast<int>(std::sqrt(2 * h / 9.81f) / 0.02f) + 10);

    // Energy gives the speed, sqrt(2gh), 6.26 m/s for h = 2. One step adds about 0.2 m/s, so the
    // moment of impact cannot be hit exactly; hence the 10 percent.
    const float expected = std::sqrt(2 * 9.81f * h);
    for (Recorder* ears : {groundEars, ballEars}) {
        ASSERT_EQ(ears->Count("CollisionEnter"), 1);
        const Heard* enter = ears->First("CollisionEnter");
        EXPECT_NEAR(enter->relativeSpeed, expected, expected * 0.1f);
        EXPECT_GT(enter->contacts, 0);
    }
    EXPECT_EQ(ballEars->First("CollisionEnter")->other, "Ground");
    EXPECT_EQ(groundEars->First("CollisionEnter")->other, "Ball");
}
INSTANTIATE_TEST_SUITE_P(Heights, RelativeSpeedTest, ::testing::Values(DropCase{0.5f}, DropCase{2.0f}, DropCase{5.0f}));

TEST_F(ContactsTest, ContactNormalPointsTowardsTheReceiverAndStaysWhileTouching) {
    SceneObject* ground = Box("Ground", {0, -0.5f, 0}, {10, 1, 10});
    SceneObject* ball = Ball("Ball", {0, 0.6f, 0}, 0.5f, 1);
    struct Normals final : Component {
        Vec3 normal;
        float impulse = 0;
        void OnCollisionStay(const Collision& c) override {
            // Each stay overwrites the last, so the checks see the final step, with the ball at
            // rest after its drop of 0.1.
            normal = c.GetContact(0).normal;
            impulse = c.impulse.Length();
        }
    };
    auto* ballSide = ball->AddComponent<Normals>();
    auto* groundSide = ground->AddComponent<Normals>();
    Steps(30);
    EXPECT_NEAR(ballSide->normal.y, 1.0f, 1e-3f);
    EXPECT_NEAR(groundSide->normal.y, -1.0f, 1e-3f);
    EXPECT_NEAR(ballSide->impulse, 9.81f * 0.02f, 0.05f);  // holding 1 kg up for one step
}

TEST_F(ContactsTest, IgnoredPairNeverCollides) {
    SceneObject* ground = Box("Ground", {0, -0.5f, 0}, {10, 1, 10});
    auto* groundEars = ground->AddComponent<Recorder>();
    SceneObject* ghost = Ball("Ghost", {0, 2, 0}, 0.5f, 1);
    SceneObject* solid = Ball("Solid", {3, 2, 0}, 0.5f, 1);
    Physics::IgnoreCollision(*ghost->GetComponent<Collider>(), *ground->GetComponent<Collider>());
    EXPECT_TRUE(Physics::GetIgnoreCollision(*ground->GetComponent<Collider>(), *ghost->GetComponent<Collider>()));
    Steps(100);
    EXPECT_LT(ghost->GetTransform().Position().y, -5.0f);
    EXPECT_NEAR(solid->GetTransform().Position().y, 0.5f, 0.05f);
    EXPECT_EQ(groundEars->Count("CollisionEnter", "Ghost"), 0);
    EXPECT_EQ(groundEars->Count("CollisionEnter", "Solid"), 1);
}

TEST_F(ContactsTest, IgnoringAPairThatTouchesEndsTheContact) {
    SceneObject* ground = Box("Ground", {0, -0.5f, 0}, {10, 1, 10});
    SceneObject* ball = Ball("Ball", {0, 0.5f, 0}, 0.5f, 1);
    auto* ears = ball->AddComponent<Recorder>();
    Steps(10);
    ASSERT_EQ(ears->Count("CollisionEnter"), 1);
    Physics::IgnoreCollision(*ball->GetComponent<Collider>(), *ground->GetComponent<Collider>());
    // In one second of free fall the ball drops 4.9, so -1 is passed only if the ground really let
    // go. The exit has to be reported even though the shapes did not separate first.
    Steps(50);
    EXPECT_EQ(ears->Count("CollisionExit"), 1);
    EXPECT_LT(ball->GetTransform().Position().y, -1.0f);
}

// The last argument is the layer: ground on 9, ghost on 8, solid on 10. Only the pair 8 and 9 is
// switched off, so the solid ball must still land.
TEST_F(ContactsTest, IgnoredLayersNeverCollide) {
    SceneObject* ground = Box("Ground", {0, -0.5f, 0}, {10, 1, 10}, 0, 9);
    auto* ears = ground->AddComponent<Recorder>();
    SceneObject* ghost = Ball("Ghost", {0, 2, 0}, 0.5f, 1, 8);
    SceneObject* solid = Ball("Solid", {3, 2, 0}, 0.5f, 1, 10);
    Physics::IgnoreLayerCollision(8, 9);
    Steps(100);
    EXPECT_LT(ghost->GetTransform().Position().y, -5.0f);
    EXPECT_NEAR(solid->GetTransform().Position().y, 0.5f, 0.05f);
    EXPECT_EQ(ears->Count("CollisionEnter", "Ghost"), 0);
}

TEST_F(ContactsTest, ObjectMovedToAnIgnoredLayerStopsColliding) {
    Box("Ground", {0, -0.5f, 0}, {10, 1, 10}, 0, 9);
    SceneObject* ball = Ball("Ball", {0, 0.5f, 0}, 0.5f, 1);
    Physics::IgnoreLayerCollision(8, 9);
    Steps(20);
    EXPECT_NEAR(ball->GetTransform().Position().y, 0.5f, 0.05f);
    // The layer rule exists from before the first step, but the ball only comes under it here. The
    // change has to reach a contact already in place, not just new ones.
    ball->SetLayer(8);
    Steps(50);
    EXPECT_LT(ball->GetTransform().Position().y, -1.0f);
}

enum class Ending { DestroyObject, DeactivateObject, DisableCollider, MoveAway };
class EndingTest : public PhysicsTest, public ::testing::WithParamInterface<Ending> {
protected:
    // Ends the contact from the side of o. After DestroyObject the pointer must not be used again,
    // so the tests listen on the other object and read only that one.
    static void End(SceneObject* o) {
        switch (GetParam()) {
            case Ending::DestroyObject: World::Destroy(o); break;
            case Ending::DeactivateObject: o->SetActive(false); break;
            case Ending::DisableCollider: o->GetComponent<Collider>()->SetEnabled(false); break;
            case Ending::MoveAway: o->GetTransform().SetPosition({50, 50, 0}); break;
        }
    }
};

TEST_P(EndingTest, ContactEndsWithOneExit) {
    SceneObject* ground = Box("Ground", {0, -0.5f, 0}, {10, 1, 10});
    auto* ears = ground->AddComponent<Recorder>();
    SceneObject* ball = Ball("Ball", {0, 0.5f, 0}, 0.5f, 1);
    Steps(10);
    ASSERT_EQ(ears->Count("CollisionEnter", "Ball"), 1);
    ASSERT_GT(ears->Count("CollisionStay", "Ball"), 0);
    End(ball);
    Steps(10);
    EXPECT_EQ(ears->Count("CollisionExit"), 1);
    EXPECT_EQ(ears->Count("CollisionEnter"), 1);
    EXPECT_EQ(ears->heard.back().kind, "CollisionExit");
}

TEST_P(EndingTest, TriggerOverlapEndsWithOneExit) {
    SceneObject* zone = Trigger("Zone", {0, 0, 0}, {4, 4, 4});
    auto* ears = zone->AddComponent<Recorder>();
    SceneObject* ball = Ball("Ball", {0, 0, 0}, 0.5f, 1);
    // Without gravity the ball hangs in the middle of the zone, so only End can finish the
    // overlap.
    ball->GetComponent<Rigidbody>()->SetUseGravity(false);
    Steps(5);
    ASSERT_EQ(ears->Count("TriggerEnter", "Ball"), 1);
    End(ball);
    Steps(5);
    EXPECT_EQ(ears->Count("TriggerExit", "Ball"), 1);
    EXPECT_EQ(ears->heard.back().kind, "TriggerExit");
}

// The reverse of the test above: the trigger itself goes and the ball listens, so the side that
// stays is told whichever one ends the overlap.
TEST_P(EndingTest, TriggerEndingItselfTellsTheOtherSide) {
    SceneObject* zone = Trigger("Zone", {0, 0, 0}, {4, 4, 4});
    SceneObject* ball = Ball("Ball", {0, 0, 0}, 0.5f, 1);
    ball->GetComponent<Rigidbody>()->SetUseGravity(false);
    auto* ears = ball->AddComponent<Recorder>();
    Steps(5);
    ASSERT_EQ(ears->Count("TriggerEnter", "Zone"), 1);
    End(zone);
    Steps(5);
    EXPECT_EQ(ears->Count("TriggerExit", "Zone"), 1);
}
INSTANTIATE_TEST_SUITE_P(Endings, EndingTest,
                         ::testing::Values(Ending::DestroyObject, Ending::DeactivateObject, Ending::DisableCollider,
                                           Ending::MoveAway));

// The cart has the rigidbody but no collider, the wheel a collider but no rigidbody, and both must
// hear the one contact. The wheel's lowest point is 0.5 + 0.25 = 0.75 below the cart's origin, so
// the cart drops from 1 to 0.75.
TEST_F(ContactsTest, CallbacksReachTheBodyObjectOfAChildCollider) {
    Box("Ground", {0, -0.5f, 0}, {10, 1, 10});
    SceneObject* cart = World::CreateObject("Cart");
    cart->GetTransform().SetPosition({0, 1, 0});
    cart->AddComponent<Rigidbody>();
    auto* cartEars = cart->AddComponent<Recorder>();
    SceneObject* wheel = World::CreateObject("Wheel", &cart->GetTransform());
    wheel->GetTransform().SetLocalPosition({0, -0.5f, 0});
    wheel->AddComponent<SphereCollider>()->SetRadius(0.25f);
    auto* wheelEars = wheel->AddComponent<Recorder>();
    Steps(60);
    EXPECT_EQ(cartEars->Count("CollisionEnter", "Ground"), 1);
    EXPECT_EQ(wheelEars->Count("CollisionEnter", "Ground"), 1);
    EXPECT_NEAR(cart->GetTransform().Position().y, 0.75f, 0.05f);  // the wheel holds it up
}

// The boxes are built face to face at y 1, so the enter falls in the first of the 20 steps and the
// other 19 each give a stay.
TEST_F(ContactsTest, TwoBodiesTouchingReportOncePerPairPerStep) {
    Box("Ground", {0, -0.5f, 0}, {10, 1, 10});
    SceneObject* lower = Box("Lower", {0, 0.5f, 0}, {1, 1, 1}, 1);
    SceneObject* upper = Box("Upper", {0, 1.5f, 0}, {1, 1, 1}, 1);
    auto* ears = upper->AddComponent<Recorder>();
    (void)lower;
    Steps(20);
    EXPECT_EQ(ears->Count("CollisionEnter", "Lower"), 1);
    // One stay per step after the first (a box face makes four contact points, one report).
    EXPECT_EQ(ears->Count("CollisionStay", "Lower"), 19);
    EXPECT_GE(ears->First("CollisionStay")->contacts, 1);
}

// Sense reaches 0.5 below the head's centre, the head's own ball only 0.2. When the head rests at
// y 0.2 the sense box therefore reaches down to y -0.3, inside the ground, which is why that enter
// has no exit. The spike, from y 1.8 to 2.2, is passed on the way and gives both.
TEST_F(ContactsTest, TriggerOnAFallingBodyMeetsStaticTriggersAndColliders) {
    // A head with a sensing trigger around it falls past a static trigger onto the ground.
    SceneObject* head = Ball("Head", {0, 4, 0}, 0.2f, 1);
    SceneObject* sense = World::CreateObject("Sense", &head->GetTransform());
    sense->GetTransform().SetLocalPosition({0, 0, 0});
    auto* senseBox = sense->AddComponent<BoxCollider>();
    senseBox->SetSize({1, 1, 1});
    senseBox->SetIsTrigger(true);
    auto* ears = sense->AddComponent<Recorder>();
    SceneObject* spike = Trigger("Spike", {0, 2, 0}, {0.4f, 0.4f, 0.4f});
    auto* spikeEars = spike->AddComponent<Recorder>();
    Box("Ground", {0, -0.5f, 0}, {10, 1, 10});
    Steps(100);
    EXPECT_NEAR(head->GetTransform().Position().y, 0.2f, 0.03f);  // the trigger does not hold it up
    EXPECT_EQ(senseBox->AttachedRigidbody(), head->GetComponent<Rigidbody>());
    EXPECT_EQ(ears->Count("TriggerEnter", "Spike"), 1);
    EXPECT_EQ(ears->Count("TriggerExit", "Spike"), 1);
    EXPECT_EQ(spikeEars->Count("TriggerEnter", "Sense"), 1);
    EXPECT_EQ(spikeEars->Count("TriggerEnter", "Head"), 1);   // the head's own sphere too
    EXPECT_EQ(ears->Count("TriggerEnter", "Ground"), 1);
    EXPECT_EQ(ears->Count("TriggerExit", "Ground"), 0);       // still inside at rest
    EXPECT_EQ(ears->Count("TriggerEnter", "Head"), 0);        // never its own body
}

TEST_F(ContactsTest, ColliderTurnedIntoATriggerEndsTheContactAndStartsAnOverlap) {
    SceneObject* ground = Box("Ground", {0, -0.5f, 0}, {10, 1, 10});
    SceneObject* ball = Ball("Ball", {0, 0.5f, 0}, 0.5f, 1);
    auto* ears = ball->AddComponent<Recorder>();
    Steps(10);
    ASSERT_EQ(ears->Count("CollisionEnter", "Ground"), 1);
    ground->GetComponent<Collider>()->SetIsTrigger(true);
    Steps(5);
    EXPECT_EQ(ears->Count("CollisionExit", "Ground"), 1);
    EXPECT_EQ(ears->Count("TriggerEnter", "Ground"), 1);
    // Bullet adds gravity to the speed before moving, so five steps drop 9.81 * 0.0004 * (1 + 2 +
    // 3 + 4 + 5) = 0.059, from 0.5 to 0.441. A fall starting one step late would reach only 0.461
    // and fail.
    EXPECT_LT(ball->GetTransform().Position().y, 0.45f);  // falling into it now
}

TEST_F(ContactsTest, TriggerSwitchingItselfOffInACallbackHearsNoStaleReports) {
    // Two balls reach the zone in the same step; the zone shuts on the first enter it hears.
    struct ShutOnEnter final : Component {
        std::vector<std::string> heard;
        void OnTriggerEnter(Collider& other) override {
            heard.push_back("Enter " + other.GetSceneObject().Name());
            // This runs while the step's reports are still being handed out: B's enter is pending
            // and must be dropped, and A, whose enter was told, must still get its exit. The
            // expected list relies on A being reported first.
            GetComponent<Collider>()->SetEnabled(false);
        }
        void OnTriggerStay(Collider& other) override { heard.push_back("Stay " + other.GetSceneObject().Name()); }
        void OnTriggerExit(Collider& other) override { heard.push_back("Exit " + other.GetSceneObject().Name()); }
    };
    SceneObject* zone = Trigger("Zone", {0, 0, 0}, {4, 1, 4});
    auto* ears = zone->AddComponent<ShutOnEnter>();
    SceneObject* a = Ball("A", {-1, 0.2f, 0}, 0.25f, 1);
    SceneObject* b = Ball("B", {1, 0.2f, 0}, 0.25f, 1);
    auto* bEars = b->AddComponent<Recorder>();
    (void)a;
    Steps(10);
    ASSERT_EQ(ears->heard.size(), 2u);
    EXPECT_EQ(ears->heard[0], "Enter A");
    EXPECT_EQ(ears->heard[1], "Exit A");
    EXPECT_EQ(bEars->Count("TriggerEnter"), 0);  // B's enter was never told, so neither is an exit
    EXPECT_EQ(bEars->Count("TriggerExit"), 0);
}

TEST_F(ContactsTest, SleepingBodyKeepsItsContactAndWakesWhenPushed) {
    SceneObject* ground = Box("Ground", {0, -0.5f, 0}, {10, 1, 10});
    auto* ears = ground->AddComponent<Recorder>();
    SceneObject* crate = Box("Crate", {0, 0.5f, 0}, {1, 1, 1}, 1);
    auto* rb = crate->GetComponent<Rigidbody>();
    Steps(250);  // 5 s at rest
    EXPECT_TRUE(rb->IsSleeping());
    EXPECT_EQ(ears->Count("CollisionEnter"), 1);
    EXPECT_EQ(ears->Count("CollisionExit"), 0);
    // VelocityChange ignores mass: the crate leaves at 8 m/s and must be awake at once, before the
    // next step. Ten steps later it is about 8 * 0.2 - 0.2 = 1.4 higher, near 1.9 and clear of the
    // ground.
    rb->AddForce({0, 8, 0}, ForceMode::VelocityChange);
    EXPECT_FALSE(rb->IsSleeping());
    Steps(10);
    EXPECT_GT(crate->GetTransform().Position().y, 1.0f);
    EXPECT_EQ(ears->Count("CollisionExit"), 1);
}

// The block reaches 0.1 into the ground. A dynamic body would be pushed out; a kinematic one must
// stay at 0.4 to within 1e-6 and report nothing.
TEST_F(ContactsTest, KinematicAgainstStaticMakesNoContact) {
    SceneObject* ground = Box("Ground", {0, -0.5f, 0}, {10, 1, 10});
    auto* ears = ground->AddComponent<Recorder>();
    SceneObject* block = Box("Block", {0, 0.4f, 0}, {1, 1, 1}, 1);  // overlapping the ground
    block->GetComponent<Rigidbody>()->SetIsKinematic(true);
    Steps(10);
    EXPECT_TRUE(ears->heard.empty());
    EXPECT_NEAR(block->GetTransform().Position().y, 0.4f, 1e-6f);
}

TEST_F(ContactsTest, JointedBodiesCollideOnlyWhenTheJointAllowsIt) {
    for (bool enable : {false, true}) {
        SCOPED_TRACE(enable ? "collision enabled" : "collision disabled");
        // Both rounds use the same names, so the first scene is cleared; pointers from it must not
        // be used after this.
        World::Reset();
        SceneObject* a = Box("A", {0, 0, 0}, {1, 1, 1}, 1);
        SceneObject* b = Box("B", {0.9f, 0, 0}, {1, 1, 1}, 1);  // overlapping A by 0.1
        // A is held and B is weightless, so the overlap of 0.1 is there from the first step and
        // the joint's setting alone decides whether it is a contact.
        a->GetComponent<Rigidbody>()->SetIsKinematic(true);
        b->GetComponent<Rigidbody>()->SetUseGravity(false);
        auto* joint = b->AddComponent<HingeJoint>();
        joint->SetConnectedBody(a->GetComponent<Rigidbody>());
        joint->SetAxis({0, 0, 1});
        joint->SetEnableCollision(enable);
        auto* ears = b->AddComponent<Recorder>();
        Steps(5);
        EXPECT_EQ(ears->Count("CollisionEnter", "A"), enable ? 1 : 0);
    }
}

// Each kind of report reaches every component that overrides it, every step, beside components
// that keep the engine's empty callback for it (which are passed over once found out), including
// one added while the contact goes on and one on an object that had none until then.
TEST_F(ContactsTest, EveryKindOfReportReachesTheComponentsThatOverrideItBesideOnesThatDoNot) {
    SceneObject* ground = Box("Ground", {0, -0.5f, 0}, {10, 1, 10});
    SceneObject* ball = Ball("Ball", {0, 0.6f, 0}, 0.5f, 1);
    struct EnterOnly final : Component {
        int enters = 0;
        // Adds 1 only when the report also carries contact points, so an empty report would show
        // up as a missing count.
        void OnCollisionEnter(const Collision& c) override { enters += c.ContactCount() > 0; }
    };
    struct StayOnly final : Component {
        int stays = 0;
        void OnCollisionStay(const Collision& c) override { stays += c.ContactCount() > 0; }
    };
    struct Silent final : Component {};
    ball->AddComponent<Silent>();
    auto* enter = ball->AddComponent<EnterOnly>();
    auto* stay = ball->AddComponent<StayOnly>();
    Steps(20);
    EXPECT_EQ(enter->enters, 1);
    const int staysBefore = stay->stays;
    // The drop of 0.1 takes about 7 steps, which leaves some 12 of the 20 for stays.
    EXPECT_GT(staysBefore, 10);
    // Added while the ball rests: it hears every stay from the next step on, on either side.
    auto* late = ball->AddComponent<StayOnly>();
    auto* groundLate = ground->AddComponent<StayOnly>();
    Steps(10);
    EXPECT_EQ(stay->stays, staysBefore + 10);
    EXPECT_EQ(late->stays, 10);
    EXPECT_EQ(groundLate->stays, 10);
    // And one that records everything hears the exit when the ball is lifted off.
    auto* ears = ball->AddComponent<Recorder>();
    ball->GetComponent<Rigidbody>()->SetIsKinematic(true);
    ball->GetTransform().SetPosition({0, 5, 0});
    Steps(2);
    EXPECT_EQ(ears->Count("CollisionExit", "Ground"), 1);
    EXPECT_EQ(enter->enters, 1);
}

}  // namespace
}  // namespace PhysicsTests
