// Explosive barrels and enemies in small physics scenes.
#include <gtest/gtest.h>

#include "engine/assets/AssetDatabase.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleEffect.h"
#include "engine/rope/Rope.h"
#include "engine/rope/RopeSolver.h"
#include "engine/time/Time.h"
#include "game/flow/EnemyStickmanListHandler.h"
#include "game/flow/LevelBehaviour.h"
#include "game/flow/LevelController.h"
#include "game/flow/StickmanListHandler.h"
#include "game/ragdolls/EnemyRagdollBehaviour.h"
#include "game/ragdolls/TNTBehaviour.h"
#include "game/ropes/RopeTip.h"
#include "tests/game/ragdolls/RagdollTestSupport.h"

using namespace Engine;
using namespace Game::Scripts::Ragdolls;

namespace RagdollTests {
namespace {

using CpiTemplate::Game::Scripts::RopeTip;

// Both helpers that matter to a blast leave their object still: the barrel is kinematic and the
// rope end has no Rigidbody. The dropped crate is then what starts the contact, so a test decides
// when the barrel goes off.
class BarrelTest : public RagdollTest {
protected:
    // A barrel standing on the ground at x, held in place (as a barrel frozen in the slow phase).
    TNTBehaviour* Barrel(float x) {
        // The body turns kinematic before a frame runs, so the barrel stays at exactly y 0.6 and
        // distances to it can be worked out from the spawn positions.
        SceneObject* b = Spawn("Templates/TNT", {x, 0.6f, 0});
        auto* tnt = b->GetComponent<TNTBehaviour>();
        tnt->Body()->SetIsKinematic(true);
        return tnt;
    }
    // A box dropped onto the barrel to set it off.
    SceneObject* Drop(Vec3 at, int layer = 0) {
        SceneObject* box = World::CreateObject("Crate");
        box->SetLayer(layer);
        box->GetTransform().SetPosition(at);
        box->AddComponent<BoxCollider>()->SetSize({0.4f, 0.4f, 0.4f});
        box->AddComponent<Rigidbody>()->SetMass(1);
        return box;
    }
    // A rope end with a collider but no Rigidbody, so it hangs where it is put and is static to
    // the physics.
    SceneObject* Tip(Vec3 at) {
        SceneObject* tip = World::CreateObject("Rope end");
        tip->GetTransform().SetPosition(at);
        tip->AddComponent<SphereCollider>()->SetRadius(0.1f);
        tip->AddComponent<RopeTip>();
        return tip;
    }
};

// Distances are from the barrel at (0, 0.6) with its range of 2.6. The near tip is sqrt(0.5² +
// 1.6²) = 1.7 away and the far tip about 6.2; the figures stand 1.6 to either side, and the third
// one 8 away.
TEST_F(BarrelTest, BlastKillsEveryFigureInRangeOfBothSidesAndDropsTheRopeTip) {
    Ground(0);
    TNTBehaviour* tnt = Barrel(0);
    // Tells later whether the barrel still exists; the plain tnt pointer can't be asked once the
    // object is removed.
    ObjectRef<SceneObject> barrel(&tnt->GetSceneObject());
    RagdollController* player = SpawnFigure({-1.6f, 1.05f, 0});
    RagdollController* enemy = SpawnFigure({1.6f, 1.05f, 0}, "Templates/EnemyStickman");
    RagdollController* farAway = SpawnFigure({8, 1.05f, 0});
    SceneObject* nearTip = Tip({0.5f, 2.2f, 0});
    SceneObject* farTip = Tip({6, 2.2f, 0});
    // Fetched before the blast, because the effect then leaves the barrel's hierarchy and a search
    // among its children would miss it.
    auto* effect = tnt->GetSceneObject().GetComponentInChildren<ParticleEffect>();
    ASSERT_NE(effect, nullptr);
    Frames(30);  // everyone settles
    ASSERT_FALSE(tnt->HasExploded()) << "the ground and the figures' feet do not set it off";

    // Capturing starts after the settling frames, so the line looked for comes from the drop and
    // the blast.
    LogCapture log;
    Drop({0, 1.9f, 0});
    // Stepping one frame at a time stops at the frame of the blast, which the removal times below
    // count from. The limit of 120 frames turns a barrel that never goes off into a failed
    // assertion instead of an endless loop.
    for (int i = 0; i < 120 && !tnt->HasExploded(); ++i) Frames(1);
    ASSERT_TRUE(tnt->HasExploded());
    EXPECT_TRUE(player->IsDead() && player->IsBoomed());
    EXPECT_TRUE(enemy->IsDead() && enemy->IsBoomed());
    EXPECT_EQ(player->Face()->CurrentFaceType(), FaceType::Dead);
    EXPECT_FALSE(farAway->IsDead());
    EXPECT_FALSE(nearTip->ActiveSelf()) << "the rope end in range lets go";
    EXPECT_TRUE(farTip->ActiveSelf());
    EXPECT_TRUE(log.Contains(LogChannel::Info, "Chest"));

    // The bodies are thrown away from the barrel.
    Frames(3);
    // The dot product with the unit vector from barrel to spine is the speed away from the barrel,
    // so one check serves both sides: a player thrown left and an enemy thrown right both give a
    // positive number.
    for (RagdollController* f : {player, enemy}) {
        Vec3 away = (f->BaseSpine()->WorldCenterOfMass() - tnt->GetTransform().Position()).Normalized();
        EXPECT_GT(Vec3::Dot(f->BaseSpine()->Velocity(), away), 1.0f) << f->GetSceneObject().Name();
    }
    // The barrel: body and anchor hidden, own colliders off, the effect playing outside it.
    for (auto& c : tnt->OwnColliders()) EXPECT_FALSE(c->Enabled());
    EXPECT_FALSE(tnt->GetTransform().Find("Barrel")->GetSceneObject().ActiveSelf());
    EXPECT_FALSE(tnt->GetTransform().Find("Anchor")->GetSceneObject().ActiveSelf());
    EXPECT_TRUE(effect->IsPlaying() || effect->IsAlive());
    EXPECT_EQ(effect->GetTransform().Parent(), nullptr) << "no level: the effect moves to the scene's root";

    // At a quarter of normal speed the two clocks part clearly. The three frames above plus 2.25 s
    // make about 2.3 s, and 0.3 s more passes the 2.5 s mark, while scaled time has advanced by
    // less than 0.7 s.
    Time::SetTimeScale(0.25f);  // the removal waits in real time
    RunFor(2.25);
    EXPECT_TRUE(barrel) << "still there 2.3 s of real time later";
    RunFor(0.3);
    EXPECT_FALSE(barrel) << "removed 2.5 s of real time after the blast";
    EXPECT_TRUE(effect->GetSceneObject().ActiveInHierarchy()) << "the effect outlives the barrel";
}

// The game's own rope template: a blast frees both ends of a rope tied near the barrel; a rope
// out of range stays tied.
TEST_F(BarrelTest, BlastFreesTheEndsOfTheGamesRopesInRange) {
    // The near rope's ends are sqrt(1.5² + 1.8²) = 2.3 from the barrel, just inside 2.6. The
    // closer end of the far rope is about 5.3 away.
    Ground(0);
    TNTBehaviour* tnt = Barrel(0);
    SceneObject* solver = World::CreateObject("Ropes");
    solver->AddComponent<RopeSolver>();
    // The rope is created under the solver's object with its root at the origin, and only then are
    // its two ends moved to their places.
    auto tie = [&](Vec3 start, Vec3 end) {
        SceneObject* r = Spawn("Templates/Rope", {0, 0, 0}, &solver->GetTransform());
        r->GetTransform().Find("Start")->SetPosition(start);
        r->GetTransform().Find("End")->SetPosition(end);
        return r->GetComponentInChildren<Rope>();
    };
    Rope* nearRope = tie({-1.5f, 2.4f, 0}, {1.5f, 2.4f, 0});
    Rope* farRope = tie({5, 2.4f, 0}, {8, 2.4f, 0});
    Frames(30);
    // Checked before the drop, since the ends found loose later prove nothing unless they were
    // tied first.
    ASSERT_TRUE(nearRope->IsStartAttached() && nearRope->IsEndAttached());

    Drop({0, 1.9f, 0});
    for (int i = 0; i < 120 && !tnt->HasExploded(); ++i) Frames(1);
    ASSERT_TRUE(tnt->HasExploded());
    EXPECT_FALSE(nearRope->IsStartAttached()) << "its ends are in range: they let go";
    EXPECT_FALSE(nearRope->IsEndAttached());
    EXPECT_TRUE(farRope->IsStartAttached() && farRope->IsEndAttached());
}

// The enemy stands in range in both cases and only the player's place changes, so the different
// verdicts can come only from the player.
TEST_F(BarrelTest, LevelJudgedAfterABlastFailsWhenAStickFigureWasInRange) {
    struct Case {
        const char* what;
        float playerX;  // the barrel stands at 0 with a range of 2.6
        bool success;
    };
    for (const Case& c : {Case{"the stick figure stands in range", -1.6f, false},
                          Case{"only the enemy is in range", -5.0f, true}}) {
        SCOPED_TRACE(c.what);
        SceneObject* level;
        {
            // The batch holds back activation until the block closes, so the level's two
            // components are both present when they start.
            World::ActivationBatch batch;
            level = World::CreateObject("Level");
            level->AddComponent<Game::Scripts::Level::LevelBehaviour>();
            level->AddComponent<Game::Scripts::Level::LevelController>();
        }
        // The list objects exist before the figures are spawned beneath them. Ground, barrel and
        // figures all hang under the level, so destroying it at the end of a case takes them
        // along.
        SceneObject* players = World::CreateObject("Stickmans", &level->GetTransform());
        players->AddComponent<Game::Scripts::Level::StickmanListHandler>();
        SceneObject* enemies = World::CreateObject("Enemies", &level->GetTransform());
        enemies->AddComponent<Game::Scripts::Level::EnemyStickmanListHandler>();
        SceneObject* ground = Ground(0);
        ground->GetTransform().SetParent(&level->GetTransform());
        TNTBehaviour* tnt = Barrel(0);
        tnt->GetTransform().SetParent(&level->GetTransform());
        RagdollController* player = SpawnFigure({c.playerX, 1.05f, 0}, "Templates/Stickman", &players->GetTransform());
        SpawnFigure({1.6f, 1.05f, 0}, "Templates/EnemyStickman", &enemies->GetTransform());
        Frames(20);
        std::vector<bool> results;
        // Declared after results, so it is destroyed first and the vector its lambda refers to
        // outlives it. Collecting every result lets the size check catch a level that completes
        // twice.
        auto listening = Game::Scripts::Level::LevelBehaviour::Completed.Listen([&](bool ok) { results.push_back(ok); });
        Drop({0, 1.9f, 0});
        for (int i = 0; i < 120 && !tnt->HasExploded(); ++i) Frames(1);
        ASSERT_TRUE(tnt->HasExploded());
        // The verdict is asked for directly once the blast has happened, so the test doesn't
        // depend on when a level would be judged in play.
        level->GetComponent<Game::Scripts::Level::LevelController>()->JudgeLevel();
        Frames(3);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0], c.success);
        EXPECT_EQ(player->Face()->CurrentFaceType(), c.success ? FaceType::Happy : FaceType::Dead);
        // Removed at once, so the next case doesn't start with two levels and two barrels in the
        // world.
        World::DestroyImmediate(level);
        World::ProcessDestroyed();
        Frames(1);
    }
}

