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
#include "engine/physics/PhysicsImpl.h"
#include "engine/physics/Rigidbody.h"
#include "engine/time/FrameLoop.h"
#include "engine/time/Time.h"

namespace Engine {

namespace {

// Contacts closer than this count as touching (Bullet keeps points a little apart too).
constexpr float kContactOffset = 0.01f;
constexpr float kRayCap = 1.0e5f;
constexpr float kNoCap = 1.0e30f;

PhysicsWorld* g_instance = nullptr;   // live instance (null after shutdown)
PhysicsWorld::Impl* g_impl = nullptr;  // for Bullet's global compound callback

btVector3 ToBt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion ToBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
Quat FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

std::uint64_t PairId(const Collider& a, const Collider& b) {
    auto x = static_cast<std::uint32_t>(a.GetInstanceID()), y = static_cast<std::uint32_t>(b.GetInstanceID());
    if (x > y) std::swap(x, y);
    return (static_cast<std::uint64_t>(x) << 32) | y;
}

float Volume(const Collider& c) {
    switch (c.Shape()) {
        case ColliderShape::Box: {
            Vec3 e = static_cast<const BoxCollider&>(c).WorldBox().halfExtents;
            return 8.0f * e.x * e.y * e.z;
        }
        case ColliderShape::Sphere: {
            float r = static_cast<const SphereCollider&>(c).WorldSphere().radius;
            return 4.0f / 3.0f * Mathf::PI * r * r * r;
        }
        case ColliderShape::Capsule: {
            auto w = static_cast<const CapsuleCollider&>(c).WorldCapsule();
            float h = Vec3::Distance(w.point0, w.point1);
            return Mathf::PI * w.radius * w.radius * h + 4.0f / 3.0f * Mathf::PI * w.radius * w.radius * w.radius;
        }
    }
    return 0;
}

// Layers, ignored pairs and body rules, applied when the broadphase finds a new pair.
struct PairFilter final : btOverlapFilterCallback {
    PhysicsWorld::Impl* impl;
    explicit PairFilter(PhysicsWorld::Impl* i) : impl(i) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        return impl->ObjectsMayPair(static_cast<const btCollisionObject*>(p0->m_clientObject),
                                    static_cast<const btCollisionObject*>(p1->m_clientObject));
    }
};

// The same rules between the children of compound bodies.
bool CompoundChildFilter(const btCollisionShape* s0, const btCollisionShape* s1) {
    if (!g_impl) return true;
    auto* a = static_cast<const Collider*>(s0->getUserPointer());
    auto* b = static_cast<const Collider*>(s1->getUserPointer());
    if (!a || !b) return true;
    return g_impl->CollidersMayPair(*a, *b);
}

float MaxDepenetrationOf(const btCollisionObject* o) {
    Rigidbody* rb = PhysicsWorld::Impl::BodyOf(o);
    if (!rb || rb->IsKinematic() || o->getUserIndex() != kNativeBody) return kNoCap;
    return rb->MaxDepenetrationVelocity();
}

// Caps the speed at which the solver pushes a body out of a penetration, per contact, by
// lowering that contact's error reduction.
class CappedSolver final : public btSequentialImpulseConstraintSolver {
public:
    btScalar solveGroup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
                        btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info,
                        btIDebugDraw* debugDrawer, btDispatcher* dispatcher) override {
        for (int i = 0; i < numManifolds; ++i) {
            btPersistentManifold* m = manifolds[i];
            float cap = std::min(MaxDepenetrationOf(m->getBody0()), MaxDepenetrationOf(m->getBody1()));
            for (int p = 0; p < m->getNumContacts(); ++p) {
                btManifoldPoint& pt = m->getContactPoint(p);
                float dist = pt.getDistance();
                if (cap < kNoCap && dist < 0) {
                    float erp = (info.m_splitImpulse && dist < info.m_splitImpulsePenetrationThreshold) ? info.m_erp2
                                                                                                       : info.m_erp;
                    pt.m_contactERP = std::min<float>(erp, cap * info.m_timeStep / -dist);
                    pt.m_contactPointFlags |= BT_CONTACT_FLAG_HAS_CONTACT_ERP;
                } else {
                    pt.m_contactPointFlags &= ~BT_CONTACT_FLAG_HAS_CONTACT_ERP;
                }
            }
        }
        return btSequentialImpulseConstraintSolver::solveGroup(bodies, numBodies, manifolds, numManifolds, constraints,
                                                               numConstraints, info, debugDrawer, dispatcher);
    }
};

}  // namespace

PhysicsWorld::Impl::PairKey PhysicsWorld::Impl::KeyOf(const Collider& x, const Collider& y) {
    int a = x.GetInstanceID(), b = y.GetInstanceID();
    return a < b ? PairKey{a, b} : PairKey{b, a};
}

void PhysicsWorld::Impl::PreTick(btDynamicsWorld* world, btScalar) {
    auto* impl = static_cast<PhysicsWorld::Impl*>(world->getWorldUserInfo());
    for (Rigidbody* rb : impl->bodies) {
        if (!rb->NativeBody()) continue;
        rb->_preStepVelocity = FromBt(rb->NativeBody()->getLinearVelocity());
        rb->_preStepAngularVelocity = FromBt(rb->NativeBody()->getAngularVelocity());
    }
}

namespace {

// Exits are reported in a fixed order: by the colliders' ids.
template <typename It>
void SortByIds(It first, It last) {
    auto id = [](const ObjectRef<Collider>& c) { return c ? c->GetInstanceID() : 0; };
    std::sort(first, last, [&](const auto& x, const auto& y) {
        return std::pair(id(x.a), id(x.b)) < std::pair(id(y.a), id(y.b));
    });
}

int Depth(const Transform& t) {
    int d = 0;
    for (const Transform* p = t.Parent(); p; p = p->Parent()) ++d;
    return d;
}

}  // namespace

// === Impl ===================================================================================

PhysicsWorld::Impl::Impl(PhysicsWorld& o) : owner(o) {
    filter = std::make_unique<PairFilter>(this);
    CreateBulletWorld();
    g_impl = this;
    gCompoundChildShapePairCallback = &CompoundChildFilter;
    ResetSettings();
}

