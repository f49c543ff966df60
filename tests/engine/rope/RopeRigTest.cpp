// A rope tied between two fixed anchors against the jointed stick figure: it catches the figure
// and holds it, cradles it at its lowest point whatever its slack, and once torn it lets the
// figure through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/rope/Rope.h"
#include "engine/rope/RopeCursor.h"
#include "engine/rope/RopeSolver.h"
#include "tests/support/EngineTest.h"
#include "tests/support/StickFigureRig.h"

using namespace Engine;
using TestSupport::StickFigureRig;

namespace {

class RopeRigTest : public TestSupport::EngineTest {
protected:
    // The material of the game's rope (Templates/Rope), with the given friction.
    static RopeTemplate GameRope(float friction = 0.6f) {
        RopeTemplate t;
        t.thickness = 0.07f;
        t.particleMass = 0.03f;
        t.friction = friction;
        return t;
    }

    // A rope 1.1 times the span between anchors at (±2, 0).
    Rope* TieRope() { return TieRope(4.4f, RopeTemplate{}); }

    // A rope of `length` between anchors at (±2, 0), of the given material.
    Rope* TieRope(float length, RopeTemplate t) {
        SceneObject* solverObject = SceneObject::Create("Solver");
        _solver = solverObject->AddComponent<RopeSolver>();
        SceneObject* a = SceneObject::Create("AnchorA");
        a->GetTransform().SetPosition({-2, 0, 0});
        SceneObject* b = SceneObject::Create("AnchorB");
        b->GetTransform().SetPosition({2, 0, 0});
        SceneObject* r = SceneObject::Create("Rope", &solverObject->GetTransform());
        World::ActivationBatch batch;
        auto* rope = r->AddComponent<Rope>();
        t.length = length;
        rope->SetTemplate(t);
        rope->SetStartAttachment(&a->GetTransform());
        rope->SetEndAttachment(&b->GetTransform());
        return rope;
    }

    Vec3 LowestParticle(const Rope& rope) const {
        Vec3 low{0, 1e30f, 0};
        for (int p : rope.Particles())
            if (_solver->Position(p).y < low.y) low = _solver->Position(p);
        return low;
    }

    // The rope's height at `x` (between the particles either side of it).
    float RopeHeightAt(const Rope& rope, float x) const {
        const auto& ps = rope.Particles();
        for (std::size_t i = 1; i < ps.size(); ++i) {
            Vec3 a = _solver->Position(ps[i - 1]), b = _solver->Position(ps[i]);
            if ((a.x - x) * (b.x - x) <= 0 && std::fabs(b.x - a.x) > 1e-6f) return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
        }
        return -1e30f;
    }

    float RopeLowest(const Rope& rope) const {
        float low = 1e30f;
        for (int p : rope.Particles()) low = std::min(low, _solver->Position(p).y);
        return low;
    }

    // A fresh world with a rope of `length` tied between the anchors and left a second to settle.
    Rope* SettledRope(float length, const RopeTemplate& t) {
        World::Reset();
        Rope* rope = TieRope(length, t);
        RunFor(1.0, 0.02);
        return rope;
    }

    // The figure at (x, height): upright, or lying along the rope (head towards +x).
    static StickFigureRig Figure(float x, float height, bool lying) {
        StickFigureRig rig = StickFigureRig::Create({x, height, 0});
        if (lying) rig.root->GetTransform().SetRotation(Quat::AngleAxis(-90.0f, Vec3::Forward()));
        return rig;
    }

    // The figure lying along the rope (head towards +x) with its hips `height` above the rope.
    static StickFigureRig DropLying(float height) { return Figure(0.2f, height, true); }

