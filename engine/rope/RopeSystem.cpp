#include "engine/rope/RopeSystem.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace Engine {

namespace {
// A figure asleep on a rope that the ropes and gravity would set moving faster than this in a
// step (m/s) wakes up; below it the ropes only hold it where it rests.
constexpr float kWakeSpeed = 0.1f;
// A figure the ropes hold that has moved no faster than these for kRestSeconds has settled on
// them: its centre (m/s), any of its parts (m/s) and any part's spin (rad/s). What is left then
// is a sway of a few centimetres in a slack rope and its parts twitching against the rope, which
// die away far more slowly, if at all, and keep the physics' own sleep clock (0.2 m/s, 0.25
// rad/s for 2 s) from ever running out; put to sleep, the figure is held where it rests.
constexpr float kRestSpeed = 0.2f;
constexpr float kRestPartSpeed = 0.4f;
constexpr float kRestPartSpin = 1.5f;
constexpr float kRestSeconds = 1.0f;

struct Hook {
    Subscription subscription;
    PhysicsWorld* world = nullptr;
};
Hook& TheHook() {
    static Hook hook;
    return hook;
}

// Where each gathered key (a body, or a body's object) sits in this step's set. Entries outlive
// the step they were made in and count only in it, so that the map's nodes are reused from step
// to step rather than freed and allocated again; keys of objects gone since are never read
// through, and the map is emptied once they far outnumber the live ones.
template <typename Key>
class StepIndex {
public:
    void NextStep(std::size_t live) {
        ++_step;
        if (_map.size() > 4 * live + 64) _map.clear();
    }
    int Find(const Key* key) const {
        auto it = _map.find(key);
        return it != _map.end() && it->second.step == _step ? it->second.index : -1;
    }
    // Keeps the first index set for `key` in this step.
    void Add(const Key* key, int index) {
        Entry& e = _map[key];
        if (e.step == _step) return;
        e = {index, _step};
    }

private:
    struct Entry {
        int index = -1;
        unsigned step = 0;
    };
    std::unordered_map<const Key*, Entry> _map;
    unsigned _step = 0;
};

// What a step keeps for the next one, so that steps allocate nothing once these have grown to
// the level's size: the ropes step once per physics step, never inside one another.
struct StepScratch {
    RopeColliderSet set;  // cleared by GatherColliders
    StepIndex<Rigidbody> bodyIndex;
    StepIndex<SceneObject> objectIndex;  // a gathered body's object
    std::vector<Rigidbody*> gathered;
};
StepScratch& Scratch() {
    static StepScratch scratch;
    return scratch;
}

void FillBody(Rigidbody& rb, Vec3 gravity, RopeBody& b) {
    b.handle = &rb;
    b.position = rb.WorldCenterOfMass();
    b.rotation = rb.Rotation();
    b.velocity = rb.Velocity();
    b.angularVelocity = rb.AngularVelocity();
    // A sleeping body is pushed like an awake one: the push wakes it (AddForce), so a rope that
    // comes down on a body at rest, or holds one up, moves it.
    const bool moves = !rb.IsKinematic();
    b.inverseMass = moves ? 1.0f / rb.Mass() : 0.0f;
    std::uint32_t c = rb.Constraints();
    using namespace RigidbodyConstraints;
    b.linearFactor = {(c & FreezePositionX) ? 0.0f : 1.0f, (c & FreezePositionY) ? 0.0f : 1.0f,
                      (c & FreezePositionZ) ? 0.0f : 1.0f};
    b.angularFactor = {(c & FreezeRotationX) ? 0.0f : 1.0f, (c & FreezeRotationY) ? 0.0f : 1.0f,
                       (c & FreezeRotationZ) ? 0.0f : 1.0f};
    b.gravity = rb.UseGravity() ? gravity : Vec3::Zero();
    for (auto& row : b.inverseInertia) row = Vec3::Zero();
    if (moves) {
        if (btRigidBody* native = rb.NativeBody()) {
            const btMatrix3x3& m = native->getInvInertiaTensorWorld();
            for (int i = 0; i < 3; ++i) b.inverseInertia[i] = {m[i].x(), m[i].y(), m[i].z()};
        }
    }
}
}  // namespace

