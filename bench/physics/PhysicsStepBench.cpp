// Cost of one 0.02 s fixed physics step for a level-sized scene: 5 stick figures (11 bodies and
// 10 joints each), 4 ropes of about 40 particles and 10 static colliders.
//
//   Ours  PhysicsWorld::Step + DeliverCallbacks: transform sync, the rope solver (hooked on
//         the step), Bullet, pose write-back, contact and trigger bookkeeping and callbacks.
//   Bare  the same Bullet bodies, constraints and static objects cloned into a bare
//         btDiscreteDynamicsWorld with the same settings and the same closed-form capsule
//         contacts, stepped with stepSimulation(0.02, 0), and the same rope solver stepped
//         against those bodies directly. ours / bare is the physics layer's own cost (goal
//         <= 1.05).
//   Bare, generic narrowphase  the same bare world with Bullet's stock dispatcher (GJK/EPA for
//         capsule pairs): what the closed-form contacts save.
//
// Every 150 steps the figures and ropes go back to their starting poses so the scene keeps
// moving (the steps right after a reset are left out of the figures). Both runs start from the
// same state. Prints median and 95th percentile per step and the ratios.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/support/Samples.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/physics/CapsuleCollisionAlgorithm.h"
#include "engine/physics/Physics.h"
#include "tests/support/StickFigureRig.h"
#ifdef TW_BENCH_WITH_ROPES
#include "engine/rope/Rope.h"
#include "engine/rope/RopeSolver.h"
#endif

using namespace Engine;
using TestSupport::StickFigureRig;