// A touch alone is not enough: the layer 0 crate lands on the barrel but lies outside the target
// mask, so the barrel neither explodes nor switches anything off.
TEST_F(BarrelTest, BarrelWithNoRigidBodyInRangeStaysArmedAndCanGoOffLater) {
    Ground(0);
    TNTBehaviour* tnt = Barrel(0);
    tnt->SetTargetMask(LayerMask::Of(5));  // reaches only bodies on layer 5
    ObjectRef<SceneObject> barrel(&tnt->GetSceneObject());
    Tip({0.4f, 1.5f, 0});  // a static rope end in range does not count as a rigid body
    SceneObject* first = Drop({0, 1.9f, 0}, 0);
    RunFor(1.0);
    EXPECT_FALSE(tnt->HasExploded());
    for (auto& c : tnt->OwnColliders()) EXPECT_TRUE(c->Enabled());
    EXPECT_TRUE(tnt->GetTransform().Find("Barrel")->GetSceneObject().ActiveSelf());
    // With the second before it this makes 4 s, well past the 2.5 s after which an exploded barrel
    // is removed.
    RunFor(3.0);
    EXPECT_TRUE(barrel) << "an armed barrel is not removed";

    // Clears the top of the barrel so that the second crate can land on it.
    World::Destroy(first);
    SceneObject* second = Drop({0.1f, 2.4f, 0}, 5);
    for (int i = 0; i < 120 && !tnt->HasExploded(); ++i) Frames(1);
    EXPECT_TRUE(tnt->HasExploded()) << "a body on a target layer sets it off";
    Frames(3);
    // The crate was falling when it hit, so a clear upward speed has to come from the blast.
    EXPECT_GT(second->GetComponent<Rigidbody>()->Velocity().y, 1.0f) << "thrown up by the blast";
}

