// DynamicsWorld: Bullet's discrete dynamics world that can release an object's predictive
// contacts before the object is destroyed.
//
// A body with continuous detection that would pass into something within a step gets a
// predictive contact for that step: a manifold the world makes itself, outside every broadphase
// pair, and releases only when the next step begins. Removing an object from Bullet's world
// releases the manifolds of its pairs but not these, so until the next step the dispatcher would
// hold a manifold naming an object that is about to be freed, and anything that walks the
// manifolds (waking what touched a removed body, contact reports) would read freed memory. So an
// object that is removed to be destroyed has its predictive contacts released first. One removed
// only to be added again (a body whose shape or kind changes) keeps them: they stay valid, and
// the next step releases them with the others, in the order the step's results depend on.
#pragma once

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

namespace Engine {

class DynamicsWorld final : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

    // Releases the predictive contacts of the last step that name the object.
    void ReleasePredictiveContactsOf(const btCollisionObject* object);
    // Whether some manifold of the dispatcher names the object: none may once it is out of the
    // world for good.
    bool AnyManifoldNames(const btCollisionObject* object) const;
};

}  // namespace Engine
