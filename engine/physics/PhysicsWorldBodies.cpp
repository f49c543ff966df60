// PhysicsWorld: colliders and rigid bodies as Bullet objects: their shapes, the collision
// objects of colliders without a body, the compound bodies, their settings and poses, and
// registering them with the world.
#include "engine/physics/PhysicsWorld.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Assert.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsImpl.h"
#include "engine/physics/Rigidbody.h"

namespace Engine {

namespace {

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

}  // namespace

// Starts at the collider's own object and climbs the parents, so the nearest registered body wins.
// Bodies that are not registered are passed over, which lets a collider fall through to one higher
// up. Null means the collider has no body.
Rigidbody* PhysicsWorld::Impl::FindBody(const Collider& c) {
    for (const Transform* t = &c.GetTransform(); t; t = t->Parent()) {
        for (auto& comp : t->GetSceneObject().Components()) {
            auto* rb = dynamic_cast<Rigidbody*>(comp.get());
            if (rb && rb->_registered) return rb;
        }
    }
    return nullptr;
}

// The user index tells what type the user pointer holds, so it must be checked before the cast. An
// object owned by a single collider leads to that collider's body, which may be null.
Rigidbody* PhysicsWorld::Impl::BodyOf(const btCollisionObject* o) {
    if (!o) return nullptr;
    if (o->getUserIndex() == kNativeBody) return static_cast<Rigidbody*>(o->getUserPointer());
    if (o->getUserIndex() == kNativeCollider) return static_cast<Collider*>(o->getUserPointer())->_body;
    return nullptr;
}

// childIndex is the compound child Bullet reports in a contact point; it matches the position in
// _colliders because RebuildBody adds the children in that order. Callers must handle null, which
// an index out of range gives.
Collider* PhysicsWorld::Impl::ColliderOf(const btCollisionObject* o, int childIndex) {
    if (!o) return nullptr;
    if (o->getUserIndex() == kNativeCollider) return static_cast<Collider*>(o->getUserPointer());
    if (o->getUserIndex() != kNativeBody) return nullptr;
    auto* rb = static_cast<Rigidbody*>(o->getUserPointer());
    // A lone collider may be the body's shape directly, without a compound, and then there is no
    // usable child index to look up.
    if (rb->_colliders.size() == 1) return rb->_colliders[0];
    if (childIndex >= 0 && childIndex < static_cast<int>(rb->_colliders.size()))
        return rb->_colliders[static_cast<std::size_t>(childIndex)];
    return nullptr;
}

// The shape is built from world sizes, with the scale baked in, so a change of scale needs a new
// shape. Sizes are kept at 1e-4 or more so that a zero scale does not give Bullet a degenerate
// shape.
void PhysicsWorld::Impl::BuildColliderShape(Collider& c) {
    btCollisionShape* shape = nullptr;
    switch (c.Shape()) {
        case ColliderShape::Box: {
            Vec3 e = static_cast<BoxCollider&>(c).WorldBox().halfExtents;
            e = {std::max(e.x, 1e-4f), std::max(e.y, 1e-4f), std::max(e.z, 1e-4f)};
            auto* box = new btBoxShape(ToBt(e));
            // Bullet's box is an inner core plus a margin, and the margin must stay smaller than
            // the thinnest side. Half extents (0.5, 0.5, 0.02) give a margin of 0.01 and a core of
            // (0.49, 0.49, 0.01), so core and margin together still match the requested size.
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
            // Bullet's capsule height is the distance between the centres of the two end spheres,
            // without the caps, which is what h measures.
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
    // The replaced shape may still be a child of the body's compound until the body is rebuilt.
    if (c._shape) graveyard.push_back(std::move(c._shape));
    c._shape.reset(shape);
    c._syncedScale = c.GetTransform().LossyScale();
}

// Neighbours are woken while the object is still in the world, and the contacts that name it must
// be gone before it is freed, because manifolds hold raw pointers to it. Does nothing if the
// collider has no object of its own.
void PhysicsWorld::Impl::DestroyOwnObject(Collider& c) {
    if (!c._object) return;
    WakeTouching(c._object.get());
    world->ReleasePredictiveContactsOf(c._object.get());
    world->removeCollisionObject(c._object.get());
    TW_ASSERT(!world->AnyManifoldNames(c._object.get()), "a contact manifold outlived its collider");
    c._object.reset();
}

// Gives the collider a collision object separate from a body's shape. The collider's shape must
// already be built, since the object only points at it. With triggerBody the object follows that
// body; with null it is static.
void PhysicsWorld::Impl::BuildOwnObject(Collider& c, Rigidbody* triggerBody) {
    DestroyOwnObject(c);
    auto* o = new btCollisionObject();
    c._object.reset(o);
    o->setCollisionShape(c._shape.get());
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
    // Runs before the object is added: there is no broadphase handle yet, so PushPose only writes
    // the transforms, and addCollisionObject then computes the bounds from the right place.
    PushPose(c);
    int group = triggerBody ? btBroadphaseProxy::DefaultFilter : btBroadphaseProxy::StaticFilter;
    world->addCollisionObject(o, group, btBroadphaseProxy::AllFilter);
}

// Only for colliders with their own object; those merged into a body move with it and return at
// once.
void PhysicsWorld::Impl::PushPose(Collider& c) {
    if (!c._object) return;
    const Transform& t = c.GetTransform();
    btCollisionObject* o = c._object.get();
    btTransform tr(ToBt(t.Rotation()), ToBt(t.TransformPoint(c._center)));
    o->setWorldTransform(tr);
    // The interpolation pose is set as well, so Bullet sees no motion between an old pose and the
    // new one.
    o->setInterpolationWorldTransform(tr);
    c._syncedVersion = t.Version();
    if (!o->getBroadphaseHandle()) return;
    // Bodies asleep on a solid collider that moves lose or change their support.
    if (!(o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE)) WakeTouching(o);
    world->updateSingleAabb(o);
}

// Bullet places a body's origin at its centre of mass. _com is in the object's rotated but
// unscaled frame, so only the rotation is applied: an object at (10, 0, 0) turned 90 degrees about
// z with _com (0, 1, 0) gives an origin of (9, 0, 0).
btTransform PhysicsWorld::Impl::BodyWorldTransform(const Rigidbody& rb) const {
    const Transform& t = rb.GetTransform();
    Quat q = t.Rotation();
    return btTransform(ToBt(q), ToBt(t.Position() + q * rb._com));
}

// Collects the body's solid colliders, chooses a shape for them, computes mass properties, then
// creates the Bullet body or refits the existing one. The colliders need their _body and _shape
// set beforehand. Colliders with their own object and triggers are left out, so they add neither
// mass nor contacts.
void PhysicsWorld::Impl::RebuildBody(Rigidbody& rb) {
    const Transform& t = rb.GetTransform();

    std::vector<Collider*> list;
    for (Collider* c : colliders)
        if (c->_registered && c->_body == &rb && !c->_object && !c->_isTrigger) list.push_back(c);
    rb._colliders = list;

    // Centre of mass: volume-weighted centre of the colliders, in the object's frame.
    const ColliderLayout layout = LayOut(rb, list);
    const std::vector<Vec3>& rel = layout.rel;
    const std::vector<Quat>& relRot = layout.relRot;
    const Vec3 com = layout.com;
    const float totalVolume = layout.totalVolume;
    Vec3 oldCom = rb._com;
    rb._com = com;

    btCollisionShape* shape = nullptr;
    // The body keeps using its old compound until it is given the new shape below.
    BulletPtr<btCompoundShape> oldCompound = std::move(rb._compound);
    btCompoundShape* compound = nullptr;
    btVector3 inertia(0, 0, 0);
    float mass = rb._mass;
    if (list.empty()) {
        // A Bullet body needs a shape even with no colliders. This tiny sphere stands in, and
        // SetMotionKind turns off its contact response. The inertia is made up from the mass so
        // that the body can still rotate.
        if (!rb._emptyShape) rb._emptyShape.reset(new btSphereShape(0.01f));
        shape = rb._emptyShape.get();
        inertia = btVector3(1, 1, 1) * mass * 0.1f;
    } else if (list.size() == 1 && (rel[0] - com).SqrLength() < 1e-12f &&
               std::fabs(std::fabs(relRot[0].w) - 1.0f) < 1e-6f) {
        // The collider's shape can serve directly only if it sits at the centre of mass and is not
        // turned relative to the object. The absolute value of w is compared because q and -q are
        // the same rotation; the tolerance allows about 0.16 degrees.
        shape = list[0]->_shape.get();
        list[0]->_childIndex = -1;
        shape->calculateLocalInertia(mass, inertia);
    } else {
        compound = new btCompoundShape(true, static_cast<int>(list.size()));
        rb._compound.reset(compound);
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Children are placed relative to the centre of mass, because that is the compound's
            // origin.
            btTransform local(ToBt(relRot[i]), ToBt(rel[i] - com));
            compound->addChildShape(local, list[i]->_shape.get());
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
    rb._inertia = FromBt(inertia);

    btRigidBody* body = rb._body.get();
    if (!body) {
        // No motion state is passed, so poses are written to the body directly.
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        body = new btRigidBody(info);
        rb._body.reset(body);
        body->setUserPointer(&rb);
        body->setUserIndex(kNativeBody);
        body->setSleepingThresholds(0.2f, 0.25f);
        // A new body starts with the pending velocities, which Unregister fills from the old body,
        // so motion survives unregistering and registering again.
        body->setLinearVelocity(ToBt(rb._pendingVelocity));
        body->setAngularVelocity(ToBt(rb._pendingAngularVelocity));
    } else {
        WakeTouching(body);
        // The body leaves the world before its shape changes, so that pairs and contacts made with
        // the old shape are dropped; adding it again below also picks the filter group afresh.
        world->removeRigidBody(body);
        body->setCollisionShape(shape);
    }
    oldCompound.reset();

    btTransform tr = BodyWorldTransform(rb);
    body->setWorldTransform(tr);
    body->setInterpolationWorldTransform(tr);
    rb._frozenPosition = FromBt(tr.getOrigin());
    rb._syncedVersion = t.Version();
    // Joint frames are stored relative to the centre of mass, so a shift of more than 1e-6 puts
    // them out of date.
    rb._comChanged = (oldCom - com).SqrLength() > 1e-12f;

    // Must come before addRigidBody, because Bullet sorts bodies into static and non-static by
    // their flags when they are added. ApplySettings comes after it, because adding a body can set
    // the world's gravity on it.
    SetMotionKind(rb, *body, mass, inertia);
    world->addRigidBody(body, rb._isKinematic ? btBroadphaseProxy::KinematicFilter : btBroadphaseProxy::DefaultFilter,
                        btBroadphaseProxy::AllFilter);
    ApplySettings(rb);
}

// Expresses each collider's centre and rotation in the body object's frame. Only position and
// rotation are undone, so distances stay in world units.
PhysicsWorld::Impl::ColliderLayout PhysicsWorld::Impl::LayOut(const Rigidbody& rb, const std::vector<Collider*>& list) {
    const Transform& t = rb.GetTransform();
    const Vec3 pos = t.Position();
    const Quat inv = t.Rotation().Inverse();
    ColliderLayout out;
    out.rel.resize(list.size());
    out.relRot.resize(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Transform& ct = list[i]->GetTransform();
        out.rel[i] = inv * (ct.TransformPoint(list[i]->_center) - pos);
        out.relRot[i] = (inv * ct.Rotation()).Normalized();
        float v = std::max(Volume(*list[i]), 1e-9f);
        // Sums position times volume, divided by the total after the loop: volume 1 at x = 0 and
        // volume 3 at x = 4 put the centre at x = 3. The total is zero only for an empty list.
        out.com += out.rel[i] * v;
        out.totalVolume += v;
    }
    if (out.totalVolume > 0) out.com /= out.totalVolume;
    return out;
}

// Switches a body between kinematic and dynamic, clearing the flags of the earlier kind first so
// that it can be called again on the same body.
void PhysicsWorld::Impl::SetMotionKind(const Rigidbody& rb, btRigidBody& body, float mass, const btVector3& inertia) {
    int flags = body.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT |
                                             btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (rb._isKinematic) {
        body.setMassProps(0, btVector3(0, 0, 0));
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        // Written after setMassProps, which marks a body with zero mass as static; these flags
        // replace that mark with the kinematic one.
        body.setCollisionFlags(flags);
        body.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        body.setMassProps(mass, inertia);
        body.setCollisionFlags(flags);
        // Plain setActivationState is ignored while deactivation is disabled, so a body that was
        // kinematic must be forced back before it can ever sleep.
        if (body.getActivationState() == DISABLE_DEACTIVATION) body.forceActivationState(ACTIVE_TAG);
        body.activate(true);
    }
    if (rb._colliders.empty()) body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    // setMassProps changes only the local inertia; this brings the world-space tensor in line with
    // it and the current rotation.
    body.updateInertiaTensor();
}

// Can be called again whenever a setting changes, and does nothing before the Bullet body exists.
// The damping depends on lastDt, so it holds only for steps of that length.
void PhysicsWorld::Impl::ApplySettings(Rigidbody& rb) {
    btRigidBody* body = rb._body.get();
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
        // With drag 5 and a step of 0.02, keep is 0.9 and the damping is 1 - 0.9^50, about 0.995;
        // Bullet then raises 0.005 to the power 0.02 and gets 0.9 back. When drag * dt reaches 1,
        // full damping stops the body.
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
    // The factors only filter later impulses and forces, so speed already present along a frozen
    // axis has to be removed here.
    body->setLinearVelocity(body->getLinearVelocity() * lin);
    body->setAngularVelocity(body->getAngularVelocity() * ang);
    // Continuous collision detection.
    if (rb._collisionDetection != CollisionDetectionMode::Discrete && !rb._colliders.empty()) {
        btVector3 lo, hi;
        body->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
        btVector3 e = (hi - lo) * 0.5f;
        float minExtent = std::max(0.005f, std::min({e.x(), e.y(), e.z()}));
        // With a smallest half extent of 0.5, sweeping starts once a step moves the body more than
        // 0.25, using a sphere of radius 0.4 that fits inside the shape. A threshold of 0, as
        // below, turns sweeping off.
        body->setCcdMotionThreshold(minExtent * 0.5f);
        body->setCcdSweptSphereRadius(minExtent * 0.8f);
    } else {
        body->setCcdMotionThreshold(0);
        body->setCcdSweptSphereRadius(0);
    }
}

// Joints go first because their constraints refer to the Bullet body; they are marked dirty so
// that they can be rebuilt. The shapes go last because the body points at them.
void PhysicsWorld::Impl::DestroyBody(Rigidbody& rb) {
    for (Joint* j : joints)
        if (j->_builtBody == &rb || j->_builtConnected == &rb) {
            // Losing the connected body ties the joint to the world where it is now.
            if (j->_builtConnected == &rb) j->_restCaptured = false;
            // Comes after the _builtConnected test, since DestroyJoint clears that field.
            DestroyJoint(*j);
            dirtyJoints.insert(j);
        }
    if (rb._body) {
        WakeTouching(rb._body.get());
        world->ReleasePredictiveContactsOf(rb._body.get());
        world->removeRigidBody(rb._body.get());
        TW_ASSERT(!world->AnyManifoldNames(rb._body.get()), "a contact manifold outlived its body");
        rb._body.reset();
    }
    rb._compound.reset();
    rb._emptyShape.reset();
    for (Collider* c : rb._colliders) c->_childIndex = -1;
    rb._colliders.clear();
}

// The Bullet body must exist. Without teleport the interpolation pose keeps its old value, and for
// a kinematic body Bullet works out a velocity from the difference, so it can push what it
// touches; a teleport removes that difference.
void PhysicsWorld::Impl::PushPose(Rigidbody& rb, bool teleport) {
    btRigidBody* body = rb._body.get();
    btTransform tr = BodyWorldTransform(rb);
    body->setWorldTransform(tr);
    if (teleport) {
        body->setInterpolationWorldTransform(tr);
        body->activate(true);
    }
    rb._frozenPosition = FromBt(tr.getOrigin());
    world->updateSingleAabb(body);
}

// Only queues the collider: its shape and object are not built here. Registering twice has no
// effect.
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
    // Gathered first, while the pairs still exist, but delivered at the very end, because the
    // callbacks may run any code and should find the collider fully detached.
    _impl->ExitPairsOf(c, exits);
    // Cleared before Rebind, because RebuildBody picks only registered colliders and so leaves
    // this one out.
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
    c._shape.reset();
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
    // Read before DestroyBody frees the Bullet body that holds them.
    rb._pendingVelocity = rb.Velocity();
    rb._pendingAngularVelocity = rb.AngularVelocity();
    rb._registered = false;
    std::erase(_impl->bodies, &rb);
    _impl->dirtyBodies.erase(&rb);
    for (Collider* c : _impl->colliders)
        if (c->_body == &rb) {
            // A trigger's object was set up to follow this body, so it is dropped and the collider
            // is queued to find another body or become static.
            if (c->_object) _impl->DestroyOwnObject(*c);
            c->_body = nullptr;
            _impl->dirtyColliders.insert(c);
        }
    _impl->DestroyBody(rb);
}

// Ignored for unregistered colliders, since Register queues them anyway.
void PhysicsWorld::MarkDirty(Collider& c) {
    if (c._registered) _impl->dirtyColliders.insert(&c);
}

void PhysicsWorld::MarkDirty(Rigidbody& rb) {
    if (rb._registered) _impl->dirtyBodies.insert(&rb);
}

}  // namespace Engine
