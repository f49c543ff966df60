#include "engine/rope/RopeSolver.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/Assert.h"
#include "engine/core/SceneObject.h"
#include "engine/platform/Log.h"
#include "engine/rope/Rope.h"
#include "engine/rope/RopeGeometry.h"
#include "engine/rope/RopeSystem.h"

TW_REGISTER_COMPONENT(Engine::RopeSolver);

namespace Engine {

namespace {
std::vector<RopeSolver*>& ActiveList() {
    static std::vector<RopeSolver*> list;
    return list;
}

constexpr float kMaxTetherStep = 0.02f;
// How much longer than the span between its ends a rope tied shorter than that span may get
// under a load (a fraction of the span), so that a figure on it makes a dip.
constexpr float kTightRopeGive = 0.005f;

Vec3 MulRows(const Vec3 rows[3], Vec3 v) { return {Vec3::Dot(rows[0], v), Vec3::Dot(rows[1], v), Vec3::Dot(rows[2], v)}; }

// First-order rotation update; callers renormalize once per substep.
Quat Rotate(Quat q, Vec3 dtheta) {
    Quat d = Quat{dtheta.x, dtheta.y, dtheta.z, 0} * q;
    return Quat{q.x + 0.5f * d.x, q.y + 0.5f * d.y, q.z + 0.5f * d.z, q.w + 0.5f * d.w};
}
Quat Integrate(Quat q, Vec3 dtheta) { return Rotate(q, dtheta).Normalized(); }
}  // namespace

// A body's state while the ropes advance it through the substeps of one step.
struct RopeSolver::BodyState {
    Vec3 x, v, w;
    Quat q;
    float invMass = 0;
    Vec3 lf, af;
    Vec3 invInertia[3];
    Vec3 impulse, angularImpulse;
    bool dynamic = false;
    bool active = false;  // near a rope (or jointed to a body that is) in this step
    unsigned moves = 0;   // how often x or q changed in this step (a shape's posed core is kept until then)

