// Stick figures from the real templates in small physics scenes: their make-up, the glide to a
// stop and the release, spikes, hit effects, faces and the small utilities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/assets/AssetDatabase.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/StickFigureRenderer.h"
#include "engine/time/Time.h"
#include "game/flow/LevelBehaviour.h"
#include "game/flow/LevelController.h"
#include "game/ragdolls/Billboard.h"
#include "game/ragdolls/EnemyRagdollBehaviour.h"
#include "game/ragdolls/FaceSprite.h"
#include "game/ragdolls/RagdollSceneHelper.h"
#include "game/ragdolls/RagdollSlowTrigger.h"
#include "game/ragdolls/SlowmoToggler.h"
#include "game/ragdolls/SpikeBehaviour.h"
#include "tests/game/ragdolls/RagdollTestSupport.h"

using namespace Engine;
using namespace Game::Scripts::Ragdolls;

namespace RagdollTests {
namespace {

// Adds only a suite name; the set-up is all in RagdollTest.
class FigureTest : public RagdollTest {};

// --- make-up --------------------------------------------------------------------------------

TEST_F(FigureTest, TemplatesHoldEveryPartWiredToItsFigure) {
    struct Case {
        const char* templ;
        std::size_t parts;
        bool enemy;
    };
    for (const Case& c : {Case{"Templates/Stickman", 11, false}, Case{"Templates/EnemyStickman", 13, true}}) {
        SCOPED_TRACE(c.templ);
        RagdollController* figure = SpawnFigure({0, 5, 0}, c.templ);
        ASSERT_NE(figure, nullptr);
        // Parts set their depenetration limit when they start, so a frame has to pass before it
        // can be read.
        Frames(1);
        auto parts = figure->Parts();
        ASSERT_EQ(parts.size(), c.parts);
        EXPECT_EQ(figure->CharacterRigidbody(), figure->GetComponent<Rigidbody>());
        ASSERT_NE(figure->BaseSpine(), nullptr);
        EXPECT_EQ(figure->BaseSpine()->GetSceneObject().Name(), "Hips");
        ASSERT_NE(figure->Face(), nullptr);
        ASSERT_NE(figure->Trail(), nullptr);
        int jointed = 0;
        for (RagdollPartBehaviour* part : parts) {
            SCOPED_TRACE(part->GetSceneObject().Name());
            EXPECT_EQ(part->GetRagdollController(), figure);
            EXPECT_EQ(part->Body(), part->GetComponent<Rigidbody>());
            ASSERT_NE(part->PartCollider(), nullptr);
            EXPECT_FALSE(part->PartCollider()->IsTrigger());
            EXPECT_NE(part->GetComponent<FreezeZPosition>(), nullptr);
            EXPECT_FLOAT_EQ(part->MaxVelocity(), 20);
            EXPECT_FLOAT_EQ(part->Body()->MaxDepenetrationVelocity(), 0.1f) << "set when the part starts";
            if (part->PartJoint()) {
                ++jointed;
                // From the joint to the body it hangs from, and from there to that part's
                // collider. Jointed neighbours are kept from colliding, pair by pair.
                Collider* other = part->PartJoint()->ConnectedBody()->GetComponent<RagdollPartBehaviour>()->PartCollider();
                EXPECT_TRUE(Physics::GetIgnoreCollision(*part->PartCollider(), *other));
            }
        }
        // The parts form a tree with the hips as root: 11 parts give 10 joints, 13 give 12.
        EXPECT_EQ(jointed, static_cast<int>(c.parts) - 1) << "every part but the hips hangs from another";
        auto* enemy = figure->GetComponent<EnemyRagdollBehaviour>();
        EXPECT_EQ(enemy != nullptr, c.enemy);
        if (enemy) {
            ASSERT_EQ(enemy->Hands().size(), 2u);
            for (auto& hand : enemy->Hands()) ASSERT_TRUE(hand) << "hand bodies are stored with the enemy";
        }
        EXPECT_EQ(figure->GetComponent<RagdollSceneHelper>()->Parts().size(), c.parts);
        // Clears the spot, since the next template is spawned at the same place.
        World::DestroyImmediate(&figure->GetSceneObject());
    }
}

TEST_F(FigureTest, AuthoringHelpersRebuildTheStoredFields) {
    RagdollController* figure = SpawnFigure({0, 5, 0});
    // A copy, taken before the rebuild, so the comparison is with what the template stored and not
    // with the list being rebuilt.
    auto stored = figure->Parts();
    Rigidbody* hips = figure->BaseSpine();
    figure->SetupRagdollParts();
    figure->GetRigidbodies();
    EXPECT_EQ(figure->Parts(), stored);
    EXPECT_EQ(figure->BaseSpine(), hips);

    // A bare hierarchy: a part behaviour is added where a body has none.
    SceneObject* root = World::CreateObject("Bare");
    // The root's body becomes the character body and is not a part: three bodies in this hierarchy
    // give two parts.
    root->AddComponent<Rigidbody>()->SetIsKinematic(true);
    auto* controller = root->AddComponent<RagdollController>();
    SceneObject* a = World::CreateObject("Hips", &root->GetTransform());
    a->AddComponent<SphereCollider>();
    a->AddComponent<Rigidbody>()->SetUseGravity(false);
    SceneObject* b = World::CreateObject("Chest", &root->GetTransform());
    b->AddComponent<Rigidbody>()->SetUseGravity(false);
    auto* joint = b->AddComponent<CharacterJoint>();
    joint->SetConnectedBody(a->GetComponent<Rigidbody>());
    // A new controller has no stored bodies, so here they are gathered before the parts are set
    // up.
    controller->GetRigidbodies();
    controller->SetupRagdollParts();
    EXPECT_EQ(controller->CharacterRigidbody(), root->GetComponent<Rigidbody>());
    EXPECT_EQ(controller->BaseSpine(), a->GetComponent<Rigidbody>());
    ASSERT_EQ(controller->Parts().size(), 2u);
    // Parts follow hierarchy order, hips first and chest second. The chest was given no collider,
    // and its part simply holds null.
    EXPECT_EQ(controller->Parts()[1]->PartJoint(), joint);
    EXPECT_EQ(controller->Parts()[0]->PartCollider(), a->GetComponent<Collider>());
    EXPECT_EQ(controller->Parts()[1]->PartCollider(), nullptr);

    // The plane switch of a part: rotation about x and y frozen, or nothing at all.
    RagdollPartBehaviour* part = controller->Parts()[0];
    part->ToggleFreezeZ(true);
    EXPECT_EQ(part->Body()->Constraints(), RigidbodyConstraints::FreezeRotationX | RigidbodyConstraints::FreezeRotationY);
    part->ToggleFreezeZ(false);
    EXPECT_EQ(part->Body()->Constraints(), RigidbodyConstraints::None);
}

TEST_F(FigureTest, FigureFallsAndLandsInOnePieceOnThePlayPlane) {
    Ground(0);
    RagdollController* figure = SpawnFigure({0, 3, 0});
    // A sideways shove so the figure tumbles instead of landing upright.
    figure->BaseSpine()->SetAngularVelocity({0, 0, 4});
    RunFor(3.0);
    for (RagdollPartBehaviour* part : figure->Parts()) {
        SCOPED_TRACE(part->GetSceneObject().Name());
        Vec3 p = part->Body()->WorldCenterOfMass();
        EXPECT_NEAR(p.z, 0, 0.01) << "pinned to the play plane";
        EXPECT_GT(p.y, -0.05) << "not through the ground";
        // A joint that had come apart would let a limb drift beyond this reach.
        EXPECT_LT(Vec3::Distance(p, figure->BaseSpine()->WorldCenterOfMass()), 1.3f) << "still jointed to the body";
    }
    EXPECT_LT(Speed(*figure), 0.5f) << "at rest on the ground";
    EXPECT_FALSE(figure->IsDead());
}

// Hears which objects a part touches.
class TouchLog final : public Component {
public:
    // Holds one entry per callback, so the same object appears many times. The pointers are read
    // after the run, which is fine as long as the test destroys nothing in between.
    std::vector<const SceneObject*> touched;
    void OnCollisionEnter(const Collision& c) override { touched.push_back(c.sceneObject); }
    void OnCollisionStay(const Collision& c) override { touched.push_back(c.sceneObject); }
};

TEST_F(FigureTest, TumblingFigureNeverTouchesItsJointedNeighbours) {
    // Limbs folded onto each other meet their non-jointed fellows (a forearm on the chest) and
    // the ground, but never the part they hang from: that pair is left out of the contacts.
    Ground(0);
    RagdollController* figure = SpawnFigure({0, 2.5f, 0});
    figure->BaseSpine()->SetAngularVelocity({0, 0, 6});
    std::vector<std::pair<RagdollPartBehaviour*, TouchLog*>> logs;
    // Attached before the first frame, so that no contact goes unheard.
    for (RagdollPartBehaviour* part : figure->Parts())
        logs.push_back({part, part->GetSceneObject().AddComponent<TouchLog>()});
    RunFor(3.0);
    int groundTouches = 0;
    for (auto& [part, log] : logs) {
        SCOPED_TRACE(part->GetSceneObject().Name());
        for (const SceneObject* other : log->touched) {
            if (other && other->Name() == "Ground") ++groundTouches;
            // Each pair is checked from both ends: here the part against the one it hangs from,
            // below against those hanging from it.
            if (Joint* joint = part->PartJoint()) {
                EXPECT_NE(other, &joint->ConnectedBody()->GetSceneObject()) << "touched the part it hangs from";
            }
            for (auto& [child, unused] : logs) {
                if (child->PartJoint() && child->PartJoint()->ConnectedBody() == part->Body()) {
                    EXPECT_NE(other, &child->GetSceneObject()) << "touched a part hanging from it";
                }
            }
        }
    }
    // Without this the test would also pass if no contact had been reported to the logs.
    EXPECT_GT(groundTouches, 0) << "the log hears contacts at all";
}

// --- slow motion and release ---------------------------------------------------------------

TEST_F(FigureTest, FigureGlidesToAStopOverOneSecondStaysFrozenAndFallsFromRestAtTheRelease) {
    // The level's own chain: the figure falls into a slow-motion trigger, whose event the level
    // controller turns into the slowed event.
    World::CreateObject("Level")->AddComponent<Game::Scripts::Level::LevelController>();
    // The zone is 0.5 high around y = 2, so it spans 1.75 to 2.25, well below the figure's start.
    SceneObject* zone = World::CreateObject("Slow zone");
    zone->GetTransform().SetPosition({0, 2, 0});
    auto* box = zone->AddComponent<BoxCollider>();
    box->SetIsTrigger(true);
    box->SetSize({6, 0.5f, 2});
    auto* trigger = zone->AddComponent<RagdollSlowTrigger>();
    int fired = 0;
    auto counting = RagdollSlowTrigger::Triggered.Listen([&] { ++fired; });

    RagdollController* figure = SpawnFigure({0, 4.5f, 0});
    float speedAtTrigger = 0;
    // The bound on frames turns a trigger that never fires into a failed assertion instead of an
    // endless loop. The speed kept is the one at the end of the frame in which it fired.
    for (int i = 0; i < 200 && !trigger->HasTriggered(); ++i) {
        Frames(1);
        speedAtTrigger = Speed(*figure);
    }
    ASSERT_TRUE(trigger->HasTriggered());
    EXPECT_EQ(fired, 1);
    ASSERT_GT(speedAtTrigger, 3) << "falling fast when it reaches the zone";
    float y0 = Part(*figure, "Chest").y;

    // The glide: slower every frame, no gravity, never more than the velocity times a third of
    // the second (the integral of the easing) below the start.
    float last = speedAtTrigger + 0.5f;
    // These 54 frames end just inside the one-second glide, while the parts are still slowing; the
    // ten further down carry it past the end.
    for (int i = 0; i < 54; ++i) {
        Frames(1);
        float s = Speed(*figure);
        // The 0.3 leaves room for the joints, which pass speed between parts from frame to frame.
        EXPECT_LE(s, last + 0.3f) << "frame " << i;
        last = s;
    }
    float glideDrop = y0 - Part(*figure, "Chest").y;
    // Entering at 6 units a second, for example, the figure may sink 6 / 3 = 2, plus 0.25 of
    // tolerance.
    EXPECT_LT(glideDrop, speedAtTrigger / 3 + 0.25f);
    for (RagdollPartBehaviour* part : figure->Parts()) {
        EXPECT_TRUE(part->SlowingDown());
        EXPECT_FALSE(part->Body()->UseGravity());
    }
    Frames(10);
    EXPECT_TRUE(AllKinematic(*figure)) << "frozen where it stopped after 1 s";
    Vec3 frozen = Part(*figure, "Chest");
    RunFor(3.0);
    // Three seconds without gravity or drift: the end of the glide does not release the figure by
    // itself.
    EXPECT_LT(Vec3::Distance(Part(*figure, "Chest"), frozen), 1e-4f) << "stays frozen until the release";
    EXPECT_EQ(fired, 1) << "a trigger fires once";

    // The release, from rest.
    figure->Trail()->SetEnabled(true);
    Slow(false);
    EXPECT_TRUE(NoneKinematic(*figure));
    // The trail was switched on just before the release, so this shows that the release turns it
    // off.
    EXPECT_FALSE(static_cast<Component*>(figure->Trail())->Enabled());
    for (RagdollPartBehaviour* part : figure->Parts()) {
        EXPECT_FALSE(part->SlowingDown());
        EXPECT_TRUE(part->Body()->UseGravity());
        EXPECT_EQ(part->Body()->GetCollisionDetectionMode(), CollisionDetectionMode::ContinuousSpeculative);
    }
    Frames(1);
    // It entered the zone faster than 3, so a speed below 1 shows that the old velocity is not
    // given back.
    EXPECT_LT(Speed(*figure), 1.0f) << "starts from rest";
    RunFor(0.5);
    float drop = frozen.y - Part(*figure, "Chest").y;
    EXPECT_GT(drop, 0.8f) << "falls under gravity";
    // With g = 9.81 and t = 0.5 the drop is 9.81 * 0.25 / 2 = 1.23; the limits leave room for the
    // joints and the frame already run.
    EXPECT_LT(drop, 1.6f) << "from rest: about g t^2 / 2 = 1.2";
}

TEST_F(FigureTest, SecondSlowMotionZoneLeavesAFrozenFigureFrozenUntilTheRelease) {
    RagdollController* figure = SpawnFigure({0, 5, 0});
    Frames(10);
    Slow(true);
    // Longer than the one-second glide, so the figure has come to its frozen state.
    RunFor(1.2);
    ASSERT_TRUE(AllKinematic(*figure));
    // ToggleRagdoll flips the state rather than setting it, so a second slow-down that flipped
    // again at its end would set the figure falling.
    Slow(true);  // the level's second zone
    RunFor(1.2);
    EXPECT_TRUE(AllKinematic(*figure)) << "still frozen, not flipped back to falling";
    Slow(false);
    EXPECT_TRUE(NoneKinematic(*figure));
    float y = Part(*figure, "Chest").y;
    RunFor(0.5);
    EXPECT_LT(Part(*figure, "Chest").y, y - 0.8f) << "falls at the release";
    // The same danger the other way round: a flip on a figure already released would freeze it in
    // mid-air.
    Slow(false);
    EXPECT_TRUE(NoneKinematic(*figure)) << "a second release does not freeze it again";
}

TEST_F(FigureTest, ToggleRagdollFlipsEveryPartAndItsDetectionMode) {
    RagdollController* figure = SpawnFigure({0, 5, 0});
    // Each call inverts the kinematic state of all parts. The detection mode goes with it:
    // ContinuousDynamic while frozen, ContinuousSpeculative while falling.
    figure->ToggleRagdoll();
    EXPECT_TRUE(AllKinematic(*figure));
    for (auto* part : figure->Parts())
        EXPECT_EQ(part->Body()->GetCollisionDetectionMode(), CollisionDetectionMode::ContinuousDynamic);
    figure->ToggleRagdoll();
    EXPECT_TRUE(NoneKinematic(*figure));
    for (auto* part : figure->Parts())
        EXPECT_EQ(part->Body()->GetCollisionDetectionMode(), CollisionDetectionMode::ContinuousSpeculative);
}

TEST_F(FigureTest, FigureKilledByABlastBeforeTheReleaseStillFallsAtTheRelease) {
    RagdollController* figure = SpawnFigure({0, 5, 0});
    Frames(10);
    Slow(true);
    RunFor(1.2);
    ASSERT_TRUE(AllKinematic(*figure));
    figure->Boomed();
    // A repeated blast on a dead figure must leave its state as it is.
    figure->Boomed();
    EXPECT_TRUE(figure->IsDead());
    EXPECT_TRUE(figure->IsBoomed());
    // The causes of death are kept apart, so a blast does not count as a spike hit.
    EXPECT_FALSE(figure->HitSpike());
    EXPECT_EQ(figure->Face()->CurrentFaceType(), FaceType::Dead);
    float y = Part(*figure, "Chest").y;
    // The release reaches dead figures too; otherwise a body killed during slow motion would hang
    // in the air.
    Slow(false);
    RunFor(0.5);
    EXPECT_LT(Part(*figure, "Chest").y, y - 0.8f);
    EXPECT_TRUE(figure->IsDead()) << "never alive again";
}

// --- spikes ---------------------------------------------------------------------------------

TEST_F(FigureTest, SpikeKillsOnceAndASecondSpikedPartFreezesWithoutRestartingTheHold) {
    Ground(0);
    SceneObject* spikes = Spawn("Templates/Spikes", {0, 0, 0});
    ASSERT_NE(spikes->GetComponent<SpikeBehaviour>(), nullptr);
    RagdollController* figure = SpawnFigure({0, 1.6f, 0});
    int kills = 0;
    std::vector<Subscription> subs;
    // Every part has its own SpikeHit event, so kills is the sum over all parts and may already
    // exceed 1 after the first landing.
    for (auto* part : figure->Parts()) subs.push_back(part->SpikeHit.Listen([&] { ++kills; }));

    double t0 = -1;
    // A negative t0 means not dead yet. The time is read after the frame, so it can lag the touch
    // by up to one frame; the checks around 5 s leave a tenth of a second either way.
    for (int i = 0; i < 120 && t0 < 0; ++i) {
        Frames(1);
        if (figure->IsDead()) t0 = Time::ScaledTime();
    }
    ASSERT_GE(t0, 0) << "the falling figure reaches the spikes";
    EXPECT_TRUE(figure->HitSpike());
    EXPECT_EQ(figure->Face()->CurrentFaceType(), FaceType::Dead);
    EXPECT_TRUE(figure->CharacterRigidbody()->IsKinematic());
    // The hips and the character body are held as well as the part that was hit, while other parts
    // may still be dynamic.
    EXPECT_TRUE(figure->BaseSpine()->IsKinematic());
    RagdollPartBehaviour* first = nullptr;
    // Keeps the last spiked part it meets. When several touch in the same frame, any of them will
    // do.
    for (auto* part : figure->Parts())
        if (part->Spiked()) first = part;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->Body()->IsKinematic()) << "the spiked part is stuck at once";
    // Kinematic but with the speculative mode, unlike a figure frozen by ToggleRagdoll, which gets
    // ContinuousDynamic.
    EXPECT_EQ(first->Body()->GetCollisionDetectionMode(), CollisionDetectionMode::ContinuousSpeculative);

