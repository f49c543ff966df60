// PhysicsWorld: joints as Bullet constraints between two bodies (or a body and the world), and
// registering them with the world.
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/JointConstraint.h"
#include "engine/physics/PhysicsImpl.h"
#include "engine/physics/Rigidbody.h"

namespace Engine {

// Takes the constraint out of the world before freeing it. _restCaptured is left alone, so a
// rebuilt joint keeps its original rest pose unless the caller clears the flag.
void PhysicsWorld::Impl::DestroyJoint(Joint& j) {
    if (!j._constraint) return;
    world->removeConstraint(j._constraint.get());
    j._constraint.reset();
    j._builtBody = j._builtConnected = nullptr;
}

// Replaces any existing constraint. If either body is not ready, or both are the same, the joint
// stays without one. Bullet measures the angles between two frames, one fixed in each body.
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
    // A normalised axis has squared length 1, so a value below 0.5 means it had no direction.
    if (x.SqrLength() < 0.5f) x = Vec3::Right();
    Vec3 ySeed = Vec3::Up();
    if (auto* cj = dynamic_cast<CharacterJoint*>(&j)) ySeed = cj->SwingAxis();
    // Removes the part of the seed that lies along x: x = (1, 0, 0) with seed (1, 1, 0) leaves (0,
    // 1, 0).
    Vec3 y = ySeed - x * Vec3::Dot(ySeed, x);
    if (y.SqrLength() < 1e-6f) {
        // The seed was parallel to x. Up is used unless x is within about 26 degrees of vertical,
        // where Right is a better choice.
        ySeed = std::fabs(x.y) < 0.9f ? Vec3::Up() : Vec3::Right();
        y = ySeed - x * Vec3::Dot(ySeed, x);
    }
    y = y.Normalized();
    Vec3 z = Vec3::Cross(x, y);
    // The constructor takes rows, so the axes x, y and z end up as columns, and the matrix turns
    // joint space into object space.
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
        // In the rest pose this frame's world rotation equals that of frameSelf, so the joint
        // angles start at zero.
        frameOther = btTransform(ToBt((j._restRotation * jointLocal).Normalized()), ToBt(p));
        otherBody = other->_body.get();
    } else {
        frameOther = btTransform(ToBt((j._restRotation * jointLocal).Normalized()), ToBt(j._connectedAnchor));
        // With no connected body, the world side is Bullet's fixed body, and the anchor and rest
        // rotation are world values.
        otherBody = &btTypedConstraint::getFixedBody();
    }

    auto* c = new JointConstraint(*otherBody, *self->_body, frameOther, frameSelf, RO_XYZ);
    j._constraint.reset(c);
    // Equal lower and upper limits lock an axis, so the anchors stay together.
    c->setLinearLowerLimit(btVector3(0, 0, 0));
    c->setLinearUpperLimit(btVector3(0, 0, 0));
    auto rad = [](float d) { return d * Mathf::Deg2Rad; };
    if (auto* cj = dynamic_cast<CharacterJoint*>(&j)) {
        // The middle angle of the XYZ order is only defined within 90 degrees and the last within
        // 180, so the limits stop short of both.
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
    // Bullet's second argument disables collision between the linked bodies, hence the negation.
    world->addConstraint(c, !j._enableCollision);
    // DestroyBody finds the joints to take down through these two fields.
    j._builtBody = self;
    j._builtConnected = other;
    // A sleeping body would not respond to the new constraint.
    self->_body->activate(true);
}

void PhysicsWorld::Register(Joint& j) {
    if (j._registered) return;
    _impl->RequestFreshWorldIfEmptied();
    j._registered = true;
    _impl->joints.push_back(&j);
    _impl->dirtyJoints.insert(&j);
}

// The constraint is removed at once rather than queued, and both lists forget the joint, so no
// pointer to it remains there.
void PhysicsWorld::Unregister(Joint& j) {
    if (!j._registered) return;
    j._registered = false;
    _impl->DestroyJoint(j);
    std::erase(_impl->joints, &j);
    _impl->dirtyJoints.erase(&j);
}

void PhysicsWorld::MarkDirty(Joint& j) {
    if (j._registered) _impl->dirtyJoints.insert(&j);
}

}  // namespace Engine
