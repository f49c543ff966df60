// The same scene played twice comes out the same to the bit, wherever its objects happen to lie in
// memory: two stick figures fall onto a tied rope, a box and a ball rest on the ground, and
// between the two runs the heap is reshaped with a few hundred blocks of random sizes, some of
// them freed again to leave holes of every size. And once a fresh world is asked for, the scene
// plays the same whatever the world simulated before it.
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/rope/Rope.h"
#include "engine/time/Time.h"
#include "engine/rope/RopeSolver.h"
#include "tests/engine/physics/PhysicsFixture.h"
#include "tests/support/StickFigureRig.h"

namespace PhysicsTests {
namespace {

using TestSupport::StickFigureRig;

// Writes every contact callback it hears, in the order heard, into one shared log.
class CallbackLog final : public Component {
public:
    std::string* log = nullptr;
    long firstFrame = 0;
    void OnCollisionEnter(const Collision& c) override { Add("enter", c); }
    void OnCollisionExit(const Collision& c) override { Add("exit", c); }

private:
    void Add(const char* kind, const Collision& c) {
        if (!log) return;
        *log += std::to_string(Time::FrameCount() - firstFrame) + " " + kind + " " + GetSceneObject().Name() + "/" +
                (c.sceneObject ? c.sceneObject->Name() : "-") + "\n";
    }
};

struct Outcome {
    std::vector<std::uint32_t> bits;  // every final pose and rope particle, as raw float bits
    std::string callbacks;
    PhysicsWorld::JointRowCounts jointRows;
};

std::size_t Differing(const Outcome& a, const Outcome& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.bits.size() && i < b.bits.size(); ++i) n += a.bits[i] != b.bits[i];
    return n;
}

void Append(std::vector<std::uint32_t>& bits, Vec3 v) {
    for (float f : {v.x, v.y, v.z}) bits.push_back(std::bit_cast<std::uint32_t>(f));
}
void Append(std::vector<std::uint32_t>& bits, Quat q) {
    for (float f : {q.x, q.y, q.z, q.w}) bits.push_back(std::bit_cast<std::uint32_t>(f));
}

// Keeps a few hundred blocks of random sizes and frees every third one, so that what is made
// next lands elsewhere and in another order than before.
struct HeapShuffle {
    std::vector<std::unique_ptr<char[]>> blocks;
    explicit HeapShuffle(std::uint32_t seed) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<std::size_t> size(1, 4096);
        for (int i = 0; i < 400; ++i) {
            std::size_t n = size(random);
            blocks.emplace_back(new char[n]);
            blocks.back()[n - 1] = static_cast<char>(i);
        }
        for (std::size_t i = 0; i < blocks.size(); i += 3) blocks[i].reset();
    }
};

// The first line where two logs part ("" when they agree).
std::string FirstDifference(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    std::string lx, ly;
    for (int line = 1;; ++line) {
        bool hx = static_cast<bool>(std::getline(x, lx)), hy = static_cast<bool>(std::getline(y, ly));
        if (!hx && !hy) return "";
        if (!hx || !hy || lx != ly)
            return "line " + std::to_string(line) + ": \"" + (hx ? lx : "(end)") + "\" vs \"" + (hy ? ly : "(end)") + "\"";
    }
}

