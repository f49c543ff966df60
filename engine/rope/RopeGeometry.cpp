#include "engine/rope/RopeGeometry.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/CapsuleCollisionAlgorithm.h"

namespace Engine::RopeGeometry {

namespace {
constexpr float kTiny = 1e-12f;
// Closest points of a segment and a capsule's core nearer than this (m) mean the segment
// crosses the core.
constexpr float kCrossing = 1e-4f;
// Slower than this (m/s) across a capsule, a segment that crosses its core leaves it on the
// side nearer to clear rather than back the way it came.
constexpr float kCrossingSpeed = 1e-3f;

Vec3 AnyPerpendicular(Vec3 v) {
    Vec3 c = Vec3::Cross(v, std::fabs(v.x) < 0.9f ? Vec3::Right() : Vec3::Up());
    return c.Normalized();
}
}  // namespace

float ClosestOnSegment(Vec3 a, Vec3 b, Vec3 p) {
    Vec3 ab = b - a;
    float len2 = ab.SqrLength();
    if (len2 < kTiny) return 0.0f;
    return Mathf::Clamp01(Vec3::Dot(p - a, ab) / len2);
}

// Shared tail of the round shapes: the segment point `p` against a ball of `radius` at `centre`.
// `fallbackDir()` gives the normal when `p` sits on the centre; it is worked out only then.
template <typename Fallback>
static SegmentHit RoundHit(float t, Vec3 p, Vec3 centre, float radius, const Fallback& fallbackDir) {
    SegmentHit hit;
    hit.t = t;
    Vec3 d = p - centre;
    float len = d.Length();
    hit.normal = len > 1e-6f ? d / len : fallbackDir();
    hit.shapePoint = centre + hit.normal * radius;
    hit.distance = len - radius;
    return hit;
}

SegmentHit SegmentSphere(Vec3 a, Vec3 b, float radius) {
    float t = ClosestOnSegment(a, b, Vec3::Zero());
    Vec3 ab = b - a;
    return RoundHit(t, a + ab * t, Vec3::Zero(), radius,
                    [&] { return AnyPerpendicular(ab.SqrLength() > kTiny ? ab : Vec3::Up()); });
}

SegmentHit SegmentCapsule(Vec3 a, Vec3 b, Vec3 c0, Vec3 c1, float radius, Vec3 approach) {
    btVector3 onSegment, onCore;
    const SegmentParameters at = ClosestPointsOnSegments(btVector3(a.x, a.y, a.z), btVector3(b.x, b.y, b.z),
                                                         btVector3(c0.x, c0.y, c0.z), btVector3(c1.x, c1.y, c1.z),
                                                         onSegment, onCore);
    const float s = at.s, t = at.t;
    Vec3 ab = b - a;
    Vec3 dir = c1 - c0;
    Vec3 p = a + ab * s;
    Vec3 c = c0 + dir * t;
    const Vec3 plane = Vec3::Cross(ab, dir);  // square to both
    if ((p - c).Length() < kCrossing && plane.SqrLength() > kTiny) {
        // The segment crosses the core: the closest points meet and give no direction. The
        // segment leaves the capsule square to itself, back to the side it came from, or
        // (moving too little to tell) on the side nearer to clear.
        const Vec3 m = Vec3::Cross(plane, ab).Normalized();  // in their plane, square to the segment, towards c1's side
        const float s0 = Vec3::Dot(c0 - a, m), s1 = Vec3::Dot(c1 - a, m);
        const float lo = std::min(s0, s1), hi = std::max(s0, s1);
        SegmentHit hit;
        hit.t = s;
        const float moving = Vec3::Dot(approach, m);
        const bool towardsC0 = std::fabs(moving) > kCrossingSpeed ? moving > 0 : lo - radius > -(hi + radius);
        hit.normal = towardsC0 ? -m : m;
        hit.distance = towardsC0 ? lo - radius : -(hi + radius);
        hit.shapePoint = p - hit.normal * hit.distance;
        return hit;
    }
    // Left for a point of rope, or a segment along the core, sitting on the core.
    auto fallback = [&] { return AnyPerpendicular(dir.SqrLength() > 0 ? dir : Vec3::Up()); };
    return RoundHit(s, p, c, radius, fallback);
}

SegmentHit SegmentBox(Vec3 a, Vec3 b, Vec3 half) {
    auto clampToBox = [&](Vec3 p) {
        return Vec3{Mathf::Clamp(p.x, -half.x, half.x), Mathf::Clamp(p.y, -half.y, half.y),
                    Mathf::Clamp(p.z, -half.z, half.z)};
    };
    // Alternating projections between the segment and the box converge to the closest pair
    // when they are apart; when the segment enters the box they settle on a point inside it.
    float t = ClosestOnSegment(a, b, Vec3::Zero());
    Vec3 ab = b - a;
    for (int i = 0; i < 6; ++i) {
        Vec3 q = clampToBox(a + ab * t);
        float nt = ClosestOnSegment(a, b, q);
        if (std::fabs(nt - t) < 1e-5f) {
            t = nt;
            break;
        }
        t = nt;
    }
    SegmentHit hit;
    hit.t = t;
    Vec3 p = a + ab * t;
    Vec3 q = clampToBox(p);
    Vec3 d = p - q;
    float len = d.Length();
    if (len > 1e-6f) {
        hit.normal = d / len;
        hit.shapePoint = q;
        hit.distance = len;
        return hit;
    }
    // Inside: leave through the nearest face.
    int best = 0;
    float bestDepth = half.x - std::fabs(p.x);
    for (int i = 1; i < 3; ++i) {
        float depth = half[i] - std::fabs(p[i]);
        if (depth < bestDepth) {
            bestDepth = depth;
            best = i;
        }
    }
    Vec3 n{};
    n[best] = p[best] >= 0 ? 1.0f : -1.0f;
    hit.normal = n;
    hit.shapePoint = p;
    hit.shapePoint[best] = n[best] * half[best];
    hit.distance = -bestDepth;
    return hit;
}

}  // namespace Engine::RopeGeometry
