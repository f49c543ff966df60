#include "engine/rope/RopeGeometry.h"

#include <cmath>

namespace Engine::RopeGeometry {

namespace {
constexpr float kTiny = 1e-12f;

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

float ClosestSegmentSegment(Vec3 p1, Vec3 q1, Vec3 p2, Vec3 q2, float& s, float& t) {
    Vec3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    float a = d1.SqrLength(), e = d2.SqrLength(), f = Vec3::Dot(d2, r);
    if (a <= kTiny && e <= kTiny) {
        s = t = 0;
        return r.SqrLength();
    }
    if (a <= kTiny) {
        s = 0;
        t = Mathf::Clamp01(f / e);
    } else {
        float c = Vec3::Dot(d1, r);
        if (e <= kTiny) {
            t = 0;
            s = Mathf::Clamp01(-c / a);
        } else {
            float b = Vec3::Dot(d1, d2);
            float denom = a * e - b * b;
            s = denom > kTiny ? Mathf::Clamp01((b * f - c * e) / denom) : 0.0f;
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = Mathf::Clamp01(-c / a);
            } else if (t > 1) {
                t = 1;
                s = Mathf::Clamp01((b - c) / a);
            }
        }
    }
    Vec3 c1 = p1 + d1 * s, c2 = p2 + d2 * t;
    return (c1 - c2).SqrLength();
}

// Shared tail of the round shapes: the segment point `p` against a ball of `radius` at `centre`.
static SegmentHit RoundHit(float t, Vec3 p, Vec3 centre, float radius, Vec3 fallbackDir) {
    SegmentHit hit;
    hit.t = t;
    Vec3 d = p - centre;
    float len = d.Length();
    hit.normal = len > 1e-6f ? d / len : fallbackDir;
    hit.shapePoint = centre + hit.normal * radius;
    hit.distance = len - radius;
    return hit;
}

SegmentHit SegmentSphere(Vec3 a, Vec3 b, float radius) {
    float t = ClosestOnSegment(a, b, Vec3::Zero());
    Vec3 ab = b - a;
    return RoundHit(t, a + ab * t, Vec3::Zero(), radius, AnyPerpendicular(ab.SqrLength() > kTiny ? ab : Vec3::Up()));
}

SegmentHit SegmentCapsule(Vec3 a, Vec3 b, Vec3 c0, Vec3 c1, float radius) {
    float s = 0, t = 0;
    ClosestSegmentSegment(a, b, c0, c1, s, t);
    Vec3 ab = b - a;
    Vec3 dir = c1 - c0;
    Vec3 p = a + ab * s;
    Vec3 c = c0 + dir * t;
    Vec3 fallback = Vec3::Cross(ab, dir).SqrLength() > kTiny ? Vec3::Cross(Vec3::Cross(dir, ab), dir).Normalized()
                                                              : AnyPerpendicular(dir.SqrLength() > 0 ? dir : Vec3::Up());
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
