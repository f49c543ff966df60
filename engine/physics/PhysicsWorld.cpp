/*
 * Runs the simulation and keeps Bullet's world matched to the scene's bodies, colliders and
 * joints. Changes collect in dirty sets, which Rebind works off in the order colliders, bodies,
 * joints. A step applies what is pending, pushes moved transforms into Bullet, simulates once,
 * writes the poses back and gathers contacts, whose callbacks are delivered separately. The rules
 * on who may touch whom are asked when a pair is found, so changing them means refreshing the
 * objects concerned. The Bullet world can be replaced between steps while the components stay
 * registered.
 */
#include "engine/physics/PhysicsWorld.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/physics/CapsuleCollisionAlgorithm.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/JointConstraint.h"
#include "engine/physics/PhysicsImpl.h"
#include "engine/physics/Rigidbody.h"
#include "engine/time/FrameLoop.h"
#include "engine/time/Time.h"

namespace Engine {

namespace {

// Stands for "no limit"; solveGroup compares against it to leave such contacts alone.
constexpr float kNoCap = 1.0e30f;

// Pooled contact manifolds and pair algorithms of a world (see CreateBulletWorld). The shipped
// levels keep at most about 450 manifolds at once (Level_30).
constexpr int kManifoldPoolSize = 1024;
constexpr int kAlgorithmPoolSize = 1024;

PhysicsWorld* g_instance = nullptr;   // live instance (null after shutdown)
PhysicsWorld::Impl* g_impl = nullptr;  // for Bullet's global compound callback

// Gives the same key for either order of the two colliders: ids 7 and 3 both ways make 3 in the
// high half and 7 in the low half. Forget takes the halves apart again.
std::uint64_t PairId(const Collider& a, const Collider& b) {
    auto x = static_cast<std::uint32_t>(a.GetInstanceID()), y = static_cast<std::uint32_t>(b.GetInstanceID());
    if (x > y) std::swap(x, y);
    return (static_cast<std::uint64_t>(x) << 32) | y;
}

// Layers, ignored pairs and body rules, applied when the broadphase finds a new pair.
struct PairFilter final : btOverlapFilterCallback {
    PhysicsWorld::Impl* impl;
    explicit PairFilter(PhysicsWorld::Impl* i) : impl(i) {}
    // A pair once accepted is not asked about again, so a change of rules takes effect through
    // RefreshProxy, which makes the broadphase find the pairs anew.
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        return impl->ObjectsMayPair(static_cast<const btCollisionObject*>(p0->m_clientObject),
                                    static_cast<const btCollisionObject*>(p1->m_clientObject));
    }
};

// The same rules between the children of compound bodies.
bool CompoundChildFilter(const btCollisionShape* s0, const btCollisionShape* s1) {
    // Bullet calls this through a plain global function pointer, hence the global g_impl. Shapes
    // that carry no collider are let through.
    if (!g_impl) return true;
    auto* a = static_cast<const Collider*>(s0->getUserPointer());
    auto* b = static_cast<const Collider*>(s1->getUserPointer());
    if (!a || !b) return true;
    return g_impl->CollidersMayPair(*a, *b);
}

// Only a dynamic body's own object has a cap. Kinematic bodies, colliders without a body, and
// trigger objects that merely belong to a body give kNoCap.
float MaxDepenetrationOf(const btCollisionObject* o) {
    Rigidbody* rb = PhysicsWorld::Impl::BodyOf(o);
    if (!rb || rb->IsKinematic() || o->getUserIndex() != kNativeBody) return kNoCap;
    return rb->MaxDepenetrationVelocity();
}

// Caps the speed at which the solver pushes a body out of a penetration, per contact, by
// lowering that contact's error reduction. The joints (JointConstraint) leave out the rows that
// can move neither body (on a body kept in its plane, the row that holds a joint together across
// the plane) unless the world solves every row.
class CappedSolver final : public btSequentialImpulseConstraintSolver {
public:
    explicit CappedSolver(PhysicsWorld::Impl& impl) : _impl(impl) {}

protected:
    void convertJoints(btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info) override {
        JointConstraint::Conversion conversion;
        conversion.info = &info;
        conversion.skipIdleRows = _impl.skipIdleJointRows;
        {
            // The inner block ends the scope as soon as the base class has built the rows, so no
            // constraint sees the conversion after its counters are read.
            JointConstraint::Scope scope(conversion);
            btSequentialImpulseConstraintSolver::convertJoints(constraints, numConstraints, info);
        }
        // Bullet sizes this pool afresh for each group, so adding its size counts every group
        // once. The totals grow over steps until ResetSettings clears them.
        _impl.jointRows.solved += m_tmpSolverNonContactConstraintPool.size();
        _impl.jointRows.idle += conversion.idleRows;
    }

public:
    btScalar solveGroup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
                        btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info,
                        btIDebugDraw* debugDrawer, btDispatcher* dispatcher) override {
        for (int i = 0; i < numManifolds; ++i) {
            btPersistentManifold* m = manifolds[i];
            // The stricter of the two bodies decides: caps of 10 and 3 give 3, and a body against
            // a static object keeps its own.
            float cap = std::min(MaxDepenetrationOf(m->getBody0()), MaxDepenetrationOf(m->getBody1()));
            for (int p = 0; p < m->getNumContacts(); ++p) {
                btManifoldPoint& pt = m->getContactPoint(p);
                float dist = pt.getDistance();
                if (cap < kNoCap && dist < 0) {
                    float erp = (info.m_splitImpulse && dist < info.m_splitImpulsePenetrationThreshold) ? info.m_erp2
                                                                                                       : info.m_erp;
                    // Error reduction times depth over step time is the push-out speed, so this is
                    // the largest value that stays under the cap. With a cap of 1, a step of 0.02
                    // and a depth of 0.5 it is 1 * 0.02 / 0.5 = 0.04. A shallow contact gives a
                    // large quotient, and the normal value wins.
                    pt.m_contactERP = std::min<float>(erp, cap * info.m_timeStep / -dist);
                    pt.m_contactPointFlags |= BT_CONTACT_FLAG_HAS_CONTACT_ERP;
                } else {
                    // Contact points live on from step to step, so a cap set earlier has to be
                    // taken off again.
                    pt.m_contactPointFlags &= ~BT_CONTACT_FLAG_HAS_CONTACT_ERP;
                }
            }
        }
        return btSequentialImpulseConstraintSolver::solveGroup(bodies, numBodies, manifolds, numManifolds, constraints,
                                                               numConstraints, info, debugDrawer, dispatcher);
    }

private:
    PhysicsWorld::Impl& _impl;
};

}  // namespace

