/*
 * Implements the box, sphere and capsule colliders: their stored sizes, their tie to the physics
 * world and their shape queries. Setters and reads write the fields first and then call Changed(),
 * which marks a registered collider dirty in the world; enabling and disabling register and
 * unregister it. The queries don't wait for the world to catch up: each builds the world-space
 * shape from the current transform and fields and works on that value. Scale is taken by
 * magnitude, so a mirrored object doesn't turn sizes negative.
 */
#include "engine/physics/Collider.h"

#include <cmath>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/PhysicsImpl.h"
#include "engine/physics/Rigidbody.h"

namespace Engine {

namespace {
Vec3 Abs(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
float MaxAbs(float a, float b) { return std::max(std::fabs(a), std::fabs(b)); }

Vec3 ClosestOnSegment(Vec3 a, Vec3 b, Vec3 p) {
    Vec3 ab = b - a;
    float len2 = ab.SqrLength();
    // A capsule no taller than its own width has both segment ends at one point; without this the
    // division below would be by zero.
    if (len2 <= 1e-12f) return a;
    float t = Mathf::Clamp01(Vec3::Dot(p - a, ab) / len2);
    return a + ab * t;
}

// Sphere against a round shape (a point or a segment blown up by `core`).
bool RoundContact(Vec3 nearest, float core, Vec3 centre, float radius, Vec3& normal, float& depth) {
    Vec3 d = centre - nearest;
    float dist = d.Length();
    // Shapes that just touch don't count, which keeps depth above zero. With core 1, radius 0.5
    // and distance 1.2 the depth is 0.3.
    if (dist >= core + radius) return false;
    normal = dist > 1e-6f ? d / dist : Vec3::Up();
    depth = core + radius - dist;
    return true;
}
}  // namespace

// --- Collider -------------------------------------------------------------------------------

Collider::~Collider() {
    if (auto* w = PhysicsWorld::Existing()) {
        if (_registered) w->Unregister(*this);
        w->GetImpl().Forget(*this);
    }
}

void Collider::Serialize(FieldVisitor& v) {
    v.Field("isTrigger", _isTrigger);
    v.Field("center", _center);
    if (v.IsReading()) Changed();
}

void Collider::SetIsTrigger(bool trigger) {
    if (_isTrigger == trigger) return;
    _isTrigger = trigger;
    Changed();
}

void Collider::SetCenter(Vec3 c) {
    _center = c;
    Changed();
}

Rigidbody* Collider::AttachedRigidbody() const {
    // Bound by the last rebind unless a change is waiting for the next one.
    if (_registered)
        if (auto* w = PhysicsWorld::Existing(); w && !w->GetImpl().dirtyColliders.count(const_cast<Collider*>(this)))
            return _body;
    // When the collider is unregistered, has no world or is waiting as dirty, _body may be out of
    // date, so the owner is looked up afresh.
    return PhysicsWorld::Impl::FindBody(*this);
}

void Collider::OnEnable() { PhysicsWorld::Instance().Register(*this); }

void Collider::OnDisable() {
    if (auto* w = PhysicsWorld::Existing()) w->Unregister(*this);
}

void Collider::Changed() {
    if (!_registered) return;
    if (auto* w = PhysicsWorld::Existing()) w->MarkDirty(*this);
}

Vec3 Collider::WorldCentre() const { return GetTransform().TransformPoint(_center); }

// --- BoxCollider ----------------------------------------------------------------------------

void BoxCollider::Serialize(FieldVisitor& v) {
    v.Field("size", _size);
    if (v.IsReading()) {
        // Written as a negated >= so that NaN, which fails every ordered comparison, is refused
        // too.
        if (!(_size.x >= 0 && _size.y >= 0 && _size.z >= 0)) v.Fail("size", "sizes of 0 or more");
        _size = Abs(_size);
    }
    // The base goes last because it calls Changed() on reading, by which time the size is in its
    // final form.
    Collider::Serialize(v);
}

void BoxCollider::SetSize(Vec3 size) {
    _size = Abs(size);
    Changed();
}

WorldBoxShape BoxCollider::WorldBox() const {
    const Transform& t = GetTransform();
    // The magnitude is taken after scaling: a size of 2 under a scale of -3 gives a half extent of
    // 3.
    return {WorldCentre(), t.Rotation(), Abs(Vec3::Scale(_size, t.LossyScale())) * 0.5f};
}

Bounds BoxCollider::GetBounds() const {
    WorldBoxShape b = WorldBox();
    Vec3 ax = b.rotation * Vec3::Right(), ay = b.rotation * Vec3::Up(), az = b.rotation * Vec3::Forward();
    // Each world axis sums how far the three rotated half extents reach along it. Half extents (2,
    // 1, 1) turned 90 degrees about z give (1, 2, 1).
    Vec3 e{std::fabs(ax.x) * b.halfExtents.x + std::fabs(ay.x) * b.halfExtents.y + std::fabs(az.x) * b.halfExtents.z,
           std::fabs(ax.y) * b.halfExtents.x + std::fabs(ay.y) * b.halfExtents.y + std::fabs(az.y) * b.halfExtents.z,
           std::fabs(ax.z) * b.halfExtents.x + std::fabs(ay.z) * b.halfExtents.y + std::fabs(az.z) * b.halfExtents.z};
    return {b.centre - e, b.centre + e};
}

Vec3 BoxCollider::ClosestPoint(Vec3 point) const {
    WorldBoxShape b = WorldBox();
    // Undoes position and rotation only; the half extents already include the scale.
    Vec3 local = b.rotation.Inverse() * (point - b.centre);
    for (int i = 0; i < 3; ++i) local[i] = Mathf::Clamp(local[i], -b.halfExtents[i], b.halfExtents[i]);
    return b.centre + b.rotation * local;
}

bool BoxCollider::SphereContact(Vec3 centre, float radius, Vec3& normal, float& depth) const {
    WorldBoxShape b = WorldBox();
    Vec3 local = b.rotation.Inverse() * (centre - b.centre);
    Vec3 clamped = local;
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        if (clamped[i] < -b.halfExtents[i]) { clamped[i] = -b.halfExtents[i]; inside = false; }
        if (clamped[i] > b.halfExtents[i]) { clamped[i] = b.halfExtents[i]; inside = false; }
    }
    if (!inside) {
        Vec3 d = local - clamped;
        float dist = d.Length();
        if (dist >= radius) return false;
        normal = b.rotation * (d / dist);
        depth = radius - dist;
        return true;
    }
    // Centre inside: leave through the nearest face.
    int axis = 0;
    float best = std::numeric_limits<float>::max();
    float sign = 1;
    for (int i = 0; i < 3; ++i) {
        // Strict comparisons keep the first of equally near faces, so a sphere at the centre of a
        // cube leaves through +X.
        float toPos = b.halfExtents[i] - local[i], toNeg = local[i] + b.halfExtents[i];
        if (toPos < best) { best = toPos; axis = i; sign = 1; }
        if (toNeg < best) { best = toNeg; axis = i; sign = -1; }
    }
    Vec3 n{};
    n[axis] = sign;
    normal = b.rotation * n;
    // The centre has to reach the face and then go a full radius further: half extent 1, centre at
    // 0.7 and radius 0.5 give 0.3 + 0.5 = 0.8.
    depth = best + radius;
    return true;
}

// --- SphereCollider -------------------------------------------------------------------------

void SphereCollider::Serialize(FieldVisitor& v) {
    v.Field("radius", _radius);
    if (v.IsReading()) {
        if (!(_radius >= 0)) v.Fail("radius", "a radius of 0 or more");
        _radius = std::fabs(_radius);
    }
    Collider::Serialize(v);
}

void SphereCollider::SetRadius(float r) {
    _radius = std::fabs(r);
    Changed();
}

WorldSphereShape SphereCollider::WorldSphere() const {
    Vec3 s = GetTransform().LossyScale();
    // The shape stays round, so the largest axis scale wins: radius 0.5 under scale (1, 2, -3)
    // becomes 1.5.
    return {WorldCentre(), _radius * std::max(MaxAbs(s.x, s.y), std::fabs(s.z))};
}

Bounds SphereCollider::GetBounds() const {
    WorldSphereShape s = WorldSphere();
    Vec3 e{s.radius, s.radius, s.radius};
    return {s.centre - e, s.centre + e};
}

Vec3 SphereCollider::ClosestPoint(Vec3 point) const {
    WorldSphereShape s = WorldSphere();
    Vec3 d = point - s.centre;
    float dist = d.Length();
    // The first branch also takes a point at the very centre, where d / dist would divide by zero.
    return dist <= s.radius ? point : s.centre + d / dist * s.radius;
}

bool SphereCollider::SphereContact(Vec3 centre, float radius, Vec3& normal, float& depth) const {
    WorldSphereShape s = WorldSphere();
    return RoundContact(s.centre, s.radius, centre, radius, normal, depth);
}

// --- CapsuleCollider ------------------------------------------------------------------------

void CapsuleCollider::Serialize(FieldVisitor& v) {
    v.Field("radius", _radius);
    v.Field("height", _height);
    v.Field("direction", _direction);
    if (v.IsReading()) {
        if (!(_radius >= 0)) v.Fail("radius", "a radius of 0 or more");
        if (!(_height >= 0)) v.Fail("height", "a height of 0 or more");
        if (_direction < 0 || _direction > 2) v.Fail("direction", "0 (X axis), 1 (Y axis) or 2 (Z axis)");
        _radius = std::fabs(_radius);
        _height = std::fabs(_height);
        // Indexes the scale and axis vectors in WorldCapsule(), so it has to stay within 0 to 2.
        _direction = std::clamp(_direction, 0, 2);
    }
    Collider::Serialize(v);
}

void CapsuleCollider::SetRadius(float r) {
    _radius = std::fabs(r);
    Changed();
}
void CapsuleCollider::SetHeight(float h) {
    _height = std::fabs(h);
    Changed();
}
void CapsuleCollider::SetDirection(int axis) {
    _direction = std::clamp(axis, 0, 2);
    Changed();
}

WorldCapsuleShape CapsuleCollider::WorldCapsule() const {
    const Transform& t = GetTransform();
    Vec3 s = t.LossyScale();
    float axisScale = std::fabs(s[_direction]);
    float radiusScale = MaxAbs(s[(_direction + 1) % 3], s[(_direction + 2) % 3]);
    float r = _radius * radiusScale;
    // Height includes the caps, so the segment gets what the radius leaves. At unit scale, height
    // 2 and radius 0.5 give a half of 0.5, while height 0.6 gives 0 and the capsule becomes a
    // sphere.
    float half = std::max(0.0f, _height * axisScale * 0.5f - r);
    Vec3 axis{};
    axis[_direction] = 1;
    Vec3 dir = t.Rotation() * axis;
    Vec3 c = WorldCentre();
    return {c - dir * half, c + dir * half, r};
}

Bounds CapsuleCollider::GetBounds() const {
    WorldCapsuleShape c = WorldCapsule();
    Vec3 e{c.radius, c.radius, c.radius};
    Vec3 lo{std::min(c.point0.x, c.point1.x), std::min(c.point0.y, c.point1.y), std::min(c.point0.z, c.point1.z)};
    Vec3 hi{std::max(c.point0.x, c.point1.x), std::max(c.point0.y, c.point1.y), std::max(c.point0.z, c.point1.z)};
    return {lo - e, hi + e};
}

Vec3 CapsuleCollider::ClosestPoint(Vec3 point) const {
    WorldCapsuleShape c = WorldCapsule();
    Vec3 s = ClosestOnSegment(c.point0, c.point1, point);
    Vec3 d = point - s;
    float dist = d.Length();
    return dist <= c.radius ? point : s + d / dist * c.radius;
}

bool CapsuleCollider::SphereContact(Vec3 centre, float radius, Vec3& normal, float& depth) const {
    WorldCapsuleShape c = WorldCapsule();
    // The nearest point of the core segment takes the place of a sphere's centre; from there both
    // shapes share one test.
    return RoundContact(ClosestOnSegment(c.point0, c.point1, centre), c.radius, centre, radius, normal, depth);
}

}  // namespace Engine

// Only the three concrete types are registered; Collider itself has pure virtual methods and can't
// be instantiated.
TW_REGISTER_COMPONENT(Engine::BoxCollider);
TW_REGISTER_COMPONENT(Engine::SphereCollider);
TW_REGISTER_COMPONENT(Engine::CapsuleCollider);
