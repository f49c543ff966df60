// ColliderShapes: the world-space shapes a collider answers queries with (its box, sphere or
// capsule in world space, and its bounds), plain values for the rope solver and the overlaps.
#pragma once

#include "engine/core/Math.h"

namespace Engine {

struct Bounds {
    Vec3 min, max;
    Vec3 Center() const { return (min + max) * 0.5f; }
    Vec3 Size() const { return max - min; }
    bool Intersects(const Bounds& o) const {
        return min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y && max.y >= o.min.y && min.z <= o.max.z &&
               max.z >= o.min.z;
    }
};
struct WorldBoxShape {
    Vec3 centre;
    Quat rotation;
    Vec3 halfExtents;
};
struct WorldSphereShape {
    Vec3 centre;
    float radius = 0;
};
// A capsule is the set of points within `radius` of the segment from `point0` to `point1`.
struct WorldCapsuleShape {
    Vec3 point0, point1;
    float radius = 0;
};

}  // namespace Engine
