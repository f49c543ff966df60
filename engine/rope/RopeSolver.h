// RopeSolver: the particle simulation that every rope of a scene runs in. A rope (Rope) lives
// under a solver object; the solver owns the particles of all its ropes (positions,
// velocities, inverse masses, indexed by the elements' `particle1`/`particle2`) and advances
// them with position-based dynamics, substepping on its own inside each physics step
// (Substeps(), 8 by default, of the 0.02 s step). Each substep:
//
//   1. predicts the particles under gravity and places attached ends on their transforms
//      (interpolated over the step), and predicts the nearby rigid bodies ballistically;
//   2. enforces the elements' rest lengths (Gauss-Seidel along the rope, alternating
//      direction) and tethers: no particle gets farther from a held end than the rope between
//      them is long, which keeps a loaded rope from stretching;
//   3. pushes the rope's segments (not just its particles) out of the colliders' spheres,
//      capsules and boxes; the body takes the opposite push at the contact point, and where
//      the rope is pulled taut towards a held end it yields as if much heavier, so the body
//      takes the push; bodies jointed to each other stay jointed meanwhile, so a rope that
//      stops a limb feels the whole figure behind it;
//   4. turns the moves into velocities, takes out the rope's spring-back along its length,
//      applies friction to the sliding of rope and body against each other at each contact,
//      and leaves contacts inelastic (at most MaxSeparationSpeed() apart).
//
// What the bodies got is handed back as impulses, applied before Bullet integrates the step
// (see RopeSystem). Step() can also be called directly with a set of bodies, which is how the
// solver is tested and measured without the physics layer.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/rope/RopeColliderSet.h"

namespace Engine {

class Rope;

class RopeSolver final : public Component {
public:
    RopeSolver();
    ~RopeSolver() override;