    // Held still: no gravity, no motion.
    Frames(6);
    // Measured after a few frames, so that the jolt of the impact is not taken for drift.
    Vec3 head = Part(*figure, "Head");
    RunFor(1.5);
    EXPECT_LT(Vec3::Distance(Part(*figure, "Head"), head), 0.05f);

    // 2 s after the first: another part touches a spike (the arm, jointed to the chest).
    RagdollPartBehaviour* arm = nullptr;
    for (auto* part : figure->Parts())
        if (part->GetSceneObject().Name() == "LowerArmL") arm = part;
    ASSERT_FALSE(arm->Spiked());
    int killsBefore = kills;
    // Called directly, because the held figure would not reach a spike with this arm by itself.
    arm->OnSpikeHit();
    EXPECT_TRUE(arm->Spiked());
    EXPECT_TRUE(arm->Body()->IsKinematic());
    EXPECT_TRUE(arm->PartJoint()->ConnectedBody()->IsKinematic()) << "its parent part freezes with it";
    EXPECT_EQ(kills, killsBefore + 1) << "the part reports its own touch";
    // Both the new part and the first one ignore further touches, so neither reports a second
    // time.
    arm->OnSpikeHit();
    first->OnSpikeHit();
    EXPECT_EQ(kills, killsBefore + 1) << "touching again does nothing";

