// Closest-point queries between a rope segment and the collider shapes the rope meets
// (sphere, capsule, box), in the shape's own frame. Used by the rope solver's contacts.
#pragma once

#include "engine/core/Math.h"

namespace Engine::RopeGeometry {

// Parameter in [0, 1] of the point of segment a-b closest to p.
float ClosestOnSegment(Vec3 a, Vec3 b, Vec3 p);

// A segment against a shape (spheres and boxes centred at the origin of their own frame).
struct SegmentHit {
    float t = 0;           // parameter on the segment of the closest point
    Vec3 shapePoint;       // closest point on the shape's surface
    Vec3 normal;           // unit direction from the shape's surface towards the segment
    float distance = 0;    // signed: negative when the segment's point is inside the shape
};

// Sphere of `radius` at the origin.
SegmentHit SegmentSphere(Vec3 a, Vec3 b, float radius);
// Capsule: the points within `radius` of the core segment c0-c1. `approach` is how the segment
// moves relative to the capsule (m/s): a segment that has crossed the core leaves it square to
// itself, back the way it came.
SegmentHit SegmentCapsule(Vec3 a, Vec3 b, Vec3 c0, Vec3 c1, float radius, Vec3 approach = {});
// Box of half extents `half` at the origin.
SegmentHit SegmentBox(Vec3 a, Vec3 b, Vec3 half);

}  // namespace Engine::RopeGeometry