    RopeSolver* _solver = nullptr;
};

TEST_F(RopeRigTest, ATiedRopeCatchesTheFigureAndHoldsIt) {
    struct Case {
        float height;
        bool lying;
        float x;
    } cases[] = {{3, true, 0.2f}, {6, true, 0.2f}, {3, false, 0.3f}, {6, false, 0.3f}, {6, true, -0.3f}};
    for (const Case& c : cases) {
        SCOPED_TRACE("dropped from " + std::to_string(c.height) + (c.lying ? " lying" : " upright") + " at x " +
                     std::to_string(c.x));
        Rope* rope = SettledRope(4.4f, RopeTemplate{});
        StickFigureRig rig = Figure(c.x, c.height, c.lying);
        float deepest = 1e30f;  // lowest part relative to the rope's lowest particle, over the fall
        for (int i = 0; i < 300; ++i) {  // 6 s
            Frames(1, 0.02);
            deepest = std::min(deepest, rig.LowestPoint() - RopeLowest(*rope));
        }
        float ropeLow = RopeLowest(*rope);
        // It sags under the figure, and the figure comes to rest in it: no part below the
        // rope's lowest particle, nothing moving, nothing out of the play plane.
        EXPECT_LT(ropeLow, -0.8f);
        EXPECT_GT(ropeLow, -1.6f);
        EXPECT_GE(rig.LowestPoint(), ropeLow);
        EXPECT_GT(deepest, -0.15f);
        EXPECT_GT(rig.CentreOfMass().y, ropeLow);
        EXPECT_LT(rig.MaxSpeed(), 0.5f);
        EXPECT_LT(rig.MaxAbsZ(), 0.01f);
        // The ends never left the anchors and the rope did not stretch much.
        EXPECT_NEAR(_solver->Position(rope->StartParticle()).x, -2.0f, 1e-4f);
        EXPECT_NEAR(_solver->Position(rope->EndParticle()).x, 2.0f, 1e-4f);
        EXPECT_LT(rope->CalculateLength(), 4.4f * 1.05f);
    }
}

// Whatever slack a player's release leaves (a rope shorter than the span is stretched tight), a
// figure that lands on the rope comes to rest in the rope's dip, on top of it, and never slides
// off over an anchor. Lying (as frozen figures fall) it is cradled wherever it lands; upright it
// is cradled near the middle, while one landing on its feet 0.9 off the middle may topple
// towards the nearer anchor and stay on the slope, held by friction, but never goes over it.
TEST_F(RopeRigTest, AFigureLandingOnATiedRopeOfAnySlackComesToRestAtItsLowestPoint) {
    const RopeTemplate material = GameRope();
    struct Drop {
        bool lying;
        float x;
        bool cradled;  // else only held on the rope, clear of the anchors
    };
    const Drop drops[] = {{true, -0.9f, true}, {true, -0.6f, true}, {true, 0.3f, true},  {true, 0.9f, true},
                          {false, -0.6f, true}, {false, 0.3f, true}, {false, -0.9f, false}, {false, 0.9f, false}};
    for (float slack : {-0.05f, 0.0f, 0.02f, 0.05f, 0.10f, 0.25f})
        for (const Drop& drop : drops) {
            SCOPED_TRACE(std::to_string(int(std::lround(slack * 100))) + " % slack, dropped " +
                         (drop.lying ? "lying" : "upright") + " at x " + std::to_string(drop.x));
            Rope* rope = SettledRope(4.0f * (1 + slack), material);
            StickFigureRig rig = Figure(drop.x, 2.5f, drop.lying);
            float leftmost = 1e30f, rightmost = -1e30f;  // of the hips over the whole run
            for (int i = 0; i < 350; ++i) {  // 7 s
                Frames(1, 0.02);
                float hx = rig.Part("Hips")->GetTransform().Position().x;
                leftmost = std::min(leftmost, hx);
                rightmost = std::max(rightmost, hx);
            }
            const Vec3 low = LowestParticle(*rope);
            const Vec3 hips = rig.Part("Hips")->GetTransform().Position();
            const Vec3 centre = rig.CentreOfMass();
            float nearest = 1e30f;  // from the rope's lowest point to the figure
            for (Collider* c : rig.colliders) nearest = std::min(nearest, Vec3::Distance(c->ClosestPoint(low), low));
            EXPECT_LT(rig.MaxSpeed(), 0.8f) << "settled";
            EXPECT_GT(centre.y, RopeHeightAt(*rope, centre.x)) << "above the rope";
            EXPECT_GT(hips.y, RopeHeightAt(*rope, hips.x)) << "hips above the rope";
            EXPECT_GE(rig.LowestPoint(), low.y - 0.05f) << "no part hangs below the rope";
            EXPECT_GT(leftmost, -1.8f) << "never up to the left anchor";
            EXPECT_LT(rightmost, 1.8f) << "never up to the right anchor";
            EXPECT_GT(std::min(centre.x + 2.0f, 2.0f - centre.x), 0.3f) << "comes to rest clear of the anchors";
            if (drop.cradled) {
                EXPECT_LT(nearest, 0.5f) << "hips " << hips.x << ", " << hips.y << "; rope's lowest point " << low.x
                                         << ", " << low.y;
                EXPECT_GT(std::min(centre.x + 2.0f, 2.0f - centre.x), 0.5f) << "in the dip, away from the anchors";
            }
            EXPECT_NEAR(_solver->Position(rope->StartParticle()).x, -2.0f, 1e-4f);
            EXPECT_NEAR(_solver->Position(rope->EndParticle()).x, 2.0f, 1e-4f);
        }
}

// A figure that lands lying along the rope with its head by an anchor does not slump towards it:
// a limb that the fall pushes through the rope is pushed back out square to the rope, never
// sideways along it, so the figure neither slides up to the anchor nor hangs its head over it.
TEST_F(RopeRigTest, AFigureLandingWithItsHeadByAnAnchorDoesNotSlumpTowardsIt) {
    const RopeTemplate material = GameRope();
    for (float slack : {-0.05f, 0.0f, 0.02f, 0.05f, 0.10f, 0.25f})
        for (float x : {-1.2f, -1.0f, -0.8f, 0.8f, 1.0f, 1.2f}) {
            // Lying with the head towards the nearer anchor: 0.04 to 0.44 short of it.
            SCOPED_TRACE(std::to_string(int(std::lround(slack * 100))) + " % slack, hips dropped at x " + std::to_string(x));
            Rope* rope = SettledRope(4.0f * (1 + slack), material);
            StickFigureRig rig = StickFigureRig::Create({x, 2.5f, 0});
            rig.root->GetTransform().SetRotation(Quat::AngleAxis(x > 0 ? -90.0f : 90.0f, Vec3::Forward()));
            const float side = x > 0 ? 1.0f : -1.0f;
            const float dropped = side * rig.CentreOfMass().x;  // towards the nearer anchor
            float nearest = dropped, headNearest = 0;
            for (int i = 0; i < 300; ++i) {  // 6 s
                Frames(1, 0.02);
                nearest = std::max(nearest, side * rig.CentreOfMass().x);
                headNearest = std::max(headNearest, side * rig.Part("Head")->GetTransform().Position().x);
            }
            const Vec3 centre = rig.CentreOfMass();
            EXPECT_LT(headNearest, 2.0f) << "the head never gets past the anchor";
            EXPECT_LT(nearest - dropped, 0.2f) << "dropped at " << dropped << ", got up to " << nearest;
            EXPECT_GT(2.0f - side * centre.x, 0.6f) << "comes to rest clear of the anchor";
            EXPECT_GT(centre.y, RopeHeightAt(*rope, centre.x)) << "on the rope";
        }
}

// With the game's friction or none at all, a figure on a rope of any slack stays on it between
// the anchors for 20 s: a limb pushed across the rope is pushed back, never flung along it and
// the figure with it (without friction that flung a figure lying on a tight rope up and over an
// anchor).
TEST_F(RopeRigTest, AFigureOnARopeWithOrWithoutFrictionStaysOnItBetweenTheAnchors) {
    struct Drop {
        bool lying;
        float x;
    };
    const Drop drops[] = {{true, -0.9f}, {true, 0.3f}, {true, 1.2f}, {false, -0.9f}, {false, 0.3f}, {false, 1.2f}};
    for (float friction : {0.6f, 0.0f})
        for (float slack : {-0.05f, 0.0f, 0.05f, 0.25f})
            for (const Drop& drop : drops) {
                SCOPED_TRACE("friction " + std::to_string(friction) + ", " + std::to_string(int(std::lround(slack * 100))) +
                             " % slack, dropped " + (drop.lying ? "lying" : "upright") + " at x " + std::to_string(drop.x));
                const RopeTemplate material = GameRope(friction);
                Rope* rope = SettledRope(4.0f * (1 + slack), material);
                StickFigureRig rig = Figure(drop.x, 2.5f, drop.lying);
                float outermost = 0;
                for (int i = 0; i < 1000; ++i) {  // 20 s
                    Frames(1, 0.02);
                    outermost = std::max(outermost, std::fabs(rig.CentreOfMass().x));
                }
                const Vec3 centre = rig.CentreOfMass();
                EXPECT_LT(outermost, 1.8f) << "stays between the anchors";
                EXPECT_GT(centre.y, RopeHeightAt(*rope, centre.x)) << "on the rope";
                EXPECT_GT(centre.y, -1.6f) << "did not fall";
            }
}

// A figure resting on a rope tied tight (no slack, or shorter than the span) stays where it came
// to rest: over the next 20 s it neither creeps along the rope nor sinks through it, wherever it
// landed and whichever way it lies.
TEST_F(RopeRigTest, AFigureRestingOnATightRopeStaysWhereItCameToRest) {
    const RopeTemplate material = GameRope();
    enum class Pose { LyingHeadRight, LyingHeadLeft, Upright };
    for (float slack : {-0.05f, -0.02f, 0.0f})
        for (Pose pose : {Pose::LyingHeadRight, Pose::LyingHeadLeft, Pose::Upright})
            for (float x : {-0.7f, -0.4f, 0.3f, 0.7f}) {
                SCOPED_TRACE(std::to_string(int(std::lround(slack * 100))) + " % slack, dropped " +
                             (pose == Pose::Upright ? "upright" : pose == Pose::LyingHeadRight ? "lying head right"
                                                                                               : "lying head left") +
                             " at x " + std::to_string(x));
                Rope* rope = SettledRope(4.0f * (1 + slack), material);
                StickFigureRig rig = StickFigureRig::Create({x, 2.5f, 0});
                if (pose != Pose::Upright)
                    rig.root->GetTransform().SetRotation(
                        Quat::AngleAxis(pose == Pose::LyingHeadRight ? -90.0f : 90.0f, Vec3::Forward()));
                // Landed and come to rest: after 2 s, a second in which its centre moves less than
                // 2 cm (one that lands on a slope may first slide down it for a while).
                RunFor(2.0, 0.02);
                bool resting = false;
                for (int second = 0; second < 10 && !resting; ++second) {
                    const Vec3 before = rig.CentreOfMass();
                    RunFor(1.0, 0.02);
                    resting = Vec3::Distance(rig.CentreOfMass(), before) < 0.02f;
                }
                ASSERT_TRUE(resting) << "never came to rest";
                const Vec3 rested = rig.CentreOfMass();
                float farthest = 0;  // from where it rested, over the next 20 s
                for (int i = 0; i < 1000; ++i) {
                    Frames(1, 0.02);
                    farthest = std::max(farthest, Vec3::Distance(rig.CentreOfMass(), rested));
                }
                const Vec3 centre = rig.CentreOfMass();
                EXPECT_LT(farthest, 0.15f) << "rested at " << rested.x << ", " << rested.y << "; now at " << centre.x
                                           << ", " << centre.y;
                EXPECT_GT(centre.y, RopeHeightAt(*rope, centre.x)) << "above the rope";
                EXPECT_LT(rig.MaxSpeed(), 0.3f);
                EXPECT_GT(std::min(centre.x + 2.0f, 2.0f - centre.x), 0.3f) << "clear of the anchors";
            }
}

// A figure at rest on a rope falls asleep there, as on the ground; the rope wakes it when it
// lets go of it or pulls it up.
TEST_F(RopeRigTest, AFigureAtRestOnARopeSleepsUntilTheRopeMoves) {
    enum class Then { Nothing, Tear, Shorten };
    for (Then then : {Then::Nothing, Then::Tear, Then::Shorten}) {
        SCOPED_TRACE(then == Then::Nothing ? "left alone" : then == Then::Tear ? "rope torn" : "rope shortened");
        World::Reset();
        Rope* rope = TieRope();
        auto* cursor = rope->GetSceneObject().AddComponent<RopeCursor>();
        RunFor(1.0, 0.02);
        StickFigureRig rig = DropLying(3.0f);
        bool asleep = false;
        for (int i = 0; i < 750 && !asleep; ++i) {
            Frames(1, 0.02);
            asleep = rig.Asleep();
        }
        ASSERT_TRUE(asleep) << "still awake after 15 s on the rope";
        const Vec3 rested = rig.CentreOfMass();
        if (then == Then::Tear) {
            ASSERT_TRUE(rope->Tear(rope->ElementCount() / 2));
            rope->RebuildConstraintsFromElements();
        } else if (then == Then::Shorten) {
            cursor->ChangeLength(4.15f);
        }
        RunFor(2.0, 0.02);
        const Vec3 centre = rig.CentreOfMass();
        switch (then) {
            case Then::Nothing:
                EXPECT_LT(Vec3::Distance(centre, rested), 1e-4f);
                EXPECT_TRUE(rig.Asleep());
                EXPECT_GE(rig.LowestPoint(), RopeLowest(*rope)) << "on the rope";
                break;
            case Then::Tear:
                EXPECT_LT(centre.y, rested.y - 3.0f) << "falls through";
                break;
            case Then::Shorten:
                EXPECT_GT(centre.y, rested.y + 0.15f) << "lifted";
                EXPECT_GE(rig.LowestPoint(), RopeLowest(*rope));
                break;
        }
    }
}

// Whatever the rope's slack, a figure that lands on it and settles falls asleep a few seconds
// after the drop: neither the slow sway of a slack rope nor its parts twitching against the rope
// keep it awake. Asleep, it stays on the rope where it settled.
TEST_F(RopeRigTest, AFigureThatSettlesOnARopeOfAnySlackFallsAsleepSoonAfter) {
    const RopeTemplate material = GameRope();
    struct Drop {
        bool lying;
        float x;
    };
    const Drop drops[] = {{true, -0.9f}, {true, -0.6f}, {true, 0.3f}, {true, 0.9f}, {false, 0.3f}};
    for (float slack : {-0.05f, 0.0f, 0.02f, 0.05f, 0.10f, 0.25f})
        for (const Drop& drop : drops) {
            SCOPED_TRACE(std::to_string(int(std::lround(slack * 100))) + " % slack, dropped " +
                         (drop.lying ? "lying" : "upright") + " at x " + std::to_string(drop.x));
            Rope* rope = SettledRope(4.0f * (1 + slack), material);
            StickFigureRig rig = Figure(drop.x, 2.5f, drop.lying);
            // It falls for about 0.7 s and lands; 8 s leaves it a few seconds to settle.
            int frames = 0;
            while (frames < 400 && !rig.Asleep()) {
                Frames(1, 0.02);
                ++frames;
            }
            if (!rig.Asleep()) {
                ADD_FAILURE() << "still awake 8 s after the drop; fastest part " << rig.MaxSpeed() << " m/s";
                continue;
            }
            const Vec3 settled = rig.CentreOfMass();
            RunFor(1.0, 0.02);
            EXPECT_TRUE(rig.Asleep()) << "woke again";
            EXPECT_LT(Vec3::Distance(rig.CentreOfMass(), settled), 0.01f);
            EXPECT_GT(settled.y, RopeHeightAt(*rope, settled.x)) << "asleep on the rope";
        }
}

TEST_F(RopeRigTest, ShorteningARopeThatHoldsTheFigureLiftsIt) {
    Rope* rope = TieRope();
    auto* cursor = rope->GetSceneObject().AddComponent<RopeCursor>();
    RunFor(1.0, 0.02);
    StickFigureRig rig = DropLying(3.0f);
    RunFor(4.0, 0.02);
    float restingCentre = rig.CentreOfMass().y;
    // Under a load the rope is reeled in at the slower speed, so it lifts instead of flinging.
    ASSERT_TRUE(rope->IsHoldingBodies());
    cursor->ChangeLength(4.15f);
    EXPECT_NEAR(rope->RestLength(), 4.4f - cursor->MaxLoadedShortenSpeed() * 0.02f, 1e-3f);
    float deepest = 1e30f;
    for (int i = 0; i < 150; ++i) {
        Frames(1, 0.02);
        deepest = std::min(deepest, rig.LowestPoint() - RopeLowest(*rope));
    }
    EXPECT_NEAR(rope->RestLength(), 4.15f, 1e-3f);
    EXPECT_GT(rig.CentreOfMass().y, restingCentre + 0.15f);
    EXPECT_GE(rig.LowestPoint(), RopeLowest(*rope));
    EXPECT_GT(deepest, -0.15f);
    EXPECT_LT(rig.MaxSpeed(), 0.5f);
}

TEST_F(RopeRigTest, ARopeTornAtItsMiddleLetsTheFigureFallThrough) {
    for (float height : {3.0f, 6.0f}) {
        SCOPED_TRACE("dropped from " + std::to_string(height));
        Rope* rope = SettledRope(4.4f, RopeTemplate{});
        int torn = 0;
        Subscription sub = rope->Torn().Listen([&](Rope&, int) { ++torn; });
        ASSERT_TRUE(rope->Tear(rope->ElementCount() / 2));
        rope->RebuildConstraintsFromElements();
        StickFigureRig rig = DropLying(height);
        RunFor(3.0, 0.02);
        EXPECT_EQ(torn, 1);
        // Both halves hang from their anchors (4.4 / 2 long); the figure is well below them.
        EXPECT_LT(rig.HighestPoint(), -3.0f);
    }
}

TEST_F(RopeRigTest, TheRopeOnlyMeetsTheLayersOfItsMaskAndTheLayerMatrix) {
    enum class Filter { Mask, Matrix, Neither };
    for (Filter filter : {Filter::Mask, Filter::Matrix, Filter::Neither}) {
        SCOPED_TRACE(filter == Filter::Mask ? "mask" : filter == Filter::Matrix ? "matrix" : "neither");
        World::Reset();
        Rope* rope = TieRope();
        rope->GetSceneObject().SetLayer(10);
        if (filter == Filter::Mask) {
            RopeTemplate t = rope->Template();
            t.collisionMask = ~(1 << 9);
            rope->SetTemplate(t);
            rope->SetEnabled(false);
            rope->SetEnabled(true);  // rebuilt from the new template
        } else if (filter == Filter::Matrix) {
            Physics::IgnoreLayerCollision(9, 10);
        }
        RunFor(1.0, 0.02);
        StickFigureRig rig = StickFigureRig::Create({0.2f, 3.0f, 0}, "Figure", 9);
        rig.root->GetTransform().SetRotation(Quat::AngleAxis(-90.0f, Vec3::Forward()));
        RunFor(3.0, 0.02);
        if (filter == Filter::Neither) {
            EXPECT_GE(rig.LowestPoint(), RopeLowest(*rope));
        } else {
            EXPECT_LT(rig.HighestPoint(), -3.0f);
            EXPECT_GT(RopeLowest(*rope), -1.0f);  // the rope was not pulled down
        }
    }
}

}  // namespace
