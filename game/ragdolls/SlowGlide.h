// SlowGlide: a body gliding to a stop over the slow-motion time. The first step remembers the
// body's velocities and drag and switches gravity and drag off; step t (0..1) leaves it (1 − t)
// of the remembered velocities; Release gives gravity and drag back. Figure parts and barrels
// both glide this way; its fields are stored under their owners' field names.
//
// GlideClock: the progress t of a glide, advanced once per physics step from 0 to 1 over its
// duration of game time with the tweening library's default easing. Velocities set per physics
// step leave a body in the same place at any frame rate; set per rendered frame they would not.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/Serialization.h"
#include "engine/physics/Rigidbody.h"
#include "engine/tween/Ease.h"
#include "engine/tween/Tween.h"

namespace Game::Scripts::Ragdolls {

struct GlideClock {
    float duration = 0;  ///< s of game time
    float elapsed = 0;   ///< s of game time
    Engine::Ease ease = Engine::Ease::OutQuad;
    bool running = false;

    void Start(float seconds) {
        duration = seconds;
        elapsed = 0;
        ease = Engine::Tweens::GetDefaults().ease;
        running = true;
    }
    void Stop() { running = false; }
    // One physics step of `dt` seconds: the eased progress after it; `finished` is set on the
    // step that reaches the end (the clock then stops).
    float Advance(float dt, bool& finished) {
        elapsed += dt;
        // A step that falls short of the end by rounding only still ends the glide.
        finished = elapsed >= duration - 1e-5f;
        if (finished) running = false;
        const float linear = duration > 0 ? Engine::Mathf::Clamp01(elapsed / duration) : 1.0f;
        return Engine::Easing::Evaluate(ease, finished ? 1.0f : linear);
    }
};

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