// Runs at the start of Bullet's tick and keeps the velocities the bodies came in with, because the
// solver is about to overwrite them with the result of the contacts.
void PhysicsWorld::Impl::PreTick(btDynamicsWorld* world, btScalar) {
    auto* impl = static_cast<PhysicsWorld::Impl*>(world->getWorldUserInfo());
    for (Rigidbody* rb : impl->bodies) {
        if (!rb->NativeBody()) continue;
        rb->_preStepVelocity = FromBt(rb->NativeBody()->getLinearVelocity());
        rb->_preStepAngularVelocity = FromBt(rb->NativeBody()->getAngularVelocity());
    }
}

namespace {

// Counts the ancestors: 0 for a root, 1 for its child. Rebind sorts bodies by it.
int Depth(const Transform& t) {
    int d = 0;
    for (const Transform* p = t.Parent(); p; p = p->Parent()) ++d;
    return d;
}

}  // namespace

// === Impl ===================================================================================

PhysicsWorld::Impl::Impl(PhysicsWorld& o) : owner(o) {
    // The filter must exist before the world that is given a pointer to it, and ResetSettings
    // needs that world. ResetSettings also gives the layer matrix its first values, so nothing may
    // pair before it has run.
    filter = std::make_unique<PairFilter>(this);
    CreateBulletWorld();
    g_impl = this;
    gCompoundChildShapePairCallback = &CompoundChildFilter;
    ResetSettings();
}