void PhysicsWorld::Impl::CreateBulletWorld() {
    int iterations = world ? world->getSolverInfo().m_numIterations : 10;
    world.reset();
    solver.reset();
    broadphase.reset();
    dispatcher.reset();
    config.reset();
    config = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    RegisterClosedFormContacts(*dispatcher);
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<CappedSolver>();
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
    world->getPairCache()->setOverlapFilterCallback(filter.get());
    world->setForceUpdateAllAabbs(false);
    world->setInternalTickCallback(&PreTick, this, true);
    world->setGravity(ToBt(gravity));
    world->getSolverInfo().m_numIterations = iterations;
    stepped = false;
}

void PhysicsWorld::Impl::RequestFreshWorldIfEmptied() {
    if (stepped && colliders.empty() && bodies.empty() && joints.empty()) rebuildRequested = true;
}

void PhysicsWorld::Impl::RebuildBulletWorld() {
    rebuildRequested = false;
    // Joints first, so that losing a body does not make them capture a new rest pose.
    for (Joint* j : joints) {
        DestroyJoint(*j);
        dirtyJoints.insert(j);
    }
    struct Carried {
        Rigidbody* rb;
        btVector3 force, torque;
    };
    std::vector<Carried> carried;
    for (Rigidbody* rb : bodies) {
        if (btRigidBody* body = rb->_body) {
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
    for (const Carried& k : carried) {
        btRigidBody* body = k.rb->_body;
        if (!body) continue;
        body->applyCentralForce(k.force);
        body->applyTorque(k.torque);
    }
}

PhysicsWorld::Impl::~Impl() {
    for (Joint* j : joints) DestroyJoint(*j);
    for (Rigidbody* rb : bodies) DestroyBody(*rb);
    for (Collider* c : colliders) {
        DestroyOwnObject(*c);
        delete c->_shape;
        c->_shape = nullptr;
        c->_registered = false;
        c->_body = nullptr;
    }
    for (Rigidbody* rb : bodies) rb->_registered = false;
    for (Joint* j : joints) j->_registered = false;
    for (auto* shape : graveyard) delete shape;
    graveyard.clear();
    if (g_impl == this) {
        g_impl = nullptr;
        gCompoundChildShapePairCallback = nullptr;
    }
}

Rigidbody* PhysicsWorld::Impl::FindBody(const Collider& c) {
    for (const Transform* t = &c.GetTransform(); t; t = t->Parent()) {
        for (auto& comp : t->GetSceneObject().Components()) {
            auto* rb = dynamic_cast<Rigidbody*>(comp.get());
            if (rb && rb->_registered) return rb;
        }
    }
    return nullptr;
}

Rigidbody* PhysicsWorld::Impl::BodyOf(const btCollisionObject* o) {
    if (!o) return nullptr;
    if (o->getUserIndex() == kNativeBody) return static_cast<Rigidbody*>(o->getUserPointer());
    if (o->getUserIndex() == kNativeCollider) return static_cast<Collider*>(o->getUserPointer())->_body;
    return nullptr;
}

Collider* PhysicsWorld::Impl::ColliderOf(const btCollisionObject* o, int childIndex) {
    if (!o) return nullptr;
    if (o->getUserIndex() == kNativeCollider) return static_cast<Collider*>(o->getUserPointer());
    if (o->getUserIndex() != kNativeBody) return nullptr;
    auto* rb = static_cast<Rigidbody*>(o->getUserPointer());
    if (rb->_colliders.size() == 1) return rb->_colliders[0];
    if (childIndex >= 0 && childIndex < static_cast<int>(rb->_colliders.size()))
        return rb->_colliders[static_cast<std::size_t>(childIndex)];
    return nullptr;
}

bool PhysicsWorld::Impl::CollidersMayPair(const Collider& a, const Collider& b) const {
    if (&a == &b) return false;
    if ((layerMatrix[a._layer & 31] & (1u << (b._layer & 31))) == 0) return false;
    if (!ignoredPairs.empty() && ignoredPairs.count(PairId(a, b))) return false;
    return true;
}

bool PhysicsWorld::Impl::ObjectsMayPair(const btCollisionObject* a, const btCollisionObject* b) const {
    Rigidbody* ra = BodyOf(a);
    Rigidbody* rb = BodyOf(b);
    if (ra && ra == rb) return false;
    if (!ra && !rb) return false;
    bool trigA = a->getUserIndex() == kNativeCollider && static_cast<Collider*>(a->getUserPointer())->_isTrigger;
    bool trigB = b->getUserIndex() == kNativeCollider && static_cast<Collider*>(b->getUserPointer())->_isTrigger;
    if (!trigA && !trigB) {
        bool dynA = ra && !ra->_isKinematic && a->getUserIndex() == kNativeBody;
        bool dynB = rb && !rb->_isKinematic && b->getUserIndex() == kNativeBody;
        if (!dynA && !dynB) return false;
    }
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
        if (other && m->getNumContacts() > 0 && !other->isStaticOrKinematicObject())
            const_cast<btCollisionObject*>(other)->activate(true);
    }
}

void PhysicsWorld::Impl::RefreshAllProxies() {
    auto& objs = world->getCollisionObjectArray();
    for (int i = 0; i < objs.size(); ++i) RefreshProxy(objs[i]);
}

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

void PhysicsWorld::Impl::BuildColliderShape(Collider& c) {
    btCollisionShape* shape = nullptr;
    switch (c.Shape()) {
        case ColliderShape::Box: {
            Vec3 e = static_cast<BoxCollider&>(c).WorldBox().halfExtents;
            e = {std::max(e.x, 1e-4f), std::max(e.y, 1e-4f), std::max(e.z, 1e-4f)};
            auto* box = new btBoxShape(ToBt(e));
            float margin = std::min(0.04f, 0.5f * std::min({e.x, e.y, e.z}));
            box->setMargin(margin);
            box->setImplicitShapeDimensions(ToBt(e) - btVector3(margin, margin, margin));
            shape = box;
            break;
        }
        case ColliderShape::Sphere:
            shape = new btSphereShape(std::max(static_cast<SphereCollider&>(c).WorldSphere().radius, 1e-4f));
            break;
        case ColliderShape::Capsule: {
            auto& cap = static_cast<CapsuleCollider&>(c);
            auto w = cap.WorldCapsule();
            float r = std::max(w.radius, 1e-4f), h = Vec3::Distance(w.point0, w.point1);
            if (cap.Direction() == 0)
                shape = new btCapsuleShapeX(r, h);
            else if (cap.Direction() == 2)
                shape = new btCapsuleShapeZ(r, h);
            else
                shape = new btCapsuleShape(r, h);
            break;
        }
    }
    shape->setUserPointer(&c);
    if (c._shape) graveyard.push_back(c._shape);
    c._shape = shape;
    c._syncedScale = c.GetTransform().LossyScale();
}

void PhysicsWorld::Impl::DestroyOwnObject(Collider& c) {
    if (!c._object) return;
    WakeTouching(c._object);
    world->removeCollisionObject(c._object);
    delete c._object;
    c._object = nullptr;
}

void PhysicsWorld::Impl::BuildOwnObject(Collider& c, Rigidbody* triggerBody) {
    DestroyOwnObject(c);
    auto* o = new btCollisionObject();
    o->setCollisionShape(c._shape);
    o->setUserPointer(&c);
    o->setUserIndex(kNativeCollider);
    int flags = o->getCollisionFlags();
    if (c._isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (triggerBody) {
        // Moves with its body: kinematic and always active, so it pairs with static colliders.
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        o->setActivationState(DISABLE_DEACTIVATION);
    } else {
        flags |= btCollisionObject::CF_STATIC_OBJECT;
    }
    o->setCollisionFlags(flags);
    c._object = o;
    PushPose(c);
    int group = triggerBody ? btBroadphaseProxy::DefaultFilter : btBroadphaseProxy::StaticFilter;
    world->addCollisionObject(o, group, btBroadphaseProxy::AllFilter);
}

void PhysicsWorld::Impl::PushPose(Collider& c) {
    if (!c._object) return;
    const Transform& t = c.GetTransform();
    btTransform tr(ToBt(t.Rotation()), ToBt(t.TransformPoint(c._center)));
    c._object->setWorldTransform(tr);
    c._object->setInterpolationWorldTransform(tr);
    c._syncedVersion = t.Version();
    if (!c._object->getBroadphaseHandle()) return;
    // Bodies asleep on a solid collider that moves lose or change their support.
    if (!(c._object->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE)) WakeTouching(c._object);
    world->updateSingleAabb(c._object);
}

btTransform PhysicsWorld::Impl::BodyWorldTransform(const Rigidbody& rb) const {
    const Transform& t = rb.GetTransform();
    Quat q = t.Rotation();
    return btTransform(ToBt(q), ToBt(t.Position() + q * rb._com));
}

void PhysicsWorld::Impl::RebuildBody(Rigidbody& rb) {
    const Transform& t = rb.GetTransform();
    Vec3 pos = t.Position();
    Quat rot = t.Rotation(), inv = rot.Inverse();

    std::vector<Collider*> list;
    for (Collider* c : colliders)
        if (c->_registered && c->_body == &rb && !c->_object && !c->_isTrigger) list.push_back(c);
    rb._colliders = list;

    // Centre of mass: volume-weighted centre of the colliders, in the object's frame.
    Vec3 com{};
    float totalVolume = 0;
    std::vector<Vec3> rel(list.size());
    std::vector<Quat> relRot(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Transform& ct = list[i]->GetTransform();
        rel[i] = inv * (ct.TransformPoint(list[i]->_center) - pos);
        relRot[i] = (inv * ct.Rotation()).Normalized();
        float v = std::max(Volume(*list[i]), 1e-9f);
        com += rel[i] * v;
        totalVolume += v;
    }
    if (totalVolume > 0) com /= totalVolume;
    Vec3 oldCom = rb._com;
    rb._com = com;

    btCollisionShape* shape = nullptr;
    auto* oldCompound = static_cast<btCompoundShape*>(rb._shapeData);
    btCompoundShape* compound = nullptr;
    btVector3 inertia(0, 0, 0);
    float mass = rb._mass;
    if (list.empty()) {
        if (!rb._emptyShape) rb._emptyShape = new btSphereShape(0.01f);
        shape = rb._emptyShape;
        inertia = btVector3(1, 1, 1) * mass * 0.1f;
    } else if (list.size() == 1 && (rel[0] - com).SqrLength() < 1e-12f &&
               std::fabs(std::fabs(relRot[0].w) - 1.0f) < 1e-6f) {
        shape = list[0]->_shape;
        list[0]->_childIndex = -1;
        shape->calculateLocalInertia(mass, inertia);
    } else {
        compound = new btCompoundShape(true, static_cast<int>(list.size()));
        for (std::size_t i = 0; i < list.size(); ++i) {
            btTransform local(ToBt(relRot[i]), ToBt(rel[i] - com));
            compound->addChildShape(local, list[i]->_shape);
            list[i]->_childIndex = static_cast<int>(i);
            // Inertia: each child's own (mass shared by volume) plus the parallel-axis term.
            float share = mass * std::max(Volume(*list[i]), 1e-9f) / totalVolume;
            btVector3 ci;
            list[i]->_shape->calculateLocalInertia(share, ci);
            Vec3 d = rel[i] - com;
            inertia += ci + btVector3(d.y * d.y + d.z * d.z, d.x * d.x + d.z * d.z, d.x * d.x + d.y * d.y) * share;
        }
        shape = compound;
    }
    rb._shapeData = compound;
    rb._inertia = FromBt(inertia);

    btRigidBody* body = rb._body;
    if (!body) {
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        body = new btRigidBody(info);
        body->setUserPointer(&rb);
        body->setUserIndex(kNativeBody);
        body->setSleepingThresholds(0.2f, 0.25f);
        body->setLinearVelocity(ToBt(rb._pendingVelocity));
        body->setAngularVelocity(ToBt(rb._pendingAngularVelocity));
        rb._body = body;
    } else {
        WakeTouching(body);
        world->removeRigidBody(body);
        body->setCollisionShape(shape);
    }
    if (oldCompound && oldCompound != compound) delete oldCompound;

    btTransform tr = BodyWorldTransform(rb);
    body->setWorldTransform(tr);
    body->setInterpolationWorldTransform(tr);
    rb._frozenPosition = FromBt(tr.getOrigin());
    rb._syncedVersion = t.Version();
    rb._comChanged = (oldCom - com).SqrLength() > 1e-12f;

    int flags = body->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT |
                                              btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (rb._isKinematic) {
        body->setMassProps(0, btVector3(0, 0, 0));
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        body->setCollisionFlags(flags);
        body->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        body->setMassProps(mass, inertia);
        body->setCollisionFlags(flags);
        if (body->getActivationState() == DISABLE_DEACTIVATION) body->forceActivationState(ACTIVE_TAG);
        body->activate(true);
    }
    if (list.empty()) body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    body->updateInertiaTensor();
    world->addRigidBody(body, rb._isKinematic ? btBroadphaseProxy::KinematicFilter : btBroadphaseProxy::DefaultFilter,
                        btBroadphaseProxy::AllFilter);
    ApplySettings(rb);
}

void PhysicsWorld::Impl::ApplySettings(Rigidbody& rb) {
    btRigidBody* body = rb._body;
    if (!body) return;
    // Gravity.
    int flags = body->getFlags();
    if (rb._useGravity && !rb._isKinematic) {
        body->setFlags(flags & ~BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(ToBt(gravity));
    } else {
        body->setFlags(flags | BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(btVector3(0, 0, 0));
    }
    // Drag: velocity *= max(0, 1 - drag * dt) per step, as Bullet's damping (1 - d)^dt.
    auto damping = [&](float drag) {
        float keep = std::max(0.0f, 1.0f - drag * lastDt);
        if (keep <= 0) return 1.0f;
        return Mathf::Clamp01(1.0f - std::pow(keep, 1.0f / lastDt));
    };
    body->setDamping(damping(rb._drag), damping(rb._angularDrag));
    // Axis freezes.
    std::uint32_t c = rb._constraints;
    btVector3 lin(c & RigidbodyConstraints::FreezePositionX ? 0 : 1, c & RigidbodyConstraints::FreezePositionY ? 0 : 1,
                  c & RigidbodyConstraints::FreezePositionZ ? 0 : 1);
    btVector3 ang(c & RigidbodyConstraints::FreezeRotationX ? 0 : 1, c & RigidbodyConstraints::FreezeRotationY ? 0 : 1,
                  c & RigidbodyConstraints::FreezeRotationZ ? 0 : 1);
    body->setLinearFactor(lin);
    body->setAngularFactor(ang);
    body->setLinearVelocity(body->getLinearVelocity() * lin);
    body->setAngularVelocity(body->getAngularVelocity() * ang);
    // Continuous collision detection.
    if (rb._collisionDetection != CollisionDetectionMode::Discrete && !rb._colliders.empty()) {
        btVector3 lo, hi;
        body->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
        btVector3 e = (hi - lo) * 0.5f;
        float minExtent = std::max(0.005f, std::min({e.x(), e.y(), e.z()}));
        body->setCcdMotionThreshold(minExtent * 0.5f);
        body->setCcdSweptSphereRadius(minExtent * 0.8f);
    } else {
        body->setCcdMotionThreshold(0);
        body->setCcdSweptSphereRadius(0);
    }
}

void PhysicsWorld::Impl::DestroyBody(Rigidbody& rb) {
    for (Joint* j : joints)
        if (j->_builtBody == &rb || j->_builtConnected == &rb) {
            // Losing the connected body ties the joint to the world where it is now.
            if (j->_builtConnected == &rb) j->_restCaptured = false;
            DestroyJoint(*j);
            dirtyJoints.insert(j);
        }
    if (rb._body) {
        WakeTouching(rb._body);
        world->removeRigidBody(rb._body);
        delete rb._body;
        rb._body = nullptr;
    }
    delete static_cast<btCompoundShape*>(rb._shapeData);
    rb._shapeData = nullptr;
    delete rb._emptyShape;
    rb._emptyShape = nullptr;
    for (Collider* c : rb._colliders) c->_childIndex = -1;
    rb._colliders.clear();
}

void PhysicsWorld::Impl::DestroyJoint(Joint& j) {
    if (!j._constraint) return;
    world->removeConstraint(j._constraint);
    delete j._constraint;
    j._constraint = nullptr;
    j._builtBody = j._builtConnected = nullptr;
}

void PhysicsWorld::Impl::BuildJoint(Joint& j) {
    DestroyJoint(j);
    Rigidbody* self = j.Body();
    if (!self || !self->_registered || !self->_body) return;
    Rigidbody* other = j.ConnectedBody();
    if (other && (!other->_registered || !other->_body || other == self)) return;

    const Transform& st = self->GetTransform();
    Quat selfRot = st.Rotation();
    Vec3 anchorWorld = st.TransformPoint(j._anchor);

    // Joint basis in the object's frame: x = axis, y = swing axis (made perpendicular), z = x × y.
    Vec3 x = j._axis.Normalized();
    if (x.SqrLength() < 0.5f) x = Vec3::Right();
    Vec3 ySeed = Vec3::Up();
    if (auto* cj = dynamic_cast<CharacterJoint*>(&j)) ySeed = cj->SwingAxis();
    Vec3 y = ySeed - x * Vec3::Dot(ySeed, x);
    if (y.SqrLength() < 1e-6f) {
        ySeed = std::fabs(x.y) < 0.9f ? Vec3::Up() : Vec3::Right();
        y = ySeed - x * Vec3::Dot(ySeed, x);
    }
    y = y.Normalized();
    Vec3 z = Vec3::Cross(x, y);
    btMatrix3x3 basis(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
    btQuaternion basisQ;
    basis.getRotation(basisQ);
    Quat jointLocal = FromBt(basisQ);

    // This body's frame (Bullet's B), in its centre-of-mass space.
    btTransform frameSelf(ToBt(jointLocal), ToBt(selfRot.Inverse() * (anchorWorld - st.Position()) - self->_com));

    // The connected side (Bullet's A): its rest frame is captured the first time.
    if (!j._restCaptured) {
        if (other) {
            const Transform& ot = other->GetTransform();
            j._restRotation = (ot.Rotation().Inverse() * selfRot).Normalized();
            if (j._autoConfigureConnectedAnchor) j._connectedAnchor = ot.InverseTransformPoint(anchorWorld);
        } else {
            j._restRotation = selfRot;
            if (j._autoConfigureConnectedAnchor) j._connectedAnchor = anchorWorld;
        }
        j._restCaptured = true;
    }
    btTransform frameOther;
    btRigidBody* otherBody;
    if (other) {
        const Transform& ot = other->GetTransform();
        Vec3 p = ot.Rotation().Inverse() * (ot.TransformPoint(j._connectedAnchor) - ot.Position()) - other->_com;
        frameOther = btTransform(ToBt((j._restRotation * jointLocal).Normalized()), ToBt(p));
        otherBody = other->_body;
    } else {
        frameOther = btTransform(ToBt((j._restRotation * jointLocal).Normalized()), ToBt(j._connectedAnchor));
        otherBody = &btTypedConstraint::getFixedBody();
    }

    auto* c = new btGeneric6DofSpring2Constraint(*otherBody, *self->_body, frameOther, frameSelf, RO_XYZ);
    c->setLinearLowerLimit(btVector3(0, 0, 0));
    c->setLinearUpperLimit(btVector3(0, 0, 0));
    auto rad = [](float d) { return d * Mathf::Deg2Rad; };
    if (auto* cj = dynamic_cast<CharacterJoint*>(&j)) {
        float s1 = std::min(cj->Swing1Limit(), 85.0f), s2 = std::min(cj->Swing2Limit(), 177.0f);
        c->setAngularLowerLimit(btVector3(rad(cj->LowTwistLimit()), rad(-s1), rad(-s2)));
        c->setAngularUpperLimit(btVector3(rad(cj->HighTwistLimit()), rad(s1), rad(s2)));
    } else if (auto* hj = dynamic_cast<HingeJoint*>(&j)) {
        if (hj->UseLimits()) {
            c->setAngularLowerLimit(btVector3(rad(hj->MinLimit()), 0, 0));
            c->setAngularUpperLimit(btVector3(rad(hj->MaxLimit()), 0, 0));
        } else {
            c->setAngularLowerLimit(btVector3(1, 0, 0));  // lower > upper: free
            c->setAngularUpperLimit(btVector3(-1, 0, 0));
        }
    } else {
        c->setAngularLowerLimit(btVector3(0, 0, 0));
        c->setAngularUpperLimit(btVector3(0, 0, 0));
    }
    world->addConstraint(c, !j._enableCollision);
    j._constraint = c;
    j._builtBody = self;
    j._builtConnected = other;
    self->_body->activate(true);
}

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
        bool inCompound = c->_body && !c->_object;
        BuildColliderShape(*c);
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
    for (Rigidbody* rb : bodies)
        if (dirtyBodies.count(rb)) bs.push_back(rb);
    dirtyBodies.clear();
    for (Rigidbody* rb : bs) {
        bool fresh = rb->_body == nullptr;
        RebuildBody(*rb);
        if (fresh || rb->_comChanged)
            for (Joint* j : joints)
                if (j->Body() == rb || j->ConnectedBody() == rb) dirtyJoints.insert(j);
    }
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
    for (auto* s : graveyard) delete s;
    graveyard.clear();
}

void PhysicsWorld::Impl::PushPose(Rigidbody& rb, bool teleport) {
    btRigidBody* body = rb._body;
    btTransform tr = BodyWorldTransform(rb);
    body->setWorldTransform(tr);
    if (teleport) {
        body->setInterpolationWorldTransform(tr);
        body->activate(true);
    }
    rb._frozenPosition = FromBt(tr.getOrigin());
    world->updateSingleAabb(body);
}

void PhysicsWorld::Impl::Sync() {
    Rebind();
    for (Collider* c : colliders) {
        int layer = c->GetSceneObject().Layer() & 31;
        if (layer != c->_layer) {
            c->_layer = layer;
            if (c->_object)
                RefreshProxy(c->_object);
            else if (c->_body && c->_body->_body)
                RefreshProxy(c->_body->_body);
        }
    }
    bool reshaped = false;
    for (Rigidbody* rb : bodies) {
        if (!rb->_body) continue;
        unsigned v = rb->GetTransform().Version();
        if (rb->_isKinematic && rb->_hasMoveTarget) {
            Quat q = rb->_hasMoveRotation ? rb->_moveRotation : rb->GetTransform().Rotation();
            rb->_body->setWorldTransform(btTransform(ToBt(q), ToBt(rb->_movePosition + q * rb->_com)));
            world->updateSingleAabb(rb->_body);
        } else if (v != rb->_syncedVersion) {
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
    if (reshaped) Rebind();
}

void PhysicsWorld::Impl::WriteBack() {
    for (Rigidbody* rb : bodies) {
        btRigidBody* body = rb->_body;
        if (!body) continue;
        Transform& t = rb->GetTransform();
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
        if (!body->isActive()) continue;
        btTransform tr = body->getWorldTransform();
        std::uint32_t c = rb->_constraints;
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
        t.SetPositionAndRotation(FromBt(tr.getOrigin()) - q * rb->_com, q);
    }
    for (Rigidbody* rb : bodies) rb->_syncedVersion = rb->GetTransform().Version();
}

void PhysicsWorld::Impl::Step(float dt) {
    if (dt <= 0) return;
    if (std::fabs(dt - lastDt) > 1e-7f) {
        lastDt = dt;
        for (Rigidbody* rb : bodies) ApplySettings(*rb);
    }
    if (rebuildRequested) RebuildBulletWorld();
    beforeStep.Raise(dt);
    Sync();
    world->stepSimulation(dt, 0, dt);
    ++stepCount;
    // A stepped world carries history (the broadphase's pair pool and tree): once everything
    // has left it, the next scene starts in a new one.
    stepped = true;
    WriteBack();
    afterStep.Raise(dt);
    GatherContacts();
}

void PhysicsWorld::Impl::GatherContacts() {
    auto velocityAt = [](const btCollisionObject* o, const btVector3& p) -> btVector3 {
        Rigidbody* rb = BodyOf(o);
        if (!rb || !rb->_body) return btVector3(0, 0, 0);
        btVector3 rel = p - rb->_body->getCenterOfMassPosition();
        return ToBt(rb->_preStepVelocity) + ToBt(rb->_preStepAngularVelocity).cross(rel);
    };
    int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        int np = m->getNumContacts();
        if (np == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        if (o0->getUserIndex() == 0 || o1->getUserIndex() == 0) continue;
        bool trigger = (o0->getCollisionFlags() | o1->getCollisionFlags()) & btCollisionObject::CF_NO_CONTACT_RESPONSE;
        float threshold = trigger ? 0.0f : kContactOffset;
        for (int p = 0; p < np; ++p) {
            const btManifoldPoint& pt = m->getContactPoint(p);
            if (pt.getDistance() > threshold) continue;
            Collider* c0 = ColliderOf(o0, pt.m_index0);
            Collider* c1 = ColliderOf(o1, pt.m_index1);
            if (!c0 || !c1 || !CollidersMayPair(*c0, *c1)) continue;
            if (c0->_isTrigger || c1->_isTrigger) trigger = true;
            bool swap = c1->GetInstanceID() < c0->GetInstanceID();
            PairKey key = KeyOf(*c0, *c1);
            auto [it, inserted] = pairs.try_emplace(key);
            PairState& st = it->second;
            float sign = swap ? -1.0f : 1.0f;  // manifold body0 is key.a unless swapped
            btVector3 normalOnA = pt.m_normalWorldOnB * sign;
            if (st.seen != stepCount) {
                bool fresh = inserted;
                if (!fresh && st.trigger != trigger) {
                    // One side switched between trigger and solid: end the old kind of pair.
                    fresh = true;
                }
                if (fresh && !inserted && st.delivered) {
                    QueuedEvent ex;
                    ex.kind = EventKind::Exit;
                    ex.trigger = st.trigger;
                    ex.a = st.a;
                    ex.b = st.b;
                    queued.push_back(std::move(ex));
                }
                if (fresh) st.delivered = false;
                if (fresh) {
                    st.a.Reset(swap ? c1 : c0);
                    st.b.Reset(swap ? c0 : c1);
                    st.trigger = trigger;
                }
                st.seen = stepCount;
                st.eventIndex = queued.size();
                QueuedEvent ev;
                ev.kind = fresh ? EventKind::Enter : EventKind::Stay;
                ev.trigger = st.trigger;
                ev.a = st.a;
                ev.b = st.b;
                if (!ev.trigger) {
                    btVector3 point = swap ? pt.getPositionWorldOnB() : pt.getPositionWorldOnA();
                    btVector3 rel = velocityAt(swap ? o1 : o0, point) - velocityAt(swap ? o0 : o1, point);
                    ev.relativeVelocity = FromBt(rel);
                }
                queued.push_back(std::move(ev));
            }
            QueuedEvent& ev = queued[st.eventIndex];
            if (!ev.trigger) {
                btVector3 point = swap ? pt.getPositionWorldOnB() : pt.getPositionWorldOnA();
                ev.points.push_back({FromBt(point), FromBt(normalOnA), pt.getDistance()});
                ev.impulseOnA += FromBt(normalOnA * pt.getAppliedImpulse());
            }
        }
    }
    EndPairs([&](const PairKey&, const PairState& st) { return st.seen != stepCount; }, queued);
}

namespace {

// Components that hear a collider's callbacks: those of its object and, when the body sits on
// another object, those of the body's object.
template <typename Fn>
void ForEachReceiver(Collider& self, const Fn& fn) {
    SceneObject* targets[2] = {&self.GetSceneObject(), nullptr};
    if (Rigidbody* rb = self.AttachedRigidbody(); rb && &rb->GetSceneObject() != targets[0])
        targets[1] = &rb->GetSceneObject();
    for (SceneObject* so : targets) {
        if (!so || so->IsDestroying() || !so->ActiveInHierarchy()) continue;
        std::vector<Component*> snapshot;
        snapshot.reserve(so->Components().size());
        for (auto& c : so->Components()) snapshot.push_back(c.get());
        for (Component* c : snapshot)
            if (!c->IsDestroying() && c->IsActiveAndEnabled()) fn(*c);
    }
}

}  // namespace

void PhysicsWorld::Impl::DeliverEvents(std::vector<QueuedEvent>& events) {
    for (QueuedEvent& ev : events) {
        if (ev.kind != EventKind::Exit) {
            // A callback earlier in this batch may have ended the pair (a collider switched
            // off): its later enter and stay reports are stale.
            Collider* a = ev.a.Get();
            Collider* b = ev.b.Get();
            if (!a || !b) continue;
            auto it = pairs.find(KeyOf(*a, *b));
            if (it == pairs.end()) continue;
            it->second.delivered = true;
        }
        for (int side = 0; side < 2; ++side) {
            Collider* self = side == 0 ? ev.a.Get() : ev.b.Get();
            Collider* other = side == 0 ? ev.b.Get() : ev.a.Get();
            if (!self) continue;
            if (ev.trigger) {
                if (!other) continue;
                ForEachReceiver(*self, [&](Component& c) {
                    if (ev.kind == EventKind::Enter)
                        c.OnTriggerEnter(*other);
                    else if (ev.kind == EventKind::Stay)
                        c.OnTriggerStay(*other);
                    else
                        c.OnTriggerExit(*other);
                });
                continue;
            }
            float sign = side == 0 ? 1.0f : -1.0f;
            Collision col;
            if (other) {
                col.collider = other;
                col.rigidbody = other->AttachedRigidbody();
                col.sceneObject = &other->GetSceneObject();
                col.transform = &other->GetTransform();
            }
            col.relativeVelocity = ev.relativeVelocity * sign;
            col.impulse = ev.impulseOnA * sign;
            col.contacts.reserve(ev.points.size());
            for (auto& p : ev.points) col.contacts.push_back({p.point, p.normalOnA * sign, p.separation, self, other});
            ForEachReceiver(*self, [&](Component& c) {
                if (ev.kind == EventKind::Enter)
                    c.OnCollisionEnter(col);
                else if (ev.kind == EventKind::Stay)
                    c.OnCollisionStay(col);
                else
                    c.OnCollisionExit(col);
            });
        }
    }
}

void PhysicsWorld::Impl::Deliver() {
    if (queued.empty()) return;
    std::vector<QueuedEvent> batch;
    batch.swap(queued);
    DeliverEvents(batch);
}

template <typename Ends>
void PhysicsWorld::Impl::EndPairs(Ends ends, std::vector<QueuedEvent>& out) {
    const std::size_t firstExit = out.size();
    for (auto it = pairs.begin(); it != pairs.end();) {
        if (!ends(it->first, it->second)) {
            ++it;
            continue;
        }
        if (it->second.delivered) {  // an enter that was never told never happened: no exit
            QueuedEvent ev;
            ev.kind = EventKind::Exit;
            ev.trigger = it->second.trigger;
            ev.a = it->second.a;
            ev.b = it->second.b;
            out.push_back(std::move(ev));
        }
        it = pairs.erase(it);
    }
    SortByIds(out.begin() + static_cast<std::ptrdiff_t>(firstExit), out.end());
}

void PhysicsWorld::Impl::ExitPairsOf(const Collider& c, std::vector<QueuedEvent>& out) {
    const auto id = c.GetInstanceID();
    EndPairs([id](const PairKey& key, const PairState&) { return key.a == id || key.b == id; }, out);
    // Queued enter/stay reports that name the collider are dropped: the exit supersedes them.
    std::erase_if(queued, [&](const QueuedEvent& ev) {
        return ev.kind != EventKind::Exit && (ev.a.Get() == &c || ev.b.Get() == &c);
    });
}

void PhysicsWorld::Impl::ResetSettings() {
    gravity = {0, -9.81f, 0};
    world->setGravity(ToBt(gravity));
    for (Rigidbody* rb : bodies) ApplySettings(*rb);
    world->getSolverInfo().m_numIterations = 10;
    queriesHitTriggers = true;
    autoSimulation = true;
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
    static PhysicsWorld instance;
    return instance;
}

PhysicsWorld* PhysicsWorld::Existing() { return g_instance; }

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
    if (g_instance == this) g_instance = nullptr;
}

Vec3 PhysicsWorld::Gravity() const { return _impl->gravity; }
void PhysicsWorld::SetGravity(Vec3 g) {
    _impl->gravity = g;
    _impl->world->setGravity(ToBt(g));
    for (Rigidbody* rb : _impl->bodies) {
        _impl->ApplySettings(*rb);
        if (rb->_body && !rb->_isKinematic) rb->_body->activate(true);
    }
}
int PhysicsWorld::SolverIterations() const { return _impl->world->getSolverInfo().m_numIterations; }
void PhysicsWorld::SetSolverIterations(int n) { _impl->world->getSolverInfo().m_numIterations = std::max(1, n); }
bool PhysicsWorld::QueriesHitTriggers() const { return _impl->queriesHitTriggers; }
void PhysicsWorld::SetQueriesHitTriggers(bool hit) { _impl->queriesHitTriggers = hit; }
bool PhysicsWorld::AutoSimulation() const { return _impl->autoSimulation; }
void PhysicsWorld::SetAutoSimulation(bool on) { _impl->autoSimulation = on; }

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
        if (!_impl->ignoredPairs.insert(id).second) return;
    } else if (_impl->ignoredPairs.erase(id) == 0) {
        return;
    }
    for (Collider* c : {&a, &b}) {
        if (c->_object)
            _impl->RefreshProxy(c->_object);
        else if (c->_body && c->_body->_body)
            _impl->RefreshProxy(c->_body->_body);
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

namespace {

struct FilteredRay final : btCollisionWorld::RayResultCallback {
    LayerMask mask;
    bool hitTriggers;
    bool all;
    float length;
    std::vector<RaycastHit> hits;
    btVector3 from, to;

    bool Accepts(const Collider* c) const {
        return c && mask.Contains(c->GetSceneObject().Layer()) && (hitTriggers || !c->IsTrigger());
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o->getUserIndex() == kNativeCollider) return Accepts(static_cast<const Collider*>(o->getUserPointer()));
        if (o->getUserIndex() != kNativeBody) return false;
        for (Collider* c : static_cast<const Rigidbody*>(o->getUserPointer())->AttachedColliders())
            if (Accepts(c)) return true;
        return false;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = PhysicsWorld::Impl::ColliderOf(r.m_collisionObject, child);
        if (!Accepts(c)) return m_closestHitFraction;
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        RaycastHit hit;
        hit.point = FromBt(from.lerp(to, r.m_hitFraction));
        hit.normal = FromBt(n.normalized());
        hit.distance = r.m_hitFraction * length;
        hit.collider = c;
        hit.rigidbody = c->AttachedRigidbody();
        hit.transform = &c->GetTransform();
        if (all) {
            hits.push_back(hit);
            return m_closestHitFraction;
        }
        hits.assign(1, hit);
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        return r.m_hitFraction;
    }
};

}  // namespace

static bool ResolveTriggers(QueryTriggerInteraction q, bool global) {
    return q == QueryTriggerInteraction::UseGlobal ? global : q == QueryTriggerInteraction::Collide;
}

bool PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, LayerMask layerMask,
                           QueryTriggerInteraction triggers) {
    auto hits = [&] {
        Vec3 dir = direction.Normalized();
        if (dir.SqrLength() == 0 || !(maxDistance > 0)) return std::vector<RaycastHit>{};
        _impl->Sync();
        FilteredRay cb;
        cb.mask = layerMask;
        cb.hitTriggers = ResolveTriggers(triggers, _impl->queriesHitTriggers);
        cb.all = false;
        cb.length = std::min(maxDistance, kRayCap);
        cb.from = ToBt(origin);
        cb.to = ToBt(origin + dir * cb.length);
        _impl->world->rayTest(cb.from, cb.to, cb);
        return std::move(cb.hits);
    }();
    if (hits.empty()) return false;
    hit = hits.front();
    return true;
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, LayerMask layerMask,
                                                 QueryTriggerInteraction triggers) {
    Vec3 dir = direction.Normalized();
    if (dir.SqrLength() == 0 || !(maxDistance > 0)) return {};
    _impl->Sync();
    FilteredRay cb;
    cb.mask = layerMask;
    cb.hitTriggers = ResolveTriggers(triggers, _impl->queriesHitTriggers);
    cb.all = true;
    cb.length = std::min(maxDistance, kRayCap);
    cb.from = ToBt(origin);
    cb.to = ToBt(origin + dir * cb.length);
    _impl->world->rayTest(cb.from, cb.to, cb);
    std::sort(cb.hits.begin(), cb.hits.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return std::move(cb.hits);
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(Vec3 centre, float radius, LayerMask layerMask,
                                                   QueryTriggerInteraction triggers) {
    std::vector<Collider*> out;
    if (!(radius >= 0)) return out;
    _impl->Sync();
    bool hitTriggers = ResolveTriggers(triggers, _impl->queriesHitTriggers);
    Bounds query{centre - Vec3{radius, radius, radius}, centre + Vec3{radius, radius, radius}};
    for (Collider* c : _impl->colliders) {
        if (!layerMask.Contains(c->GetSceneObject().Layer()) || (c->IsTrigger() && !hitTriggers)) continue;
        if (!c->GetBounds().Intersects(query)) continue;
        if (Vec3::Distance(c->ClosestPoint(centre), centre) <= radius) out.push_back(c);
    }
    return out;
}

bool PhysicsWorld::CheckSphere(Vec3 centre, float radius, LayerMask layerMask, QueryTriggerInteraction triggers) {
    return !OverlapSphere(centre, radius, layerMask, triggers).empty();
}

const std::vector<Collider*>& PhysicsWorld::Colliders() const { return _impl->colliders; }
const std::vector<Rigidbody*>& PhysicsWorld::Rigidbodies() const { return _impl->bodies; }
btDiscreteDynamicsWorld& PhysicsWorld::BulletWorld() { return *_impl->world; }
void PhysicsWorld::ResetSettings() { _impl->ResetSettings(); }
void PhysicsWorld::RequestFreshWorld() { _impl->rebuildRequested = true; }
bool PhysicsWorld::FreshWorldRequested() const { return _impl->rebuildRequested; }

void PhysicsWorld::Register(Collider& c) {
    if (c._registered) return;
    _impl->RequestFreshWorldIfEmptied();
    c._registered = true;
    _impl->colliders.push_back(&c);
    _impl->dirtyColliders.insert(&c);
}

void PhysicsWorld::Unregister(Collider& c) {
    if (!c._registered) return;
    std::vector<Impl::QueuedEvent> exits;
    _impl->ExitPairsOf(c, exits);
    c._registered = false;
    std::erase(_impl->colliders, &c);
    _impl->dirtyColliders.erase(&c);
    _impl->DestroyOwnObject(c);
    if (c._body) {
        _impl->dirtyBodies.insert(c._body);
        // The body still holds the shape until it is rebuilt: rebuild now.
        _impl->Rebind();
    }
    c._body = nullptr;
    delete c._shape;
    c._shape = nullptr;
    _impl->DeliverEvents(exits);
}

void PhysicsWorld::Register(Rigidbody& rb) {
    if (rb._registered) return;
    _impl->RequestFreshWorldIfEmptied();
    rb._registered = true;
    _impl->bodies.push_back(&rb);
    _impl->dirtyBodies.insert(&rb);
    // Colliders below it now belong to it (or to a nearer body).
    for (Collider* c : _impl->colliders)
        if (c->GetTransform().IsChildOf(&rb.GetTransform())) _impl->dirtyColliders.insert(c);
}

void PhysicsWorld::Unregister(Rigidbody& rb) {
    if (!rb._registered) return;
    rb._pendingVelocity = rb.Velocity();
    rb._pendingAngularVelocity = rb.AngularVelocity();
    rb._registered = false;
    std::erase(_impl->bodies, &rb);
    _impl->dirtyBodies.erase(&rb);
    for (Collider* c : _impl->colliders)
        if (c->_body == &rb) {
            if (c->_object) _impl->DestroyOwnObject(*c);
            c->_body = nullptr;
            _impl->dirtyColliders.insert(c);
        }
    _impl->DestroyBody(rb);
}

void PhysicsWorld::Register(Joint& j) {
    if (j._registered) return;
    _impl->RequestFreshWorldIfEmptied();
    j._registered = true;
    _impl->joints.push_back(&j);
    _impl->dirtyJoints.insert(&j);
}

void PhysicsWorld::Unregister(Joint& j) {
    if (!j._registered) return;
    j._registered = false;
    _impl->DestroyJoint(j);
    std::erase(_impl->joints, &j);
    _impl->dirtyJoints.erase(&j);
}

void PhysicsWorld::MarkDirty(Collider& c) {
    if (c._registered) _impl->dirtyColliders.insert(&c);
}
void PhysicsWorld::MarkDirty(Rigidbody& rb) {
    if (rb._registered) _impl->dirtyBodies.insert(&rb);
}
void PhysicsWorld::MarkDirty(Joint& j) {
    if (j._registered) _impl->dirtyJoints.insert(&j);
}

// === Physics facade =========================================================================

namespace Physics {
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