namespace {

// The program builds one scene, clones its Bullet state into two bare worlds before anything has
// stepped, then times the three worlds in turn and prints their step costs and ratios. BuildScene
// records the starting poses that the reset functions later restore, and Run drives each benchmark
// by alternating untimed resets with timed steps. The benchmark functions take no arguments of
// their own, so the scene, the clones and the sample lists reach them through globals that main
// fills before the run. All three benchmarks move the same rope solver, so each one has to begin
// with a reset. The clones borrow the collision shapes of the engine's world and must be destroyed
// before it.
constexpr float kDt = 0.02f;
constexpr int kCycle = 150;      // steps between resets
constexpr int kSettleSkip = 1;   // steps after a reset left out of the figures

btVector3 ToBt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

// The scene is described by pointers into objects made through World, so it is usable until
// World::Reset. The counts feed the printed report.
struct BenchScene {
    std::vector<StickFigureRig> rigs;
    // Holds the figures' bodies; the static boxes and posts are not listed because nothing moves
    // them.
    std::vector<std::pair<Transform*, std::pair<Vec3, Quat>>> start;  // every part's starting pose
#ifdef TW_BENCH_WITH_ROPES
    std::vector<RopeSolver*> solvers;
    // Each entry pairs a particle's index in the solver with its position, so a reset can write it
    // straight back.
    std::vector<std::pair<int, Vec3>> particles;  // starting particle positions
    RopeSolver* solver = nullptr;
#endif
    // Zero also makes the report label its rows as a run without ropes.
    int ropes = 0;
    int ropeParticles = 0;
    int statics = 0;
};

// Creates the objects in the current World. The four boxes and six posts pass through the two
// lambdas, which count them, giving the ten static colliders of the report.
BenchScene BuildScene() {
    BenchScene s;
    auto box = [&](const char* name, Vec3 pos, Vec3 size) {
        SceneObject* o = World::CreateObject(name);
        o->GetTransform().SetPosition(pos);
        o->AddComponent<BoxCollider>()->SetSize(size);
        ++s.statics;
        return o;
    };
    auto post = [&](const char* name, Vec3 pos) {
        SceneObject* o = World::CreateObject(name);
        o->GetTransform().SetPosition(pos);
        o->AddComponent<SphereCollider>()->SetRadius(0.15f);
        ++s.statics;
        return o;
    };
    box("Ground", {0, -0.5f, 0}, {44, 1, 4});
    box("WallL", {-13, 6, 0}, {1, 12, 4});
    box("WallR", {13, 6, 0}, {1, 12, 4});
    box("Block", {0, 1, 0}, {1.5f, 2, 4});
    // Six rope posts; four ropes run between neighbouring posts under figures 1..4.
    const float postX[6] = {-10, -6, -2, 2, 6, 10};
    std::vector<SceneObject*> postObjects;
    for (float x : postX) postObjects.push_back(post("Post", {x, 3, 0}));
    // The pair from post 2 to post 3 is left out because the block stands in that gap, at x = 0.
    // The four ropes are centred at x = -8, -4, 4 and 8, straight below figures 1 to 4.
    std::vector<std::pair<SceneObject*, SceneObject*>> posts = {{postObjects[0], postObjects[1]},
                                                                {postObjects[1], postObjects[2]},
                                                                {postObjects[3], postObjects[4]},
                                                                {postObjects[4], postObjects[5]}};

    // Figures: one over the block, four over the ropes, at different heights and angles.
    const Vec3 at[5] = {{0, 5, 0}, {-8, 6, 0}, {-4, 7.5f, 0}, {4, 9, 0}, {8, 6.5f, 0}};
    const float tilt[5] = {0, -90, 30, -60, 90};
    for (int i = 0; i < 5; ++i) {
        StickFigureRig rig = StickFigureRig::Create(at[i], "Figure" + std::to_string(i));
        // The tilt is applied before the poses are read below, so a reset brings back the tilted
        // figure and not the one Create returned.
        rig.root->GetTransform().SetRotation(Quat::AngleAxis(tilt[i], Vec3::Forward()));
        for (Rigidbody* rb : rig.bodies)
            s.start.push_back({&rb->GetTransform(), {rb->GetTransform().Position(), rb->GetTransform().Rotation()}});
        s.rigs.push_back(rig);
    }
#ifdef TW_BENCH_WITH_ROPES
    SceneObject* solverObject = World::CreateObject("Solver");
    s.solver = solverObject->AddComponent<RopeSolver>();
    for (auto& [a, b] : posts) {
        SceneObject* r = World::CreateObject("Rope", &solverObject->GetTransform());
        // The batch lives to the end of the loop body, so it spans adding the Rope, setting its
        // template and setting both attachments. Moving any of these out of the body would take it
        // out of the batch.
        World::ActivationBatch batch;
        auto* rope = r->AddComponent<Rope>();
        RopeTemplate t;
        // The posts are 4 apart, so the rope is 4.4 long and hangs with 10% slack. Spacing is 4.4
        // / 39, about 0.113, which makes 39 segments and so about 40 particles.
        t.length = 4.0f * 1.1f;
        t.particleSpacing = t.length / 39.0f;
        rope->SetTemplate(t);
        rope->SetStartAttachment(&a->GetTransform());
        rope->SetEndAttachment(&b->GetTransform());
        ++s.ropes;
    }
    // Runs after every rope's batch has ended, and stores the particle positions as they are
    // before the first step.
    for (Rope* rope : s.solver->Ropes()) {
        for (int p : rope->Particles()) s.particles.push_back({p, s.solver->Position(p)});
        s.ropeParticles += static_cast<int>(rope->Particles().size());
    }
#endif
    return s;
}

// --- the bare Bullet world ----------------------------------------------------------------

struct Bare {
    // Members are destroyed in reverse order of declaration: constraints and objects first, then
    // the world, then the solver, broadphase, dispatcher and configuration it points to. Keep this
    // order when adding members.
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    // Owns the cloned objects but not their shapes, which still belong to the engine's world.
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<std::unique_ptr<btTypedConstraint>> constraints;
    // Plain pointers to those entries of objects that are rigid bodies. startPoses runs parallel
    // to it: entry i is the pose that ResetBare gives to body i.
    std::vector<btRigidBody*> bodies;
    std::vector<btTransform> startPoses;
    Vec3 gravity;