// Makes an empty world, replacing the old one if there is one. Bodies, colliders and joints must
// have been taken out of the old world first, as RebuildBulletWorld does. Gravity and the
// iteration count carry over; the first world starts with 10 iterations.
void PhysicsWorld::Impl::CreateBulletWorld() {
    int iterations = world ? world->getSolverInfo().m_numIterations : 10;
    // Each of these points to ones released after it. Simply assigning the new objects below would
    // free the configuration while the old world still used it.
    world.reset();
    solver.reset();
    broadphase.reset();
    dispatcher.reset();
    config.reset();
    // Bullet's default pools (4096 contact manifolds and as many pair algorithms, about 4 MB,
    // every page written when the pool is made) are far beyond what a level keeps in contact at
    // once; past its pool Bullet takes blocks from the heap, with the same results.
    btDefaultCollisionConstructionInfo pools;
    pools.m_defaultMaxPersistentManifoldPoolSize = kManifoldPoolSize;
    pools.m_defaultMaxCollisionAlgorithmPoolSize = kAlgorithmPoolSize;
    config = std::make_unique<btDefaultCollisionConfiguration>(pools);
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    RegisterClosedFormContacts(*dispatcher);
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<CappedSolver>(*this);
    world = std::make_unique<DynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
    world->getPairCache()->setOverlapFilterCallback(filter.get());
    // Bullet then refreshes the bounding boxes of active objects only, so code that moves an
    // object itself must see to its box, as Sync does for move targets.
    world->setForceUpdateAllAabbs(false);
    // The last argument asks for the callback before the tick instead of after it.
    world->setInternalTickCallback(&PreTick, this, true);
    world->setGravity(ToBt(gravity));
    world->getSolverInfo().m_numIterations = iterations;
    stepped = false;
}

// Only sets the request; the work waits for the next step. A world that was never stepped is as
// good as new and is kept.
void PhysicsWorld::Impl::RequestFreshWorldIfEmptied() {
    if (stepped && colliders.empty() && bodies.empty() && joints.empty()) rebuildRequested = true;
}

// Takes everything out, marks it all dirty, makes the new world and lets Rebind fill it in
// registration order. The components stay registered throughout.
void PhysicsWorld::Impl::RebuildBulletWorld() {
    rebuildRequested = false;
    // Joints first, so that losing a body does not make them capture a new rest pose.
    for (Joint* j : joints) {
        DestroyJoint(*j);
        dirtyJoints.insert(j);
    }
    // Forces added since the last step exist only in the Bullet body and would vanish with it.
    // Velocities travel in the body component's pending fields instead.
    struct Carried {
        Rigidbody* rb;
        btVector3 force, torque;
    };
    std::vector<Carried> carried;
    for (Rigidbody* rb : bodies) {
        if (btRigidBody* body = rb->_body.get()) {
            rb->_pendingVelocity = FromBt(body->getLinearVelocity());
            rb->_pendingAngularVelocity = FromBt(body->getAngularVelocity());
            carried.push_back({rb, body->getTotalForce(), body->getTotalTorque()});
        }
        DestroyBody(*rb);
        dirtyBodies.insert(rb);
    }
    for (Collider* c : colliders) {
        DestroyOwnObject(*c);
        dirtyColliders.insert(c);
    }
    CreateBulletWorld();
    Rebind();
    // The new Bullet bodies exist only after Rebind, so the forces go back on here.
    for (const Carried& k : carried) {
        btRigidBody* body = k.rb->_body.get();
        if (!body) continue;
        body->applyCentralForce(k.force);
        body->applyTorque(k.torque);
    }
}

// Joints go before the bodies they hold, and bodies before the collider shapes they use.
// Components may outlive the world, so their registered flags are cleared to keep their
// destructors from calling into it.
PhysicsWorld::Impl::~Impl() {
    for (Joint* j : joints) DestroyJoint(*j);
    for (Rigidbody* rb : bodies) DestroyBody(*rb);
    for (Collider* c : colliders) {
        DestroyOwnObject(*c);
        c->_shape.reset();
        c->_registered = false;
        c->_body = nullptr;
    }
    for (Rigidbody* rb : bodies) rb->_registered = false;
    for (Joint* j : joints) j->_registered = false;
    graveyard.clear();
    // The globals are cleared only if they still belong to this instance.
    if (g_impl == this) {
        g_impl = nullptr;
        gCompoundChildShapePairCallback = nullptr;
    }
}

// Uses the layer cached on the collider, so a changed layer counts from the next Sync or Rebind.
// One lookup is enough because IgnoreLayerCollision keeps the matrix symmetric: layers 2 and 5
// read bit 5 of row 2, which equals bit 2 of row 5.
bool PhysicsWorld::Impl::CollidersMayPair(const Collider& a, const Collider& b) const {
    if (&a == &b) return false;
    if ((layerMatrix[a._layer & 31] & (1u << (b._layer & 31))) == 0) return false;
    if (!ignoredPairs.empty() && ignoredPairs.count(PairId(a, b))) return false;
    return true;
}