    // The one hold ends 5 s after the first touch: every part kinematic by then.
    while (Time::ScaledTime() < t0 + 4.9) Frames(1);
    EXPECT_FALSE(AllKinematic(*figure)) << "still held, not frozen, before the 5 s are over";
    while (Time::ScaledTime() < t0 + 5.1) Frames(1);
    // The arm was hit more than 1.5 s after the first touch, so a restarted hold would last beyond
    // t0 + 6.5 and the parts would not all be frozen yet.
    EXPECT_TRUE(AllKinematic(*figure)) << "the second touch did not restart the hold";
    EXPECT_EQ(figure->Face()->CurrentFaceType(), FaceType::Dead);
}

// --- hit effects ----------------------------------------------------------------------------

TEST_F(FigureTest, HitEffectRules) {
    HitParticlePool(2);
    RagdollController* a = SpawnFigure({-3, 5, 0});
    RagdollController* b = SpawnFigure({3, 5, 0});
    // Frozen figures make no real contacts that could add effects to the count.
    a->ToggleRagdoll();  // keep them still where they are
    b->ToggleRagdoll();
    SceneObject* obstacle = Ground(0, "Obstacle");
    SceneObject* plain = Ground(-5, "Untagged");
    Frames(1);
    RagdollPartBehaviour* part = a->Parts()[1];
    RagdollPartBehaviour* sameFigure = a->Parts()[3];
    RagdollPartBehaviour* otherFigure = b->Parts()[1];

    // Builds the collision by hand and calls the handler directly, which gives exact control of
    // partner and speed. The velocity lies along x alone, so its length is the given speed.
    auto hit = [&](Collider* other, float speed) {
        Collision c;
        c.collider = other;
        c.rigidbody = other->AttachedRigidbody();
        c.sceneObject = &other->GetSceneObject();
        c.relativeVelocity = {speed, 0, 0};
        c.contacts.push_back({{1, 2, 0}, {0, 1, 0}, 0, part->PartCollider(), other});
        part->OnCollisionEnter(c);
    };
    struct Case {
        const char* what;
        Collider* other;
        float speed;
        bool spawns;
    };
    // Contacts within one figure never spark. Against another figure the speed must be at least 2,
    // so 1.9 fails and 2.0 passes. An obstacle needs no speed, and any other untagged collider
    // gives nothing however fast it is hit.
    const Case cases[] = {
        {"a part of the same figure, fast", sameFigure->PartCollider(), 9, false},
        {"another figure below speed 2", otherFigure->PartCollider(), 1.9f, false},
        {"an untagged collider, fast", plain->GetComponent<Collider>(), 9, false},
        {"another figure at speed 2", otherFigure->PartCollider(), 2.0f, true},
        {"an obstacle, slowly", obstacle->GetComponent<Collider>(), 0.1f, true},
    };
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunFor(1.05);  // past the cooldown, and past the previous effect's life
        // Comparing with the count just before the hit keeps one case from depending on the
        // effects of another.
        int before = ActiveHitEffects();
        hit(c.other, c.speed);
        Frames(1);
        EXPECT_EQ(ActiveHitEffects() - before, c.spawns ? 1 : 0);
        expected += c.spawns;
    }

