// Internal: the Bullet side of PhysicsWorld. Only the physics folder includes this header.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <map>
#include <unordered_set>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/physics/Collision.h"
#include "engine/physics/DynamicsWorld.h"
#include "engine/physics/PhysicsWorld.h"

namespace Engine {

class Collider;
class Rigidbody;
class Joint;

// User index of a Bullet collision object: what its user pointer is.
enum : int { kNativeBody = 1, kNativeCollider = 2 };

// Between our vectors and rotations and Bullet's.
inline btVector3 ToBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

struct PhysicsWorld::Impl {
    explicit Impl(PhysicsWorld& owner);
    ~Impl();

    // Finds the nearest registered body on the collider's object or its ancestors.
    static Rigidbody* FindBody(const Collider& c);
    // Collider of a collision object (and compound child index), or null.
    static Collider* ColliderOf(const btCollisionObject* o, int childIndex);
    static Rigidbody* BodyOf(const btCollisionObject* o);

    void Forget(Collider& c);  // a collider is being deleted
    void Rebind();             // applies registrations and shape changes
    void Sync();               // Rebind + layers + moved transforms
    void Step(float dt);
    void WriteBack();
    void GatherContacts();
    void Deliver();
    void ResetSettings();
    void CreateBulletWorld();
    // Tears every Bullet object down and builds them again in a new world. The one way a new
    // world is made once the first exists: asked for (RequestFreshWorld), or by a registration
    // into a world that has been stepped and then emptied, or by a reset; it happens at the
    // next step, before anything is simulated.
    void RebuildBulletWorld();
    bool rebuildRequested = false;
    // The Bullet world carries history (the broadphase's pair pool and tree) once stepped.
    bool stepped = false;
    // Asks for a new world when the registry is empty and the world carries history.
    void RequestFreshWorldIfEmptied();

    // Pair rules shared by the broadphase filter and the contact gathering.
    bool CollidersMayPair(const Collider& a, const Collider& b) const;
    bool ObjectsMayPair(const btCollisionObject* a, const btCollisionObject* b) const;
    void RefreshProxy(btCollisionObject* o);
    // Wakes the dynamic bodies in contact with `o` (before `o` leaves, moves or changes its pair
    // rules: a body asleep on it would otherwise stay put, held by nothing).
    void WakeTouching(const btCollisionObject* o);
    void RefreshAllProxies();

    void BuildColliderShape(Collider& c);
    void DestroyOwnObject(Collider& c);
    void BuildOwnObject(Collider& c, Rigidbody* triggerBody);
    void RebuildBody(Rigidbody& rb);
    // Where `list`'s colliders sit in the body's frame, and their volume-weighted centre.
    struct ColliderLayout {
        std::vector<Vec3> rel;
        std::vector<Quat> relRot;
        Vec3 com{};
        float totalVolume = 0;
    };
    static ColliderLayout LayOut(const Rigidbody& rb, const std::vector<Collider*>& list);
    // Kinematic or dynamic, with the mass and inertia of a dynamic one; a body without
    // colliders takes part in no contact.
    static void SetMotionKind(const Rigidbody& rb, btRigidBody& body, float mass, const btVector3& inertia);
    void DestroyBody(Rigidbody& rb);
    // Gravity, drag, axis freezes and continuous detection onto the Bullet body.
    void ApplySettings(Rigidbody& rb);
    void BuildJoint(Joint& j);
    void DestroyJoint(Joint& j);
    void PushPose(Rigidbody& rb, bool teleport);
    void PushPose(Collider& c);
    btTransform BodyWorldTransform(const Rigidbody& rb) const;
    static void PreTick(btDynamicsWorld* world, btScalar dt);

    PhysicsWorld& owner;

    // Bullet. Members go in reverse order: the world before the solver, broadphase, dispatcher
    // and configuration it points to, and those before the pair filter the broadphase's pair
    // cache points to. ~Impl takes every joint, body and collision object out of the world first.
    std::unique_ptr<btOverlapFilterCallback> filter;
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<DynamicsWorld> world;

    // Settings.
    Vec3 gravity{0, -9.81f, 0};
    bool queriesHitTriggers = true;
    bool autoSimulation = true;
    std::uint32_t layerMatrix[32];
    std::unordered_set<std::uint64_t> ignoredPairs;  // keyed by the two colliders' instance ids
    float lastDt = 0.02f;
    long stepCount = 0;
    bool skipIdleJointRows = true;
    PhysicsWorld::JointRowCounts jointRows;  // since the last reset

    // Registry.
    std::vector<Collider*> colliders;
    std::vector<Rigidbody*> bodies;
    std::vector<Joint*> joints;
    std::unordered_set<Collider*> dirtyColliders;
    std::unordered_set<Rigidbody*> dirtyBodies;
    std::unordered_set<Joint*> dirtyJoints;
    bool layersChanged = false;

    // Contact and trigger pairs, keyed by the two colliders' instance ids (lower first): the
    // pair's sides and the walk over the pairs follow creation order, never where the colliders
    // happen to lie in memory.
    struct PairKey {
        int a;
        int b;
        auto operator<=>(const PairKey&) const = default;
    };
    static PairKey KeyOf(const Collider& x, const Collider& y);
    struct PairState {
        ObjectRef<Collider> a, b;
        bool trigger = false;
        long seen = -1;
        std::size_t eventIndex = 0;  // this step's queued report
        bool delivered = false;      // its enter has been told
    };
    std::map<PairKey, PairState> pairs;

    enum class EventKind { Enter, Stay, Exit };
    struct PointRecord {
        Vec3 point, normalOnA;  // normal from b towards a
        float separation;
    };
    struct QueuedEvent {
        EventKind kind;
        bool trigger;
        ObjectRef<Collider> a, b;
        Vec3 relativeVelocity;  // a relative to b
        Vec3 impulseOnA;
        std::vector<PointRecord> points;
    };
    std::vector<QueuedEvent> queued;
    // Kept between deliveries so that reporting contacts allocates nothing once they have grown
    // to the scene's size: delivered events (with their point buffers), the queue's spare
    // buffer, and the contact points a callback is shown.
    std::vector<QueuedEvent> recycledEvents;
    std::vector<QueuedEvent> spareQueue;
    std::vector<ContactPoint> contactScratch;
    // A blank event, from the pool when it has one.
    QueuedEvent NewEvent();
    // Ends every pair of `c` (for a collider leaving the world) into `out`.
    void ExitPairsOf(const Collider& c, std::vector<QueuedEvent>& out);
    // Ends every pair for which `ends(key, state)` holds: a pair whose enter was told queues its
    // exit on `out` (in id order); one whose enter was not told never happened and just goes.
    template <typename Ends>
    void EndPairs(Ends ends, std::vector<QueuedEvent>& out);
    void DeliverEvents(std::vector<QueuedEvent>& events);

    std::vector<BulletPtr<btCollisionShape>> graveyard;  // shapes replaced during a rebind

    Event<float> beforeStep, afterStep;
    Subscription stepSystem, deliverSystem, resetSubscription;
};

}  // namespace Engine