    // Runs while all members are still alive. Constraints go first because each one is registered
    // with its two bodies, and the objects leave the world before their owners delete them.
    ~Bare() {
        for (auto& c : constraints) world->removeConstraint(c.get());
        for (auto& o : objects) world->removeCollisionObject(o.get());
    }
};

// Clones every object and joint of our Bullet world into a bare one with the same settings.
std::unique_ptr<Bare> CloneBare(PhysicsWorld& ours, bool closedForm) {
    // Brings the Bullet poses up to date with the scene's transforms first, since everything below
    // copies from Bullet.
    ours.SyncTransforms();
    btDiscreteDynamicsWorld& src = ours.BulletWorld();
    auto b = std::make_unique<Bare>();
    b->config = std::make_unique<btDefaultCollisionConfiguration>();
    b->dispatcher = std::make_unique<btCollisionDispatcher>(b->config.get());
    // This is the one difference between the two clones, so the ratio of their times isolates the
    // cost of the contact algorithms. It is done before any object is added, so no pair exists
    // yet.
    if (closedForm) RegisterClosedFormContacts(*b->dispatcher);
    b->broadphase = std::make_unique<btDbvtBroadphase>();
    b->solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    b->world = std::make_unique<btDiscreteDynamicsWorld>(b->dispatcher.get(), b->broadphase.get(), b->solver.get(),
                                                         b->config.get());
    b->world->setGravity(src.getGravity());
    // getSolverInfo returns a reference, so this assignment copies the whole settings block,
    // iteration count included.
    b->world->getSolverInfo() = src.getSolverInfo();
    // Bullet then refreshes bounds each step for active objects only. ResetBare therefore has to
    // update the bounds of the bodies it moves.
    b->world->setForceUpdateAllAabbs(false);
    b->gravity = FromBt(src.getGravity());
    // Maps each source body to its clone, so that the joints can be attached to the clones
    // afterwards.
    std::unordered_map<const btCollisionObject*, btRigidBody*> map;
    auto& objs = src.getCollisionObjectArray();
    for (int i = 0; i < objs.size(); ++i) {
        const btCollisionObject* o = objs[i];
        if (const btRigidBody* rb = btRigidBody::upcast(o)) {
            btVector3 inertia = rb->getInvInertiaDiagLocal();
            // Bullet stores inverses, while the construction info wants the plain values. An
            // inverse of 4 becomes 0.25, and an inverse of 0, meaning the axis cannot turn, stays
            // 0 instead of dividing by zero. The mass below follows the same rule, with 0 for a
            // body that cannot move.
            for (int k = 0; k < 3; ++k) inertia[k] = inertia[k] > 0 ? 1 / inertia[k] : 0;
            float mass = rb->getInvMass() > 0 ? 1 / rb->getInvMass() : 0;
            // The shape is shared with the source body, not copied, so the clone must not outlive
            // it.
            btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, const_cast<btCollisionShape*>(rb->getCollisionShape()),
                                                          inertia);
            auto* copy = new btRigidBody(info);
            // The info carries no motion state and no start transform, so the new body sits at the
            // identity pose until this is set.
            copy->setWorldTransform(rb->getWorldTransform());
            copy->setInterpolationWorldTransform(rb->getWorldTransform());
            copy->setCollisionFlags(rb->getCollisionFlags());
            copy->setFlags(rb->getFlags());
            copy->setDamping(rb->getLinearDamping(), rb->getAngularDamping());
            copy->setLinearFactor(rb->getLinearFactor());
            copy->setAngularFactor(rb->getAngularFactor());
            copy->setSleepingThresholds(rb->getLinearSleepingThreshold(), rb->getAngularSleepingThreshold());
            copy->setCcdMotionThreshold(rb->getCcdMotionThreshold());
            copy->setCcdSweptSphereRadius(rb->getCcdSweptSphereRadius());
            copy->setFriction(rb->getFriction());
            copy->setRestitution(rb->getRestitution());
            // The groups and masks come from the source's broadphase entry, so the same pairs are
            // filtered out in both worlds.
            b->world->addRigidBody(copy, o->getBroadphaseHandle()->m_collisionFilterGroup,
                                   o->getBroadphaseHandle()->m_collisionFilterMask);
            // Has to follow addRigidBody, which can overwrite a moving body's gravity with the
            // world's. Set earlier, a body with its own gravity would lose it.
            copy->setGravity(rb->getGravity());
            b->objects.emplace_back(copy);
            b->bodies.push_back(copy);
            b->startPoses.push_back(rb->getWorldTransform());
            map[o] = copy;
        } else {
            // Objects that are not rigid bodies stay out of bodies and startPoses, since a reset
            // has nothing to restore for them.
            auto* copy = new btCollisionObject();
            copy->setCollisionShape(const_cast<btCollisionShape*>(o->getCollisionShape()));
            copy->setWorldTransform(o->getWorldTransform());
            copy->setCollisionFlags(o->getCollisionFlags());
            b->world->addCollisionObject(copy, o->getBroadphaseHandle()->m_collisionFilterGroup,
                                         o->getBroadphaseHandle()->m_collisionFilterMask);
            b->objects.emplace_back(copy);
        }
    }
    for (int i = 0; i < src.getNumConstraints(); ++i) {
        // Joints of any other type are passed over, and GatherBare relies on this when it casts
        // the constraints back.
        auto* c = dynamic_cast<btGeneric6DofSpring2Constraint*>(src.getConstraint(i));
        if (!c) continue;
        // A joint to the world has Bullet's shared fixed body on its A side. That body is not in
        // the source world's object list, so it has no clone and is used directly.
        btRigidBody* a = map.count(&c->getRigidBodyA()) ? map[&c->getRigidBodyA()] : &btTypedConstraint::getFixedBody();
        btRigidBody* bb = map[&c->getRigidBodyB()];
        auto* copy = new btGeneric6DofSpring2Constraint(*a, *bb, c->getFrameOffsetA(), c->getFrameOffsetB(), RO_XYZ);
        btVector3 lo, hi;
        c->getLinearLowerLimit(lo);
        c->getLinearUpperLimit(hi);
        copy->setLinearLowerLimit(lo);
        copy->setLinearUpperLimit(hi);
        c->getAngularLowerLimit(lo);
        c->getAngularUpperLimit(hi);
        copy->setAngularLowerLimit(lo);
        copy->setAngularUpperLimit(hi);
        // The true flag turns off collisions between the two jointed bodies.
        b->world->addConstraint(copy, true);
        b->constraints.emplace_back(copy);
    }
    return b;
}

