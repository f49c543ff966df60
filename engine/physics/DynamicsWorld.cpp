/*
 * Searches a Bullet world for contact manifolds that name a given collision object: one method
 * releases the predictive ones, the other tells whether the dispatcher lists any.
 */
#include "engine/physics/DynamicsWorld.h"

#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

namespace Engine {

void DynamicsWorld::ReleasePredictiveContactsOf(const btCollisionObject* object) {
    // Runs backwards, so closing a gap shifts only entries already checked and the index stays
    // right.
    for (int i = m_predictiveManifolds.size() - 1; i >= 0; --i) {
        btPersistentManifold* m = m_predictiveManifolds[i];
        if (m->getBody0() != object && m->getBody1() != object) continue;
        m_dispatcher1->releaseManifold(m);
        // Keep the order of the rest: the next step releases them in it.
        for (int j = i + 1; j < m_predictiveManifolds.size(); ++j) m_predictiveManifolds[j - 1] = m_predictiveManifolds[j];
        m_predictiveManifolds.pop_back();
    }
}

bool DynamicsWorld::AnyManifoldNames(const btCollisionObject* object) const {
    // Looks through the dispatcher's whole list, not just the predictive manifolds.
    for (int i = 0; i < m_dispatcher1->getNumManifolds(); ++i) {
        const btPersistentManifold* m = m_dispatcher1->getManifoldByIndexInternal(i);
        if (m->getBody0() == object || m->getBody1() == object) return true;
    }
    return false;
}

}  // namespace Engine
