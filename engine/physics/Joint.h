// Joints: tie the Rigidbody on their object to a connected body (or to the world when it has
// none). The anchor is in the object's local space; the connected anchor in the connected body's
// local space and, by default, configured from the pose at the moment the joint is created.
// Angles are in degrees.
//
//   CharacterJoint  ball joint with a twist range about `axis` and two swing limits (about
//                   `swingAxis` and about axis × swingAxis): the joint of ragdoll limbs.
//   HingeJoint      one rotation about `axis`, optionally limited to [min, max].
//   FixedJoint      no relative motion.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/physics/BulletPtr.h"
#include "engine/physics/PhysicsWorld.h"

namespace Engine {

class Rigidbody;

class Joint : public Component {
public:
    ~Joint() override;
    void Serialize(FieldVisitor& v) override;

    Rigidbody* ConnectedBody() const { return _connectedBody.Get(); }
    void SetConnectedBody(Rigidbody* body);
    Vec3 Anchor() const { return _anchor; }
    void SetAnchor(Vec3 a);
    Vec3 ConnectedAnchor() const { return _connectedAnchor; }
    void SetConnectedAnchor(Vec3 a);  // turns auto-configuration off
    bool AutoConfigureConnectedAnchor() const { return _autoConfigureConnectedAnchor; }
    void SetAutoConfigureConnectedAnchor(bool on);
    // Primary axis in the object's local space.
    Vec3 Axis() const { return _axis; }
    void SetAxis(Vec3 a);
    // Whether the two joined bodies still collide with each other (default false).
    bool EnableCollision() const { return _enableCollision; }
    void SetEnableCollision(bool on);

    // The body on this joint's object.
    Rigidbody* Body() const;
    btTypedConstraint* NativeConstraint() const { return _constraint.get(); }

    void OnEnable() override;
    void OnDisable() override;

protected:
    void Changed();

private:
    friend struct PhysicsWorld::Impl;
    friend class PhysicsWorld;
    ObjectRef<Rigidbody> _connectedBody;
    Vec3 _anchor;
    Vec3 _connectedAnchor;
    bool _autoConfigureConnectedAnchor = true;
    Vec3 _axis{1, 0, 0};
    bool _enableCollision = false;

    BulletPtr<btTypedConstraint> _constraint;  // made and released by the world's implementation
    Rigidbody* _builtBody = nullptr;       // bodies the constraint was built between
    Rigidbody* _builtConnected = nullptr;
    bool _registered = false;
    // Relative rotation of the two bodies when the joint was first built (its rest pose).
    Quat _restRotation;
    bool _restCaptured = false;
};

class CharacterJoint final : public Joint {
public:
    std::string TypeName() const override { return "CharacterJoint"; }
    void Serialize(FieldVisitor& v) override;

    Vec3 SwingAxis() const { return _swingAxis; }
    void SetSwingAxis(Vec3 a);
    // Twist about `axis`, low ≤ 0 ≤ high, within ±177.
    float LowTwistLimit() const { return _lowTwistLimit; }
    void SetLowTwistLimit(float degrees);
    float HighTwistLimit() const { return _highTwistLimit; }
    void SetHighTwistLimit(float degrees);
    // Swing about swingAxis (swing 1) and about axis × swingAxis (swing 2), 0 to 177.
    float Swing1Limit() const { return _swing1Limit; }
    void SetSwing1Limit(float degrees);
    float Swing2Limit() const { return _swing2Limit; }
    void SetSwing2Limit(float degrees);

private:
    Vec3 _swingAxis{0, 1, 0};
    float _lowTwistLimit = -20;
    float _highTwistLimit = 70;
    float _swing1Limit = 40;
    float _swing2Limit = 40;
};

class HingeJoint final : public Joint {
public:
    std::string TypeName() const override { return "HingeJoint"; }
    void Serialize(FieldVisitor& v) override;

    bool UseLimits() const { return _useLimits; }
    void SetUseLimits(bool on);
    float MinLimit() const { return _min; }
    float MaxLimit() const { return _max; }
    void SetLimits(float minDegrees, float maxDegrees);

private:
    bool _useLimits = false;
    float _min = -90;
    float _max = 90;
};

class FixedJoint final : public Joint {
public:
    std::string TypeName() const override { return "FixedJoint"; }
};

}  // namespace Engine
