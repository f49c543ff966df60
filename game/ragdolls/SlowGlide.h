// SlowGlide: a body gliding to a stop over the slow-motion time. The first step remembers the
// body's velocities and drag and switches gravity and drag off; step t (0..1) leaves it (1 − t)
// of the remembered velocities; Release gives gravity and drag back. Figure parts and barrels
// both glide this way; its fields are stored under their owners' field names.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/Serialization.h"
#include "engine/physics/Rigidbody.h"

namespace Game::Scripts::Ragdolls {

struct SlowGlide {
    bool slowingDown = false;
    Engine::Vec3 initialVelocity;
    Engine::Vec3 initialAngularVelocity;
    float initialDrag = 0;

    void Serialize(Engine::FieldVisitor& v) {
        v.Field("_slowingDown", slowingDown);
        v.Field("_initialVelocity", initialVelocity);
        v.Field("_initialAngularVelocity", initialAngularVelocity);
        v.Field("_initialDrag", initialDrag);
    }

    void Step(Engine::Rigidbody& rb, float t) {
        if (!slowingDown) {
            slowingDown = true;
            initialVelocity = rb.Velocity();
            initialAngularVelocity = rb.AngularVelocity();
            initialDrag = rb.Drag();
            rb.SetUseGravity(false);
            rb.SetDrag(0);
        }
        const float k = 1.0f - Engine::Mathf::Clamp01(t);
        rb.SetVelocity(initialVelocity * k);
        rb.SetAngularVelocity(initialAngularVelocity * k);
    }

    void Release(Engine::Rigidbody& rb) {
        slowingDown = false;
        rb.SetUseGravity(true);
        rb.SetDrag(initialDrag);
    }
};

}  // namespace Game::Scripts::Ragdolls