// Decides for whole Bullet objects. Two parts of one body never pair, nor do two objects that both
// lack a body, even if one is a trigger. The remaining cases go on to the tests below.
bool PhysicsWorld::Impl::ObjectsMayPair(const btCollisionObject* a, const btCollisionObject* b) const {
    Rigidbody* ra = BodyOf(a);
    Rigidbody* rb = BodyOf(b);
    if (ra && ra == rb) return false;
    if (!ra && !rb) return false;
    bool trigA = a->getUserIndex() == kNativeCollider && static_cast<Collider*>(a->getUserPointer())->_isTrigger;
    bool trigB = b->getUserIndex() == kNativeCollider && static_cast<Collider*>(b->getUserPointer())->_isTrigger;
    // Solid objects need a dynamic body on at least one side, so kinematic against static is
    // refused. With a trigger involved, a kinematic body is enough.
    if (!trigA && !trigB) {
        bool dynA = ra && !ra->_isKinematic && a->getUserIndex() == kNativeBody;
        bool dynB = rb && !rb->_isKinematic && b->getUserIndex() == kNativeBody;
        if (!dynA && !dynB) return false;
    }
    // Treats a body as the list of its colliders. One permitted pair lets the two objects through,
    // and CompoundChildFilter then sorts out the single children. A body without colliders pairs
    // with nothing.
    auto each = [](const btCollisionObject* o, auto&& fn) {
        if (o->getUserIndex() == kNativeCollider) return fn(static_cast<Collider*>(o->getUserPointer()));
        auto* body = static_cast<Rigidbody*>(o->getUserPointer());
        if (body->_colliders.empty()) return false;
        for (Collider* c : body->_colliders)
            if (fn(c)) return true;
        return false;
    };
    return each(a, [&](Collider* ca) { return each(b, [&](Collider* cb) { return CollidersMayPair(*ca, *cb); }); });
}

void PhysicsWorld::Impl::RefreshProxy(btCollisionObject* o) {
    // An object that is not in the world has no broadphase handle and no pairs to refresh.
    if (!o || !o->getBroadphaseHandle()) return;
    // Its pairs are dropped and found again under the new rules; a sleeping side would not look
    // for them again, so everything it touched, and itself, wakes up.
    WakeTouching(o);
    if (!o->isStaticOrKinematicObject()) o->activate(true);
    world->refreshBroadphaseProxy(o);
}

void PhysicsWorld::Impl::WakeTouching(const btCollisionObject* o) {
    const int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        const btCollisionObject* other = m->getBody0() == o ? m->getBody1() : (m->getBody1() == o ? m->getBody0() : nullptr);
        // A manifold without contact points only means that the bounding boxes overlap, so nothing
        // rests on the object there.
        if (other && m->getNumContacts() > 0 && !other->isStaticOrKinematicObject())
            const_cast<btCollisionObject*>(other)->activate(true);
    }
}

void PhysicsWorld::Impl::RefreshAllProxies() {
    auto& objs = world->getCollisionObjectArray();
    for (int i = 0; i < objs.size(); ++i) RefreshProxy(objs[i]);
}

// Removes the ignored pairs that have the collider's id in either half of the key, so no entry
// outlives its collider.
void PhysicsWorld::Impl::Forget(Collider& c) {
    if (ignoredPairs.empty()) return;
    auto id = static_cast<std::uint32_t>(c.GetInstanceID());
    for (auto it = ignoredPairs.begin(); it != ignoredPairs.end();) {
        if (static_cast<std::uint32_t>(*it >> 32) == id || static_cast<std::uint32_t>(*it) == id)
            it = ignoredPairs.erase(it);
        else
            ++it;
    }
}