    // Generalized inverse mass along `n` at offset `r` from the centre of mass.
    float InverseMassAt(Vec3 r, Vec3 n) const {
        if (!dynamic) return 0;
        Vec3 rn = Vec3::Cross(r, n);
        return invMass * Vec3::Dot(n, Vec3::Scale(lf, n)) + Vec3::Dot(rn, Vec3::Scale(af, MulRows(invInertia, rn)));
    }
    // Moves the body by the positional impulse `p` applied at offset `r`; its velocity follows.
    void Apply(Vec3 r, Vec3 p, float h) {
        if (!dynamic) return;
        Vec3 dx = Vec3::Scale(lf, p) * invMass;
        Vec3 dtheta = Vec3::Scale(af, MulRows(invInertia, Vec3::Cross(r, p)));
        x += dx;
        q = Rotate(q, dtheta);
        ++moves;
        ApplyImpulse(r, p / h);
    }
    // Changes the body's velocity by the impulse `j` at offset `r`.
    void ApplyImpulse(Vec3 r, Vec3 j) {
        if (!dynamic) return;
        v += Vec3::Scale(lf, j) * invMass;
        w += Vec3::Scale(af, MulRows(invInertia, Vec3::Cross(r, j)));
        impulse += j;
        angularImpulse += Vec3::Cross(r, j);
    }
    Vec3 PointVelocity(Vec3 r) const { return v + Vec3::Cross(w, r); }
};

RopeSolver::RopeSolver() = default;
RopeSolver::~RopeSolver() {
    auto& list = ActiveList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void RopeSolver::Serialize(FieldVisitor& v) {
    v.Field("_substeps", _substeps);
    v.Field("_iterations", _iterations);
    v.Field("_gravity", _gravity);
    v.Field("_damping", _damping);
    v.Field("_lockToPlane", _lockToPlane);
    v.Field("_maxBodySpeedChange", _maxBodySpeedChange);
    v.Field("_maxSeparationSpeed", _maxSeparationSpeed);
    v.Field("_contactCompliance", _contactCompliance);
    v.Field("_stretchDamping", _stretchDamping);
    v.Field("_tautScale", _tautScale);
    if (v.IsReading()) {
        SetSubsteps(_substeps);
        SetIterations(_iterations);
        SetDamping(_damping);
    }
}

void RopeSolver::SetSubsteps(int substeps) {
    if (substeps < 1 || substeps > 100) {
        Log::Warning("[RopeSolver] substeps must be between 1 and 100, got " + std::to_string(substeps));
        substeps = std::clamp(substeps, 1, 100);
    }
    _substeps = substeps;
}

void RopeSolver::SetIterations(int iterations) {
    if (iterations < 1 || iterations > 50) {
        Log::Warning("[RopeSolver] iterations must be between 1 and 50, got " + std::to_string(iterations));
        iterations = std::clamp(iterations, 1, 50);
    }
    _iterations = iterations;
}

void RopeSolver::OnEnable() {
    RopeSystem::EnsureHooked();
    auto& list = ActiveList();
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void RopeSolver::OnDisable() {
    auto& list = ActiveList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void RopeSolver::OnDestroy() {
    OnDisable();
    // Ropes normally go with their solver's object; any left behind let go of it.
    for (Rope* rope : std::vector<Rope*>(_ropes)) rope->Release();
    _ropes.clear();
}

const std::vector<RopeSolver*>& RopeSolver::ActiveSolvers() { return ActiveList(); }

std::vector<Rope*> RopeSolver::Ropes() const { return _ropes; }

bool RopeSolver::IsParticleInUse(int particle) const {
    return particle >= 0 && particle < static_cast<int>(_used.size()) && _used[static_cast<std::size_t>(particle)];
}

bool RopeSolver::SetParticlePosition(int particle, Vec3 position) {
    if (!IsParticleInUse(particle)) return false;
    auto i = static_cast<std::size_t>(particle);
    _positions[i] = _prevPositions[i] = position;
    _velocities[i] = Vec3::Zero();
    return true;
}

int RopeSolver::AllocateParticle(Vec3 position, Vec3 velocity, float inverseMass) {
    int index;
    if (!_free.empty()) {
        index = _free.back();
        _free.pop_back();
    } else {
        index = static_cast<int>(_positions.size());
        _positions.emplace_back();
        _prevPositions.emplace_back();
        _velocities.emplace_back();
        _invMasses.push_back(0);
        _used.push_back(0);
    }
    auto i = static_cast<std::size_t>(index);
    _positions[i] = _prevPositions[i] = position;
    _velocities[i] = velocity;
    _invMasses[i] = inverseMass;
    _used[i] = 1;
    ++_activeParticles;
    return index;
}

void RopeSolver::FreeParticle(int index) {
    if (!IsParticleInUse(index)) return;
    auto i = static_cast<std::size_t>(index);
    _used[i] = 0;
    _invMasses[i] = 0;
    _velocities[i] = Vec3::Zero();
    _free.push_back(index);
    --_activeParticles;
}

void RopeSolver::Register(Rope* rope) {
    if (std::find(_ropes.begin(), _ropes.end(), rope) == _ropes.end()) _ropes.push_back(rope);
}

void RopeSolver::Unregister(Rope* rope) { _ropes.erase(std::remove(_ropes.begin(), _ropes.end(), rope), _ropes.end()); }

namespace {

// World-axis bounds of a collider shape or of a rope's path over a step.
struct ShapeBound {
    Vec3 lo, hi;
};

bool Overlaps(Vec3 lo, Vec3 hi, const ShapeBound& sb) {
    return !(lo.x > sb.hi.x || hi.x < sb.lo.x || lo.y > sb.hi.y || hi.y < sb.lo.y || lo.z > sb.hi.z || hi.z < sb.lo.z);
}

// The bounds of the segment p-q, grown by `grow` on every side.
ShapeBound SpanBound(Vec3 p, Vec3 q, float grow) {
    return {{std::min(p.x, q.x) - grow, std::min(p.y, q.y) - grow, std::min(p.z, q.z) - grow},
            {std::max(p.x, q.x) + grow, std::max(p.y, q.y) + grow, std::max(p.z, q.z) + grow}};
}

// The bounds of `shape` on a body at position `x` and rotation `q`, swept by the body's
// velocity `v` and spin `w` over `dt`, rotation included.
ShapeBound SweptShapeBound(const RopeShape& shape, Vec3 x, Quat q, Vec3 v, Vec3 w, float dt) {
    Vec3 c0 = x + q * shape.center;
    Vec3 lo, hi;
    if (shape.type == RopeShapeType::Capsule) {
        const ShapeBound core = SpanBound(c0, x + q * shape.center2, shape.radius);
        lo = core.lo;
        hi = core.hi;
    } else if (shape.type == RopeShapeType::Box) {
        // The box's extent along each world axis.
        Quat rot = q * shape.rotation;
        Vec3 ax = rot * Vec3{shape.halfExtents.x, 0, 0}, ay = rot * Vec3{0, shape.halfExtents.y, 0},
             az = rot * Vec3{0, 0, shape.halfExtents.z};
        Vec3 ext{std::fabs(ax.x) + std::fabs(ay.x) + std::fabs(az.x), std::fabs(ax.y) + std::fabs(ay.y) + std::fabs(az.y),
                 std::fabs(ax.z) + std::fabs(ay.z) + std::fabs(az.z)};
        lo = c0 - ext;
        hi = c0 + ext;
    } else {
        Vec3 ext{shape.radius, shape.radius, shape.radius};
        lo = c0 - ext;
        hi = c0 + ext;
    }
    Vec3 move = v * dt;
    float spin = w.Length() * dt * ((hi - lo).Length() * 0.5f + (c0 - x).Length());
    lo += Vec3{std::min(move.x, 0.0f), std::min(move.y, 0.0f), std::min(move.z, 0.0f)} - Vec3{spin, spin, spin};
    hi += Vec3{std::max(move.x, 0.0f), std::max(move.y, 0.0f), std::max(move.z, 0.0f)} + Vec3{spin, spin, spin};
    return {lo, hi};
}

}  // namespace

void RopeSolver::Broadphase(const std::vector<Rope*>& ropes, float dt, RopeColliderSet& colliders) {
    _candidates.clear();
    _shapeCores.resize(colliders.shapes.size());
    for (std::size_t s = 0; s < colliders.shapes.size(); ++s) {
        const RopeShape& shape = colliders.shapes[s];
        _shapeCores[s].posed = false;
        _shapeCores[s].reach = shape.type == RopeShapeType::Box ? shape.halfExtents.Length() : shape.radius;
    }
    // Scratch kept between calls (solvers step one after another), so a step allocates nothing.
    static std::vector<ShapeBound> bounds;
    bounds.resize(colliders.shapes.size());
    for (std::size_t s = 0; s < colliders.shapes.size(); ++s) {
        const RopeShape& shape = colliders.shapes[s];
        const BodyState& body = _bodies[static_cast<std::size_t>(shape.body)];
        bounds[s] = SweptShapeBound(shape, body.x, body.q, body.v, body.w, dt);
    }
    const Vec3 fall = _gravity * (0.5f * dt * dt);
    static std::vector<int> near;
    for (std::size_t ri = 0; ri < ropes.size(); ++ri) {
        const Rope& rope = *ropes[ri];
        const float margin = rope._template.thickness + 0.02f;
        const std::uint32_t mask = rope._layers;
        // Shapes near the whole rope first, then segment by segment.
        Vec3 rlo{1e30f, 1e30f, 1e30f}, rhi{-1e30f, -1e30f, -1e30f};
        for (int p : rope._particles) {
            Vec3 a = _positions[static_cast<std::size_t>(p)];
            Vec3 b = a + _velocities[static_cast<std::size_t>(p)] * dt + fall;
            rlo = {std::min({rlo.x, a.x, b.x}), std::min({rlo.y, a.y, b.y}), std::min({rlo.z, a.z, b.z})};
            rhi = {std::max({rhi.x, a.x, b.x}), std::max({rhi.y, a.y, b.y}), std::max({rhi.z, a.z, b.z})};
        }
        rlo -= Vec3{margin, margin, margin};
        rhi += Vec3{margin, margin, margin};
        near.clear();
        for (std::size_t s = 0; s < bounds.size(); ++s) {
            const RopeShape& shape = colliders.shapes[s];
            if (shape.layer < 0 || shape.layer > 31 || !(mask & (1u << shape.layer))) continue;
            if (Overlaps(rlo, rhi, bounds[s])) near.push_back(static_cast<int>(s));
        }
        if (near.empty()) continue;
        auto addPairs = [&](int a, int b) {
            Vec3 pa = _positions[static_cast<std::size_t>(a)], pb = _positions[static_cast<std::size_t>(b)];
            Vec3 qa = pa + _velocities[static_cast<std::size_t>(a)] * dt + fall;
            Vec3 qb = pb + _velocities[static_cast<std::size_t>(b)] * dt + fall;
            Vec3 lo{std::min({pa.x, pb.x, qa.x, qb.x}), std::min({pa.y, pb.y, qa.y, qb.y}),
                    std::min({pa.z, pb.z, qa.z, qb.z})};
            Vec3 hi{std::max({pa.x, pb.x, qa.x, qb.x}), std::max({pa.y, pb.y, qa.y, qb.y}),
                    std::max({pa.z, pb.z, qa.z, qb.z})};
            lo -= Vec3{margin, margin, margin};
            hi += Vec3{margin, margin, margin};
            for (int s : near) {
                if (Overlaps(lo, hi, bounds[static_cast<std::size_t>(s)])) _candidates.push_back({static_cast<int>(ri), a, b, s});
            }
        };
        for (const Rope::Constraint& c : rope._constraints) addPairs(c.a, c.b);
        for (int p : rope._loneParticles) addPairs(p, p);
    }
    _stats.candidatePairs = static_cast<int>(_candidates.size());
}

void RopeSolver::SolveTethers() {
    for (const StepTether& t : _stepTethers) {
        auto i = static_cast<std::size_t>(t.particle);
        Vec3 a = _positions[static_cast<std::size_t>(t.anchor)];
        Vec3 d = _positions[i] - a;
        float len2 = d.SqrLength();
        const float maxDistance = t.length;
        if (len2 <= maxDistance * maxDistance) continue;
        // At most a small step per substep: a rope reeled in under a load must not jump
        // its particles through what it holds.
        float len = std::sqrt(len2);
        float excess = std::min(len - maxDistance, kMaxTetherStep);
        _positions[i] -= d * (excess / len);
        _taut[i] = 1;
    }
}

float RopeSolver::ContactInverseMass(int particle, Vec3 n) const {
    auto i = static_cast<std::size_t>(particle);
    float w = _w[i];
    if (w == 0) return 0;
    for (int end = 0; end < 2; ++end) {
        int anchor = _tetherAnchor[end][i];
        if (anchor < 0) continue;
        Vec3 d = _positions[i] - _positions[static_cast<std::size_t>(anchor)];
        float len = d.Length();
        float max = _tetherLength[end][i];
        if (len >= max * 0.995f - 0.002f && len > 1e-6f && Vec3::Dot(n, d) > 0.05f * len) return w * _tautScale;
    }
    return w;
}

void RopeSolver::SolveContacts(const std::vector<Rope*>& ropes, RopeColliderSet& colliders, float h) {
    for (const Candidate& cand : _candidates) {
        Rope& rope = *ropes[static_cast<std::size_t>(cand.rope)];
        const RopeShape& shape = colliders.shapes[static_cast<std::size_t>(cand.shape)];
        BodyState& body = _bodies[static_cast<std::size_t>(shape.body)];
        auto ia = static_cast<std::size_t>(cand.a), ib = static_cast<std::size_t>(cand.b);
        Vec3& xa = _positions[ia];
        Vec3& xb = _positions[ib];
        const float thickness = rope._template.thickness;

        // The shape's core (a capsule's segment, a sphere's or box's centre) and how far the shape
        // reaches around it at most. Where the segment's bounding box and the core's, grown by
        // that reach, the rope's thickness and a millimetre, do not meet, the segment is farther
        // from the shape than the rope is thick: the exact test below would find no overlap.
        const bool capsule = shape.type == RopeShapeType::Capsule;
        ShapeCore& core = _shapeCores[static_cast<std::size_t>(cand.shape)];
        if (!core.posed || core.moves != body.moves) {
            core.c0 = body.x + body.q * shape.center;
            core.c1 = capsule ? body.x + body.q * shape.center2 : core.c0;
            core.moves = body.moves;
            core.posed = true;
        }
        const Vec3 c0 = core.c0, c1 = core.c1;
        const float reach = core.reach + thickness + 1e-3f;
        const ShapeBound segment = SpanBound(xa, xb, 0);
        if (!Overlaps(segment.lo, segment.hi, SpanBound(c0, c1, reach))) continue;

        // The segment in the shape's frame (spheres and boxes) or the body's (capsules).
        RopeGeometry::SegmentHit hit;
        Vec3 n, cp;
        if (capsule) {
            // How the segment moves against the capsule, should it have crossed the core.
            const Vec3 mid = (xa + xb) * 0.5f;
            const Vec3 approach = (_velocities[ia] + _velocities[ib]) * 0.5f - body.PointVelocity(mid - body.x);
            hit = RopeGeometry::SegmentCapsule(xa, xb, c0, c1, shape.radius, approach);
            n = hit.normal;
            cp = hit.shapePoint;
        } else {
            const Vec3 c = c0;
            Quat rot = shape.type == RopeShapeType::Box ? body.q * shape.rotation : Quat::Identity();
            Quat inv = rot.Inverse();
            Vec3 la = inv * (xa - c), lb = inv * (xb - c);
            hit = shape.type == RopeShapeType::Box ? RopeGeometry::SegmentBox(la, lb, shape.halfExtents)
                                                   : RopeGeometry::SegmentSphere(la, lb, shape.radius);
            n = rot * hit.normal;
            cp = c + rot * hit.shapePoint;
        }
        // A segment that has crossed a capsule's core is pushed back out by at most the depth of
        // that core in one substep: a limb found deep across the rope is eased back over a few
        // substeps instead of being flung (any other contact is never deeper than this).
        const float deepest = capsule ? thickness + shape.radius : 1e30f;
        float pen = std::min(thickness - hit.distance, deepest);
        if (pen <= 0) continue;

        const bool lone = cand.a == cand.b;
        const float t = lone ? 0.0f : hit.t;
        // Where the rope is taut towards a held end the push goes to the body.
        float wa = ContactInverseMass(cand.a, n), wb = lone ? 0.0f : ContactInverseMass(cand.b, n);
        const Vec3 r = cp - body.x;
        const float wBody = body.InverseMassAt(r, n);
        float wSeg = (1 - t) * (1 - t) * wa + t * t * wb;
        if (wSeg + wBody <= 1e-9f) {
            wa = _w[ia];
            wb = lone ? 0.0f : _w[ib];
            wSeg = (1 - t) * (1 - t) * wa + t * t * wb;
        }
        float denom = wSeg + wBody + _contactCompliance / (h * h);
        if (denom <= 1e-9f) continue;
        float lambda = pen / denom;
        xa += n * (lambda * (1 - t) * wa);
        if (!lone) xb += n * (lambda * t * wb);
        body.Apply(r, n * -lambda, h);
        _active.push_back({cand.a, cand.b, shape.body, t, wa, wb, r, n, lambda, rope._template.friction});
        ++_stats.contacts;
        if (body.dynamic) ++rope._bodyContacts;
    }
}

void RopeSolver::SolveLinks(const RopeColliderSet& colliders, float h) {
    for (int index : _activeLinks) {
        auto i = static_cast<std::size_t>(index);
        const RopeBodyLink& link = colliders.links[i];
        BodyState& a = _bodies[static_cast<std::size_t>(link.bodyA)];
        BodyState& b = _bodies[static_cast<std::size_t>(link.bodyB)];
        if (!a.dynamic && !b.dynamic) continue;
        Vec3 ra = a.q * _linkOffsetA[i], rb = b.q * _linkOffsetB[i];
        Vec3 d = (b.x + rb) - (a.x + ra);
        float len = d.Length();
        if (len < 1e-6f) continue;
        Vec3 n = d / len;
        float denom = a.InverseMassAt(ra, n) + b.InverseMassAt(rb, n);
        if (denom <= 1e-9f) continue;
        Vec3 p = n * (len / denom);
        a.Apply(ra, p, h);
        b.Apply(rb, -p, h);
    }
}

void RopeSolver::DampStretch(const std::vector<Rope*>& ropes) {
    // Rope is inelastic along its length: restoring an element's length (or a tether's) does
    // not leave the particles springing back.
    const float k = _stretchDamping;
    if (k <= 0) return;
    for (std::size_t r = 0; r < ropes.size(); ++r) {
        const Rope* rope = ropes[r];
        for (const Rope::Constraint& c : rope->_constraints) {
            auto ia = static_cast<std::size_t>(c.a), ib = static_cast<std::size_t>(c.b);
            float wsum = _w[ia] + _w[ib];
            if (wsum <= 0) continue;
            Vec3 d = _positions[ib] - _positions[ia];
            float d2 = d.SqrLength();
            if (d2 < 1e-12f) continue;
            // The relative velocity's part along the element, taken out in proportion to mass.
            float f = Vec3::Dot(_velocities[ib] - _velocities[ia], d) * k / (d2 * wsum);
            _velocities[ia] += d * (f * _w[ia]);
            _velocities[ib] -= d * (f * _w[ib]);
        }
        for (int j = _ropeTethers[r]; j < _ropeTethers[r + 1]; ++j) {
            const StepTether& t = _stepTethers[static_cast<std::size_t>(j)];
            auto i = static_cast<std::size_t>(t.particle);
            if (!_taut[i]) continue;
            auto ai = static_cast<std::size_t>(t.anchor);
            Vec3 d = _positions[i] - _positions[ai];
            float len = d.Length();
            if (len < t.length * 0.999f || len < 1e-6f) continue;
            Vec3 n = d / len;
            float inward = Vec3::Dot(_velocities[i] - _velocities[ai], n);
            if (inward < 0) _velocities[i] -= n * (inward * k);
        }
    }
}

void RopeSolver::FrictionPass(float h) {
    // Friction holds back how rope and body slide against each other at a contact, at most the
    // friction coefficient times the contact's push. It works on velocities once the substep's
    // are known and the rope's own stretch motion is taken out (DampStretch), not on how far the
    // particles moved: those moves include the solver's corrections of lengths and tethers, and
    // friction measured against them would drag a resting body along them.
    for (const ActiveContact& c : _active) {
        if (c.friction <= 0) continue;
        BodyState& body = _bodies[static_cast<std::size_t>(c.body)];
        auto ia = static_cast<std::size_t>(c.a), ib = static_cast<std::size_t>(c.b);
        const bool lone = c.a == c.b;
        Vec3 vr = lone ? _velocities[ia] : _velocities[ia] * (1 - c.t) + _velocities[ib] * c.t;
        vr -= body.PointVelocity(c.r);
        Vec3 tangential = vr - c.n * Vec3::Dot(c.n, vr);
        float slide = tangential.Length();
        if (slide < 1e-7f) continue;
        Vec3 dir = tangential / slide;
        float wSeg = (1 - c.t) * (1 - c.t) * c.wa + (lone ? 0.0f : c.t * c.t * c.wb);
        float denom = wSeg + body.InverseMassAt(c.r, dir);
        if (denom <= 1e-9f) continue;
        float j = std::min(slide / denom, c.friction * c.lambda / h);
        _velocities[ia] -= dir * (j * (1 - c.t) * c.wa);
        if (!lone) _velocities[ib] -= dir * (j * c.t * c.wb);
        body.ApplyImpulse(c.r, dir * j);
    }
}

void RopeSolver::SeparationPass() {
    // Pushing a segment out of a body gives both the velocity of the push. Contacts are
    // inelastic: what they leave of it is at most MaxSeparationSpeed apart, the difference
    // taken off both sides by equal and opposite impulses.
    for (const ActiveContact& c : _active) {
        BodyState& body = _bodies[static_cast<std::size_t>(c.body)];
        auto ia = static_cast<std::size_t>(c.a), ib = static_cast<std::size_t>(c.b);
        const bool lone = c.a == c.b;
        Vec3 vr = lone ? _velocities[ia] : _velocities[ia] * (1 - c.t) + _velocities[ib] * c.t;
        float separation = Vec3::Dot(vr - body.PointVelocity(c.r), c.n);
        float excess = separation - _maxSeparationSpeed;
        if (excess <= 0) continue;
        float wSeg = (1 - c.t) * (1 - c.t) * c.wa + (lone ? 0.0f : c.t * c.t * c.wb);
        float denom = wSeg + body.InverseMassAt(c.r, c.n);
        if (denom <= 1e-9f) continue;
        float j = excess / denom;
        _velocities[ia] -= c.n * (j * (1 - c.t) * c.wa);
        if (!lone) _velocities[ib] -= c.n * (j * c.t * c.wb);
        body.ApplyImpulse(c.r, c.n * j);
    }
}

void RopeSolver::Step(float dt, RopeColliderSet* colliders) {
    _stats = {};
    if (dt <= 0 || _ropes.empty()) return;
    _stepRopes.assign(_ropes.begin(), _ropes.end());
    const std::vector<Rope*>& ropes = _stepRopes;

    const int n = _substeps;
    const float h = dt / static_cast<float>(n);
    _planeZ = GetTransform().Position().z;

    BeginParticles(ropes);
    RopeColliderSet empty;
    RopeColliderSet& set = colliders ? *colliders : empty;
    BeginBodies(set, dt);
    Broadphase(ropes, dt, set);
    ActivateBodiesNearRopes(set);

    const float keep = std::max(0.0f, 1.0f - _damping * h);
    for (int k = 0; k < n; ++k) {
        const float alpha = static_cast<float>(k + 1) / static_cast<float>(n);
        PredictParticles(h, keep);
        PlacePins(ropes, alpha);
        PredictBodies(h);
        _active.clear();
        for (int it = 0; it < _iterations; ++it) {
            bool forward = ((k + it) & 1) == 0;
            for (Rope* rope : ropes) rope->SolveConstraints(_positions, _w, h, forward);
            SolveTethers();
            if (!_candidates.empty()) {
                SolveContacts(ropes, set, h);
                SolveLinks(set, h);
            }
        }
        UpdateParticleVelocities(h);
        DampStretch(ropes);
        FrictionPass(h);
        SeparationPass();
        std::fill(_taut.begin(), _taut.end(), 0);
    }
    WriteBodyImpulses(set);
}

float RopeSolver::TautStretch(const Rope& rope) {
    // A rope in one piece, held at both ends that are farther apart than it is long, is
    // stretched tight between them. Its tethers, measured along the rope, could then never all
    // hold at once: every particle would be farther from both ends than the rope between them,
    // and pulled towards each end in turn, a push along the rope that walks whatever lies on it
    // towards an anchor. So they measure along the stretched rope instead, with a little give.
    if (!rope._startPin.active || !rope._endPin.active || rope.StartPieceElementCount() != rope.ElementCount())
        return 1.0f;
    const float rest = rope.RestLength();
    const float span = Vec3::Distance(rope._startPin.to, rope._endPin.to);
    if (!(rest > 1e-6f) || span <= rest) return 1.0f;
    return span / rest * (1.0f + kTightRopeGive);
}

void RopeSolver::BeginParticles(const std::vector<Rope*>& ropes) {
    _w = _invMasses;
    for (Rope* rope : ropes) rope->BeginStep(_w);
    _taut.assign(_positions.size(), 0);
    for (int end = 0; end < 2; ++end) {
        _tetherAnchor[end].assign(_positions.size(), -1);
        _tetherLength[end].assign(_positions.size(), 0.0f);
    }
    _stepTethers.clear();
    _ropeTethers.clear();
    for (const Rope* rope : ropes) {
        _ropeTethers.push_back(static_cast<int>(_stepTethers.size()));
        const Rope::Pin* pins[2] = {&rope->_startPin, &rope->_endPin};
        const float stretch = TautStretch(*rope);
        for (const Rope::Tether& t : rope->_tethers) {
            const Rope::Pin& pin = *pins[t.end];
            if (!pin.active) continue;
            const float length = t.maxDistance * stretch;
            _tetherAnchor[t.end][static_cast<std::size_t>(t.particle)] = pin.particle;
            _tetherLength[t.end][static_cast<std::size_t>(t.particle)] = length;
            if (_w[static_cast<std::size_t>(t.particle)] != 0) _stepTethers.push_back({t.particle, pin.particle, length});
        }
    }
    _ropeTethers.push_back(static_cast<int>(_stepTethers.size()));
}

void RopeSolver::BeginBodies(const RopeColliderSet& set, float dt) {
    _bodies.clear();
    _bodies.reserve(set.bodies.size());
    for (const RopeBody& b : set.bodies) {
        BodyState s;
        s.dynamic = b.inverseMass > 0;
        s.x = b.position;
        s.q = b.rotation.Normalized();
        s.v = b.velocity + (s.dynamic ? Vec3::Scale(b.linearFactor, b.gravity) * dt : Vec3::Zero());
        s.w = b.angularVelocity;
        s.invMass = b.inverseMass;
        s.lf = b.linearFactor;
        s.af = b.angularFactor;
        for (int i = 0; i < 3; ++i) s.invInertia[i] = b.inverseInertia[i];
        _bodies.push_back(s);
    }
    // Links and shapes name bodies of the set; a link joins two different ones.
    const int bodyCount = static_cast<int>(_bodies.size());
    for (const RopeBodyLink& l : set.links) {
        TW_ASSERT(l.bodyA >= 0 && l.bodyA < bodyCount && l.bodyB >= 0 && l.bodyB < bodyCount,
                  "a rope body link names bodies of its collider set");
        TW_ASSERT(l.bodyA != l.bodyB, "a rope body link joins two different bodies");
    }
    for (const RopeShape& shape : set.shapes)
        TW_ASSERT(shape.body >= 0 && shape.body < bodyCount, "a rope shape names a body of its collider set");
    _linkOffsetA.resize(set.links.size());
    _linkOffsetB.resize(set.links.size());
    for (std::size_t i = 0; i < set.links.size(); ++i) {
        const RopeBodyLink& l = set.links[i];
        _linkOffsetA[i] = _bodies[static_cast<std::size_t>(l.bodyA)].q.Inverse() * l.offsetA;
        _linkOffsetB[i] = _bodies[static_cast<std::size_t>(l.bodyB)].q.Inverse() * l.offsetB;
    }
}

void RopeSolver::ActivateBodiesNearRopes(const RopeColliderSet& set) {
    // Only bodies near a rope, and the bodies jointed to them, take part in the substeps.
    for (BodyState& b : _bodies) b.active = false;
    std::vector<int>& pending = _pendingBodies;
    pending.clear();
    for (const Candidate& c : _candidates) {
        int body = set.shapes[static_cast<std::size_t>(c.shape)].body;
        if (!_bodies[static_cast<std::size_t>(body)].active) {
            _bodies[static_cast<std::size_t>(body)].active = true;
            pending.push_back(body);
        }
    }
    while (!pending.empty()) {
        int body = pending.back();
        pending.pop_back();
        for (const RopeBodyLink& l : set.links) {
            int other = l.bodyA == body ? l.bodyB : (l.bodyB == body ? l.bodyA : -1);
            if (other < 0 || _bodies[static_cast<std::size_t>(other)].active) continue;
            _bodies[static_cast<std::size_t>(other)].active = true;
            pending.push_back(other);
        }
    }
    _activeLinks.clear();
    for (std::size_t i = 0; i < set.links.size(); ++i)
        if (_bodies[static_cast<std::size_t>(set.links[i].bodyA)].active) _activeLinks.push_back(static_cast<int>(i));
}

void RopeSolver::PredictParticles(float h, float keep) {
    const std::size_t count = _positions.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (!_used[i]) continue;
        _prevPositions[i] = _positions[i];
        if (_w[i] == 0) continue;  // pinned: placed by PlacePins
        _velocities[i] = (_velocities[i] + _gravity * h) * keep;
        _positions[i] += _velocities[i] * h;
        if (_lockToPlane) _positions[i].z = _planeZ;
    }
}

void RopeSolver::PlacePins(const std::vector<Rope*>& ropes, float alpha) {
    for (Rope* rope : ropes) {
        for (const Rope::Pin* pin : {&rope->_startPin, &rope->_endPin}) {
            if (!pin->active || !IsParticleInUse(pin->particle)) continue;
            _positions[static_cast<std::size_t>(pin->particle)] = Vec3::LerpUnclamped(pin->from, pin->to, alpha);
        }
    }
}

void RopeSolver::PredictBodies(float h) {
    for (BodyState& b : _bodies) {
        if (!b.active || !b.dynamic) continue;
        b.x += b.v * h;
        b.q = Integrate(b.q, b.w * h);
        ++b.moves;
    }
}

void RopeSolver::UpdateParticleVelocities(float h) {
    const float invH = 1.0f / h;
    const std::size_t count = _positions.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (!_used[i]) continue;
        if (_lockToPlane) _positions[i].z = _planeZ;
        _velocities[i] = (_positions[i] - _prevPositions[i]) * invH;
    }
}

void RopeSolver::WriteBodyImpulses(RopeColliderSet& set) const {
    for (std::size_t i = 0; i < _bodies.size(); ++i) {
        const BodyState& s = _bodies[i];
        RopeBody& out = set.bodies[i];
        out.linearImpulse = s.dynamic ? s.impulse : Vec3::Zero();
        out.angularImpulse = s.dynamic ? s.angularImpulse : Vec3::Zero();
        float change = out.linearImpulse.Length() * s.invMass;
        if (change > _maxBodySpeedChange && change > 0) {
            float scale = _maxBodySpeedChange / change;
            out.linearImpulse *= scale;
            out.angularImpulse *= scale;
        }
    }
}

}  // namespace Engine