#ifdef TW_BENCH_WITH_ROPES
// The ropes' view of the bare world's bodies (as the rope system builds it for ours).
void GatherBare(Bare& bare, RopeColliderSet& out) {
    // The set is reused from step to step, so the last step's contents go first. Entry 0 then
    // stands for everything that does not move, and real bodies are numbered from 1.
    out.Clear();
    out.bodies.push_back(RopeBody{});
    std::unordered_map<const btRigidBody*, int> bodyIndex;
    // Adds one shape, placed in the frame of the body it belongs to. Static shapes use body 0 and
    // pass their world transform; shapes of rigid bodies pass the identity, as they are centred on
    // their body.
    auto addShape = [&](const btCollisionShape* shape, const btTransform& local, int body) {
        RopeShape s;
        s.body = body;
        s.handle = shape;
        Vec3 c = FromBt(local.getOrigin());
        btQuaternion q = local.getRotation();
        Quat rot{q.x(), q.y(), q.z(), q.w()};
        switch (shape->getShapeType()) {
            case SPHERE_SHAPE_PROXYTYPE:
                s.type = RopeShapeType::Sphere;
                s.center = c;
                s.radius = static_cast<const btSphereShape*>(shape)->getRadius();
                break;
            case CAPSULE_SHAPE_PROXYTYPE: {
                auto* cap = static_cast<const btCapsuleShape*>(shape);
                Vec3 axis{};
                // The half height covers the straight part without the round caps. With a half
                // height of 0.2 and up axis 1, the segment ends lie 0.2 either side of the centre
                // along the rotated Y axis, and the radius is stored separately.
                axis[cap->getUpAxis()] = cap->getHalfHeight();
                s.type = RopeShapeType::Capsule;
                s.center = c - rot * axis;
                s.center2 = c + rot * axis;
                s.radius = cap->getRadius();
                break;
            }
            case BOX_SHAPE_PROXYTYPE:
                s.type = RopeShapeType::Box;
                s.center = c;
                s.rotation = rot;
                // Bullet keeps a box's extents reduced by its collision margin; this call adds the
                // margin back and gives the full half size.
                s.halfExtents = FromBt(static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin());
                break;
            // Returns before the push, so a shape of another type is not seen by the ropes at all.
            default: return;
        }
        out.shapes.push_back(s);
    };
    for (auto& o : bare.objects) {
        btRigidBody* rb = btRigidBody::upcast(o.get());
        if (!rb) {
            addShape(o->getCollisionShape(), o->getWorldTransform(), 0);
            continue;
        }
        RopeBody b;
        b.handle = rb;
        b.position = FromBt(rb->getCenterOfMassPosition());
        btQuaternion q = rb->getOrientation();
        b.rotation = {q.x(), q.y(), q.z(), q.w()};
        b.velocity = FromBt(rb->getLinearVelocity());
        b.angularVelocity = FromBt(rb->getAngularVelocity());
        // A static, kinematic or sleeping body gets inverse mass 0 and keeps the default inverse
        // inertia. BareStep applies no rope impulse to such a body.
        bool moves = !rb->isStaticOrKinematicObject() && rb->isActive();
        b.inverseMass = moves ? rb->getInvMass() : 0;
        b.linearFactor = FromBt(rb->getLinearFactor());
        b.angularFactor = FromBt(rb->getAngularFactor());
        b.gravity = FromBt(rb->getGravity());
        if (moves) {
            const btMatrix3x3& m = rb->getInvInertiaTensorWorld();
            // Copies the rows of the world-space inverse inertia, which changes as the body turns
            // and so is read anew each step.
            for (int i = 0; i < 3; ++i) b.inverseInertia[i] = {m[i].x(), m[i].y(), m[i].z()};
        }
        out.bodies.push_back(b);
        const int index = static_cast<int>(out.bodies.size()) - 1;
        bodyIndex[rb] = index;
        addShape(rb->getCollisionShape(), btTransform::getIdentity(), index);
    }
    // Joints between two bodies hold them together through the rope substeps, as ours do: the
    // joint point is the jointed body's anchor (Bullet's B side; A is the connected body), given
    // as an offset from each body's centre.
    for (auto& c : bare.constraints) {
        auto self = bodyIndex.find(&c->getRigidBodyB());
        auto other = bodyIndex.find(&c->getRigidBodyA());
        // The shared fixed body is never entered in bodyIndex, so joints to the world give no
        // link.
        if (self == bodyIndex.end() || other == bodyIndex.end()) continue;
        auto* dof = static_cast<btGeneric6DofSpring2Constraint*>(c.get());
        // One world point, taken from the B side, serves both offsets. If the joint has drifted
        // apart, the offsets still meet at that point. With the point at height 5 and the centres
        // at 5.2 and 4.9, the vertical offsets are -0.2 and 0.1.
        const Vec3 point = FromBt(c->getRigidBodyB().getCenterOfMassTransform() * dof->getFrameOffsetB().getOrigin());
        RopeBodyLink link;
        link.bodyA = self->second;
        link.bodyB = other->second;
        link.offsetA = point - out.bodies[static_cast<std::size_t>(self->second)].position;
        link.offsetB = point - out.bodies[static_cast<std::size_t>(other->second)].position;
        out.links.push_back(link);
    }
}
#endif