// The barrel is spawned directly, since the Barrel helper would make it kinematic. Gravity is off
// and the speed at least halved after 0.5 s of the slow phase, and the body is kinematic by 1.1 s.
TEST_F(BarrelTest, BarrelInTheSlowPhaseGlidesToAStopAndFallsAgainAtTheRelease) {
    SceneObject* b = Spawn("Templates/TNT", {0, 6, 0});
    auto* tnt = b->GetComponent<TNTBehaviour>();
    ASSERT_TRUE(tnt->ListenFallEvent());
    RunFor(0.4);
    float v0 = tnt->Body()->Velocity().Length();
    ASSERT_GT(v0, 2);
    Slow(true);
    RunFor(0.5);
    EXPECT_LT(tnt->Body()->Velocity().Length(), v0 * 0.5f);
    EXPECT_FALSE(tnt->Body()->UseGravity());
    RunFor(0.6);
    EXPECT_TRUE(tnt->Body()->IsKinematic());
    float y = b->GetTransform().Position().y;
    RunFor(1.0);
    EXPECT_FLOAT_EQ(b->GetTransform().Position().y, y);
    Slow(false);
    // No frame runs between the release and these checks: the body is freed within the event
    // itself.
    EXPECT_FALSE(tnt->Body()->IsKinematic());
    EXPECT_TRUE(tnt->Body()->UseGravity());
    RunFor(0.5);
    EXPECT_LT(b->GetTransform().Position().y, y - 0.8f);
}

