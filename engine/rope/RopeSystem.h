// RopeSystem: steps every enabled RopeSolver inside the physics step. At the start of each
// PhysicsWorld step it gathers the world's solid colliders (boxes, spheres, capsules) with their
// bodies, advances the ropes through their substeps against them, and gives each dynamic body
// the impulse the ropes exerted on it before Bullet integrates the step. Kinematic bodies and
// static colliders hold the ropes without being pushed. A rope's pushes do not keep a body awake:
// a figure that comes to rest on a rope falls asleep there as it would on the ground (so the
// small rocking of its jointed parts on the rope stops instead of walking it along the rope).
// A figure held on the ropes that has settled (neither it nor any of its parts moving more than
// a little for a second) is put to sleep, so that the slow sway of a slack rope and the
// twitching of its parts against the rope do not keep it awake. A sleeping figure wakes when the
// ropes would set it moving (a rope pulled in under it) or when they let go of it (a rope torn
// under it).
#pragma once

#include <vector>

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

private:
    // How long (s) a body's figure has been at rest on the ropes, up to the last step.
    struct RestEntry {
        const void* body;
        float seconds;
    };
    // Gives the bodies of `set` the impulses a solver step left in it, keeping asleep the
    // figures the ropes only hold and putting to sleep those that have come to rest on them
    // (both added to `held`); `pushed` gathers the bodies the ropes touched. `restBefore`
    // (sorted by body) is how long figures had been at rest before this step; the awake ones
    // still at rest are added to `rest`.
    static void ApplyImpulses(RopeColliderSet& set, float dt, std::vector<const void*>& held,
                              std::vector<const void*>& pushed, const std::vector<RestEntry>& restBefore,
                              std::vector<RestEntry>& rest);
};

}  // namespace Engine
