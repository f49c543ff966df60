// RopeColliderSet: the rigid bodies, their collision shapes and the joints between them as the
// rope solver sees them during one step, filled by RopeSystem from the physics world (or by a
// test or benchmark directly), with the impulses the ropes gave each body written back.
#pragma once

#include <vector>

#include "engine/core/Math.h"

namespace Engine {

enum class RopeShapeType { Sphere, Capsule, Box };

// A rigid body as the ropes see it during one step; `position` is its centre of mass.
struct RopeBody {
    Vec3 position;
    Quat rotation;
    Vec3 velocity;
    Vec3 angularVelocity;
    float inverseMass = 0;          // 0 for static and kinematic bodies
    // Rows of the world-space inverse inertia tensor at the start of the step.
    Vec3 inverseInertia[3];
    Vec3 linearFactor{1, 1, 1};     // 0 on frozen axes
    Vec3 angularFactor{1, 1, 1};
    Vec3 gravity;                   // acceleration the body gets in this step (0 when switched off)
    // Out: the impulse the ropes gave the body over the step (linear, and angular about its
    // centre of mass), to be applied before the body is integrated.
    Vec3 linearImpulse;
    Vec3 angularImpulse;
    const void* handle = nullptr;   // the physics side's object
};

// A collider shape attached to one RopeBody, posed in the body's frame.
struct RopeShape {
    RopeShapeType type = RopeShapeType::Sphere;
    int body = 0;                   // index into RopeColliderSet::bodies
    Vec3 center;                    // sphere, box: centre; capsule: one end of the core segment
    Vec3 center2;                   // capsule: the other end of the core segment
    Quat rotation;                  // box
    Vec3 halfExtents;               // box
    float radius = 0;               // sphere, capsule
    int layer = 0;                  // 0-31
    const void* handle = nullptr;   // the physics side's collider
};

// A joint between two bodies, as a point each body holds on to: during the ropes' substeps
// the bodies stay jointed, so a rope that stops a limb feels the whole figure behind it.
struct RopeBodyLink {
    int bodyA = 0, bodyB = 0;   // indices into RopeColliderSet::bodies
    Vec3 offsetA, offsetB;      // the joint point from each body's centre, in world axes at the start
};

struct RopeColliderSet {
    std::vector<RopeBody> bodies;
    std::vector<RopeShape> shapes;
    std::vector<RopeBodyLink> links;
    void Clear() {
        bodies.clear();
        shapes.clear();
        links.clear();
    }
};

}  // namespace Engine
