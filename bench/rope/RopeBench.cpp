// Ropes that catch falling stick figures: our rope solver inside the physics step against
// Bullet's soft-body ropes, on the same scene.
//
// Scene: 4 ropes of 40 particles (1.1 times a 4-unit span, thickness 0.1), a stick figure
// (11 bodies, 10 joints) dropped onto each from 3 to 6 units above it, a fifth figure on a
// block, 10 static colliders.
//
//   ours       PhysicsWorld::Step (one Bullet step of 0.02 s, no substeps) with the rope solver
//              on its BeforeStep hook; the rope solver's own share is timed separately.
//   soft       a bare btSoftRigidDynamicsWorld with the same figures and boxes and Bullet
//              soft-body ropes set up as the team's experiment found they hold (40 nodes, total
//              mass 1, margin 0.1, SDF_RS collisions on a 0.05 voxel grid, 10 position
//              iterations, kDP 0.2, kDF 0.5, kCHR 1), stepped with stepSimulation(0.02, 10,
//              0.002): the ropes make the whole world substep.
//   soft x1    the same world at one substep (what the rigid bodies alone would need).
//
// Each run drops the figures and steps 6 s (300 steps); it prints median and 95th percentile
// per 0.02 s step and how many figures each rope still holds at the end (a figure is held when
// its lowest part is above its rope's lowest particle or node).
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/Samples.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "engine/rope/Rope.h"
#include "engine/rope/RopeSolver.h"
#include "tests/support/StickFigureRig.h"

using namespace Engine;
using TestSupport::StickFigureRig;

