// RopeSystem: steps every enabled RopeSolver inside the physics step. At the start of each
// PhysicsWorld step it gathers the world's solid colliders (boxes, spheres, capsules) with their
// bodies, advances the ropes through their substeps against them, and gives each dynamic body
// the impulse the ropes exerted on it before Bullet integrates the step. Kinematic bodies and
// static colliders hold the ropes without being pushed; a sleeping body that a rope pushes wakes
// up, so a body resting on a rope never sleeps and falls when the rope is cut.
#pragma once

#include "engine/rope/RopeSolver.h"

namespace Engine {

class PhysicsWorld;

class RopeSystem {
public:
    // Hooks the system onto the physics world's step (idempotent; solvers call it when enabled).
    static void EnsureHooked();
    // Fills `out` with the world's solid colliders as the ropes see them.
    static void GatherColliders(PhysicsWorld& world, RopeColliderSet& out);
    // Steps every enabled solver by `dt` against the world's colliders and applies the impulses.
    static void StepAll(PhysicsWorld& world, float dt);
};

}  // namespace Engine