// Works off the three dirty sets. The order matters because each stage marks work for the next: a
// collider marks the body it joins or leaves, and a new body marks its joints. With nothing dirty
// it returns at once, so it can be called freely.
void PhysicsWorld::Impl::Rebind() {
    if (dirtyColliders.empty() && dirtyBodies.empty() && dirtyJoints.empty()) return;
    // Work in registration order, so that a scene builds the same Bullet world every run.
    std::vector<Collider*> cs;
    for (Collider* c : colliders)
        if (dirtyColliders.count(c)) cs.push_back(c);
    dirtyColliders.clear();
    for (Collider* c : cs) {
        Rigidbody* rb = FindBody(*c);
        c->_layer = c->GetSceneObject().Layer() & 31;
        // A collider with a body but no object of its own sits in that body's compound shape. This
        // has to be read before the lines below change either.
        bool inCompound = c->_body && !c->_object;
        BuildColliderShape(*c);
        // A solid collider on a body becomes part of the body's shape, and a body it came from is
        // rebuilt without it. A trigger or a collider without a body gets an object of its own.
        if (!c->_isTrigger && rb) {
            DestroyOwnObject(*c);
            if (inCompound && c->_body != rb) dirtyBodies.insert(c->_body);
            c->_body = rb;
            dirtyBodies.insert(rb);
        } else {
            if (inCompound) dirtyBodies.insert(c->_body);
            c->_body = rb;
            BuildOwnObject(*c, rb);
        }
    }
    std::vector<Rigidbody*> bs;
    // Walking the registry also drops marked bodies that are no longer registered; their pointers
    // are compared, never followed.
    for (Rigidbody* rb : bodies)
        if (dirtyBodies.count(rb)) bs.push_back(rb);
    dirtyBodies.clear();
    for (Rigidbody* rb : bs) {
        bool fresh = rb->_body == nullptr;
        RebuildBody(*rb);
        // A joint's constraint refers to the Bullet body and is placed relative to its centre of
        // mass, so a new body or a shifted centre means building it again.
        if (fresh || rb->_comChanged)
            for (Joint* j : joints)
                if (j->Body() == rb || j->ConnectedBody() == rb) dirtyJoints.insert(j);
    }
    // Setting a parent's pose carries its children along, so a child written first would be moved
    // off its simulated pose. The stable sort leaves bodies of equal depth in their existing
    // order.
    if (!bs.empty()) {
        // Parents write their pose before their children.
        std::stable_sort(bodies.begin(), bodies.end(), [](Rigidbody* a, Rigidbody* b) {
            return Depth(a->GetTransform()) < Depth(b->GetTransform());
        });
    }
    std::vector<Joint*> js;
    for (Joint* j : joints)
        if (dirtyJoints.count(j)) js.push_back(j);
    dirtyJoints.clear();
    for (Joint* j : js) BuildJoint(*j);
    // Replaced shapes are freed only now, when the rebuilt bodies no longer use them.
    graveyard.clear();
}

void PhysicsWorld::Impl::Sync() {
    Rebind();
    for (Collider* c : colliders) {
        int layer = c->GetSceneObject().Layer() & 31;
        // Layers are compared on every Sync. A collider in a compound has no proxy of its own, so
        // its body's is refreshed.
        if (layer != c->_layer) {
            c->_layer = layer;
            if (c->_object)
                RefreshProxy(c->_object.get());
            else if (c->_body && c->_body->_body)
                RefreshProxy(c->_body->_body.get());
        }
    }
    bool reshaped = false;
    for (Rigidbody* rb : bodies) {
        if (!rb->_body) continue;
        unsigned v = rb->GetTransform().Version();
        // A move target takes precedence over the transform. Bullet places a body by its centre of
        // mass: with the target at (5,0,0), a centre at (0,1,0) and a quarter turn about Z, the
        // turned centre is (-1,0,0) and the body goes to (4,0,0). The target stays set until
        // WriteBack.
        if (rb->_isKinematic && rb->_hasMoveTarget) {
            Quat q = rb->_hasMoveRotation ? rb->_moveRotation : rb->GetTransform().Rotation();
            rb->_body->setWorldTransform(btTransform(ToBt(q), ToBt(rb->_movePosition + q * rb->_com)));
            world->updateSingleAabb(rb->_body.get());
        } else if (v != rb->_syncedVersion) {
            // Scale is built into the collider's shape, so a new scale needs a new shape, while a
            // plain move only needs the new pose.
            for (Collider* c : rb->_colliders)
                if (!(c->GetTransform().LossyScale() == c->_syncedScale)) {
                    dirtyColliders.insert(c);
                    reshaped = true;
                }
            PushPose(*rb, !rb->_isKinematic);
        }
        rb->_syncedVersion = v;
    }
    for (Collider* c : colliders) {
        if (!c->_object) continue;
        const Transform& t = c->GetTransform();
        if (t.Version() == c->_syncedVersion) continue;
        if (!(t.LossyScale() == c->_syncedScale)) {
            dirtyColliders.insert(c);
            reshaped = true;
        }
        PushPose(*c);
    }
    // The changed scales were found after the first Rebind, so a second one builds those shapes
    // before the step.
    if (reshaped) Rebind();
}