    // At most one effect a second per part: a second hit within the second spawns nothing.
    RunFor(1.05);
    hit(obstacle->GetComponent<Collider>(), 5);
    Frames(1);
    EXPECT_EQ(ActiveHitEffects(), 1);
    RunFor(0.5);
    hit(obstacle->GetComponent<Collider>(), 5);
    RunFor(0.4);
    hit(obstacle->GetComponent<Collider>(), 5);
    Frames(1);
    EXPECT_EQ(ActiveHitEffects(), 0) << "the first effect is over and no other was spawned";
    // About 1.1 s after the hit that sparked, but only 0.2 s after the last refused one. A spark
    // here shows that refused hits do not restart the cooldown.
    RunFor(0.2);
    hit(obstacle->GetComponent<Collider>(), 5);
    Frames(1);
    EXPECT_EQ(ActiveHitEffects(), 1) << "a second later the part may spark again";
    // Another part has its own cooldown.
    sameFigure->OnCollisionEnter([&] {
        // The relative velocity is left unset, which does not matter against an obstacle.
        Collision c;
        c.collider = obstacle->GetComponent<Collider>();
        c.sceneObject = obstacle;
        c.contacts.push_back({{0, 0, 0}, {0, 1, 0}, 0, sameFigure->PartCollider(), c.collider});
        return c;
    }());
    Frames(1);
    // One from each of the two parts, the earlier effect still being alive.
    EXPECT_EQ(ActiveHitEffects(), 2);
}