    void Serialize(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Settings.
    int Substeps() const { return _substeps; }
    void SetSubsteps(int substeps);
    int Iterations() const { return _iterations; }
    void SetIterations(int iterations);
    Vec3 Gravity() const { return _gravity; }
    void SetGravity(Vec3 g) { _gravity = g; }
    // Velocity damping of the particles, per second.
    float Damping() const { return _damping; }
    void SetDamping(float d) { _damping = d < 0 ? 0 : d; }
    // Keeps every particle in the solver's XY plane (the plane through its position).
    bool LockToPlane() const { return _lockToPlane; }
    void SetLockToPlane(bool lock) { _lockToPlane = lock; }
    // Largest speed at which a rope and a body part after a contact (m/s): contacts are
    // inelastic, and overlaps left by the bodies' own step are undone at about this speed.
    float MaxSeparationSpeed() const { return _maxSeparationSpeed; }
    void SetMaxSeparationSpeed(float v) { _maxSeparationSpeed = v < 0 ? 0 : v; }
    // Softness of rope/body contacts (m/N; 0 = hard): a little keeps the ropes from fighting
    // the joints of the bodies they hold.
    float ContactCompliance() const { return _contactCompliance; }
    void SetContactCompliance(float c) { _contactCompliance = c < 0 ? 0 : c; }
    // How much of the particles' speed along the rope is taken out each substep (0-1): rope
    // does not spring back when it is pulled tight.
    float StretchDamping() const { return _stretchDamping; }
    void SetStretchDamping(float k) { _stretchDamping = Mathf::Clamp01(k); }
    // A particle held taut towards an end pushes back as if this much lighter (0 = as if fixed):
    // where the rope is pulled tight it gives almost nothing, yet never fights a joint rigidly.
    float TautScale() const { return _tautScale; }
    void SetTautScale(float c) { _tautScale = Mathf::Clamp01(c); }
    // Largest speed change one step's rope contacts may give a body (m/s).
    float MaxBodySpeedChange() const { return _maxBodySpeedChange; }
    void SetMaxBodySpeedChange(float v) { _maxBodySpeedChange = v; }

    // The particles of every rope under this solver, indexed by the elements' particles.
    const std::vector<Vec3>& Positions() const { return _positions; }
    const std::vector<Vec3>& Velocities() const { return _velocities; }
    const std::vector<float>& InverseMasses() const { return _invMasses; }
    Vec3 Position(int particle) const { return _positions.at(static_cast<std::size_t>(particle)); }
    // Moves a particle (and zeroes its velocity); false when the index is not a live particle.
    bool SetParticlePosition(int particle, Vec3 position);
    bool IsParticleInUse(int particle) const;
    int ActiveParticleCount() const { return _activeParticles; }

    // Ropes registered with this solver, in the order they registered.
    std::vector<Rope*> Ropes() const;

    // Advances every rope by `dt` seconds against `colliders` (none when null), writing the
    // bodies' impulses. Ropes with changed elements have their constraints rebuilt first.
    // Every link and shape of `colliders` names bodies of the set (asserted).
    void Step(float dt, RopeColliderSet* colliders);

    struct StepStats {
        int candidatePairs = 0;   // segment/collider pairs tested in the last step
        int contacts = 0;         // contacts resolved, summed over the substeps
    };
    const StepStats& LastStepStats() const { return _stats; }

    // Every enabled solver, in the order they were enabled.
    static const std::vector<RopeSolver*>& ActiveSolvers();

private:
    friend class Rope;
    int AllocateParticle(Vec3 position, Vec3 velocity, float inverseMass);
    void FreeParticle(int index);
    void Register(Rope* rope);
    void Unregister(Rope* rope);

    struct BodyState;
    struct Candidate {
        int rope;       // index into the step's rope list
        int a, b;       // particles of the segment (a == b for a lone particle)
        int shape;
    };
    // The stages of Step, in their order. Once a step: the particles' effective masses and
    // tethers, the bodies' states and link offsets, the candidate pairs, the bodies that take
    // part. Every substep: predicted particles, pins, predicted bodies, the constraint
    // iterations, the velocities from the moved particles, and the damping, friction and
    // separation passes. Last, the bodies' impulses.
    void BeginParticles(const std::vector<Rope*>& ropes);
    // A link or shape that names a body outside the set is a caller's error (asserted).
    void BeginBodies(const RopeColliderSet& colliders, float dt);
    void ActivateBodiesNearRopes(const RopeColliderSet& colliders);
    void PredictParticles(float h, float keep);
    void PlacePins(const std::vector<Rope*>& ropes, float alpha);
    void PredictBodies(float h);
    void UpdateParticleVelocities(float h);
    void WriteBodyImpulses(RopeColliderSet& colliders) const;
    void Broadphase(const std::vector<Rope*>& ropes, float dt, RopeColliderSet& colliders);
    void SolveContacts(const std::vector<Rope*>& ropes, RopeColliderSet& colliders, float h);
    void SolveTethers();
    void FrictionPass(float h);
    void SeparationPass();
    void DampStretch(const std::vector<Rope*>& ropes);
    void SolveLinks(const RopeColliderSet& colliders, float h);
    // How much farther than along the rope a particle of `rope` may get from a held end in this
    // step: 1, or more for a rope stretched between ends farther apart than it is long.
    static float TautStretch(const Rope& rope);
    // Inverse mass of a particle for a push along `n`: 0 when the rope is taut between it and a
    // held end and the push would stretch it.
    float ContactInverseMass(int particle, Vec3 n) const;

    // Settings.
    int _substeps = 8;
    int _iterations = 1;
    Vec3 _gravity{0, -9.81f, 0};
    float _damping = 1.0f;
    bool _lockToPlane = true;
    float _maxBodySpeedChange = 12.0f;
    float _maxSeparationSpeed = 3.0f;
    float _contactCompliance = 1e-5f;
    float _tautScale = 0.2f;
    float _stretchDamping = 1.0f;

    // Particles.
    std::vector<Vec3> _positions, _prevPositions, _velocities;
    std::vector<float> _invMasses;
    std::vector<std::uint8_t> _used;
    std::vector<int> _free;
    int _activeParticles = 0;

    std::vector<Rope*> _ropes;

    // Per-step scratch.
    std::vector<float> _w;              // effective inverse masses (0 while pinned)
    struct ActiveContact {
        int a, b, body;
        float t, wa, wb;
        Vec3 r, n;
        float lambda;    // the push along n, as a positional impulse (kg·m)
        float friction;  // the rope's friction coefficient
    };
    std::vector<ActiveContact> _active;  // contacts of the current substep
    // Per particle, per held end (start, end): the tether's anchor particle (-1 none) and its
    // length in this step.
    std::vector<int> _tetherAnchor[2];
    std::vector<float> _tetherLength[2];
    std::vector<std::uint8_t> _taut;  // a tether pulled the particle back in this substep
    // The tethers that hold in this step (their end held, their particle free), rope by rope in
    // each rope's order; rope r's are [_ropeTethers[r], _ropeTethers[r + 1]).
    struct StepTether {
        int particle, anchor;
        float length;
    };
    std::vector<StepTether> _stepTethers;
    std::vector<int> _ropeTethers;
    std::vector<BodyState> _bodies;
    std::vector<Candidate> _candidates;
    // Per shape of the step's collider set: how far it reaches around its core, and the core
    // (a capsule's segment, a sphere's or box's centre) posed on its body as the body was after
    // `moves` changes; posed again once the body has moved since.
    struct ShapeCore {
        Vec3 c0, c1;
        float reach = 0;
        unsigned moves = 0;
        bool posed = false;
    };
    std::vector<ShapeCore> _shapeCores;
    std::vector<Vec3> _linkOffsetA, _linkOffsetB;  // in each body's frame
    std::vector<int> _activeLinks;
    std::vector<int> _pendingBodies;  // ActivateBodiesNearRopes' work list
    // The ropes one step works on, kept so a step allocates nothing; Step raises no event and
    // is never re-entered.
    std::vector<Rope*> _stepRopes;
    StepStats _stats;
    float _planeZ = 0;
};

}  // namespace Engine
