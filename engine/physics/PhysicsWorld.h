// PhysicsWorld: the process's 3D rigid-body world on Bullet. Rigidbody, Collider and Joint
// components register themselves with it while they are active and enabled; it steps in the
// frame loop's fixed step (FramePhase::FixedStep, Time::FixedDeltaTime()), writes body poses to
// their transforms, and delivers contact and trigger callbacks to the components of both objects
// in FramePhase::AfterFixedStep. World::Reset() brings it back to its defaults (gravity, layer
// matrix, ignored pairs, settings). Once every component has left a world that was reset or
// stepped, the next registration starts a fresh Bullet world, so a scene built after a reset, or
// after the previous scene (a level) has gone, simulates exactly as in a new process. The world is built in
// registration order, so the same scene gives the same result every run.
//
// Callbacks: enter once when a pair starts touching (or overlapping), stay every step while it
// does, exit once when it stops, when either collider is disabled or destroyed, or when the pair
// becomes ignored; exits caused by a collider leaving are delivered at once to the other side.
// A pair that never reported its enter never reports an exit.
//
// One fixed step, in order:
//   1. BeforeStep(dt) handlers (the rope solver steps here and may push bodies with impulses);
//   2. registrations, shapes, layers and moved transforms are brought into Bullet (kinematic
//      bodies follow their transforms; a dynamic body whose transform was moved is teleported);
//   3. one Bullet step of dt (no substeps);
//   4. dynamic bodies write their pose to their transforms;
//   5. AfterStep(dt) handlers;
//   6. contacts and trigger overlaps are compared with the previous step's and the enter, stay
//      and exit callbacks are queued; they are delivered in the AfterFixedStep phase.
//
// Pair rules: a pair is considered when the two colliders' layers collide in the layer matrix,
// the pair is not ignored, they do not belong to the same body, and at least one side has a
// rigid body (a contact pair needs at least one non-kinematic body).
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/physics/LayerMask.h"

class btDiscreteDynamicsWorld;

namespace Engine {

class Collider;
class Rigidbody;
class Joint;
class Transform;

// Whether a query reports trigger colliders.
enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

struct RaycastHit {
    Vec3 point;
    Vec3 normal;
    float distance = 0;
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;  // the collider's attached body, or null
    Transform* transform = nullptr;  // the collider's transform
};

class PhysicsWorld {
public:
    static constexpr float Infinity = std::numeric_limits<float>::infinity();

    // The world of the process (created on first use).
    static PhysicsWorld& Instance();
    // The world if it exists and has not been shut down, else null (for destructors).
    static PhysicsWorld* Existing();

    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // --- settings -----------------------------------------------------------------------------
    Vec3 Gravity() const;
    void SetGravity(Vec3 gravity);  // default (0, -9.81, 0)
    int SolverIterations() const;
    void SetSolverIterations(int iterations);  // default 10
    // Whether the solver leaves out the joint rows that can move neither body, such as the row
    // holding a joint together across the plane that both its bodies are frozen in (default
    // true). Solving them only adds zeros to the bodies' velocities: the results are the same to
    // the bit either way.
    bool SkipsIdleJointRows() const;
    void SetSkipsIdleJointRows(bool skip);
    struct JointRowCounts {
        long solved = 0;  // rows the solver iterated over
        long idle = 0;    // rows left out as idle
    };
    // Joint rows of every step since the last World::Reset.
    JointRowCounts JointRows() const;
    // Whether queries report triggers when they pass QueryTriggerInteraction::UseGlobal.
    bool QueriesHitTriggers() const;
    void SetQueriesHitTriggers(bool hit);  // default true
    // Whether the frame loop steps the world (default true); tests and benchmarks may step by hand.
    bool AutoSimulation() const;
    void SetAutoSimulation(bool on);

    // --- layers and pairs ---------------------------------------------------------------------
    // The symmetric 32×32 layer collision matrix; every pair collides by default.
    void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;
    // Layers that collide with `layer`.
    LayerMask LayerCollisionMask(int layer) const;
    // Stops (or restores) contacts and trigger reports between two colliders.
    void IgnoreCollision(Collider& a, Collider& b, bool ignore = true);
    bool GetIgnoreCollision(const Collider& a, const Collider& b) const;