void RopeSystem::EnsureHooked() {
    Hook& hook = TheHook();
    PhysicsWorld& world = PhysicsWorld::Instance();
    if (hook.world == &world && hook.subscription.Active()) return;
    hook.world = &world;
    hook.subscription = world.BeforeStep().Listen([&world](float dt) { StepAll(world, dt); });
}


namespace {

// A collider as the ropes see it: its shape posed in the frame of the body it belongs to.
RopeShape ShapeOf(Collider& col, int body, const RopeBody& owner) {
    const Quat inv = owner.rotation.Inverse();
    auto local = [&](Vec3 p) { return inv * (p - owner.position); };
    RopeShape s;
    s.body = body;
    s.layer = col.GetSceneObject().Layer();
    s.handle = &col;
    switch (col.Shape()) {
        case ColliderShape::Sphere: {
            WorldSphereShape w = static_cast<SphereCollider&>(col).WorldSphere();
            s.type = RopeShapeType::Sphere;
            s.center = local(w.centre);
            s.radius = w.radius;
            break;
        }
        case ColliderShape::Capsule: {
            WorldCapsuleShape w = static_cast<CapsuleCollider&>(col).WorldCapsule();
            s.type = RopeShapeType::Capsule;
            s.center = local(w.point0);
            s.center2 = local(w.point1);
            s.radius = w.radius;
            break;
        }
        case ColliderShape::Box: {
            WorldBoxShape w = static_cast<BoxCollider&>(col).WorldBox();
            s.type = RopeShapeType::Box;
            s.center = local(w.centre);
            s.rotation = (inv * w.rotation).Normalized();
            s.halfExtents = w.halfExtents;
            break;
        }
    }
    return s;
}

// Joints between two gathered bodies hold them together through the substeps. The links are
// ordered by the gathered body a joint sits on, then by the joint's place among its object's
// components (the ropes solve them in this order).
void GatherLinks(PhysicsWorld& world, RopeColliderSet& out) {
    const auto& bodyIndex = Scratch().bodyIndex;
    const auto& objectIndex = Scratch().objectIndex;
    struct OrderedLink {
        int body;
        std::size_t place;
        RopeBodyLink link;
    };
    static std::vector<OrderedLink> ordered;
    ordered.clear();
    for (Joint* joint : world.Joints()) {
        if (!joint->IsActiveAndEnabled()) continue;
        const SceneObject& so = joint->GetSceneObject();
        const int index = objectIndex.Find(&so);
        if (index < 0) continue;
        Rigidbody* other = joint->ConnectedBody();
        const int otherIndex = other ? bodyIndex.Find(other) : -1;
        if (otherIndex < 0) continue;
        std::size_t place = 0;
        while (place < so.Components().size() && so.Components()[place].get() != joint) ++place;
        Vec3 point = joint->GetTransform().TransformPoint(joint->Anchor());
        RopeBodyLink link;
        link.bodyA = index;
        link.bodyB = otherIndex;
        link.offsetA = point - out.bodies[static_cast<std::size_t>(index)].position;
        link.offsetB = point - out.bodies[static_cast<std::size_t>(otherIndex)].position;
        ordered.push_back({index, place, link});
    }
    std::sort(ordered.begin(), ordered.end(), [](const OrderedLink& x, const OrderedLink& y) {
        return x.body != y.body ? x.body < y.body : x.place < y.place;
    });
    for (const OrderedLink& o : ordered) out.links.push_back(o.link);
}

}  // namespace

