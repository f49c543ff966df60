// PhysicsWorld: contact and trigger pairs read from Bullet's manifolds after each step, their
// enter, stay and exit reports, and delivering them to the components that hear them.
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <array>

#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsImpl.h"
#include "engine/physics/Rigidbody.h"

namespace Engine {

namespace {

// Contacts closer than this count as touching (Bullet keeps points a little apart too).
constexpr float kContactOffset = 0.01f;

// Exits are reported in a fixed order: by the colliders' ids.
template <typename It>
void SortByIds(It first, It last) {
    auto id = [](const ObjectRef<Collider>& c) { return c ? c->GetInstanceID() : 0; };
    std::sort(first, last, [&](const auto& x, const auto& y) {
        return std::pair(id(x.a), id(x.b)) < std::pair(id(y.a), id(y.b));
    });
}

// The objects whose components hear a collider's callbacks: its own and, when its body sits on
// another object, the body's (else null).
std::array<SceneObject*, 2> ReceiverObjects(Collider& self) {
    std::array<SceneObject*, 2> targets{&self.GetSceneObject(), nullptr};
    if (Rigidbody* rb = self.AttachedRigidbody(); rb && &rb->GetSceneObject() != targets[0])
        targets[1] = &rb->GetSceneObject();
    return targets;
}

// Whether an object's components may hear anything now (checked as each object's turn comes: a
// callback on the first may deactivate the second).
bool Listening(const SceneObject* so) { return so && !so->IsDestroying() && so->ActiveInHierarchy(); }

// Whether `c` hears `callback`: live, active and enabled, and its class does not keep the
// engine's empty version of it.
bool Hears(const Component& c, Component::Callback callback) {
    return !c.HasEmptyCallback(callback) && !c.IsDestroying() && c.IsActiveAndEnabled();
}

// Calls `fn` on every component that hears a collider's `callback`.
template <typename Fn>
void ForEachReceiver(Collider& self, Component::Callback callback, const Fn& fn) {
    for (SceneObject* so : ReceiverObjects(self)) {
        if (!Listening(so)) continue;
        // The components as they were before the first callback (a callback may add or remove
        // some); an object has few, so the snapshot lives on the stack unless it has many.
        const auto& components = so->Components();
        constexpr std::size_t kInline = 16;
        Component* inlineSnapshot[kInline];
        std::vector<Component*> heapSnapshot;
        Component** snapshot = inlineSnapshot;
        if (components.size() > kInline) {
            heapSnapshot.resize(components.size());
            snapshot = heapSnapshot.data();
        }
        const std::size_t count = components.size();
        for (std::size_t i = 0; i < count; ++i) snapshot[i] = components[i].get();
        for (std::size_t i = 0; i < count; ++i)
            if (Hears(*snapshot[i], callback)) fn(*snapshot[i]);
    }
}

// Whether ForEachReceiver would call anything.
bool AnyReceiver(Collider& self, Component::Callback callback) {
    for (SceneObject* so : ReceiverObjects(self)) {
        if (!Listening(so)) continue;
        for (const auto& c : so->Components())
            if (Hears(*c, callback)) return true;
    }
    return false;
}

}  // namespace

PhysicsWorld::Impl::PairKey PhysicsWorld::Impl::KeyOf(const Collider& x, const Collider& y) {
    int a = x.GetInstanceID(), b = y.GetInstanceID();
    return a < b ? PairKey{a, b} : PairKey{b, a};
}

void PhysicsWorld::Impl::GatherContacts() {
    auto velocityAt = [](const btCollisionObject* o, const btVector3& p) -> btVector3 {
        Rigidbody* rb = BodyOf(o);
        if (!rb || !rb->_body) return btVector3(0, 0, 0);
        btVector3 rel = p - rb->_body->getCenterOfMassPosition();
        return ToBt(rb->_preStepVelocity) + ToBt(rb->_preStepAngularVelocity).cross(rel);
    };
    int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        int np = m->getNumContacts();
        if (np == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        if (o0->getUserIndex() == 0 || o1->getUserIndex() == 0) continue;
        bool trigger = (o0->getCollisionFlags() | o1->getCollisionFlags()) & btCollisionObject::CF_NO_CONTACT_RESPONSE;
        float threshold = trigger ? 0.0f : kContactOffset;
        for (int p = 0; p < np; ++p) {
            const btManifoldPoint& pt = m->getContactPoint(p);
            if (pt.getDistance() > threshold) continue;
            Collider* c0 = ColliderOf(o0, pt.m_index0);
            Collider* c1 = ColliderOf(o1, pt.m_index1);
            if (!c0 || !c1 || !CollidersMayPair(*c0, *c1)) continue;
            if (c0->_isTrigger || c1->_isTrigger) trigger = true;
            bool swap = c1->GetInstanceID() < c0->GetInstanceID();
            PairKey key = KeyOf(*c0, *c1);
            auto [it, inserted] = pairs.try_emplace(key);
            PairState& st = it->second;
            float sign = swap ? -1.0f : 1.0f;  // manifold body0 is key.a unless swapped
            btVector3 normalOnA = pt.m_normalWorldOnB * sign;
            if (st.seen != stepCount) {
                bool fresh = inserted;
                if (!fresh && st.trigger != trigger) {
                    // One side switched between trigger and solid: end the old kind of pair.
                    fresh = true;
                }
                if (fresh && !inserted && st.delivered) {
                    QueuedEvent ex = NewEvent();
                    ex.kind = EventKind::Exit;
                    ex.trigger = st.trigger;
                    ex.a = st.a;
                    ex.b = st.b;
                    queued.push_back(std::move(ex));
                }
                if (fresh) st.delivered = false;
                if (fresh) {
                    st.a.Reset(swap ? c1 : c0);
                    st.b.Reset(swap ? c0 : c1);
                    st.trigger = trigger;
                }
                st.seen = stepCount;
                st.eventIndex = queued.size();
                QueuedEvent ev = NewEvent();
                ev.kind = fresh ? EventKind::Enter : EventKind::Stay;
                ev.trigger = st.trigger;
                ev.a = st.a;
                ev.b = st.b;
                if (!ev.trigger) {
                    btVector3 point = swap ? pt.getPositionWorldOnB() : pt.getPositionWorldOnA();
                    btVector3 rel = velocityAt(swap ? o1 : o0, point) - velocityAt(swap ? o0 : o1, point);
                    ev.relativeVelocity = FromBt(rel);
                }
                queued.push_back(std::move(ev));
            }
            QueuedEvent& ev = queued[st.eventIndex];
            if (!ev.trigger) {
                btVector3 point = swap ? pt.getPositionWorldOnB() : pt.getPositionWorldOnA();
                ev.points.push_back({FromBt(point), FromBt(normalOnA), pt.getDistance()});
                ev.impulseOnA += FromBt(normalOnA * pt.getAppliedImpulse());
            }
        }
    }
    EndPairs([&](const PairKey&, const PairState& st) { return st.seen != stepCount; }, queued);
}

void PhysicsWorld::Impl::DeliverEvents(std::vector<QueuedEvent>& events) {
    for (QueuedEvent& ev : events) {
        if (ev.kind != EventKind::Exit) {
            // A callback earlier in this batch may have ended the pair (a collider switched
            // off): its later enter and stay reports are stale.
            Collider* a = ev.a.Get();
            Collider* b = ev.b.Get();
            if (!a || !b) continue;
            auto it = pairs.find(KeyOf(*a, *b));
            if (it == pairs.end()) continue;
            it->second.delivered = true;
        }
        for (int side = 0; side < 2; ++side) {
            Collider* self = side == 0 ? ev.a.Get() : ev.b.Get();
            Collider* other = side == 0 ? ev.b.Get() : ev.a.Get();
            if (!self) continue;
            if (ev.trigger) {
                if (!other) continue;
                const Component::Callback call = ev.kind == EventKind::Enter  ? Component::TriggerEnterCall
                                                 : ev.kind == EventKind::Stay ? Component::TriggerStayCall
                                                                              : Component::TriggerExitCall;
                ForEachReceiver(*self, call, [&](Component& c) {
                    if (ev.kind == EventKind::Enter)
                        c.OnTriggerEnter(*other);
                    else if (ev.kind == EventKind::Stay)
                        c.OnTriggerStay(*other);
                    else
                        c.OnTriggerExit(*other);
                });
                continue;
            }
            const Component::Callback call = ev.kind == EventKind::Enter  ? Component::CollisionEnterCall
                                             : ev.kind == EventKind::Stay ? Component::CollisionStayCall
                                                                          : Component::CollisionExitCall;
            // Nothing on this side hears it: the report is not put together.
            if (!AnyReceiver(*self, call)) continue;
            float sign = side == 0 ? 1.0f : -1.0f;
            Collision col;
            // The points go into a buffer kept between reports (taken back below): a report
            // allocates nothing once the buffer has grown. A report delivered from inside a
            // callback finds it taken and uses a fresh one.
            col.contacts.swap(contactScratch);
            col.contacts.clear();
            if (other) {
                col.collider = other;
                col.rigidbody = other->AttachedRigidbody();
                col.sceneObject = &other->GetSceneObject();
                col.transform = &other->GetTransform();
            }
            col.relativeVelocity = ev.relativeVelocity * sign;
            col.impulse = ev.impulseOnA * sign;
            col.contacts.reserve(ev.points.size());
            for (auto& p : ev.points) col.contacts.push_back({p.point, p.normalOnA * sign, p.separation, self, other});
            ForEachReceiver(*self, call, [&](Component& c) {
                if (ev.kind == EventKind::Enter)
                    c.OnCollisionEnter(col);
                else if (ev.kind == EventKind::Stay)
                    c.OnCollisionStay(col);
                else
                    c.OnCollisionExit(col);
            });
            col.contacts.swap(contactScratch);
        }
    }
}

PhysicsWorld::Impl::QueuedEvent PhysicsWorld::Impl::NewEvent() {
    if (recycledEvents.empty()) return {};
    QueuedEvent ev = std::move(recycledEvents.back());
    recycledEvents.pop_back();
    return ev;
}

void PhysicsWorld::Impl::Deliver() {
    if (queued.empty()) return;
    // The batch takes the queue's events and leaves it the spare buffer, so that reports queued
    // by the callbacks wait for the next delivery; delivered events go back to the pool with
    // their point buffers. A delivery from inside a callback finds the spare buffer taken and
    // works in a fresh one.
    std::vector<QueuedEvent> batch;
    batch.swap(spareQueue);
    batch.swap(queued);
    DeliverEvents(batch);
    for (QueuedEvent& ev : batch) {
        ev.a.Reset(nullptr);
        ev.b.Reset(nullptr);
        ev.relativeVelocity = ev.impulseOnA = Vec3::Zero();
        ev.points.clear();
        recycledEvents.push_back(std::move(ev));
    }
    batch.clear();
    if (spareQueue.capacity() < batch.capacity()) spareQueue.swap(batch);
}

template <typename Ends>
void PhysicsWorld::Impl::EndPairs(Ends ends, std::vector<QueuedEvent>& out) {
    const std::size_t firstExit = out.size();
    for (auto it = pairs.begin(); it != pairs.end();) {
        if (!ends(it->first, it->second)) {
            ++it;
            continue;
        }
        if (it->second.delivered) {  // an enter that was never told never happened: no exit
            QueuedEvent ev = NewEvent();
            ev.kind = EventKind::Exit;
            ev.trigger = it->second.trigger;
            ev.a = it->second.a;
            ev.b = it->second.b;
            out.push_back(std::move(ev));
        }
        it = pairs.erase(it);
    }
    SortByIds(out.begin() + static_cast<std::ptrdiff_t>(firstExit), out.end());
}

void PhysicsWorld::Impl::ExitPairsOf(const Collider& c, std::vector<QueuedEvent>& out) {
    const auto id = c.GetInstanceID();
    EndPairs([id](const PairKey& key, const PairState&) { return key.a == id || key.b == id; }, out);
    // Queued enter/stay reports that name the collider are dropped: the exit supersedes them.
    std::erase_if(queued, [&](const QueuedEvent& ev) {
        return ev.kind != EventKind::Exit && (ev.a.Get() == &c || ev.b.Get() == &c);
    });
}

}  // namespace Engine