    // --- stepping -----------------------------------------------------------------------------
    // One fixed step of `dt` seconds (the frame loop calls this with Time::FixedDeltaTime()).
    void Step(float dt);
    // Brings registrations and moved transforms into Bullet without stepping (queries do this).
    void SyncTransforms();
    // Delivers the callbacks queued by the last steps (the frame loop calls this after the step).
    void DeliverCallbacks();
    // Raised at the start and at the end of every step, with the step length.
    Event<float>& BeforeStep();
    Event<float>& AfterStep();
    long StepCount() const;

    // --- queries ------------------------------------------------------------------------------
    // Nearest collider hit by the ray within maxDistance on the mask; `direction` need not be
    // unit length (a zero direction hits nothing).
    bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance = Infinity,
                 LayerMask layerMask = LayerMask::DefaultRaycastLayers,
                 QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Every hit along the ray, nearest first.
    std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 direction, float maxDistance = Infinity,
                                       LayerMask layerMask = LayerMask::DefaultRaycastLayers,
                                       QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Every collider on the mask that touches or lies inside the sphere (exact shapes).
    std::vector<Collider*> OverlapSphere(Vec3 centre, float radius, LayerMask layerMask = LayerMask::Everything,
                                         QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    bool CheckSphere(Vec3 centre, float radius, LayerMask layerMask = LayerMask::Everything,
                     QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // --- registry (for the rope solver, renderers and tools) ----------------------------------
    // Active, enabled colliders, bodies and joints, in registration order.
    const std::vector<Collider*>& Colliders() const;
    const std::vector<Rigidbody*>& Rigidbodies() const;
    const std::vector<Joint*>& Joints() const;
    // The Bullet world itself (benchmarks, diagnostics); do not add objects to it behind our back.
    btDiscreteDynamicsWorld& BulletWorld();

    // Back to the defaults: settings, layer matrix, ignored pairs, queued callbacks. Components
    // stay registered. World::Reset() calls this.
    void ResetSettings();
    // Asks for a new Bullet world at the start of the next step, built from the components
    // registered then, in registration order. Bullet's broadphase otherwise keeps its pair pool
    // and tree counters from everything it ever held, so contact order would depend on what the
    // world simulated before; the game asks for this whenever a level is created, so a level
    // plays the same whatever was played before it. Bodies keep their poses, velocities and
    // pending forces, joints their rest poses, and contacts in progress go on without a new
    // enter.
    void RequestFreshWorld();
    bool FreshWorldRequested() const;

    // Internal: components register and report changes here.
    void Register(Collider& c);
    void Unregister(Collider& c);
    void Register(Rigidbody& rb);
    void Unregister(Rigidbody& rb);
    void Register(Joint& j);
    void Unregister(Joint& j);
    void MarkDirty(Collider& c);
    void MarkDirty(Rigidbody& rb);
    void MarkDirty(Joint& j);
    struct Impl;
    Impl& GetImpl() { return *_impl; }

private:
    std::unique_ptr<Impl> _impl;
};

// The usual static facade over PhysicsWorld::Instance().
namespace Physics {
inline constexpr float Infinity = PhysicsWorld::Infinity;
Vec3 Gravity();
void SetGravity(Vec3 gravity);
bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance = Infinity,
             LayerMask layerMask = LayerMask::DefaultRaycastLayers,
             QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
bool Raycast(Vec3 origin, Vec3 direction, float maxDistance = Infinity,
             LayerMask layerMask = LayerMask::DefaultRaycastLayers,
             QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 direction, float maxDistance = Infinity,
                                   LayerMask layerMask = LayerMask::DefaultRaycastLayers,
                                   QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
std::vector<Collider*> OverlapSphere(Vec3 centre, float radius, LayerMask layerMask = LayerMask::Everything,
                                     QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
bool CheckSphere(Vec3 centre, float radius, LayerMask layerMask = LayerMask::Everything,
                 QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
void IgnoreCollision(Collider& a, Collider& b, bool ignore = true);
bool GetIgnoreCollision(const Collider& a, const Collider& b);
void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
bool GetIgnoreLayerCollision(int layer1, int layer2);
void SyncTransforms();
}  // namespace Physics

}  // namespace Engine