void RopeSystem::GatherColliders(PhysicsWorld& world, RopeColliderSet& out) {
    out.Clear();
    // Lookup only: the gathered bodies are walked in `gathered` (first-collider order), never in
    // the map's order, which follows the bodies' addresses. All are kept from step to step so
    // that a step allocates nothing once they have grown to the scene's size.
    auto& bodyIndex = Scratch().bodyIndex;
    auto& objectIndex = Scratch().objectIndex;
    auto& gathered = Scratch().gathered;
    bodyIndex.NextStep(gathered.size());
    objectIndex.NextStep(gathered.size());
    gathered.clear();
    // Body 0 is the static world: colliders without a body are posed in world space.
    RopeBody fixed;
    out.bodies.push_back(fixed);
    const Vec3 gravity = world.Gravity();
    for (Collider* col : world.Colliders()) {
        if (!col || col->IsTrigger() || !col->IsActiveAndEnabled()) continue;
        int body = 0;
        if (Rigidbody* rb = col->AttachedRigidbody()) {
            body = bodyIndex.Find(rb);
            if (body < 0) {
                RopeBody b;
                FillBody(*rb, gravity, b);
                out.bodies.push_back(b);
                body = static_cast<int>(out.bodies.size()) - 1;
                bodyIndex.Add(rb, body);
                objectIndex.Add(&rb->GetSceneObject(), body);
                gathered.push_back(rb);
            }
        }
        out.shapes.push_back(ShapeOf(*col, body, out.bodies[static_cast<std::size_t>(body)]));
    }
    GatherLinks(world, out);
}