namespace {

// Each measured step in both simulations advances the scene by this much, so kSteps of them cover
// 300 x 0.02 = 6 s. RunSoft divides it further into substeps.
constexpr float kDt = 0.02f;
constexpr int kSteps = 300;
constexpr float kSpan = 4.0f;
const float kRopeX[4] = {-12.0f, -6.0f, 6.0f, 12.0f};  // rope centres; anchors at ±2 around them
const float kDrop[5] = {3.0f, 4.5f, 6.0f, 3.5f, 2.0f}; // hips above the rope (the last: above the block)

using Clock = std::chrono::steady_clock;
double Micros(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::micro>(b - a).count(); }

using Bench::Samples;  // microseconds

// Copies the engine's vector component by component, so both worlds share one set of coordinates
// with no change of axes or scale.
btVector3 ToBt(Vec3 v) { return {v.x, v.y, v.z}; }

// Static boxes of the scene: ground, two walls, the block and six small shelves.
struct BoxSpec {
    Vec3 centre, size;
};
// RunOurs and BuildSoft both read this list, so a change here alters the two scenes alike. Sizes
// are full extents: the block, 1 high and centred at y = -1, has its top at -0.5.
const std::vector<BoxSpec>& Boxes() {
    static const std::vector<BoxSpec> boxes = {
        {{0, -6, 0}, {40, 1, 4}},     {{-17, 0, 0}, {1, 12, 4}},    {{17, 0, 0}, {1, 12, 4}},
        {{0, -1, 0}, {2, 1, 4}},      {{-9, -3, 0}, {1, 0.3f, 4}},  {{-3, -3, 0}, {1, 0.3f, 4}},
        {{3, -3, 0}, {1, 0.3f, 4}},   {{9, -3, 0}, {1, 0.3f, 4}},   {{-15, 3, 0}, {1, 0.3f, 4}},
        {{15, 3, 0}, {1, 0.3f, 4}},
    };
    return boxes;
}

// Hips position of figure i. Figures 0 to 3 start 0.2 to the right of their rope's centre, so
// figure 0 is at (-11.8, 3, 0). Index 4 has no entry in kRopeX and takes the other branch, which
// puts it over the block.
Vec3 FigureStart(int i) { return i < 4 ? Vec3{kRopeX[i] + 0.2f, kDrop[i], 0} : Vec3{0.2f, kDrop[i], 0}; }

// --- ours ------------------------------------------------------------------------------------

struct OursResult {
    // The two lists run in parallel, with one entry per step. The rope time is part of the step
    // time at the same index, not an addition to it.
    Samples step, rope;
    int held = 0;
};

// Builds the scene in the engine's shared world, steps it kSteps times and counts the held
// figures. Resetting the world at both ends keeps objects of one run out of the next.
OursResult RunOurs() {
    World::Reset();
    auto& world = PhysicsWorld::Instance();
    world.SetAutoSimulation(false);
    for (const BoxSpec& b : Boxes()) {
        SceneObject* o = World::CreateObject("Box");
        o->GetTransform().SetPosition(b.centre);
        o->AddComponent<BoxCollider>()->SetSize(b.size);
    }
    // Times the rope solver: one handler before the rope system's, one after it.
    Clock::time_point ropeStart;
    double ropeUs = 0;
    // The timing rests on the order of creation: the solver component is added between the two
    // subscriptions, so it must stay there for its work to fall inside the measured interval. Both
    // handlers capture locals by reference, and those are declared first so that they outlive the
    // subscriptions.
    Subscription before = world.BeforeStep().Listen([&](float) { ropeStart = Clock::now(); });
    SceneObject* solverObject = World::CreateObject("Solver");
    auto* solver = solverObject->AddComponent<RopeSolver>();
    Subscription after = world.BeforeStep().Listen([&](float) { ropeUs = Micros(ropeStart, Clock::now()); });
    std::vector<Rope*> ropes;
    for (float x : kRopeX) {
        SceneObject* a = World::CreateObject("AnchorA");
        a->GetTransform().SetPosition({x - kSpan / 2, 0, 0});
        SceneObject* b = World::CreateObject("AnchorB");
        b->GetTransform().SetPosition({x + kSpan / 2, 0, 0});
        SceneObject* r = World::CreateObject("Rope", &solverObject->GetTransform());
        // The batch lives until the end of the loop body, so the template and both attachments are
        // set while it is still open.
        World::ActivationBatch batch;
        auto* rope = r->AddComponent<Rope>();
        RopeTemplate t;
        t.length = kSpan * 1.1f;
        // 40 particles have 39 gaps between them: 4.4 / 39 is about 0.113 units.
        t.particleSpacing = t.length / 39.0f;
        rope->SetTemplate(t);
        rope->SetStartAttachment(&a->GetTransform());
        rope->SetEndAttachment(&b->GetTransform());
        ropes.push_back(rope);
    }
    std::vector<StickFigureRig> rigs;
    for (int i = 0; i < 5; ++i) {
        rigs.push_back(StickFigureRig::Create(FigureStart(i), "Figure" + std::to_string(i)));
        // Even-numbered figures are turned by -90 degrees about the forward axis and odd ones are
        // left unturned. BuildSoft repeats this rule, and the two must agree for the scenes to
        // match.
        rigs.back().root->GetTransform().SetRotation(Quat::AngleAxis(i % 2 ? 0.0f : -90.0f, Vec3::Forward()));
    }
    OursResult r;
    for (int i = 0; i < kSteps; ++i) {
        // The measured time covers the callbacks as well as the step itself. During the step the
        // second handler overwrites ropeUs, which is why it is stored right after, once per step.
        auto t0 = Clock::now();
        world.Step(kDt);
        world.DeliverCallbacks();
        r.step.values.push_back(Micros(t0, Clock::now()));
        r.rope.values.push_back(ropeUs);
    }
    // Rope i and figure i belong together because both were created in the order of kRopeX. The
    // fifth figure has no rope and is left out, so the count goes up to 4.
    for (int i = 0; i < 4; ++i) {
        float low = 1e30f;
        for (int p : ropes[static_cast<std::size_t>(i)]->Particles()) low = std::min(low, solver->Position(p).y);
        if (rigs[static_cast<std::size_t>(i)].LowestPoint() >= low) ++r.held;
    }
    // The count above reads ropes and solver through raw pointers to components of this world, so
    // it has to be finished before the reset.
    World::Reset();
    return r;
}

// --- Bullet soft bodies ------------------------------------------------------------------------

struct SoftWorld {
    // Member order matters here, since members are destroyed in reverse: ropes, joints, bodies and
    // shapes go before the world, and the world goes before the solver, broadphase, dispatcher and
    // configuration it points to.
    std::unique_ptr<btSoftBodyRigidBodyCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btSoftRigidDynamicsWorld> world;
    // The soft bodies keep a pointer to this struct, so it must outlive them and stay at one
    // address. BuildSoft therefore creates the whole SoftWorld on the heap before making ropes.
    btSoftBodyWorldInfo info;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> joints;
    std::vector<std::unique_ptr<btSoftBody>> ropes;
    // Non-owning pointers into bodies, grouped by figure, so that RunSoft can find the lowest part
    // of each.
    std::vector<std::vector<btRigidBody*>> figures;