// --- running --------------------------------------------------------------------------------

using Bench::Samples;  // microseconds

// Points to a local of main, which sets it before the benchmarks run.
BenchScene* g_scene = nullptr;
std::unique_ptr<Bare> g_bare, g_generic;
// Run appends to these and nothing clears them, so repeated runs of one benchmark add up in the
// same list.
Samples g_ours, g_bareSamples, g_genericSamples;

// Puts the figures back through the engine's own components. Velocities are cleared as well, or
// the figures would start a cycle with the motion of the last one, and WakeUp covers bodies that
// have gone to sleep.
void ResetOurs(BenchScene& s) {
    for (auto& [t, pose] : s.start) t->SetPositionAndRotation(pose.first, pose.second);
    for (auto& rig : s.rigs)
        for (Rigidbody* rb : rig.bodies) {
            rb->SetVelocity({});
            rb->SetAngularVelocity({});
            rb->WakeUp();
        }
#ifdef TW_BENCH_WITH_ROPES
    for (auto& [p, pos] : s.particles) s.solver->SetParticlePosition(p, pos);
#endif
}

// Does for a clone what ResetOurs does for the engine's world, but writes to Bullet directly. The
// rope particles belong to the solver shared by all runs, so they are put back here too.
void ResetBare(BenchScene& s, Bare& b) {
    for (std::size_t i = 0; i < b.bodies.size(); ++i) {
        btRigidBody* rb = b.bodies[i];
        rb->setWorldTransform(b.startPoses[i]);
        rb->setInterpolationWorldTransform(b.startPoses[i]);
        rb->setLinearVelocity(btVector3(0, 0, 0));
        rb->setAngularVelocity(btVector3(0, 0, 0));
        // The true argument forces activation, so a sleeping body takes part in the next step.
        // Static and kinematic bodies are left as they are.
        if (!rb->isStaticOrKinematicObject()) rb->activate(true);
        // The body has just jumped to another place, so its broadphase bounds are brought along at
        // once.
        b.world->updateSingleAabb(rb);
    }
#ifdef TW_BENCH_WITH_ROPES
    for (auto& [p, pos] : s.particles) s.solver->SetParticlePosition(p, pos);
#else
    (void)s;
#endif
}

