// PhysicsWorld: ray casts and sphere overlaps against the registered colliders, with layer
// masks and the trigger rule.
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsImpl.h"
#include "engine/physics/Rigidbody.h"

namespace Engine {

namespace {

// Longest ray handed to Bullet. CastRay takes the smaller of this and maxDistance, so an infinite
// maxDistance still gives a finite end point to interpolate towards.
constexpr float kRayCap = 1.0e5f;

// Bullet ray callback that applies the layer and trigger rules and turns accepted hits into
// RaycastHit values. Bullet skips what lies beyond m_closestHitFraction, so the nearest mode
// lowers it with each accepted hit and the all mode leaves it alone.
struct FilteredRay final : btCollisionWorld::RayResultCallback {
    LayerMask mask;
    bool hitTriggers;
    bool all;
    float length;
    std::vector<RaycastHit> hits;
    btVector3 from, to;

    bool Accepts(const Collider* c) const {
        return c && mask.Contains(c->GetSceneObject().Layer()) && (hitTriggers || !c->IsTrigger());
    }
    // Coarse filter per Bullet object. The child shape that the ray meets isn't known yet, so a
    // body passes if one of its colliders is acceptable; addSingleResult then tests the exact
    // collider.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o->getUserIndex() == kNativeCollider) return Accepts(static_cast<const Collider*>(o->getUserPointer()));
        if (o->getUserIndex() != kNativeBody) return false;
        for (Collider* c : static_cast<const Rigidbody*>(o->getUserPointer())->AttachedColliders())
            if (Accepts(c)) return true;
        return false;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        // For a compound shape Bullet reports the child index in m_triangleIndex; -1 stands for a
        // hit without shape info.
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = PhysicsWorld::Impl::ColliderOf(r.m_collisionObject, child);
        // Returning the unchanged fraction keeps a rejected collider from shortening the ray and
        // hiding what lies behind it.
        if (!Accepts(c)) return m_closestHitFraction;
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        RaycastHit hit;
        hit.point = FromBt(from.lerp(to, r.m_hitFraction));
        hit.normal = FromBt(n.normalized());
        hit.distance = r.m_hitFraction * length;
        hit.collider = c;
        hit.rigidbody = c->AttachedRigidbody();
        hit.transform = &c->GetTransform();
        if (all) {
            hits.push_back(hit);
            return m_closestHitFraction;
        }
        // Bullet may report a farther object before a nearer one, so each accepted hit replaces
        // the previous one.
        hits.assign(1, hit);
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        return r.m_hitFraction;
    }
};

}  // namespace

static bool ResolveTriggers(QueryTriggerInteraction q, bool global) {
    return q == QueryTriggerInteraction::UseGlobal ? global : q == QueryTriggerInteraction::Collide;
}

// The hits of one ray through the world's colliders, in Bullet's order; all of them or the nearest.
static std::vector<RaycastHit> CastRay(PhysicsWorld::Impl& impl, Vec3 origin, Vec3 direction, float maxDistance,
                                       LayerMask layerMask, QueryTriggerInteraction triggers, bool all) {
    Vec3 dir = direction.Normalized();
    // The negated comparison also turns away a NaN distance.
    if (dir.SqrLength() == 0 || !(maxDistance > 0)) return {};
    impl.Sync();
    FilteredRay cb;
    cb.mask = layerMask;
    cb.hitTriggers = ResolveTriggers(triggers, impl.queriesHitTriggers);
    cb.all = all;
    // Hit distances are fractions of this capped length: with a length of 50, a hit fraction of
    // 0.2 gives a distance of 10.
    cb.length = std::min(maxDistance, kRayCap);
    cb.from = ToBt(origin);
    cb.to = ToBt(origin + dir * cb.length);
    impl.world->rayTest(cb.from, cb.to, cb);
    return std::move(cb.hits);
}

bool PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, LayerMask layerMask,
                           QueryTriggerInteraction triggers) {
    auto hits = CastRay(*_impl, origin, direction, maxDistance, layerMask, triggers, false);
    // On a miss the caller's hit is left untouched.
    if (hits.empty()) return false;
    hit = hits.front();
    return true;
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, LayerMask layerMask,
                                                 QueryTriggerInteraction triggers) {
    auto hits = CastRay(*_impl, origin, direction, maxDistance, layerMask, triggers, true);
    // Bullet reports hits in its own traversal order, not by distance. Hits at equal distance end
    // up in no particular order.
    std::sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return hits;
}

// Tests the world's own collider list rather than asking Bullet. A negative or NaN radius gives an
// empty result, while a radius of 0 is a valid point query.
std::vector<Collider*> PhysicsWorld::OverlapSphere(Vec3 centre, float radius, LayerMask layerMask,
                                                   QueryTriggerInteraction triggers) {
    std::vector<Collider*> out;
    if (!(radius >= 0)) return out;
    _impl->Sync();
    bool hitTriggers = ResolveTriggers(triggers, _impl->queriesHitTriggers);
    Bounds query{centre - Vec3{radius, radius, radius}, centre + Vec3{radius, radius, radius}};
    for (Collider* c : _impl->colliders) {
        if (!layerMask.Contains(c->GetSceneObject().Layer()) || (c->IsTrigger() && !hitTriggers)) continue;
        // Cheap box test first; the box has corners outside the sphere, so the closest point
        // decides below.
        if (!c->GetBounds().Intersects(query)) continue;
        // Touching counts: with a radius of 2, a collider whose closest point is exactly 2 away is
        // included.
        if (Vec3::Distance(c->ClosestPoint(centre), centre) <= radius) out.push_back(c);
    }
    return out;
}

// Builds the whole overlap list just to see whether it is empty, so it costs as much as
// OverlapSphere.
bool PhysicsWorld::CheckSphere(Vec3 centre, float radius, LayerMask layerMask, QueryTriggerInteraction triggers) {
    return !OverlapSphere(centre, radius, layerMask, triggers).empty();
}

}  // namespace Engine
