/*
 * Keeps the settings of the joint components and tells the physics world when they change. Nothing
 * here touches a Bullet constraint: setters store the value and call Changed, which passes the
 * joint to the world if it is registered there. Changes that alter how the two bodies sit against
 * each other also drop the captured rest pose. Enabling registers the joint, while disabling and
 * destruction unregister it. Limits are brought into range on both ways in, by setter and by
 * reading from a file.
 */
#include "engine/physics/Joint.h"

#include <algorithm>
#include <utility>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/PhysicsImpl.h"
#include "engine/physics/Rigidbody.h"

namespace Engine {

// The world clears _registered when it is torn down first, so a joint that outlives it makes no
// call here.
Joint::~Joint() {
    if (_registered)
        if (auto* w = PhysicsWorld::Existing()) w->Unregister(*this);
}

void Joint::Serialize(FieldVisitor& v) {
    v.Field("connectedBody", _connectedBody);
    v.Field("anchor", _anchor);
    v.Field("connectedAnchor", _connectedAnchor);
    v.Field("autoConfigureConnectedAnchor", _autoConfigureConnectedAnchor);
    v.Field("axis", _axis);
    v.Field("enableCollision", _enableCollision);
    // The rest pose is not among the stored fields, so a joint that has just been read must
    // capture it again.
    if (v.IsReading()) {
        _restCaptured = false;
        Changed();
    }
}

void Joint::SetConnectedBody(Rigidbody* body) {
    _connectedBody.Reset(body);
    _restCaptured = false;
    Changed();
}
void Joint::SetAnchor(Vec3 a) {
    _anchor = a;
    _restCaptured = false;
    Changed();
}
// An anchor given by hand must not be overwritten by an automatic one, so auto-configuration goes
// off; the rest rotation does not depend on it and stays.
void Joint::SetConnectedAnchor(Vec3 a) {
    _connectedAnchor = a;
    _autoConfigureConnectedAnchor = false;
    Changed();
}
void Joint::SetAutoConfigureConnectedAnchor(bool on) {
    _autoConfigureConnectedAnchor = on;
    // Turning the option off keeps the captured pose; only turning it on asks for a new one.
    if (on) _restCaptured = false;
    Changed();
}
void Joint::SetAxis(Vec3 a) {
    _axis = a;
    Changed();
}
void Joint::SetEnableCollision(bool on) {
    _enableCollision = on;
    Changed();
}

Rigidbody* Joint::Body() const { return GetComponent<Rigidbody>(); }

void Joint::OnEnable() { PhysicsWorld::Instance().Register(*this); }
void Joint::OnDisable() {
    // Existing, unlike Instance, never creates the world, and gives null once it is gone.
    if (auto* w = PhysicsWorld::Existing()) w->Unregister(*this);
}

void Joint::Changed() {
    if (_registered)
        if (auto* w = PhysicsWorld::Existing()) w->MarkDirty(*this);
}

void CharacterJoint::Serialize(FieldVisitor& v) {
    // The base call reports the change before the limits below are read, so this relies on the
    // world building the constraint later, not inside that call.
    Joint::Serialize(v);
    v.Field("swingAxis", _swingAxis);
    v.Field("lowTwistLimit", _lowTwistLimit);
    v.Field("highTwistLimit", _highTwistLimit);
    v.Field("swing1Limit", _swing1Limit);
    v.Field("swing2Limit", _swing2Limit);
    if (v.IsReading()) {
        // The tests are written as "not within range" so that a NaN, which fails every comparison,
        // is reported too. A number out of range is reported and then clamped: -200 becomes -177.
        if (!(_lowTwistLimit >= -177 && _lowTwistLimit <= 0)) v.Fail("lowTwistLimit", "degrees from -177 to 0");
        if (!(_highTwistLimit >= 0 && _highTwistLimit <= 177)) v.Fail("highTwistLimit", "degrees from 0 to 177");
        if (!(_swing1Limit >= 0 && _swing1Limit <= 177)) v.Fail("swing1Limit", "degrees from 0 to 177");
        if (!(_swing2Limit >= 0 && _swing2Limit <= 177)) v.Fail("swing2Limit", "degrees from 0 to 177");
        _lowTwistLimit = std::clamp(_lowTwistLimit, -177.0f, 0.0f);
        _highTwistLimit = std::clamp(_highTwistLimit, 0.0f, 177.0f);
        _swing1Limit = std::clamp(_swing1Limit, 0.0f, 177.0f);
        _swing2Limit = std::clamp(_swing2Limit, 0.0f, 177.0f);
    }
}

void CharacterJoint::SetSwingAxis(Vec3 a) {
    _swingAxis = a;
    Changed();
}
void CharacterJoint::SetLowTwistLimit(float d) {
    _lowTwistLimit = std::clamp(d, -177.0f, 0.0f);
    Changed();
}
void CharacterJoint::SetHighTwistLimit(float d) {
    _highTwistLimit = std::clamp(d, 0.0f, 177.0f);
    Changed();
}
void CharacterJoint::SetSwing1Limit(float d) {
    _swing1Limit = std::clamp(d, 0.0f, 177.0f);
    Changed();
}
void CharacterJoint::SetSwing2Limit(float d) {
    _swing2Limit = std::clamp(d, 0.0f, 177.0f);
    Changed();
}

void HingeJoint::Serialize(FieldVisitor& v) {
    Joint::Serialize(v);
    v.Field("useLimits", _useLimits);
    v.Field("min", _min);
    v.Field("max", _max);
    // Limits in the wrong order are reported and swapped, so 30 and -10 end as -10 to 30. Equal
    // limits pass.
    if (v.IsReading() && _min > _max) {
        v.Fail("min", "a lower limit not above max");
        std::swap(_min, _max);
    }
}

void HingeJoint::SetUseLimits(bool on) {
    _useLimits = on;
    Changed();
}
// Accepts the two limits in either order and does not switch them on; that is left to
// SetUseLimits.
void HingeJoint::SetLimits(float minDegrees, float maxDegrees) {
    _min = std::min(minDegrees, maxDegrees);
    _max = std::max(minDegrees, maxDegrees);
    Changed();
}

}  // namespace Engine

TW_REGISTER_COMPONENT(Engine::CharacterJoint);
TW_REGISTER_COMPONENT(Engine::HingeJoint);
TW_REGISTER_COMPONENT(Engine::FixedJoint);