class DeterminismTest : public PhysicsTest {
protected:
    // `before` runs in the world the scene is then built in; the scene asks for a fresh world
    // as a level does when it is created.
    Outcome Play(const std::function<void()>& before = {}) {
        World::Reset();
        Outcome out;
        // Stays through everything, as the main scene's objects do, so the world never empties.
        Box("Stand", {40, 0, 0}, {1, 1, 1});
        if (before) before();
        PhysicsWorld::Instance().RequestFreshWorld();
        Box("Ground", {0, -4.5f, 0}, {20, 1, 4});
        Box("Crate", {2.6f, -3.4f, 0}, {0.8f, 0.8f, 0.8f}, 2.0f);
        Ball("Ball", {-2.7f, -3.5f, 0}, 0.4f, 1.0f);

        SceneObject* solverObject = SceneObject::Create("Solver");
        auto* solver = solverObject->AddComponent<RopeSolver>();
        SceneObject* a = SceneObject::Create("AnchorA");
        a->GetTransform().SetPosition({-2, 0, 0});
        SceneObject* b = SceneObject::Create("AnchorB");
        b->GetTransform().SetPosition({2, 0, 0});
        Rope* rope = nullptr;
        {
            SceneObject* r = SceneObject::Create("Rope", &solverObject->GetTransform());
            World::ActivationBatch batch;
            rope = r->AddComponent<Rope>();
            RopeTemplate t;
            t.length = 4.4f;
            rope->SetTemplate(t);
            rope->SetStartAttachment(&a->GetTransform());
            rope->SetEndAttachment(&b->GetTransform());
        }

        // One figure lands across the rope, the other half on it and then on the crate.
        std::vector<StickFigureRig> rigs;
        rigs.push_back(StickFigureRig::Create({-0.4f, 2.5f, 0}, "Left"));
        rigs.back().root->GetTransform().SetRotation(Quat::AngleAxis(-80.0f, Vec3::Forward()));
        rigs.push_back(StickFigureRig::Create({1.7f, 4.0f, 0}, "Right"));
        rigs.back().root->GetTransform().SetRotation(Quat::AngleAxis(30.0f, Vec3::Forward()));
        std::vector<SceneObject*> listeners{World::Find("Crate")};
        for (auto& rig : rigs)
            for (Rigidbody* rb : rig.bodies) listeners.push_back(&rb->GetSceneObject());
        for (SceneObject* o : listeners) {
            auto* ears = o->AddComponent<CallbackLog>();
            ears->log = &out.callbacks;
            ears->firstFrame = Time::FrameCount();
        }

        Steps(100);
        rope->Tear(static_cast<int>(rope->Elements().size() / 2));  // the figures drop through onto the ground
        Steps(80);

        for (auto& rig : rigs)
            for (Rigidbody* rb : rig.bodies) {
                Append(out.bits, rb->GetTransform().Position());
                Append(out.bits, rb->GetTransform().Rotation());
                Append(out.bits, rb->Velocity());
            }
        for (const char* name : {"Crate", "Ball"}) {
            Append(out.bits, World::Find(name)->GetTransform().Position());
            Append(out.bits, World::Find(name)->GetTransform().Rotation());
        }
        for (int p : rope->Particles()) Append(out.bits, solver->Position(p));
        out.jointRows = PhysicsWorld::Instance().JointRows();
        World::Reset();
        return out;
    }

    // A previous "level": a heap of boxes and balls tumbling onto a ground and each other, destroyed
    // again before the scene is built.
    void TumbleAndLeave(int pieces, int steps) {
        std::vector<SceneObject*> made{Box("Old ground", {0, -6, 0}, {12, 1, 4})};
        for (int i = 0; i < pieces; ++i) {
            Vec3 at{-3.0f + 0.55f * static_cast<float>(i % 11), -4.0f + 0.7f * static_cast<float>(i / 11), 0};
            made.push_back(i % 3 ? Box("Old box " + std::to_string(i), at, {0.5f, 0.5f, 0.5f}, 1.0f)
                                 : Ball("Old ball " + std::to_string(i), at, 0.25f, 1.0f));
        }
        Steps(steps);
        for (SceneObject* o : made) World::Destroy(o);
        Steps(1);
    }
};

TEST_F(DeterminismTest, SameSceneGivesBitIdenticalResultsWhateverTheHeapLayout) {
    Outcome first = Play();
    ASSERT_FALSE(first.bits.empty());
    ASSERT_NE(first.callbacks.find("enter Crate/"), std::string::npos);  // the scene has contacts
    ASSERT_NE(first.callbacks.find("/Ground"), std::string::npos);
    std::vector<HeapShuffle> kept;
    for (std::uint32_t seed : {7u, 1234u, 99991u}) {
        SCOPED_TRACE("heap shuffled with seed " + std::to_string(seed));
        kept.emplace_back(seed);
        Outcome again = Play();
        ASSERT_EQ(again.bits.size(), first.bits.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < first.bits.size(); ++i) differing += first.bits[i] != again.bits[i];
        EXPECT_EQ(differing, 0u) << "of " << first.bits.size() << " pose values";
        EXPECT_EQ(FirstDifference(again.callbacks, first.callbacks), "") << "callbacks heard differ";
    }
}

