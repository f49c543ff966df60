// A rope template as a level file holds it: instantiated under the solver, its copy is wired to
// its own end transforms and built from the template's fields.
#include <gtest/gtest.h>

#include "engine/assets/AssetDatabase.h"
#include "engine/core/SceneObject.h"
#include "engine/rope/Rope.h"
#include "engine/rope/RopeCursor.h"
#include "engine/rope/RopeSolver.h"
#include "tests/support/EngineTest.h"

using namespace Engine;

namespace {

// Parses two JSON templates, instantiates one solver and parents two copies of the same rope to
// it, so both ropes draw particles from one shared solver. The solver has to come first because
// its transform is the parent given to each rope. The test then follows the data from JSON fields
// to component getters, from references to transforms, and from rope length to particle counts,
// before destroying one copy to see the shared count drop.
class RopeTemplateTest : public TestSupport::EngineTest {};

// The ends sit 2 apart but the rope is 2.5 long, so it has slack. Both references name ids inside
// this template, which each copy has to resolve to its own children.
const char* kRopeTemplate = R"({
  "objects": [ {
    "id": "root", "name": "Rope",
    "components": [
      { "type": "Rope", "fields": {
          "_template": { "length": 2.5, "particleSpacing": 0.25, "thickness": 0.07, "particleMass": 0.05,
                         "friction": 0.3, "collisionMask": 256 },
          "_startAttachment": { "ref": "start" }, "_endAttachment": { "ref": "end" } } },
      { "type": "RopeCursor", "fields": { "_maxShortenSpeed": 2.0 } } ],
    "children": [
      { "id": "start", "name": "Start", "transform": { "localPosition": [-1, 0, 0] } },
      { "id": "end", "name": "End", "transform": { "localPosition": [1, 0, 0] } } ] } ] })";

const char* kSolverTemplate = R"({
  "objects": [ { "name": "Solver", "components": [
      { "type": "RopeSolver", "fields": { "_substeps": 12, "_iterations": 2, "_gravity": [0, -5, 0],
                                          "_lockToPlane": false } } ] } ] })";

TEST_F(RopeTemplateTest, AnInstantiatedTemplateIsBuiltBetweenItsOwnEnds) {
    SceneObject* solverObject = Instantiate(*AssetDatabase::ParseTemplate(kSolverTemplate, "Solver.json"));
    auto* solver = solverObject->GetComponent<RopeSolver>();
    ASSERT_NE(solver, nullptr);
    EXPECT_EQ(solver->Substeps(), 12);
    EXPECT_EQ(solver->Iterations(), 2);
    EXPECT_EQ(solver->Gravity(), Vec3(0, -5, 0));
    EXPECT_FALSE(solver->LockToPlane());

    auto templ = AssetDatabase::ParseTemplate(kRopeTemplate, "Rope.json");
    SceneObject* a = Instantiate(*templ, &solverObject->GetTransform());
    SceneObject* b = Instantiate(*templ, &solverObject->GetTransform());
    // Moves this copy's ends to (-1, 3, 0) and (1, 3, 0) while the other copy's stay at height 0,
    // so a rope tied to the wrong copy's ends shows up in the position check below.
    b->GetTransform().SetPosition({0, 3, 0});
    for (SceneObject* copy : {a, b}) {
        auto* rope = copy->GetComponent<Rope>();
        ASSERT_NE(rope, nullptr);
        ASSERT_TRUE(rope->IsBuilt());
        // Both copies have a child called Start, so comparing pointers tells them apart where
        // comparing names would not.
        EXPECT_EQ(rope->StartAttachment(), copy->GetTransform().Find("Start"));
        EXPECT_EQ(rope->EndAttachment(), copy->GetTransform().Find("End"));
        // Length 2.5 at spacing 0.25 gives 10 elements.
        EXPECT_EQ(rope->ElementCount(), 10);
        EXPECT_NEAR(rope->RestLength(), 2.5f, 1e-4f);
        EXPECT_FLOAT_EQ(rope->Template().thickness, 0.07f);
        EXPECT_EQ(rope->Template().collisionMask, 256);
        EXPECT_FLOAT_EQ(copy->GetComponent<RopeCursor>()->MaxShortenSpeed(), 2.0f);
    }
    EXPECT_EQ(solver->Ropes().size(), 2u);
    // An open rope has one particle more than it has elements: 2 ropes of 10 + 1 make 22.
    EXPECT_EQ(solver->ActiveParticleCount(), 22);

    // Each copy keeps to its own ends.
    Frames(10, 0.02);
    auto* rope = b->GetComponent<Rope>();
    EXPECT_NEAR(Vec3::Distance(solver->Position(rope->StartParticle()), b->GetTransform().Find("Start")->Position()),
                0.0f, 1e-4f);

    // Destroying a rope gives its particles back.
    World::Destroy(a);
    // The counts are read a frame later, so the test does not depend on the release happening
    // inside the Destroy call.
    Frames(1, 0.02);
    EXPECT_EQ(solver->Ropes().size(), 1u);
    EXPECT_EQ(solver->ActiveParticleCount(), 11);
}

}  // namespace
