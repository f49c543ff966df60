// The rope on its own: how it is built, its length cursor, its attached ends, tearing and the
// torn event, and its contacts with static colliders and layer filtering.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/physics/Physics.h"
#include "engine/rope/Rope.h"
#include "engine/rope/RopeCursor.h"
#include "engine/rope/RopeSolver.h"
#include "tests/support/EngineTest.h"

using namespace Engine;

namespace {

// Each test gets its scene from the helpers below. Several expected figures come from the spacing
// of 0.1 that a default template gives: a rope of length 4.4 has 44 elements and 45 particles.
class RopeTest : public TestSupport::EngineTest {
protected:
    struct Tied {
        Rope* rope;
        RopeCursor* cursor;
        Transform* start;
        Transform* end;
    };

    RopeSolver* MakeSolver() {
        SceneObject* o = SceneObject::Create("Solver");
        return o->AddComponent<RopeSolver>();
    }

    // A rope between two anchors at ±halfSpan, `length` long (0: the span).
    Tied MakeRope(RopeSolver* solver, float halfSpan, float length, float y = 0) {
        SceneObject* a = SceneObject::Create("Start");
        a->GetTransform().SetPosition({-halfSpan, y, 0});
        SceneObject* b = SceneObject::Create("End");
        b->GetTransform().SetPosition({halfSpan, y, 0});
        SceneObject* r = SceneObject::Create("Rope", &solver->GetTransform());
        // The batch lives until the function returns, so the template, both attachments and the
        // cursor are all set by the time it is destroyed. The order matters because a rope that is
        // already built needs a disable and enable to take up a new template, as the layer test
        // shows.
        World::ActivationBatch batch;
        auto* rope = r->AddComponent<Rope>();
        RopeTemplate t;
        t.length = length;
        rope->SetTemplate(t);
        rope->SetStartAttachment(&a->GetTransform());
        rope->SetEndAttachment(&b->GetTransform());
        auto* cursor = r->AddComponent<RopeCursor>();
        return {rope, cursor, &a->GetTransform(), &b->GetTransform()};
    }