TEST_F(DeterminismTest, AFreshWorldPlaysTheSameWhateverWasSimulatedBefore) {
    const Outcome fresh = Play();
    ASSERT_FALSE(fresh.bits.empty());
    struct Case {
        int pieces, steps;
    } cases[] = {{30, 60}, {7, 150}, {55, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pieces) + " pieces tumbled for " + std::to_string(c.steps) + " steps before");
        Outcome after = Play([&] { TumbleAndLeave(c.pieces, c.steps); });
        ASSERT_EQ(after.bits.size(), fresh.bits.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < fresh.bits.size(); ++i) differing += fresh.bits[i] != after.bits[i];
        EXPECT_EQ(differing, 0u) << "of " << fresh.bits.size() << " pose values";
        EXPECT_EQ(FirstDifference(after.callbacks, fresh.callbacks), "") << "callbacks heard differ";
    }
}

// The figures are frozen in their plane, so part of every joint's rows (holding the joint
// together across the plane, keeping it from twisting out of it) can move neither body. Leaving
// them out of the solver changes no bit of anything; on bodies free in all three dimensions no
// row is left out.
TEST_F(DeterminismTest, LeavingOutTheJointRowsThatMoveNothingChangesNoBit) {
    const Outcome skipping = Play();
    const Outcome solvingAll = Play([] { PhysicsWorld::Instance().SetSkipsIdleJointRows(false); });
    ASSERT_FALSE(skipping.bits.empty());
    EXPECT_GT(skipping.jointRows.idle, skipping.jointRows.solved / 4) << "the planar figures have idle rows";
    EXPECT_EQ(solvingAll.jointRows.idle, 0);
    EXPECT_EQ(solvingAll.jointRows.solved, skipping.jointRows.solved + skipping.jointRows.idle);
    ASSERT_EQ(skipping.bits.size(), solvingAll.bits.size());
    EXPECT_EQ(Differing(skipping, solvingAll), 0u) << "of " << skipping.bits.size() << " pose values";
    EXPECT_EQ(FirstDifference(skipping.callbacks, solvingAll.callbacks), "") << "callbacks heard differ";

    // A figure free in all three dimensions, pushed out of its plane and spun, onto the ground.
    auto tumble = [this](bool skip) {
        World::Reset();
        PhysicsWorld::Instance().SetSkipsIdleJointRows(skip);
        Box("Ground", {0, -0.5f, 0}, {20, 1, 4});
        StickFigureRig rig = StickFigureRig::Create({0, 3, 0}, "Free");
        for (Rigidbody* rb : rig.bodies) rb->SetConstraints(RigidbodyConstraints::None);
        rig.Part("Chest")->SetVelocity({1, 0, 1.5f});
        rig.Part("Chest")->AddTorque({4, 2, 3}, ForceMode::VelocityChange);
        Steps(120);
        Outcome out;
        for (Rigidbody* rb : rig.bodies) {
            Append(out.bits, rb->GetTransform().Position());
            Append(out.bits, rb->GetTransform().Rotation());
        }
        out.jointRows = PhysicsWorld::Instance().JointRows();
        World::Reset();
        return out;
    };
    const Outcome free = tumble(true);
    const Outcome freeAll = tumble(false);
    EXPECT_GT(free.jointRows.solved, 0);
    EXPECT_EQ(free.jointRows.idle, 0) << "every row moves a body that is free in 3D";
    EXPECT_EQ(Differing(free, freeAll), 0u);
}

}  // namespace
}  // namespace PhysicsTests