// Copies the simulated poses to the scene, parents first thanks to the sort in Rebind.
void PhysicsWorld::Impl::WriteBack() {
    for (Rigidbody* rb : bodies) {
        btRigidBody* body = rb->_body.get();
        if (!body) continue;
        Transform& t = rb->GetTransform();
        // The simulation does not move a kinematic body, so only a requested target is written.
        // Clearing it makes each request last for one step.
        if (rb->_isKinematic) {
            if (rb->_hasMoveTarget) {
                if (rb->_hasMoveRotation)
                    t.SetPositionAndRotation(rb->_movePosition, rb->_moveRotation);
                else
                    t.SetPosition(rb->_movePosition);
                rb->_hasMoveTarget = rb->_hasMoveRotation = false;
            }
            continue;
        }
        // A sleeping body has not moved; skipping it leaves its transform and version untouched.
        if (!body->isActive()) continue;
        btTransform tr = body->getWorldTransform();
        std::uint32_t c = rb->_constraints;
        // Puts frozen axes back to their stored values, so that small solver errors do not add up
        // over many steps. The stored position is compared with Bullet's origin and so means the
        // centre of mass, not the object's position.
        if (c & RigidbodyConstraints::FreezePosition) {
            btVector3 o = tr.getOrigin();
            if (c & RigidbodyConstraints::FreezePositionX) o.setX(rb->_frozenPosition.x);
            if (c & RigidbodyConstraints::FreezePositionY) o.setY(rb->_frozenPosition.y);
            if (c & RigidbodyConstraints::FreezePositionZ) o.setZ(rb->_frozenPosition.z);
            tr.setOrigin(o);
            body->setWorldTransform(tr);
            body->setInterpolationWorldTransform(tr);
        }
        Quat q = FromBt(tr.getRotation());
        // Undoes the offset applied in Sync: an origin at (4,0,0) less the turned centre (-1,0,0)
        // gives (5,0,0) again.
        t.SetPositionAndRotation(FromBt(tr.getOrigin()) - q * rb->_com, q);
    }
    // Recorded after all poses are written, so that the next Sync does not take these writes for
    // moves made from outside.
    for (Rigidbody* rb : bodies) rb->_syncedVersion = rb->GetTransform().Version();
}

// A zero or negative time does nothing: no events are raised, and a requested rebuild stays
// pending.
void PhysicsWorld::Impl::Step(float dt) {
    if (dt <= 0) return;
    // The new length is stored before the settings are applied again, and tiny rounding
    // differences do not count as a change.
    if (std::fabs(dt - lastDt) > 1e-7f) {
        lastDt = dt;
        for (Rigidbody* rb : bodies) ApplySettings(*rb);
    }
    if (rebuildRequested) RebuildBulletWorld();
    // Listeners run before Sync, so what they move or change still takes part in this step.
    beforeStep.Raise(dt);
    Sync();
    // Zero substeps makes Bullet take exactly one step of dt, without saving up time or
    // interpolating poses.
    world->stepSimulation(dt, 0, dt);
    ++stepCount;
    // A stepped world carries history (the broadphase's pair pool and tree): once everything
    // has left it, the next scene starts in a new one.
    stepped = true;
    WriteBack();
    // Listeners see the new poses here, but the contacts of this step are gathered only
    // afterwards.
    afterStep.Raise(dt);
    GatherContacts();
}

// Restores the defaults but leaves components registered. Known pairs and queued events are
// dropped without exit callbacks. Since the pairing rules change, every proxy is refreshed, which
// also wakes the dynamic bodies.
void PhysicsWorld::Impl::ResetSettings() {
    gravity = {0, -9.81f, 0};
    world->setGravity(ToBt(gravity));
    for (Rigidbody* rb : bodies) ApplySettings(*rb);
    world->getSolverInfo().m_numIterations = 10;
    queriesHitTriggers = true;
    autoSimulation = true;
    skipIdleJointRows = true;
    jointRows = {};
    for (auto& row : layerMatrix) row = 0xFFFFFFFFu;
    ignoredPairs.clear();
    pairs.clear();
    queued.clear();
    stepCount = 0;
    RefreshAllProxies();
    // Once everything has left, the next scene is simulated in a new Bullet world, so that a
    // scene built after a reset simulates exactly as it would in a fresh process.
    RequestFreshWorldIfEmptied();
}

