// Collision and ContactPoint: what a contact callback (OnCollisionEnter/Stay/Exit) is told about
// the other side of a touching pair. Each side gets its own view: `collider`, `rigidbody` and
// `sceneObject` describe the OTHER collider; normals point from the other collider towards this
// one. Pointers are null when that side no longer exists (an exit after a destroy).
#pragma once

#include <vector>

#include "engine/core/Math.h"

namespace Engine {

class Collider;
class Rigidbody;
class SceneObject;
class Transform;

struct ContactPoint {
    Vec3 point;             // world position of the contact
    Vec3 normal;            // unit normal, from the other collider towards this one
    float separation = 0;   // negative while penetrating
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

struct Collision {
    Collider* collider = nullptr;        // the other collider
    Rigidbody* rigidbody = nullptr;      // its body, or null for a static collider
    SceneObject* sceneObject = nullptr;  // its object
    Transform* transform = nullptr;      // its transform
    // Velocity of this side relative to the other at the first contact point, as it was before
    // the step resolved the contact (so an impact reports the impact speed). Zero on exit.
    Vec3 relativeVelocity;
    // Total impulse the solver applied to this side over the step (zero for exit).
    Vec3 impulse;
    std::vector<ContactPoint> contacts;  // empty on exit

    int ContactCount() const { return static_cast<int>(contacts.size()); }
    const ContactPoint& GetContact(int index) const { return contacts.at(static_cast<std::size_t>(index)); }
};

}  // namespace Engine