TEST_F(FigureTest, FigureLandingOnAnObstacleSparksWhereItTouches) {
    HitParticlePool(3);
    Ground(0, "Obstacle");
    RagdollController* figure = SpawnFigure({0, 2.2f, 0});
    // The peak matters, not the final count, because effects end while the loop is still running.
    int most = 0;
    for (int i = 0; i < 90; ++i) {
        Frames(1);
        most = std::max(most, ActiveHitEffects());
    }
    EXPECT_GE(most, 1);
    // Every part sparks at most once in its first second on the ground.
    EXPECT_LE(most, static_cast<int>(figure->Parts().size()));
    // The time is not finite for a part that has not sparked yet, so those parts are skipped.
    for (auto* part : figure->Parts())
        if (std::isfinite(part->LastParticleTime())) {
            EXPECT_GT(part->LastParticleTime(), 0);
        }
}

TEST_F(FigureTest, HitWithoutAPoolIsReportedAndSpawnsNothing) {
    RagdollController* figure = SpawnFigure({0, 5, 0});
    SceneObject* obstacle = Ground(0, "Obstacle");
    // Begun after the set-up, so it holds only what the hit itself logs.
    LogCapture log;
    Collision c;
    c.collider = obstacle->GetComponent<Collider>();
    c.sceneObject = obstacle;
    c.contacts.push_back({{0, 0, 0}, {0, 1, 0}, 0, nullptr, c.collider});
    figure->Parts()[0]->OnCollisionEnter(c);
    // Either message will do: the test asks for an error line, whether it speaks of the effect or
    // of the pool.
    EXPECT_TRUE(log.Contains(LogChannel::Error, "hitParticle") || log.Contains(LogChannel::Error, "ObjectPool"));
}