// === PhysicsWorld ===========================================================================

PhysicsWorld& PhysicsWorld::Instance() {
    // The first call creates the world and hooks it into the frame loop.
    static PhysicsWorld instance;
    return instance;
}

PhysicsWorld* PhysicsWorld::Existing() { return g_instance; }

// Switching automatic simulation off stops only the stepping; delivery still runs in its phase, so
// the contacts of a step made by hand are reported there too.
PhysicsWorld::PhysicsWorld() : _impl(std::make_unique<Impl>(*this)) {
    g_instance = this;
    FrameLoop& loop = FrameLoop::Main();
    _impl->stepSystem = loop.AddSystem(FramePhase::FixedStep, [this] {
        if (_impl->autoSimulation) Step(Time::FixedDeltaTime());
    });
    _impl->deliverSystem = loop.AddSystem(FramePhase::AfterFixedStep, [this] { DeliverCallbacks(); });
    _impl->resetSubscription = World::Resetting().Listen([this] { ResetSettings(); });
}

PhysicsWorld::~PhysicsWorld() {
    // Runs before the Impl is destroyed, so components that ask for the world during the teardown
    // already get null.
    if (g_instance == this) g_instance = nullptr;
}

Vec3 PhysicsWorld::Gravity() const { return _impl->gravity; }
void PhysicsWorld::SetGravity(Vec3 g) {
    _impl->gravity = g;
    _impl->world->setGravity(ToBt(g));
    // Each body gets the new gravity through its own settings. Sleeping bodies are woken, as they
    // would otherwise hang where they are.
    for (Rigidbody* rb : _impl->bodies) {
        _impl->ApplySettings(*rb);
        if (rb->_body && !rb->_isKinematic) rb->_body->activate(true);
    }
}
int PhysicsWorld::SolverIterations() const { return _impl->world->getSolverInfo().m_numIterations; }
// At least one iteration is kept, so 0 becomes 1. The count survives a rebuild of the world but
// not ResetSettings.
void PhysicsWorld::SetSolverIterations(int n) { _impl->world->getSolverInfo().m_numIterations = std::max(1, n); }
bool PhysicsWorld::SkipsIdleJointRows() const { return _impl->skipIdleJointRows; }
void PhysicsWorld::SetSkipsIdleJointRows(bool skip) { _impl->skipIdleJointRows = skip; }
PhysicsWorld::JointRowCounts PhysicsWorld::JointRows() const { return _impl->jointRows; }
bool PhysicsWorld::QueriesHitTriggers() const { return _impl->queriesHitTriggers; }
void PhysicsWorld::SetQueriesHitTriggers(bool hit) { _impl->queriesHitTriggers = hit; }
bool PhysicsWorld::AutoSimulation() const { return _impl->autoSimulation; }
void PhysicsWorld::SetAutoSimulation(bool on) { _impl->autoSimulation = on; }

// Writes both halves of the matrix: ignoring layers 3 and 8 clears bit 8 of row 3 and bit 3 of row
// 8. Numbers outside 0 to 31 are ignored. Each valid call refreshes every object, so it is costly
// in a large scene.
void PhysicsWorld::IgnoreLayerCollision(int l1, int l2, bool ignore) {
    if (l1 < 0 || l1 > 31 || l2 < 0 || l2 > 31) return;
    if (ignore) {
        _impl->layerMatrix[l1] &= ~(1u << l2);
        _impl->layerMatrix[l2] &= ~(1u << l1);
    } else {
        _impl->layerMatrix[l1] |= 1u << l2;
        _impl->layerMatrix[l2] |= 1u << l1;
    }
    _impl->RefreshAllProxies();
}
bool PhysicsWorld::GetIgnoreLayerCollision(int l1, int l2) const {
    if (l1 < 0 || l1 > 31 || l2 < 0 || l2 > 31) return false;
    return (_impl->layerMatrix[l1] & (1u << l2)) == 0;
}
LayerMask PhysicsWorld::LayerCollisionMask(int layer) const {
    return layer < 0 || layer > 31 ? LayerMask() : LayerMask(_impl->layerMatrix[layer]);
}