    // The world holds raw pointers and owns none of these objects, so they are taken out before
    // the members are destroyed. Joints go first, because each refers to two bodies.
    ~SoftWorld() {
        for (auto& j : joints) world->removeConstraint(j.get());
        for (auto& b : bodies) world->removeRigidBody(b.get());
        for (auto& sb : ropes) world->removeSoftBody(sb.get());
    }
};

// Keeps the rope nodes in the play plane, as the figures are.
void PinRopesToPlane(btDynamicsWorld* world, btScalar) {
    // The cast is valid because BuildSoft registers this callback on a btSoftRigidDynamicsWorld.
    auto* soft = static_cast<btSoftRigidDynamicsWorld*>(world);
    btSoftBodyArray& list = soft->getSoftBodyArray();
    for (int i = 0; i < list.size(); ++i)
        for (int n = 0; n < list[i]->m_nodes.size(); ++n) {
            btSoftBody::Node& node = list[i]->m_nodes[n];
            node.m_x.setZ(0);
            node.m_v.setZ(0);
        }
}

// Builds the scene of RunOurs again with Bullet objects alone. The returned SoftWorld owns
// everything, including the shapes, which Bullet's bodies refer to but do not delete.
std::unique_ptr<SoftWorld> BuildSoft() {
    auto s = std::make_unique<SoftWorld>();
    s->config = std::make_unique<btSoftBodyRigidBodyCollisionConfiguration>();
    s->dispatcher = std::make_unique<btCollisionDispatcher>(s->config.get());
    s->broadphase = std::make_unique<btDbvtBroadphase>();
    s->solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    s->world = std::make_unique<btSoftRigidDynamicsWorld>(s->dispatcher.get(), s->broadphase.get(), s->solver.get(),
                                                          s->config.get());
    s->world->setGravity(btVector3(0, -9.81f, 0));
    s->world->getSolverInfo().m_numIterations = 10;
    // The last argument makes this a pre-tick callback. It runs before each internal substep, so
    // ten times per 0.02 s step when there are ten substeps.
    s->world->setInternalTickCallback(PinRopesToPlane, nullptr, true);
    s->info.m_dispatcher = s->dispatcher.get();
    s->info.m_broadphase = s->broadphase.get();
    // Soft bodies take their gravity from this struct, not from the world, so the value has to be
    // set in both places.
    s->info.m_gravity = btVector3(0, -9.81f, 0);
    // Initialize sets up the table of distance-field cells and so comes first. The voxel size is
    // set before the ropes exist, so no cell is built at another size.
    s->info.m_sparsesdf.Initialize();
    s->info.m_sparsesdf.setDefaultVoxelsz(0.05f);
    s->info.m_sparsesdf.Reset();

    // Adds a body to the world and keeps ownership in bodies. Mass 0 makes it static, with zero
    // inertia. There is no motion state, so the start pose goes in through the construction info.
    // The returned pointer stays valid when the vector grows, since the vector holds pointers.
    auto addBody = [&](btCollisionShape* shape, float mass, const btTransform& pose) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape, inertia);
        ci.m_startWorldTransform = pose;
        auto body = std::make_unique<btRigidBody>(ci);
        btRigidBody* raw = body.get();
        s->world->addRigidBody(raw);
        s->bodies.push_back(std::move(body));
        return raw;
    };
    for (const BoxSpec& b : Boxes()) {
        // btBoxShape takes half extents: the block's size (2, 1, 4) becomes (1, 0.5, 2).
        s->shapes.push_back(std::make_unique<btBoxShape>(ToBt(b.size * 0.5f)));
        addBody(s->shapes.back().get(), 0, btTransform(btQuaternion::getIdentity(), ToBt(b.centre)));
    }
    const auto& parts = StickFigureRig::Parts();
    for (int f = 0; f < 5; ++f) {
        Vec3 hips = FigureStart(f);
        Quat turn = Quat::AngleAxis(f % 2 ? 0.0f : -90.0f, Vec3::Forward());
        btQuaternion bq(turn.x, turn.y, turn.z, turn.w);
        std::vector<btRigidBody*> figure;
        for (const auto& p : parts) {
            btCollisionShape* shape;
            // Bullet's capsule length leaves out the two round caps. A part of height 1.0 and
            // radius 0.2 gets a core of 0.6, and one shorter than its two caps gets 0.
            float core = std::max(0.0f, p.height - 2 * p.radius);
            if (p.sphere)
                shape = new btSphereShape(p.radius);
            else if (p.direction == 0)
                shape = new btCapsuleShapeX(p.radius, core);
            else
                shape = new btCapsuleShape(p.radius, core);
            s->shapes.emplace_back(shape);
            // Part centres are relative to the hips, so they are turned with the figure and then
            // moved to its start.
            btRigidBody* rb = addBody(shape, p.mass, btTransform(bq, ToBt(hips + turn * p.centre)));
            // Motion along z and rotation about x and y are blocked, which keeps the figure in the
            // play plane.
            rb->setLinearFactor(btVector3(1, 1, 0));
            rb->setAngularFactor(btVector3(0, 0, 1));
            // Bullet could otherwise put a resting figure to sleep, and the later steps would then
            // cost less.
            rb->setActivationState(DISABLE_DEACTIVATION);
            figure.push_back(rb);
        }
        for (std::size_t i = 0; i < parts.size(); ++i) {
            // A part without a parent is the root of the figure and gets no joint. The others name
            // their parent, which the loop below turns into an index into both parts and figure.
            if (!parts[i].parent) continue;
            std::size_t parent = 0;
            for (std::size_t k = 0; k < parts.size(); ++k)
                if (std::string(parts[k].name) == parts[i].parent) parent = k;
            // The pivot is given in each body's own frame. Subtracting the centres is enough, with
            // no turn applied, because all parts of a figure start with the same rotation.
            Vec3 inChild = parts[i].jointPoint - parts[i].centre;
            Vec3 inParent = parts[i].jointPoint - parts[parent].centre;
            auto joint = std::make_unique<btPoint2PointConstraint>(*figure[i], *figure[parent], ToBt(inChild),
                                                                   ToBt(inParent));
            // The flag turns off collisions between the two linked bodies, which may overlap at
            // the joint.
            s->world->addConstraint(joint.get(), true);
            s->joints.push_back(std::move(joint));
        }
        s->figures.push_back(figure);
    }
    for (float x : kRopeX) {
        // CreateRope adds two end nodes to the given resolution, so 38 gives 40 nodes and 39
        // links. The flags 1 and 2 fix the first and the last node, which takes the place of the
        // anchors in RunOurs.
        btSoftBody* sb = btSoftBodyHelpers::CreateRope(s->info, btVector3(x - kSpan / 2, 0, 0),
                                                       btVector3(x + kSpan / 2, 0, 0), 38, 1 | 2);
        sb->m_cfg.piterations = 10;
        sb->m_cfg.kDP = 0.2f;
        sb->m_cfg.kDF = 0.5f;
        sb->m_cfg.kCHR = 1;
        sb->m_cfg.collisions = btSoftBody::fCollision::SDF_RS;
        sb->m_materials[0]->m_kLST = 1;
        sb->getCollisionShape()->setMargin(0.1f);
        // This scales the nodes' inverse masses. The fixed ends have an inverse mass of 0 and so
        // stay fixed.
        sb->setTotalMass(1);
        // Rest length 1.1 times the span; the first step must not take the current lengths.
        sb->updateLinkConstants();
        // Links were created at their straight length of 4 / 39, about 0.103, and become about
        // 0.113, the particle spacing in RunOurs. m_c1 caches the squared rest length for the
        // solver, so both must change together.
        for (int i = 0; i < sb->m_links.size(); ++i) {
            sb->m_links[i].m_rl *= 1.1f;
            sb->m_links[i].m_c1 = sb->m_links[i].m_rl * sb->m_links[i].m_rl;
        }
        // With the flag left set, the first step would measure the rest lengths again and undo the
        // slack. Clearing it also skips Bullet's own refresh of the link constants, which is why
        // they were updated by hand after mass and stiffness were set.
        sb->m_bUpdateRtCst = false;
        s->ropes.emplace_back(sb);
        s->world->addSoftBody(sb);
    }
    return s;
}