// Ropes go first and Bullet second, so the impulses the ropes give are integrated within the same
// step. Gathering the colliders is part of the timed work.
void BareStep(Bare& b) {
#ifdef TW_BENCH_WITH_ROPES
    // Static, so the same set object serves every call and both clones.
    static RopeColliderSet set;
    GatherBare(b, set);
    for (RopeSolver* solver : RopeSolver::ActiveSolvers()) {
        solver->Step(kDt, &set);
        for (RopeBody& rb : set.bodies) {
            // Entry 0 has no handle, and a body with inverse mass 0 cannot take an impulse.
            if (!rb.handle || rb.inverseMass <= 0) continue;
            auto* body = static_cast<btRigidBody*>(const_cast<void*>(rb.handle));
            if (rb.linearImpulse.SqrLength() > 0) body->applyCentralImpulse(ToBt(rb.linearImpulse));
            if (rb.angularImpulse.SqrLength() > 0) body->applyTorqueImpulse(ToBt(rb.angularImpulse));
            // Cleared once applied, so that a further solver working on the same set does not have
            // its bodies pushed twice by this one's impulses.
            rb.linearImpulse = rb.angularImpulse = Vec3::Zero();
        }
    }
#endif
    // With zero as the maximum number of substeps, Bullet takes exactly one step of the given
    // length, with no leftover time carried over and no interpolation.
    b.world->stepSimulation(kDt, 0, kDt);
}

// The thread's CPU time (us).
double CpuMicros() { return Bench::ThreadCpuSeconds() * 1e6; }

// Resets before the first step and again at steps 150, 300 and so on, outside the two clock reads.
// The first step of each cycle is timed but not kept: 3000 iterations give 20 cycles of 149
// samples, 2980 in all.
template <typename Reset, typename Step>
void Run(benchmark::State& state, Samples& samples, Reset reset, Step step) {
    long i = 0;
    reset();
    for (auto _ : state) {
        if (i > 0 && i % kCycle == 0) reset();
        // Thread CPU time leaves out periods when the thread is not scheduled, but also work done
        // on other threads.
        const double t0 = CpuMicros();
        step();
        const double us = CpuMicros() - t0;
        // The library expects seconds, and UseManualTime makes it report this value, so resets
        // stay out of its figures too.
        state.SetIterationTime(us * 1e-6);
        if (i % kCycle >= kSettleSkip) samples.values.push_back(us);
        ++i;
    }
}

void BM_BareBulletStep(benchmark::State& state) {
    Run(state, g_bareSamples, [] { ResetBare(*g_scene, *g_bare); }, [] { BareStep(*g_bare); });
}

void BM_BareBulletGenericNarrowphaseStep(benchmark::State& state) {
    Run(state, g_genericSamples, [] { ResetBare(*g_scene, *g_generic); }, [] { BareStep(*g_generic); });
}