void PhysicsWorld::IgnoreCollision(Collider& a, Collider& b, bool ignore) {
    if (&a == &b) return;
    auto id = PairId(a, b);
    if (ignore) {
        // Returns early if nothing changes, because a refresh drops pairs and wakes bodies.
        if (!_impl->ignoredPairs.insert(id).second) return;
    } else if (_impl->ignoredPairs.erase(id) == 0) {
        return;
    }
    for (Collider* c : {&a, &b}) {
        if (c->_object)
            _impl->RefreshProxy(c->_object.get());
        else if (c->_body && c->_body->_body)
            _impl->RefreshProxy(c->_body->_body.get());
    }
}
bool PhysicsWorld::GetIgnoreCollision(const Collider& a, const Collider& b) const {
    return _impl->ignoredPairs.count(PairId(a, b)) > 0;
}

void PhysicsWorld::Step(float dt) { _impl->Step(dt); }
void PhysicsWorld::SyncTransforms() { _impl->Sync(); }
void PhysicsWorld::DeliverCallbacks() { _impl->Deliver(); }
Event<float>& PhysicsWorld::BeforeStep() { return _impl->beforeStep; }
Event<float>& PhysicsWorld::AfterStep() { return _impl->afterStep; }
long PhysicsWorld::StepCount() const { return _impl->stepCount; }

const std::vector<Collider*>& PhysicsWorld::Colliders() const { return _impl->colliders; }
const std::vector<Rigidbody*>& PhysicsWorld::Rigidbodies() const { return _impl->bodies; }
const std::vector<Joint*>& PhysicsWorld::Joints() const { return _impl->joints; }
// The reference is good only until the next rebuild, which replaces the world object.
btDiscreteDynamicsWorld& PhysicsWorld::BulletWorld() { return *_impl->world; }
void PhysicsWorld::ResetSettings() { _impl->ResetSettings(); }
// Nothing is rebuilt here, so this may be called while the current world is in use; the next step
// does the work.
void PhysicsWorld::RequestFreshWorld() { _impl->rebuildRequested = true; }
bool PhysicsWorld::FreshWorldRequested() const { return _impl->rebuildRequested; }

// === Physics facade =========================================================================

namespace Physics {
// These functions forward to the one instance, so the first call of any of them creates the world.
Vec3 Gravity() { return PhysicsWorld::Instance().Gravity(); }
void SetGravity(Vec3 g) { PhysicsWorld::Instance().SetGravity(g); }
bool Raycast(Vec3 o, Vec3 d, RaycastHit& hit, float max, LayerMask mask, QueryTriggerInteraction t) {
    return PhysicsWorld::Instance().Raycast(o, d, hit, max, mask, t);
}
bool Raycast(Vec3 o, Vec3 d, float max, LayerMask mask, QueryTriggerInteraction t) {
    RaycastHit hit;
    return PhysicsWorld::Instance().Raycast(o, d, hit, max, mask, t);
}
std::vector<RaycastHit> RaycastAll(Vec3 o, Vec3 d, float max, LayerMask mask, QueryTriggerInteraction t) {
    return PhysicsWorld::Instance().RaycastAll(o, d, max, mask, t);
}
std::vector<Collider*> OverlapSphere(Vec3 c, float r, LayerMask mask, QueryTriggerInteraction t) {
    return PhysicsWorld::Instance().OverlapSphere(c, r, mask, t);
}
bool CheckSphere(Vec3 c, float r, LayerMask mask, QueryTriggerInteraction t) {
    return PhysicsWorld::Instance().CheckSphere(c, r, mask, t);
}
void IgnoreCollision(Collider& a, Collider& b, bool ignore) { PhysicsWorld::Instance().IgnoreCollision(a, b, ignore); }
bool GetIgnoreCollision(const Collider& a, const Collider& b) { return PhysicsWorld::Instance().GetIgnoreCollision(a, b); }
void IgnoreLayerCollision(int a, int b, bool ignore) { PhysicsWorld::Instance().IgnoreLayerCollision(a, b, ignore); }
bool GetIgnoreLayerCollision(int a, int b) { return PhysicsWorld::Instance().GetIgnoreLayerCollision(a, b); }
void SyncTransforms() { PhysicsWorld::Instance().SyncTransforms(); }
}  // namespace Physics

}  // namespace Engine