struct SoftResult {
    Samples step;
    int held = 0;
};

// Runs the soft-body scene with the step split into the given number of substeps, which must be at
// least 1. With 10 the fixed step is 0.002 s, with 1 it is the full 0.02 s.
SoftResult RunSoft(int substeps) {
    auto s = BuildSoft();
    SoftResult r;
    const float fixed = kDt / static_cast<float>(substeps);
    for (int i = 0; i < kSteps; ++i) {
        auto t0 = Clock::now();
        s->world->stepSimulation(kDt, substeps, fixed);
        r.step.values.push_back(Micros(t0, Clock::now()));
    }
    for (int i = 0; i < 4; ++i) {
        float ropeLow = 1e30f;
        for (int n = 0; n < s->ropes[static_cast<std::size_t>(i)]->m_nodes.size(); ++n)
            ropeLow = std::min(ropeLow, static_cast<float>(s->ropes[static_cast<std::size_t>(i)]->m_nodes[n].m_x.y()));
        float low = 1e30f;
        // The lowest point of a figure is the smallest lower edge among its parts' bounding boxes.
        // The rope side uses node positions, without the collision margin.
        for (btRigidBody* rb : s->figures[static_cast<std::size_t>(i)]) {
            btVector3 mn, mx;
            rb->getAabb(mn, mx);
            low = std::min(low, static_cast<float>(mn.y()));
        }
        if (low >= ropeLow) ++r.held;
    }
    return r;
}