// --- faces ----------------------------------------------------------------------------------

class FaceTest : public RagdollTest {
protected:
    // A lone spike small enough for its position to decide whether the face notices it. It is a
    // trigger, so it pushes nothing, and it is placed before it gets its collider, so it is never
    // sensed at the origin.
    SceneObject* Spike(Vec3 at) {
        SceneObject* s = World::CreateObject("Spike");
        s->GetTransform().SetPosition(at);
        auto* box = s->AddComponent<BoxCollider>();
        box->SetIsTrigger(true);
        box->SetSize({0.2f, 0.2f, 0.2f});
        s->AddComponent<SpikeBehaviour>();
        return s;
    }
    // What the figure really draws, as opposed to the type the face behaviour says it has chosen.
    std::string ShownFace(RagdollController& figure) {
        return figure.GetComponent<StickFigureRenderer>()->Face();
    }
};

TEST_F(FaceTest, ScaredWhileSpikesAreNearTheHeadAndNervousWhenTheLastLeaves) {
    RagdollController* figure = SpawnFigure({0, 5, 0});
    figure->ToggleRagdoll();  // hold it in place
    CharacterFaceBehaviour* face = figure->Face();
    Frames(2);
    EXPECT_EQ(face->CurrentFaceType(), FaceType::Nervous) << "nervous once it starts";
    EXPECT_EQ(ShownFace(*figure), "Sprites/FaceNervous");

    Vec3 head = Part(*figure, "Head");
    // With a half size of 0.1, the near side of the box is 0.5 from the head's position.
    SceneObject* s1 = Spike(head + Vec3{0.6f, 0, 0});  // inside the face's reach, clear of the head
    SceneObject* s2 = Spike(head + Vec3{-0.6f, 0.1f, 0});
    Frames(2);
    EXPECT_EQ(face->SpikeCount(), 2);
    EXPECT_EQ(face->CurrentFaceType(), FaceType::Scared);
    EXPECT_EQ(ShownFace(*figure), "Sprites/FaceScared");
    EXPECT_FALSE(figure->IsDead()) << "near is not touching";
    // Moved away rather than destroyed, so the face has to notice the spike leaving. The frames
    // after it give physics time to report that.
    s1->GetTransform().SetPosition({10, 0, 0});
    Frames(2);
    EXPECT_EQ(face->SpikeCount(), 1);
    EXPECT_EQ(face->CurrentFaceType(), FaceType::Scared) << "one spike is still near";
    s2->GetTransform().SetPosition({-10, 0, 0});
    Frames(2);
    EXPECT_EQ(face->SpikeCount(), 0);
    EXPECT_EQ(face->CurrentFaceType(), FaceType::Nervous);

    // Only the chosen face object is active.
    int active = 0;
    // Adds one for each active object; a face left on beside the chosen one would make it 2.
    for (auto& f : face->FaceTypes().m_values) active += f->ActiveSelf();
    EXPECT_EQ(active, 1);
    EXPECT_TRUE(face->FaceTypes().Get(FaceType::Nervous)->ActiveSelf());
}