// Callbacks are delivered inside the timed step, so their cost counts towards the engine's side of
// the ratio.
void BM_OurPhysicsStep(benchmark::State& state) {
    auto& world = PhysicsWorld::Instance();
    Run(state, g_ours, [] { ResetOurs(*g_scene); }, [&world] {
        world.Step(kDt);
        world.DeliverCallbacks();
    });
}

}  // namespace

int main(int argc, char** argv) {
    // --rigid-only: leave the ropes out (the rigid bodies, joints and colliders alone).
    bool rigidOnly = false;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--rigid-only") {
            rigidOnly = true;
            // Closes the gap so the benchmark library does not see the option. With three
            // arguments and the option at index 1, the argument at index 2 moves to 1 and argc
            // becomes 2.
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            break;
        }
    benchmark::Initialize(&argc, argv);
    auto& world = PhysicsWorld::Instance();
    // Set before the scene is built, so that the physics steps come from the benchmark's own
    // calls.
    world.SetAutoSimulation(false);
    BenchScene scene = BuildScene();
#ifdef TW_BENCH_WITH_ROPES
    if (rigidOnly) {
        // The ropes are built and then switched off, so the rest of the scene is the same with and
        // without the option. Zeroing the counts changes the labels of the report.
        scene.solver->SetEnabled(false);
        scene.ropes = scene.ropeParticles = 0;
    }
#endif
    g_scene = &scene;
    // Both clones are made before any step, so their start poses match the ones BuildScene
    // recorded.
    g_bare = CloneBare(world, true);
    g_generic = CloneBare(world, false);

    // 20 cycles of 150 steps, 3000 in all. The fixed count keeps the library from choosing a
    // different one for each benchmark.
    const int steps = kCycle * 20;
    benchmark::RegisterBenchmark("BareBulletStep", BM_BareBulletStep)->Iterations(steps)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BareBulletGenericNarrowphaseStep", BM_BareBulletGenericNarrowphaseStep)
        ->Iterations(steps)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("OurPhysicsStep", BM_OurPhysicsStep)->Iterations(steps)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    int bodies = 0;
    // Five figures of 11 bodies give 55. The joint count printed below is worked out as 10 per
    // figure, not counted from the rigs.
    for (auto& r : scene.rigs) bodies += static_cast<int>(r.bodies.size());
    std::printf("\nScene: %zu figures (%d bodies, %d joints), %d ropes (%d particles), %d static colliders%s\n",
                scene.rigs.size(), bodies, static_cast<int>(scene.rigs.size()) * 10, scene.ropes, scene.ropeParticles,
                scene.statics, scene.ropes ? "" : " [ropes left out: rigid part only]");
    std::printf("One 0.02 s fixed step, CPU time, %zu samples each:\n", g_ours.values.size());
    std::printf("  ours (physics layer%s): median %7.1f us   p95 %7.1f us\n", scene.ropes ? " + ropes" : "",
                g_ours.Percentile(0.5), g_ours.Percentile(0.95));
    std::printf("  bare Bullet%s:          median %7.1f us   p95 %7.1f us\n", scene.ropes ? " + ropes" : "       ",
                g_bareSamples.Percentile(0.5), g_bareSamples.Percentile(0.95));
    std::printf("  bare, generic narrowphase: median %7.1f us   p95 %7.1f us\n", g_genericSamples.Percentile(0.5),
                g_genericSamples.Percentile(0.95));
    // A benchmark filter on the command line can leave a list empty, and the ratios need all
    // three. A median of 105 us against 100 us for the bare world gives 1.05, just at the goal.
    if (!g_ours.values.empty() && !g_bareSamples.values.empty() && !g_genericSamples.values.empty()) {
        std::printf("  ratio ours / bare (median): %.2f   (goal <= 1.05)\n",
                    g_ours.Percentile(0.5) / g_bareSamples.Percentile(0.5));
        // A value below 1 means that the closed-form contacts make the step cheaper.
        std::printf("  ratio bare / bare with the generic narrowphase (median): %.2f\n",
                    g_bareSamples.Percentile(0.5) / g_genericSamples.Percentile(0.5));
    }
    // The clones go first because their objects still point to shapes owned by the scene that
    // World::Reset clears away.
    g_bare.reset();
    g_generic.reset();
    World::Reset();
    return 0;
}