// The benchmarks leave their latest results here for the report in main, which runs after them.
OursResult g_ours;
SoftResult g_soft, g_softOne;

void BM_OurRopesInThePhysicsStep(benchmark::State& state) {
    for (auto _ : state) {
        g_ours = RunOurs();
        // The reported time is the sum of the measured steps, converted from microseconds to
        // seconds. Building the scene and counting figures are left out.
        double total = 0;
        for (double us : g_ours.step.values) total += us;
        state.SetIterationTime(total * 1e-6);
    }
}

void BM_BulletSoftBodyRopes(benchmark::State& state) {
    const int substeps = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The samples are summed before r is moved into its global. One substep goes to g_softOne,
        // any other number to g_soft.
        SoftResult r = RunSoft(substeps);
        double total = 0;
        for (double us : r.step.values) total += us;
        state.SetIterationTime(total * 1e-6);
        (substeps == 1 ? g_softOne : g_soft) = std::move(r);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // One iteration is already a full run of 300 steps. Manual time makes the library use the
    // value passed to SetIterationTime.
    benchmark::RegisterBenchmark("OurRopesInThePhysicsStep/300steps", BM_OurRopesInThePhysicsStep)
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BulletSoftBodyRopes/300steps", BM_BulletSoftBodyRopes)
        ->Arg(10)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The totals are written out by hand (5 x 11 bodies, 5 x 10 joints), so they need changing
    // along with the scene.
    std::printf("\nScene: 5 figures (55 bodies, 50 joints), 4 ropes of 40 particles, 10 static boxes; %d steps of "
                "0.02 s from the drop\n",
                kSteps);
    std::printf("  ours: physics step with ropes  median %7.1f us   p95 %7.1f us   figures held %d/4\n",
                g_ours.step.Percentile(0.5), g_ours.step.Percentile(0.95), g_ours.held);
    // This median is taken over the rope times alone, so it need not come from the same step as
    // the median above.
    std::printf("        of which the rope solver  median %7.1f us   p95 %7.1f us\n", g_ours.rope.Percentile(0.5),
                g_ours.rope.Percentile(0.95));
    std::printf("  Bullet soft ropes, 10 substeps  median %7.1f us   p95 %7.1f us   figures held %d/4\n",
                g_soft.step.Percentile(0.5), g_soft.step.Percentile(0.95), g_soft.held);
    std::printf("  Bullet soft ropes, 1 substep    median %7.1f us   p95 %7.1f us   figures held %d/4\n",
                g_softOne.step.Percentile(0.5), g_softOne.step.Percentile(0.95), g_softOne.held);
    // Above 1 means that the soft bodies are slower. The lower bound keeps the division from being
    // by zero.
    std::printf("  soft (10 substeps) / ours, median: %.2f\n",
                g_soft.step.Percentile(0.5) / std::max(1e-9, g_ours.step.Percentile(0.5)));
    return 0;
}