TEST_F(FaceTest, TheFigureDrawsTheChosenFaceObjectWithItsPunch) {
    RagdollController* figure = SpawnFigure({0, 5, 0});
    figure->ToggleRagdoll();
    CharacterFaceBehaviour* face = figure->Face();
    auto* renderer = figure->GetComponent<StickFigureRenderer>();
    Frames(2);
    // The renderer follows the transform of the face object, which is how the change of scale
    // reaches the drawing.
    Transform* nervous = &face->FaceTypes().Get(FaceType::Nervous)->GetTransform();
    EXPECT_EQ(renderer->FaceObject(), nervous);
    face->SelectFaceType(FaceType::Scared);
    Transform* scared = &face->FaceTypes().Get(FaceType::Scared)->GetTransform();
    EXPECT_EQ(renderer->FaceObject(), scared) << "the new face object is the one drawn";
    // Starts at the resting scale, so only growth beyond it is recorded.
    float largest = 1;
    for (int i = 0; i < 15; ++i) {
        Frames(1);
        largest = std::max(largest, scared->LocalScale().x);
    }
    EXPECT_GT(largest, 1.05f) << "the punch reaches the drawn face object";
    // The punch is over in half a second, so by now the scale must be back to 1.
    Frames(30);
    EXPECT_NEAR(scared->LocalScale().x, 1.0f, 1e-3f) << "and settles";
}

TEST_F(FaceTest, DeadIsFinalAndAWonLevelMakesTheLivingHappy) {
    RagdollController* alive = SpawnFigure({-3, 5, 0});
    RagdollController* dead = SpawnFigure({3, 5, 0});
    alive->ToggleRagdoll();
    dead->ToggleRagdoll();
    Frames(2);
    dead->Face()->SelectFaceType(FaceType::Dead);
    // With its collider off, the dead face gets no more spikes to count and so no reason to
    // change.
    EXPECT_FALSE(dead->Face()->GetComponent<Collider>()->Enabled()) << "a dead face notices nothing more";
    for (FaceType f : {FaceType::Happy, FaceType::Nervous, FaceType::Scared}) {
        dead->Face()->SelectFaceType(f);
        EXPECT_EQ(dead->Face()->CurrentFaceType(), FaceType::Dead);
    }

    // The event is static and reaches both faces; the flag says whether the level was won. The
    // living figure reacts only to a win, the dead one to neither.
    Game::Scripts::Level::LevelBehaviour::Completed.Raise(false);
    EXPECT_EQ(alive->Face()->CurrentFaceType(), FaceType::Nervous) << "a lost level changes nothing";
    Game::Scripts::Level::LevelBehaviour::Completed.Raise(true);
    EXPECT_EQ(alive->Face()->CurrentFaceType(), FaceType::Happy);
    EXPECT_EQ(ShownFace(*alive), "Sprites/FaceHappy");
    EXPECT_EQ(dead->Face()->CurrentFaceType(), FaceType::Dead);
    EXPECT_EQ(ShownFace(*dead), "Sprites/FaceDead");

    // The new face gets a punch of its scale, over in half a second.
    Transform& happy = alive->Face()->FaceTypes().Get(FaceType::Happy)->GetTransform();
    // A few frames in, while the punch is still under way; the 0.6 s after it go past its end.
    Frames(8);
    EXPECT_GT(happy.LocalScale().x, 1.01f);
    RunFor(0.6);
    EXPECT_NEAR(happy.LocalScale().x, 1.0f, 1e-3f);
}

// --- utilities ------------------------------------------------------------------------------

TEST_F(FigureTest, SlowmoTogglerSetsTheGlobalTimeScale) {
    auto* toggler = World::CreateObject("Debug")->AddComponent<SlowmoToggler>();
    toggler->Slowmo(true);
    EXPECT_FLOAT_EQ(Time::TimeScale(), 0.25f);
    toggler->Slowmo(false);
    EXPECT_FLOAT_EQ(Time::TimeScale(), 1.0f);
    // The same switch reached by name. The result says whether the name is known, and an unknown
    // one leaves the time scale as it was.
    EXPECT_TRUE(toggler->InvokeUiCall("SlowmoOn"));
    EXPECT_FLOAT_EQ(Time::TimeScale(), 0.25f);
    EXPECT_TRUE(toggler->InvokeUiCall("SlowmoOff"));
    EXPECT_FALSE(toggler->InvokeUiCall("Faster"));
    EXPECT_FLOAT_EQ(Time::TimeScale(), 1.0f);
}

