// Ray: a half-line from `origin` along the unit vector `direction` (screen rays, ray casts).
#pragma once

#include "engine/core/Math.h"

namespace Engine {

struct Ray {
    Vec3 origin;
    Vec3 direction{0, 0, 1};
    Ray() = default;
    Ray(Vec3 o, Vec3 d) : origin(o), direction(d.Normalized()) {}
    Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace Engine