// Barrel() makes the body kinematic after the copy is already active, so the behaviour is switched
// off and on to start again with a fixed body.
TEST_F(BarrelTest, FixedBarrelIgnoresTheSlowPhase) {
    TNTBehaviour* tnt = Barrel(0);  // kinematic from the start
    tnt->SetEnabled(false);
    tnt->SetEnabled(true);
    Slow(true);
    RunFor(1.2);
    Slow(false);
    EXPECT_TRUE(tnt->Body()->IsKinematic()) << "a barrel fixed in the level stays fixed";
}

// --- enemies --------------------------------------------------------------------------------

class EnemyTest : public RagdollTest {
protected:
    // The player is spawned under the list handler and the enemy outside it. The enemy stands at x
    // 1 with the player to its left, so a lunge towards the player has negative x. The closing
    // frames let the hands come to rest before a speed is measured.
    void Build() {
        Ground(0);
        SceneObject* list = World::CreateObject("Stickmans");
        list->AddComponent<Game::Scripts::Level::StickmanListHandler>();
        player = SpawnFigure({-3, 1.05f, 0}, "Templates/Stickman", &list->GetTransform());
        enemy = SpawnFigure({1, 1.05f, 0}, "Templates/EnemyStickman");
        lunge = enemy->GetComponent<EnemyRagdollBehaviour>();
        Frames(30);
    }
    // Mean signed x velocity, negative to the left: hands at -3 and -5 give -4. The fixed divisor
    // relies on there being two hands.
    float HandSpeedX() const {
        float vx = 0;
        for (auto& h : lunge->Hands()) vx += h->Velocity().x;
        return vx / 2;
    }
    RagdollController* player = nullptr;
    RagdollController* enemy = nullptr;
    EnemyRagdollBehaviour* lunge = nullptr;
};