void RopeSystem::ApplyImpulses(RopeColliderSet& set, float dt, std::vector<const void*>& held,
                               std::vector<const void*>& pushed, const std::vector<RestEntry>& restBefore,
                               std::vector<RestEntry>& rest) {
    // Bodies jointed to each other (a figure) form a group: its mass, the momentum the ropes and
    // gravity would give it in this step, whether a rope pushes it and whether it sleeps, how
    // fast it and its parts move and how long it has been at rest.
    struct Group {
        float mass = 0;
        Vec3 momentum;
        bool pushed = false, asleep = false;
        Vec3 moving;            // its momentum as the last physics step left it
        float fastest = 0;      // then the speed of its fastest part
        float spin = 0;         // and the spin of its fastest-turning part
        float restSince = 1e30f;  // seconds it has been at rest before this step
    };
    static std::vector<int> parent;
    static std::vector<Group> groups;
    const std::size_t count = set.bodies.size();
    parent.resize(count);
    for (std::size_t i = 0; i < count; ++i) parent[i] = static_cast<int>(i);
    auto root = [&](int i) {
        while (parent[static_cast<std::size_t>(i)] != i) {
            parent[static_cast<std::size_t>(i)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
            i = parent[static_cast<std::size_t>(i)];
        }
        return static_cast<std::size_t>(i);
    };
    for (const RopeBodyLink& l : set.links) {
        if (set.bodies[static_cast<std::size_t>(l.bodyA)].inverseMass <= 0 ||
            set.bodies[static_cast<std::size_t>(l.bodyB)].inverseMass <= 0)
            continue;
        parent[root(l.bodyA)] = static_cast<int>(root(l.bodyB));
    }
    groups.assign(count, Group{});
    for (std::size_t i = 0; i < count; ++i) {
        const RopeBody& b = set.bodies[i];
        if (!b.handle || b.inverseMass <= 0) continue;
        Group& g = groups[root(static_cast<int>(i))];
        const float mass = 1.0f / b.inverseMass;
        g.mass += mass;
        g.momentum += b.linearImpulse + b.gravity * (mass * dt);
        g.pushed = g.pushed || b.linearImpulse.SqrLength() > 0 || b.angularImpulse.SqrLength() > 0;
        g.asleep = g.asleep || static_cast<const Rigidbody*>(b.handle)->IsSleeping();
        // How it moves as the last physics step left it.
        g.moving += b.velocity * mass;
        g.fastest = std::max(g.fastest, b.velocity.Length());
        g.spin = std::max(g.spin, b.angularVelocity.Length());
    }
    for (std::size_t i = 0; i < count; ++i) {
        RopeBody& b = set.bodies[i];
        if (!b.handle || b.inverseMass <= 0) continue;
        const Group& g = groups[root(static_cast<int>(i))];
        if (!g.pushed) continue;
        pushed.push_back(b.handle);
        auto* rb = const_cast<Rigidbody*>(static_cast<const Rigidbody*>(b.handle));
        if (g.asleep) {
            if (g.momentum.Length() <= kWakeSpeed * g.mass) {
                // The ropes only hold the figure where it rests: it sleeps on.
                held.push_back(b.handle);
                b.linearImpulse = b.angularImpulse = Vec3::Zero();
                continue;
            }
            rb->WakeUp();
        }
        rb->AddRestingImpulse(b.linearImpulse, b.angularImpulse);
        // The next solver sees the body as these impulses left it.
        b.velocity = rb->Velocity();
        b.angularVelocity = rb->AngularVelocity();
        b.linearImpulse = b.angularImpulse = Vec3::Zero();
        Group& awake = groups[root(static_cast<int>(i))];
        auto before = std::lower_bound(restBefore.begin(), restBefore.end(), RestEntry{b.handle, 0},
                                       [](const RestEntry& x, const RestEntry& y) { return x.body < y.body; });
        const float since = before != restBefore.end() && before->body == b.handle ? before->seconds : 0.0f;
        awake.restSince = std::min(awake.restSince, since);
    }
    // Awake figures the ropes hold that have been at rest for long enough go to sleep there.
    for (std::size_t i = 0; i < count; ++i) {
        const RopeBody& b = set.bodies[i];
        if (!b.handle || b.inverseMass <= 0) continue;
        const Group& g = groups[root(static_cast<int>(i))];
        if (!g.pushed || g.asleep || !(g.mass > 0)) continue;
        const bool still = g.moving.Length() <= kRestSpeed * g.mass && g.fastest <= kRestPartSpeed && g.spin <= kRestPartSpin;
        if (!still) continue;
        const float seconds = g.restSince + dt;
        if (seconds + 1e-4f < kRestSeconds) {
            rest.push_back({b.handle, seconds});
            continue;
        }
        const_cast<Rigidbody*>(static_cast<const Rigidbody*>(b.handle))->Sleep();
        held.push_back(b.handle);
    }
}

void RopeSystem::StepAll(PhysicsWorld& world, float dt) {
    // The bodies the ropes held asleep in the last step and in this one, and those they touched
    // in this one: compared by address only, never followed. Kept from step to step like `set`.
    static std::vector<const void*> heldBefore, held, pushed;
    static std::vector<RestEntry> restBefore, rest;
    std::swap(heldBefore, held);
    std::swap(restBefore, rest);
    held.clear();
    pushed.clear();
    rest.clear();
    const auto& solvers = RopeSolver::ActiveSolvers();
    if (solvers.empty()) {
        // The level is gone: so is what its steps kept.
        if (Scratch().set.bodies.capacity() > 0) Scratch() = StepScratch{};
        return;
    }
    RopeColliderSet& set = Scratch().set;
    GatherColliders(world, set);
    for (RopeSolver* solver : std::vector<RopeSolver*>(solvers)) {
        if (!solver->IsActiveAndEnabled()) continue;
        solver->Step(dt, &set);
        ApplyImpulses(set, dt, held, pushed, restBefore, rest);
    }
    std::sort(rest.begin(), rest.end(), [](const RestEntry& x, const RestEntry& y) { return x.body < y.body; });
    std::sort(held.begin(), held.end());
    if (heldBefore.empty()) return;
    // A figure the ropes held asleep wakes when no rope touches it any more (one torn under it).
    std::sort(pushed.begin(), pushed.end());
    for (const RopeBody& b : set.bodies) {
        if (!b.handle || !std::binary_search(heldBefore.begin(), heldBefore.end(), b.handle) ||
            std::binary_search(pushed.begin(), pushed.end(), b.handle))
            continue;
        auto* rb = const_cast<Rigidbody*>(static_cast<const Rigidbody*>(b.handle));
        if (rb->IsSleeping()) rb->WakeUp();
    }
}

}  // namespace Engine