    static float LowestY(const Rope& rope) {
        // The start value lies far above any rope here, so a rope without particles returns 1e9
        // and fails an upper bound instead of passing unnoticed.
        float low = 1e9f;
        for (int p : rope.Particles()) low = std::min(low, rope.Solver()->Position(p).y);
        return low;
    }
};

TEST_F(RopeTest, BuildsAChainOfElementsAtTheTemplatesSpacingBetweenItsEnds) {
    RopeSolver* solver = MakeSolver();
    Tied t = MakeRope(solver, 2.0f, 4.4f);
    Rope& rope = *t.rope;
    ASSERT_TRUE(rope.IsBuilt());
    EXPECT_EQ(rope.Solver(), solver);
    // 4.4 / 0.1 gives 44 elements. Neighbours share a particle, so there is one particle more than
    // there are elements.
    EXPECT_EQ(rope.ElementCount(), 44);
    EXPECT_EQ(rope.ParticleCount(), 45);
    EXPECT_NEAR(rope.RestLength(), 4.4f, 1e-4f);
    // Stops one short of the last element, which has no successor to share a particle with.
    for (int i = 0; i + 1 < rope.ElementCount(); ++i)
        EXPECT_EQ(rope.Elements()[i].particle2, rope.Elements()[i + 1].particle1);
    EXPECT_EQ(rope.Elements().front().particle1, rope.StartParticle());
    EXPECT_EQ(rope.Elements().back().particle2, rope.EndParticle());
    // No frame has run yet, so the end particles must be placed on their anchors by the build
    // itself and not by a later step.
    EXPECT_NEAR(Vec3::Distance(solver->Position(rope.StartParticle()), t.start->Position()), 0.0f, 1e-5f);
    EXPECT_NEAR(Vec3::Distance(solver->Position(rope.EndParticle()), t.end->Position()), 0.0f, 1e-5f);
    // This rope is the solver's only one, so the solver's count must equal the rope's own.
    EXPECT_EQ(solver->ActiveParticleCount(), 45);
}

TEST_F(RopeTest, ARopeWithoutASolverAboveItWarnsAndIsNotSimulated) {
    // Capturing starts before the component is added, because no frame is run here and the warning
    // has to come out of the set-up itself.
    LogCapture log;
    SceneObject* r = SceneObject::Create("Loose rope");
    auto* rope = r->AddComponent<Rope>();
    EXPECT_FALSE(rope->IsBuilt());
    EXPECT_TRUE(log.Contains(LogChannel::Warning, "'Loose rope' has no RopeSolver"));
    // Index 0 would be valid on a built rope; here it is refused because there are no elements to
    // cut.
    EXPECT_FALSE(rope->Tear(0));
}

TEST_F(RopeTest, HangsUnderGravityAndSettlesWithoutStretchingMuch) {
    RopeSolver* solver = MakeSolver();
    Tied t = MakeRope(solver, 2.0f, 4.4f);
    RunFor(5.0);
    // A 4.4 rope over a span of 4 sags by about sqrt(3 * 4 * 0.4) / 2 ≈ 0.9 at rest.
    float low = LowestY(*t.rope);
    // Both anchors are at y = 0. The first bound fails a rope that stays too flat, the second one
    // that stretches or has slipped off an anchor.
    EXPECT_LT(low, -0.6f);
    EXPECT_GT(low, -1.2f);
    // Stretched by no more than a couple of percent.
    EXPECT_NEAR(t.rope->CalculateLength(), 4.4f, 4.4f * 0.025f);
    // The fastest particle decides, so a single one that keeps jittering fails the test even if
    // the rest have come to rest.
    float speed = 0;
    for (int p : t.rope->Particles()) speed = std::max(speed, solver->Velocities()[p].Length());
    EXPECT_LT(speed, 0.1f);
}

TEST_F(RopeTest, ChangeLengthChangesTheRestLengthAndKeepsTheSpacing) {
    // The lengths are chosen around the span of 4 and the spacing of 0.1: 4.2 still leaves slack,
    // 1.5 pulls the rope taut between its anchors, and 0.05 is less than one element at normal
    // spacing.
    struct Case {
        const char* name;
        float newLength;
    } cases[] = {{"longer", 6.5f}, {"slightly shorter", 4.2f}, {"much shorter", 1.5f}, {"tiny", 0.05f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run inside one fixture, so the world is emptied first; otherwise the solver
        // and rope of the previous case would still be in the scene.
        World::Reset();
        RopeSolver* solver = MakeSolver();
        Tied t = MakeRope(solver, 2.0f, 4.4f);
        t.cursor->ChangeLength(c.newLength);
        // The target is the requested value at once, even where the rest length has yet to get
        // there. The second of running time below lets a ramped shortening finish.
        EXPECT_FLOAT_EQ(t.cursor->TargetLength(), c.newLength);
        RunFor(1.0);
        EXPECT_NEAR(t.rope->RestLength(), c.newLength, 1e-3f);
        EXPECT_FALSE(t.cursor->IsChanging());
        // Elements stay at the spacing; the first one, at the cursor, is within half of it.
        const auto& elements = t.rope->Elements();
        // The tolerance of one element covers the remainder held by the first element. For 6.5 it
        // allows 64 to 66 elements, and for 0.05 (half an element) none or one.
        EXPECT_NEAR(static_cast<float>(t.rope->ElementCount()), c.newLength / 0.1f, 1.0f);
        // A single element has to carry the whole rest length, so the range around the spacing is
        // only asked for when there are others to share it.
        if (elements.size() > 1) {
            // The range is 0.1 plus or minus half of it, 0.05 to 0.15. An element outside it would
            // have to be split or merged with its neighbour.
            EXPECT_GE(elements.front().restLength, 0.05f - 1e-4f);
            EXPECT_LE(elements.front().restLength, 0.15f + 1e-4f);
        }
        // Starts at 1 because the element at the cursor takes up whatever the whole elements leave
        // over.
        for (std::size_t i = 1; i < elements.size(); ++i) EXPECT_NEAR(elements[i].restLength, 0.1f, 1e-4f);
        EXPECT_EQ(t.rope->ParticleCount(), t.rope->ElementCount() + 1);
        // Compares with the solver as well as the rope: particles dropped by shortening must be
        // given back, or the solver's count would stay higher than the rope's.
        EXPECT_EQ(solver->ActiveParticleCount(), t.rope->ElementCount() + 1);
        for (int i = 0; i + 1 < t.rope->ElementCount(); ++i)
            EXPECT_EQ(t.rope->Elements()[i].particle2, t.rope->Elements()[i + 1].particle1);
        // The ends stay where they are tied.
        EXPECT_NEAR(Vec3::Distance(solver->Position(t.rope->StartParticle()), t.start->Position()), 0.0f, 1e-4f);
        EXPECT_NEAR(Vec3::Distance(solver->Position(t.rope->EndParticle()), t.end->Position()), 0.0f, 1e-4f);
    }
}

TEST_F(RopeTest, LengtheningIsImmediateAndALargeShorteningIsRamped) {
    RopeSolver* solver = MakeSolver();
    Tied t = MakeRope(solver, 1.0f, 4.0f);
    t.cursor->ChangeLength(5.0f);
    // No frame runs between the call and this check, so the added length must be there when
    // ChangeLength returns.
    EXPECT_NEAR(t.rope->RestLength(), 5.0f, 1e-4f);

    t.cursor->ChangeLength(1.0f);
    // At most MaxShortenSpeed × one fixed step goes at once.
    float step = t.cursor->MaxShortenSpeed() * Time::FixedDeltaTime();
    // The first part of the ramp is taken inside the call itself, again before any frame has run.
    EXPECT_NEAR(t.rope->RestLength(), 5.0f - step, 1e-3f);
    EXPECT_TRUE(t.cursor->IsChanging());
    Frames(3, 0.02);
    // Four steps in all: one inside ChangeLength and one for each of the three frames, since a
    // frame of 0.02 s holds one fixed step.
    EXPECT_NEAR(t.rope->RestLength(), 5.0f - 4 * step, 1e-3f);
    RunFor(1.0);
    EXPECT_NEAR(t.rope->RestLength(), 1.0f, 1e-3f);
    // The shortened rope is taut between anchors 2 apart: it holds at about its rest length.
    EXPECT_LT(t.rope->CalculateLength(), 2.1f);
    // A rest length of 1 cannot be met between anchors 2 apart. The solver is left with
    // constraints that contradict each other, and must still not drive positions to infinity or
    // NaN.
    for (int p : t.rope->Particles()) EXPECT_TRUE(std::isfinite(solver->Position(p).y));
}

TEST_F(RopeTest, ChangeLengthRejectsWhatIsNotANumber) {
    RopeSolver* solver = MakeSolver();
    Tied t = MakeRope(solver, 2.0f, 4.4f);
    // Capturing starts after the rope is made, so the count of two below belongs to the two calls
    // alone.
    LogCapture log;
    t.cursor->ChangeLength(std::nanf(""));
    t.cursor->ChangeLength(INFINITY);
    // A rejected length leaves the old one in force; a NaN let through would spread into every sum
    // of rest lengths.
    EXPECT_NEAR(t.rope->RestLength(), 4.4f, 1e-4f);
    EXPECT_EQ(log.Count(LogChannel::Warning), 2u);
    EXPECT_TRUE(log.Contains("the length is not a number"));
}

TEST_F(RopeTest, EndsStayOnTheirTransformsWhileTheyMove) {
    RopeSolver* solver = MakeSolver();
    Tied t = MakeRope(solver, 2.0f, 4.4f);
    // The anchors are moved before the frame and compared after it, so an end that trails by one
    // frame fails. Between frames 0 and 1 the start moves about 0.025 in x, far beyond the
    // tolerance of 0.0001.
    for (int frame = 0; frame < 120; ++frame) {
        float a = static_cast<float>(frame) * 0.05f;
        t.start->SetPosition({-2.0f + 0.5f * std::sin(a), 0.8f * std::cos(a), 0});
        t.end->SetPosition({2.0f + 0.3f * frame / 120.0f, -0.5f * std::sin(a), 0});
        Frames(1, 0.02);
        ASSERT_NEAR(Vec3::Distance(solver->Position(t.rope->StartParticle()), t.start->Position()), 0.0f, 1e-4f)
            << "frame " << frame;
        ASSERT_NEAR(Vec3::Distance(solver->Position(t.rope->EndParticle()), t.end->Position()), 0.0f, 1e-4f)
            << "frame " << frame;
    }
    // Re-parenting an end onto a moving object keeps it following (the anchor moves it).
    SceneObject* carrier = SceneObject::Create("Carrier");
    carrier->GetTransform().SetPosition({3, 1, 0});
    t.end->SetParent(&carrier->GetTransform(), false);
    // With a local position of zero the end sits exactly on the carrier, so the check below can
    // compare against the carrier's position.
    t.end->SetLocalPosition(Vec3::Zero());
    for (int frame = 0; frame < 20; ++frame) {
        // Only the carrier moves here. The end's own local position stays the same, so a rope that
        // watched just that value would be left behind.
        carrier->GetTransform().Translate({0.02f, 0.01f, 0});
        Frames(1, 0.02);
    }
    EXPECT_NEAR(Vec3::Distance(solver->Position(t.rope->EndParticle()), carrier->GetTransform().Position()), 0.0f,
                1e-4f);
}

TEST_F(RopeTest, AnEndWhoseObjectIsDeactivatedLetsGo) {
    RopeSolver* solver = MakeSolver();
    Tied t = MakeRope(solver, 2.0f, 4.4f);
    RunFor(0.5);
    EXPECT_TRUE(t.rope->IsEndAttached());
    t.end->GetSceneObject().SetActive(false);
    // Checked before any frame runs: the attachment has to read as gone as soon as the object is
    // inactive.
    EXPECT_FALSE(t.rope->IsEndAttached());
    RunFor(2.0);
    // The free end swings down under the start anchor.
    Vec3 end = solver->Position(t.rope->EndParticle());
    // A free rope of 4.4 would hang to about y = -4.4 below the start anchor. The bound of -3
    // leaves room for it still swinging after two seconds.
    EXPECT_LT(end.y, -3.0f);
    EXPECT_NEAR(Vec3::Distance(solver->Position(t.rope->StartParticle()), t.start->Position()), 0.0f, 1e-4f);
}

TEST_F(RopeTest, ATornRopeRaisesItsTornEventOncePerTear) {
    RopeSolver* solver = MakeSolver();
    Tied t = MakeRope(solver, 2.0f, 4.4f);
    std::vector<int> torn;
    // The subscription is held in a local for the whole test, so the listener hears all the tears
    // that follow.
    Subscription sub = t.rope->Torn().Listen([&](Rope& r, int element) {
        EXPECT_EQ(&r, t.rope);
        torn.push_back(element);
    });
    RunFor(0.2);
    // 44 / 2 = 22, an inner element with neighbours on both sides, which the later second cut of
    // the same element needs.
    int middle = t.rope->ElementCount() / 2;
    EXPECT_TRUE(t.rope->Tear(middle));
    t.rope->RebuildConstraintsFromElements();
    // Checked after the rebuild, so a rebuild that raised the event again for the same tear would
    // fail here.
    EXPECT_EQ(torn, std::vector<int>{middle});
    EXPECT_TRUE(t.rope->IsTorn());
    // The torn element no longer shares its second particle with the next element.
    EXPECT_NE(t.rope->Elements()[middle].particle2, t.rope->Elements()[middle + 1].particle1);
    // The cut splits one shared particle into two: 45 + 1 = 46.
    EXPECT_EQ(t.rope->ParticleCount(), 46);

    LogCapture log;
    // -1 and the element count are the nearest indices outside the valid range. Both are refused
    // with a warning and raise no event, so the list still holds one entry.
    EXPECT_FALSE(t.rope->Tear(-1));
    EXPECT_FALSE(t.rope->Tear(t.rope->ElementCount()));
    EXPECT_TRUE(log.Contains(LogChannel::Warning, "out of range"));
    EXPECT_EQ(torn.size(), 1u);

    // A second cut elsewhere is a second tear; tearing the same element again frees it from
    // the other side; an element already loose at both ends cannot be torn.
    EXPECT_TRUE(t.rope->Tear(10));
    EXPECT_TRUE(t.rope->Tear(middle));
    // The first cut freed element 22 from 23 and the second from 21, so nothing is left to
    // separate.
    EXPECT_FALSE(t.rope->Tear(middle));
    EXPECT_EQ(torn, (std::vector<int>{middle, 10, middle}));
    // Only the successful cuts count: 22, 10 and 22 again. The three refused calls add nothing.
    EXPECT_EQ(t.rope->TearCount(), 3);
    t.rope->RebuildConstraintsFromElements();

    // Both halves hang from their anchors.
    RunFor(2.0);
    // Element 10 was cut at its second particle and so still hangs on element 9. The left piece is
    // elements 0 to 10, about 1.1 long.
    Vec3 left = solver->Position(t.rope->Elements()[9].particle2);
    // The right piece starts at element 23 and runs to 43, 21 elements or about 2.1 long, which is
    // why its loose end is expected lower than the left one.
    Vec3 right = solver->Position(t.rope->Elements()[middle + 1].particle1);
    EXPECT_LT(left.y, -0.5f);
    EXPECT_LT(right.y, -1.5f);
    EXPECT_GT(Vec3::Distance(left, right), 1.0f);
}

TEST_F(RopeTest, PiecesForDrawingFollowTheTears) {
    RopeSolver* solver = MakeSolver();
    Tied t = MakeRope(solver, 2.0f, 4.0f);
    std::vector<std::vector<Vec3>> pieces;
    t.rope->CollectPieces(pieces);
    ASSERT_EQ(pieces.size(), 1u);
    // 4.0 / 0.1 = 40 elements, so an untorn rope is drawn through 41 points.
    EXPECT_EQ(pieces[0].size(), 41u);
    EXPECT_EQ(pieces[0].front(), solver->Position(t.rope->StartParticle()));
    EXPECT_EQ(pieces[0].back(), solver->Position(t.rope->EndParticle()));
    ASSERT_TRUE(t.rope->Tear(9));
    ASSERT_TRUE(t.rope->Tear(29));
    // The same vector is passed again and must come back with exactly three pieces, so the call
    // replaces the old contents. Neither a rebuild nor a frame comes between the tears and this
    // call.
    t.rope->CollectPieces(pieces);
    ASSERT_EQ(pieces.size(), 3u);
    // A torn element stays with the piece before it, and each piece has one point more than
    // elements. The sum is 43: the original 41 plus one for each tear.
    EXPECT_EQ(pieces[0].size(), 11u);  // elements 0-9
    EXPECT_EQ(pieces[1].size(), 21u);  // elements 10-29
    EXPECT_EQ(pieces[2].size(), 11u);  // elements 30-39
    EXPECT_EQ(pieces[2].back(), solver->Position(t.rope->EndParticle()));
}

TEST_F(RopeTest, TearingTheLastElementLetsTheRopeGoOfItsEnd) {
    RopeSolver* solver = MakeSolver();
    Tied t = MakeRope(solver, 2.0f, 4.4f);
    int count = 0;
    Subscription sub = t.rope->Torn().Listen([&](Rope&, int) { ++count; });
    // The last element has no successor; what it shares its second particle with is the
    // attachment. The cut gives the element a particle of its own and leaves the tied one behind.
    EXPECT_TRUE(t.rope->Tear(t.rope->ElementCount() - 1));
    t.rope->RebuildConstraintsFromElements();
    RunFor(2.0);
    EXPECT_EQ(count, 1);
    // The end particle stays on its anchor, the rope hangs from the start.
    EXPECT_NEAR(Vec3::Distance(solver->Position(t.rope->EndParticle()), t.end->Position()), 0.0f, 1e-4f);
    // After this tear the last element's second particle and EndParticle are different particles:
    // the first falls with the rope, the second stays on the anchor.
    EXPECT_LT(solver->Position(t.rope->Elements().back().particle2).y, -3.0f);
}

TEST_F(RopeTest, ChangeLengthOnATornRopeChangesThePieceAtTheStart) {
    RopeSolver* solver = MakeSolver();
    Tied t = MakeRope(solver, 2.0f, 4.0f);
    ASSERT_TRUE(t.rope->Tear(19));  // pieces of 2.0 and 2.0
    // The length is that of the whole rope. Going from 4.0 to 5.0 adds 1.0 to the start piece
    // alone, which grows from 2.0 to 3.0, or 30 elements.
    t.cursor->ChangeLength(5.0f);
    EXPECT_NEAR(t.rope->RestLength(), 5.0f, 1e-3f);
    EXPECT_EQ(t.rope->StartPieceElementCount(), 30);
    float tail = 0;
    // Sums the piece behind the tear, which now begins at index 30 because ten elements were
    // inserted before it. Its 20 elements must still add up to 2.0.
    for (int i = 30; i < t.rope->ElementCount(); ++i) tail += t.rope->Elements()[i].restLength;
    EXPECT_NEAR(tail, 2.0f, 1e-3f);
    RunFor(0.5);
    for (int p : t.rope->Particles()) EXPECT_TRUE(solver->IsParticleInUse(p));
}

TEST_F(RopeTest, RestsOnAStaticBoxAndPassesThroughOneOnAMaskedOutLayer) {
    for (bool masked : {false, true}) {
        SCOPED_TRACE(masked ? "masked out" : "collides");
        World::Reset();
        SceneObject* ground = SceneObject::Create("Block");
        ground->SetLayer(8);
        ground->GetTransform().SetPosition({0, -1.0f, 0});
        // Centred at y = -1 with height 1, the block reaches from -1.5 to -0.5. A rope of 6 over a
        // span of 4 has enough slack to hang down past its top.
        ground->AddComponent<BoxCollider>()->SetSize({1.0f, 1.0f, 1.0f});
        RopeSolver* solver = MakeSolver();
        Tied t = MakeRope(solver, 2.0f, 6.0f);
        if (masked) {
            RopeTemplate tpl = t.rope->Template();
            // Clears only the bit of the block's layer, 8, so the other layers in the mask still
            // collide.
            tpl.collisionMask = ~(1 << 8);
            t.rope->SetTemplate(tpl);
            t.rope->SetEnabled(false);
            t.rope->SetEnabled(true);  // rebuilt from the new template
        }
        RunFor(3.0);
        // Over the block (|x| < 0.5) the rope lies on its top face at y = -0.5, one rope
        // radius above it.
        float lowOverBlock = 1e9f;
        for (int p : t.rope->Particles()) {
            Vec3 x = solver->Position(p);
            // Looks a little inside the block's half width of 0.5, which leaves out particles
            // bending over the edges. If none were found, the value would stay at 1e9 and fail the
            // upper bound in either case.
            if (std::fabs(x.x) < 0.4f) lowOverBlock = std::min(lowOverBlock, x.y);
        }
        float thickness = t.rope->Template().thickness;
        if (masked) {
            // -1.0 is the height of the block's centre, which the rope can only reach by passing
            // through the top face.
            EXPECT_LT(lowOverBlock, -1.0f);
        } else {
            // The two bounds allow 0.8 to 1.3 thicknesses above the top face: lower would mean
            // sinking in, higher would mean floating.
            EXPECT_GT(lowOverBlock, -0.5f + thickness * 0.8f);
            EXPECT_LT(lowOverBlock, -0.5f + thickness * 1.3f);
        }
    }
}

}  // namespace

// A collider set whose link or shape names a body that is not in it is the caller's mistake:
// the step stops there instead of carrying on without it.
TEST_F(RopeTest, AStepAgainstALinkOrShapeNamingAMissingBodyIsAProgrammingError) {
    // In this style the child process runs the test again from its beginning instead of carrying
    // on from a fork, so the solver and rope are made afresh in each child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RopeSolver* solver = MakeSolver();
    MakeRope(solver, 1.0f, 0);
    RopeBody body;
    body.inverseMass = 1;
    struct Case {
        const char* what;
        RopeColliderSet set;
    };
    std::vector<Case> cases(4);
    cases[0].what = "a link to a body past the end";
    cases[0].set.bodies = {body, body};
    // Two bodies have indices 0 and 1, so 2 is the first one past the end.
    cases[0].set.links.push_back({0, 2, {}, {}});
    cases[1].what = "a link from a negative index";
    cases[1].set.bodies = {body};
    cases[1].set.links.push_back({-1, 0, {}, {}});
    cases[2].what = "a link joining a body to itself";
    cases[2].set.bodies = {body};
    // Index 0 is in range on both sides; what makes this link invalid is that the two are equal.
    cases[2].set.links.push_back({0, 0, {}, {}});
    cases[3].what = "a shape on a missing body";
    cases[3].set.bodies = {body};
    cases[3].set.shapes.push_back(RopeShape{});
    cases[3].set.shapes.back().body = 1;
    // Each step dies in a child process, so the loop goes on and this process's solver is not
    // stepped by it. The pattern also asks for the message to name a link or a shape, so another
    // crash does not count.
    for (Case& c : cases)
        EXPECT_DEATH(solver->Step(0.02f, &c.set), "assertion failed: .*rope (body link|shape)") << c.what;

    // The same set with its references in range steps normally.
    RopeColliderSet valid;
    valid.bodies = {body, body};
    valid.links.push_back({0, 1, {}, {}});
    // This step runs in the test's own process, where a failed assertion would end the whole run.
    // It shows that the check does not reject correct sets.
    solver->Step(0.02f, &valid);
    EXPECT_EQ(valid.links.size(), 1u);
}
