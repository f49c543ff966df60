/*
 * Builds a rope as a chain of particles allocated in a RopeSolver and joined by elements, and
 * solves its length constraints. Enabling finds the solver and builds; disabling or destroying
 * frees the particles. Tear and SetStartPieceLength edit the elements and set _dirty; constraints,
 * tethers and the lone-particle list are derived from the elements again by the next BeginStep.
 * BeginStep must run before SolveConstraints in a step, since it refreshes the constraints and
 * zeroes the weights of held ends. Elements stay ordered from start to end, and neighbours that
 * share no particle mark a break.
 */
#include "engine/rope/Rope.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Log.h"
#include "engine/rope/RopeSolver.h"

TW_REGISTER_COMPONENT(Engine::Rope);

namespace Engine {

namespace {
constexpr float kMinElementLength = 0.001f;

bool Holds(const ObjectRef<Transform>& target) {
    Transform* t = target.Get();
    return t && !t->IsDestroying() && t->GetSceneObject().ActiveInHierarchy();
}
}  // namespace

Rope::Rope() = default;
Rope::~Rope() = default;

// Only the template and attachments are stored; particles and elements are made afresh by Build on
// enable.
void Rope::Serialize(FieldVisitor& v) {
    v.Field("_template", _template);
    v.Field("_startAttachment", _startAttachment);
    v.Field("_endAttachment", _endAttachment);
}

bool Rope::IsStartAttached() const { return _startParticle >= 0 && Holds(_startAttachment); }
bool Rope::IsEndAttached() const { return _endParticle >= 0 && Holds(_endAttachment); }

void Rope::OnEnable() {
    RopeSolver* solver = GetSceneObject().GetComponentInParent<RopeSolver>();
    if (!solver) {
        Log::Warning("[Rope] '" + Name() + "' has no RopeSolver on its object or above it; it is not simulated");
        return;
    }
    Build(*solver);
}

void Rope::OnDisable() { Release(); }
void Rope::OnDestroy() { Release(); }

int Rope::NewParticle(Vec3 position, Vec3 velocity) {
    // The floor keeps the inverse mass finite for a zero or negative setting; the default 0.025
    // gives 40.
    float mass = std::max(_template.particleMass, 1e-4f);
    int index = _solver->AllocateParticle(position, velocity, 1.0f / mass);
    _particles.push_back(index);
    return index;
}

void Rope::Build(RopeSolver& solver) {
    // Frees the particles of an earlier build first, so building twice does not leave them behind
    // in the solver.
    Release();
    _tearCount = 0;
    _solver.Reset(&solver);
    solver.Register(this);

    RopeTemplate& t = _template;
    // Written as a negated comparison so that NaN fails it too; the spacing is a divisor below.
    if (!(t.particleSpacing > 0) || !std::isfinite(t.particleSpacing)) {
        Log::Warning("[Rope] '" + Name() + "': particleSpacing must be positive; using 0.1");
        t.particleSpacing = 0.1f;
    }
    t.maxElements = std::max(t.maxElements, 1);
    t.thickness = std::max(t.thickness, 0.0f);

    Transform& own = GetTransform();
    Vec3 a = _startAttachment ? _startAttachment->Position() : own.Position();
    float length = t.length;
    // Zero marks an unset length: it then becomes the distance between the ends, or one spacing
    // when no end transform is set.
    if (!(length > 0) || !std::isfinite(length)) length = 0;
    Vec3 b;
    if (_endAttachment) {
        b = _endAttachment->Position();
        if (length == 0) length = Vec3::Distance(a, b);
    } else {
        if (length == 0) length = t.particleSpacing;
        b = a + own.Right() * length;
    }
    length = std::max(length, kMinElementLength);
    // The small subtraction keeps rounding from adding an element when the length is a whole
    // multiple of the spacing. Length 1.05 at spacing 0.1 gives 11 elements, each with a rest
    // length of about 0.095.
    int count = std::clamp(static_cast<int>(std::ceil(length / t.particleSpacing - 1e-3f)), 1, t.maxElements);
    float rest = length / static_cast<float>(count);

    _startParticle = NewParticle(a, Vec3::Zero());
    int prev = _startParticle;
    for (int i = 1; i <= count; ++i) {
        // Particles start evenly spaced on the straight line from a to b, even when the rest
        // length differs from that distance; the solver then has to stretch or slacken the rope.
        int p = NewParticle(Vec3::Lerp(a, b, static_cast<float>(i) / static_cast<float>(count)), Vec3::Zero());
        _elements.push_back({prev, p, rest});
        prev = p;
    }
    _endParticle = prev;
    _startPin = {_startParticle, false, false, a, a};
    _endPin = {_endParticle, false, false, b, b};
    RebuildConstraintsFromElements();
}

// Safe to repeat: after the first call there is no solver and no particle left to free. _tearCount
// is kept, so IsTorn still answers for the last build until the next one.
void Rope::Release() {
    if (RopeSolver* solver = _solver.Get()) {
        for (int p : _particles) solver->FreeParticle(p);
        solver->Unregister(this);
    }
    _solver.Reset();
    _particles.clear();
    _elements.clear();
    _constraints.clear();
    _loneParticles.clear();
    _tethers.clear();
    _startParticle = _endParticle = -1;
    _startPin = {};
    _endPin = {};
    _dirty = false;
}

bool Rope::ElementPositions(int element, Vec3& p1, Vec3& p2) const {
    RopeSolver* solver = _solver.Get();
    if (!solver || element < 0 || element >= ElementCount()) return false;
    const RopeElement& e = _elements[static_cast<std::size_t>(element)];
    p1 = solver->Position(e.particle1);
    p2 = solver->Position(e.particle2);
    return true;
}

void Rope::CollectPieces(std::vector<std::vector<Vec3>>& pieces) const {
    pieces.clear();
    RopeSolver* solver = _solver.Get();
    if (!solver) return;
    for (int i = 0; i < ElementCount(); ++i) {
        const RopeElement& e = _elements[static_cast<std::size_t>(i)];
        // Elements (0,1), (1,4), (2,3) give two pieces, 0-1-4 and 2-3, because 4 and 2 differ.
        bool continues = i > 0 && _elements[static_cast<std::size_t>(i - 1)].particle2 == e.particle1;
        if (!continues) pieces.push_back({solver->Position(e.particle1)});
        pieces.back().push_back(solver->Position(e.particle2));
    }
}

float Rope::RestLength() const {
    float sum = 0;
    for (const RopeElement& e : _elements) sum += e.restLength;
    return sum;
}

float Rope::CalculateLength() const {
    RopeSolver* solver = _solver.Get();
    if (!solver) return 0;
    float sum = 0;
    for (const RopeElement& e : _elements) sum += Vec3::Distance(solver->Position(e.particle1), solver->Position(e.particle2));
    return sum;
}

bool Rope::IsParticleShared(int particle, int exceptElement) const {
    for (int i = 0; i < ElementCount(); ++i) {
        if (i == exceptElement) continue;
        const RopeElement& e = _elements[static_cast<std::size_t>(i)];
        if (e.particle1 == particle || e.particle2 == particle) return true;
    }
    return false;
}

// Asks only whether an attachment is set, not whether its object is active as Holds does.
bool Rope::IsParticlePinned(int particle) const {
    return (particle == _startParticle && _startAttachment) || (particle == _endParticle && _endAttachment);
}

bool Rope::Tear(int element) {
    if (!_solver) {
        Log::Warning("[Rope] '" + Name() + "': Tear on a rope that is not simulated");
        return false;
    }
    if (element < 0 || element >= ElementCount()) {
        Log::Warning("[Rope] '" + Name() + "': Tear: element " + std::to_string(element) + " is out of range (0-" +
                     std::to_string(ElementCount() - 1) + ")");
        return false;
    }
    RopeElement& e = _elements[static_cast<std::size_t>(element)];
    int* split = nullptr;
    // Splits the far end if something else holds it, otherwise the near end. The last element of a
    // free-hanging rope has nothing at particle2, so it comes loose at particle1.
    if (IsParticleShared(e.particle2, element) || IsParticlePinned(e.particle2))
        split = &e.particle2;
    else if (IsParticleShared(e.particle1, element) || IsParticlePinned(e.particle1))
        split = &e.particle1;
    if (!split) return false;
    int old = *split;
    // The duplicate takes the old particle's position and velocity, so the tear itself causes no
    // jump. NewParticle leaves _elements alone, so split stays valid across the call.
    Vec3 pos = _solver->Position(old);
    Vec3 vel = _solver->Velocities()[static_cast<std::size_t>(old)];
    *split = NewParticle(pos, vel);
    ++_tearCount;
    _dirty = true;
    _torn.Raise(*this, element);
    return true;
}

void Rope::RebuildConstraintsFromElements() {
    _constraints.clear();
    _constraints.reserve(_elements.size());
    float s = std::clamp(_template.stiffness, 0.01f, 1.0f);
    for (const RopeElement& e : _elements) {
        // Stiffness 1 gives zero compliance, a rigid constraint; 0.5 with rest length 0.1 gives
        // 0.0001. The lower clamp on s keeps the division finite.
        float compliance = (1.0f / s - 1.0f) * 1e-3f * e.restLength;
        _constraints.push_back({e.particle1, e.particle2, std::max(e.restLength, kMinElementLength), compliance});
    }
    // Tethers along the piece that holds the start and the piece that holds the end.
    _tethers.clear();
    // Softer ropes get looser tethers: stiffness 1 allows exactly the rope length, 0.5 allows 1.5
    // times it.
    const float slack = 1.0f + (1.0f - s);
    int startPiece = StartPieceElementCount();
    float along = 0;
    for (int i = 0; i < startPiece; ++i) {
        const RopeElement& e = _elements[static_cast<std::size_t>(i)];
        along += e.restLength;
        _tethers.push_back({e.particle2, 0, along * slack});
    }
    // Skipped once the last element has been torn from the end particle, as nothing then ties the
    // rope to that end. An untorn rope gets tethers to both ends.
    if (!_elements.empty() && _elements.back().particle2 == _endParticle) {
        along = 0;
        for (int i = ElementCount() - 1; i >= 0; --i) {
            const RopeElement& e = _elements[static_cast<std::size_t>(i)];
            along += e.restLength;
            _tethers.push_back({e.particle1, 1, along * slack});
            // The break comes after adding this element's tether, so the first particle of the end
            // piece is covered too.
            if (i > 0 && _elements[static_cast<std::size_t>(i - 1)].particle2 != e.particle1) break;
        }
    }
    _loneParticles.clear();
    for (int p : _particles) {
        bool used = std::any_of(_elements.begin(), _elements.end(),
                                [p](const RopeElement& e) { return e.particle1 == p || e.particle2 == p; });
        if (!used) _loneParticles.push_back(p);
    }
    _dirty = false;
}

int Rope::StartPieceElementCount() const {
    // Zero means the start particle has been torn off its element, so there is no piece to measure
    // or lengthen.
    if (_elements.empty() || _elements.front().particle1 != _startParticle) return 0;
    int k = 1;
    while (k < ElementCount() &&
           _elements[static_cast<std::size_t>(k)].particle1 == _elements[static_cast<std::size_t>(k - 1)].particle2)
        ++k;
    return k;
}

float Rope::SetStartPieceLength(float length) {
    RopeSolver* solver = _solver.Get();
    int k = StartPieceElementCount();
    if (!solver || k == 0) return 0;
    const float spacing = _template.particleSpacing;
    const int others = ElementCount() - k;
    // Pieces beyond the first tear use up part of maxElements: with 400 allowed and 100 elsewhere,
    // the start piece may have 300.
    const int maxPiece = std::max(1, _template.maxElements - others);
    float piece = 0;
    for (int i = 0; i < k; ++i) piece += _elements[static_cast<std::size_t>(i)].restLength;
    length = std::max(length, kMinElementLength);
    // Like a spool at the start: only the first element changes, and it splits or merges with
    // its neighbour as it passes 1.5 or 0.5 times the spacing, so no particle ever jumps.
    RopeElement* first = &_elements.front();
    // Shortening can push this below zero for a moment; the merge loop below absorbs it. Ten
    // elements of 0.1 set to 0.78 leave -0.12 here, and two merges bring it to 0.08.
    first->restLength += length - piece;
    // At spacing 0.1 a first element of 0.32 splits twice, to 0.22 and then 0.12. At the element
    // limit it simply stays long, so the requested length is still reached.
    while (first->restLength > 1.5f * spacing && k < maxPiece) {
        int p1 = first->particle2;
        Vec3 a = solver->Position(first->particle1), b = solver->Position(p1);
        Vec3 va = solver->Velocities()[static_cast<std::size_t>(first->particle1)];
        Vec3 vb = solver->Velocities()[static_cast<std::size_t>(p1)];
        // The new particle goes where the spacing-long part begins: for 0.32 at spacing 0.1, f is
        // 0.6875. Position and velocity are both interpolated, so the motion stays continuous.
        float f = (first->restLength - spacing) / first->restLength;
        int q = NewParticle(Vec3::LerpUnclamped(a, b, f), Vec3::LerpUnclamped(va, vb, f));
        first = &_elements.front();
        first->particle2 = q;
        first->restLength -= spacing;
        _elements.insert(_elements.begin() + 1, RopeElement{q, p1, spacing});
        // The insert may have moved the vector's storage, so the pointer is taken again.
        first = &_elements.front();
        ++k;
    }
    // With k at least 2, element 1 belongs to the start piece, so a merge never reaches across a
    // tear.
    while (first->restLength < 0.5f * spacing && k >= 2) {
        int gone = first->particle2;
        first->particle2 = _elements[1].particle2;
        first->restLength += _elements[1].restLength;
        _elements.erase(_elements.begin() + 1);
        first = &_elements.front();
        solver->FreeParticle(gone);
        // The index must leave _particles as well, or Release would free it a second time.
        _particles.erase(std::remove(_particles.begin(), _particles.end(), gone), _particles.end());
        --k;
    }
    first->restLength = std::max(first->restLength, kMinElementLength);
    _dirty = true;
    piece = 0;
    for (int i = 0; i < k; ++i) piece += _elements[static_cast<std::size_t>(i)].restLength;
    return piece;
}

std::uint32_t Rope::CollisionLayers() const {
    std::uint32_t mask = static_cast<std::uint32_t>(_template.collisionMask);
    // Without a physics world the template's mask applies alone; its default of -1 becomes all 32
    // bits.
    if (PhysicsWorld* world = PhysicsWorld::Existing()) mask &= world->LayerCollisionMask(GetSceneObject().Layer());
    return mask;
}

void Rope::BeginStep(std::vector<float>& w) {
    if (_dirty) RebuildConstraintsFromElements();
    _layers = CollisionLayers();
    _bodyContacts = 0;
    auto update = [&](Pin& pin, const ObjectRef<Transform>& target) {
        pin.active = pin.particle >= 0 && Holds(target);
        if (!pin.active) {
            // Forgetting the old target makes a later attachment begin with from equal to to,
            // instead of sweeping from a stale position.
            pin.hadTarget = false;
            return;
        }
        Vec3 to = target->Position();
        pin.from = pin.hadTarget ? pin.to : to;
        pin.to = to;
        pin.hadTarget = true;
        // Zero weight makes the particle immovable in SolveConstraints, so corrections fall on its
        // neighbour.
        w[static_cast<std::size_t>(pin.particle)] = 0;
    };
    update(_startPin, _startAttachment);
    update(_endPin, _endAttachment);
}

void Rope::SolveConstraints(std::vector<Vec3>& x, const std::vector<float>& w, float h, bool forward) const {
    // In order along the rope, alternating direction between passes, so that a pull at one
    // end travels the whole rope in one pass.
    const int n = static_cast<int>(_constraints.size());
    // The compliance is scaled by the step length squared, so softness does not hinge on step size
    // alone; h must not be zero.
    const float invH2 = 1.0f / (h * h);
    for (int j = 0; j < n; ++j) {
        const Constraint& c = _constraints[static_cast<std::size_t>(forward ? j : n - 1 - j)];
        auto ia = static_cast<std::size_t>(c.a), ib = static_cast<std::size_t>(c.b);
        float wsum = w[ia] + w[ib];
        // Both particles are held, so neither can move, and a rigid constraint would divide by
        // zero.
        if (wsum <= 0) continue;
        Vec3 d = x[ib] - x[ia];
        float len = d.Length();
        // Coinciding particles give no direction to push along.
        if (len < 1e-9f) continue;
        // Stretched gives a negative lambda, pulling the pair together in proportion to their
        // weights. Weights 40 and 40, length 0.12, rest 0.1 and no compliance give -0.00025, so
        // each moves 0.01 inward.
        float lambda = -(len - c.rest) / (wsum + c.compliance * invH2);
        Vec3 corr = d * (lambda / len);
        x[ia] -= corr * w[ia];
        x[ib] += corr * w[ib];
    }
}

}  // namespace Engine
