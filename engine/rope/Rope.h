// Rope: one rope of the rope simulation. It is made from its template (spacing of the
// particles, thickness, mass, stiffness, friction, which layers it collides with), lives under
// a RopeSolver, and keeps its two ends attached to two transforms for as long as those
// transforms' objects are active. Its structural elements join `particle1` and `particle2`
// (indices into the solver's particles) with a rest length. Tear(element) splits the rope at
// an element and raises the torn event; RebuildConstraintsFromElements() makes the solver take
// changed elements into account (the solver also does so before its next step).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"

namespace Engine {

class RopeSolver;

// The shape and material a rope is built from.
struct RopeTemplate {
    float length = 0;               // rest length when built; 0 = the distance between the ends
    float particleSpacing = 0.1f;   // target rest length of one element
    float thickness = 0.1f;         // radius of the rope's collision tube
    float particleMass = 0.025f;    // kg per particle
    float stiffness = 1.0f;         // 1 = inextensible; lower values stretch
    float friction = 0.5f;          // against colliders
    // Layers whose colliders the rope meets (bit per layer), further limited by the physics
    // layer matrix for the rope object's own layer.
    std::int32_t collisionMask = -1;
    int maxElements = 400;          // the cursor never makes more

    void Serialize(FieldVisitor& v) {
        v.Field("length", length);
        v.Field("particleSpacing", particleSpacing);
        v.Field("thickness", thickness);
        v.Field("particleMass", particleMass);
        v.Field("stiffness", stiffness);
        v.Field("friction", friction);
        v.Field("collisionMask", collisionMask);
        v.Field("maxElements", maxElements);
    }
};

// A structural element: a length constraint between two particles of the solver.
struct RopeElement {
    int particle1 = -1;
    int particle2 = -1;
    float restLength = 0;
};

class Rope final : public Component {
public:
    Rope();
    ~Rope() override;

    void Serialize(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    const RopeTemplate& Template() const { return _template; }
    // Takes effect the next time the rope is built (when it is enabled).
    void SetTemplate(const RopeTemplate& t) { _template = t; }

    // The transforms the two ends follow; none lets that end hang free.
    Transform* StartAttachment() const { return _startAttachment.Get(); }
    Transform* EndAttachment() const { return _endAttachment.Get(); }
    void SetStartAttachment(Transform* t) { _startAttachment.Reset(t); }
    void SetEndAttachment(Transform* t) { _endAttachment.Reset(t); }
    // Whether an end is held this step: its transform exists and its object is active.
    bool IsStartAttached() const;
    bool IsEndAttached() const;

    // The solver the rope is simulated in; null until the rope is enabled under one.
    RopeSolver* Solver() const { return _solver.Get(); }
    bool IsBuilt() const { return _solver.Get() != nullptr; }

    const std::vector<RopeElement>& Elements() const { return _elements; }
    int ElementCount() const { return static_cast<int>(_elements.size()); }
    // Solver indices of this rope's particles.
    const std::vector<int>& Particles() const { return _particles; }
    int ParticleCount() const { return static_cast<int>(_particles.size()); }
    int StartParticle() const { return _startParticle; }
    int EndParticle() const { return _endParticle; }
    // Positions of an element's two particles; false for a bad index or an unbuilt rope.
    bool ElementPositions(int element, Vec3& p1, Vec3& p2) const;

    // The rope as polylines for drawing: one list of particle positions per unbroken piece,
    // from the start side to the end side (a torn rope has several).
    void CollectPieces(std::vector<std::vector<Vec3>>& pieces) const;

    // The layers the rope meets this step: the template's mask and the layer matrix's row for
    // the rope object's layer.
    std::uint32_t CollisionLayers() const;

    // Sum of the elements' rest lengths.
    float RestLength() const;
    // Current length along the particles, summed over the elements.
    float CalculateLength() const;

    // Splits the rope at `element`: the element's second particle is duplicated so the element
    // no longer joins what came after it. Raises Torn once; false (and no event) for a bad
    // index or an element that is already loose at both ends.
    bool Tear(int element);
    bool IsTorn() const { return _tearCount > 0; }
    // Whether the rope touched a moving rigid body in the last step.
    bool IsHoldingBodies() const { return _bodyContacts > 0; }
    int TearCount() const { return _tearCount; }
    // Raised once per tear with the rope and the torn element's index.
    Event<Rope&, int>& Torn() { return _torn; }

    void RebuildConstraintsFromElements();

    // Used by the length cursor: the elements from the start up to the first tear.
    int StartPieceElementCount() const;
    // Sets the rest length of the start piece to `length` by changing its first element,
    // which splits off a new particle or merges with the next element as it passes 1.5 or 0.5
    // times the template's spacing. Returns the length actually set.
    float SetStartPieceLength(float length);

private:
    friend class RopeSolver;
    struct Constraint {
        int a, b;
        float rest;
        float compliance;
    };
    // A particle may be no farther from a held end than the rope between them is long.
    struct Tether {
        int particle;
        int end;  // 0 start, 1 end
        float maxDistance;
    };
    void Build(RopeSolver& solver);
    void Release();
    int NewParticle(Vec3 position, Vec3 velocity);
    bool IsParticleShared(int particle, int exceptElement) const;
    bool IsParticlePinned(int particle) const;
    // Solver side.
    struct Pin {
        int particle = -1;
        bool active = false;
        bool hadTarget = false;
        Vec3 from, to;
    };
    void BeginStep(std::vector<float>& w);
    void SolveConstraints(std::vector<Vec3>& x, const std::vector<float>& w, float h, bool forward) const;

    RopeTemplate _template;
    ObjectRef<Transform> _startAttachment;
    ObjectRef<Transform> _endAttachment;

    ObjectRef<RopeSolver> _solver;
    std::vector<int> _particles;
    std::vector<RopeElement> _elements;
    std::vector<Constraint> _constraints;
    std::vector<int> _loneParticles;    // particles no element joins (collide as points)
    std::vector<Tether> _tethers;
    bool _dirty = false;
    std::uint32_t _layers = ~0u;        // CollisionLayers() at the start of the step
    int _bodyContacts = 0;              // contacts with moving bodies in the last step
    int _startParticle = -1, _endParticle = -1;
    int _tearCount = 0;
    Pin _startPin, _endPin;
    Event<Rope&, int> _torn;
};

}  // namespace Engine