TEST_F(EnemyTest, EnemyLungesAtAStickFigureTwoSecondsOfRealTimeAfterTheRelease) {
    Build();
    ASSERT_NE(lunge, nullptr);
    Slow(true);
    // Longer than the 2 s wait, so a countdown started by the slow-down instead of the release
    // would show here.
    RunFor(2.5);
    EXPECT_EQ(lunge->LungeCount(), 0) << "the slow-down brings no lunge";
    Slow(false);
    // At half speed 1.9 s of real time is only 0.95 s of scaled time; a wait on the scaled clock
    // would miss the window below.
    Time::SetTimeScale(0.5f);
    RunFor(1.9);
    EXPECT_EQ(lunge->LungeCount(), 0);
    EXPECT_LT(std::abs(HandSpeedX()), 1.0f);
    // The lunge comes in the physics step that completes 2 s of real time (0.15 s more at most).
    for (int frame = 0; frame < 9 && lunge->LungeCount() == 0; ++frame) Frames(1);
    EXPECT_EQ(lunge->LungeCount(), 1);
    // A negative jump force pushes the hands towards the picked figure (to the left).
    EXPECT_LT(lunge->JumpForce(), 0);
    EXPECT_LT(HandSpeedX(), -2.0f);
    // Leaves room for another full wait, so a repeating lunge would raise the count.
    RunFor(3.0);
    EXPECT_EQ(lunge->LungeCount(), 1) << "one lunge per release";
}

// The sign of the jump force is level data: positive pushes the hands away from the picked
// figure, negative towards it, whichever side of the enemy the figure is on.
TEST_F(EnemyTest, TheJumpForceSignChoosesTowardsOrAwayFromThePickedFigure) {
    // Worked through with the enemy at x 1: a figure at -3 is to the left, so force -4 sends the
    // hands left (-1) and 4 sends them right (1). A figure at 5 mirrors both.
    struct Case {
        float figureX, jumpForce;
        float handDirection;  // expected sign of the hands' x velocity
    } cases[] = {{-3, -4, -1}, {-3, 4, 1}, {5, -4, 1}, {5, 4, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("figure at x " + std::to_string(c.figureX) + ", jump force " + std::to_string(c.jumpForce));
        // Each case starts from an empty world, so the fixture's three pointers are stale until
        // they are assigned again below.
        World::Reset();
        Ground(0);
        SceneObject* list = World::CreateObject("Stickmans");
        list->AddComponent<Game::Scripts::Level::StickmanListHandler>();
        player = SpawnFigure({c.figureX, 1.05f, 0}, "Templates/Stickman", &list->GetTransform());
        enemy = SpawnFigure({1, 1.05f, 0}, "Templates/EnemyStickman");
        lunge = enemy->GetComponent<EnemyRagdollBehaviour>();
        ASSERT_NE(lunge, nullptr);
        lunge->SetJumpForce(c.jumpForce);
        Frames(30);
        // A release with no slow-down before it is enough to start the wait.
        Slow(false);
        for (int frame = 0; frame < 200 && lunge->LungeCount() == 0; ++frame) Frames(1);
        ASSERT_EQ(lunge->LungeCount(), 1);
        // Multiplying by the expected sign turns a correct direction positive: -5 times -1 is 5,
        // while a push the wrong way fails as negative.
        EXPECT_GT(HandSpeedX() * c.handDirection, 1.0f);  // at rest they move at well under 1
    }
}

// The enemy dies before the release, and the 3 s that follow outlast the 2 s wait.
TEST_F(EnemyTest, DeadEnemyNeverLunges) {
    Build();
    Slow(true);
    RunFor(1.2);
    enemy->Boomed();
    Slow(false);
    RunFor(3.0);
    EXPECT_EQ(lunge->LungeCount(), 0);
}

// The only listed figure disappears halfway through the wait. The run goes on to 2.5 s after the
// release, past the moment a lunge would come.
TEST_F(EnemyTest, NoLungeWhenThePickedFigureIsGone) {
    Build();
    Slow(false);
    RunFor(1.0);
    World::Destroy(&player->GetSceneObject());
    RunFor(1.5);
    EXPECT_EQ(lunge->LungeCount(), 0);
}

}  // namespace
}  // namespace RagdollTests