TEST_F(FigureTest, FreezeZPositionPinsItsAxisEveryPhysicsStep) {
    for (Axis axis : {Axis::X, Axis::Z}) {
        SceneObject* o = World::CreateObject("Pinned");
        o->GetTransform().SetPosition({0.5f, 1, 0.25f});
        auto* pin = o->AddComponent<FreezeZPosition>();
        pin->FreezeAxis = axis;
        pin->Awake();  // the axis chosen after creation: remember again
        // All three coordinates change, and only the pinned one may return: x to 0.5 in the first
        // case, z to 0.25 in the second, while the other two keep the new values.
        o->GetTransform().SetPosition({3, 4, 5});
        Frames(3);
        Vec3 p = o->GetTransform().Position();
        if (axis == Axis::Z) {
            EXPECT_EQ(p, (Vec3{3, 4, 0.25f}));
        } else {
            EXPECT_EQ(p, (Vec3{0.5f, 4, 5}));
        }
    }
}

// --- leaving the play area -----------------------------------------------------------------

TEST_F(FigureTest, AFigureThatLeavesThePlayAreaIsDeadAndOneThatComesBackDownIsNot) {
    // The camera of the game: at (0, 0, -10) with a 60° view, it sees the play plane from x -3.25
    // to 3.25 and y -5.77 to 5.77; the play area reaches a margin beyond the sides and the bottom.
    const float margin = RagdollController::PlayAreaMargin;
    struct Case {
        const char* what;
        bool camera, ground;
        Vec3 start, velocity;
        bool dies;
    };
    // At distance 10 with a 60° view the half height is 10 * tan 30° = 5.77, and the half width is
    // 5.77 * 1080 / 1920 = 3.25. The top is no boundary, which is why the figure thrown upwards
    // has to survive.
    const Case cases[] = {
        {"resting on the ground", true, true, {0, -3, 0}, {}, false},
        {"resting beyond the side of the view, within the margin", true, true, {3.25f + margin * 0.6f, -3, 0}, {}, false},
        {"flung out to the right", true, true, {2, 0, 0}, {16, 3, 0}, true},
        {"flung out to the left", true, true, {-2, 0, 0}, {-16, 3, 0}, true},
        {"thrown up out of sight and back onto the ground", true, true, {0, -3, 0}, {0, 15, 0}, false},
        {"falling below the floor", true, false, {0, -3, 0}, {}, true},
        {"falling without a camera", false, false, {0, -3, 0}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty world, so no camera or floor from the case before can
        // change its outcome.
        World::Reset();
        if (c.camera) {
            SceneObject* cam = World::CreateObject("Main Camera");
            // The figure measures the play area by the main camera. Without one there is no area
            // to leave, as the last case shows.
            cam->SetTag("MainCamera");
            cam->GetTransform().SetPosition({0, 0, -10});
            cam->AddComponent<Camera>()->SetFieldOfView(60);
        }
        if (c.ground) Ground(-4.6f, "Untagged", 12);
        RagdollController* figure = SpawnFigure(c.start);
        // Every part gets the same velocity, so the figure flies as a whole and the joints do not
        // brake it.
        for (RagdollPartBehaviour* part : figure->Parts()) part->Body()->SetVelocity(c.velocity);
        float hipsYAtDeath = 0;
        // At most 250 * 0.02 = 5 s. The upward throw needs them: at 15 it climbs about 11.5, from
        // -3 to 8.5 and out of sight, and is back after about 3 s.
        for (int i = 0; i < 250 && !figure->IsDead(); ++i) {
            Frames(1, 0.02);
            hipsYAtDeath = figure->Position().y;
        }
        EXPECT_EQ(figure->IsDead(), c.dies);
        EXPECT_EQ(figure->LeftPlayArea(), c.dies);
        // Leaving the area is a cause of death of its own and must not set the flags of the other
        // two.
        EXPECT_FALSE(figure->HitSpike());
        EXPECT_FALSE(figure->IsBoomed());
        if (c.dies) {
            EXPECT_EQ(figure->Face()->CurrentFaceType(), FaceType::Dead);
            if (!c.ground) {  // it dies as it passes the bottom of the play area, not before
                EXPECT_LT(hipsYAtDeath, -5.77f - margin);
                // After a fall of at least 2.77 the hips move at more than 7 units a second, about
                // 0.15 a frame, so half a unit allows for noticing the crossing a few frames late.
                EXPECT_GT(hipsYAtDeath, -5.77f - margin - 0.5f);
            }
        }
    }
}

TEST_F(FigureTest, BillboardFacesTheCameraUpright) {
    SceneObject* cam = World::CreateObject("Main Camera");
    cam->SetTag("MainCamera");
    cam->AddComponent<Camera>();
    cam->GetTransform().SetEulerAngles({10, 20, 30});
    SceneObject* o = World::CreateObject("Sign");
    o->AddComponent<Billboard>();
    Frames(2);
    // The camera's pitch of 10 and yaw of 20 are taken over, but its roll of 30 is dropped, which
    // keeps the sign upright.
    Vec3 e = o->GetTransform().EulerAngles();
    EXPECT_NEAR(e.x, 10, 0.01);
    EXPECT_NEAR(e.y, 20, 0.01);
    EXPECT_NEAR(std::fmod(e.z + 360, 360), 0, 0.01);
}

}  // namespace
}  // namespace RagdollTests
