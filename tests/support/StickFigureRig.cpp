/*
 * Builds a jointed figure of eleven rigid bodies that moves in the XY plane, and measures it as a
 * whole. Create goes through the parts table twice: first to make a body and a collider for each
 * part, then to join each part to its parent once all bodies exist. Bodies and colliders keep the
 * table's order, while the joints skip the hips, so the joint of part i is at i - 1.
 */
#include "tests/support/StickFigureRig.h"

#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"

namespace TestSupport {

using namespace Engine;

// Centres and joint points are both offsets from the hips, in a pose with the arms stretched out
// sideways. Left and right arms mirror each other in position and in twist range, so a change on
// one side needs its opposite on the other. The masses add up to 9.8.
const std::vector<StickFigureRig::PartSpec>& StickFigureRig::Parts() {
    // Twist limits bend about +Z (counter-clockwise seen from the camera at -Z... either way the
    // ranges are what keep knees and elbows from folding both ways).
    static const std::vector<PartSpec> parts = {
        {"Hips", nullptr, {0, 0, 0}, false, 0, 0.12f, 0.36f, 1.4f, {}, 0, 0},
        {"Chest", "Hips", {0, 0.34f, 0}, false, 1, 0.13f, 0.46f, 1.9f, {0, 0.11f, 0}, -25, 25},
        {"Head", "Chest", {0, 0.76f, 0}, true, 1, 0.15f, 0, 0.9f, {0, 0.59f, 0}, -35, 35},
        {"UpperArmL", "Chest", {-0.33f, 0.48f, 0}, false, 0, 0.06f, 0.32f, 0.5f, {-0.17f, 0.48f, 0}, -100, 100},
        {"LowerArmL", "UpperArmL", {-0.63f, 0.48f, 0}, false, 0, 0.055f, 0.3f, 0.4f, {-0.49f, 0.48f, 0}, -130, 0},
        {"UpperArmR", "Chest", {0.33f, 0.48f, 0}, false, 0, 0.06f, 0.32f, 0.5f, {0.17f, 0.48f, 0}, -100, 100},
        {"LowerArmR", "UpperArmR", {0.63f, 0.48f, 0}, false, 0, 0.055f, 0.3f, 0.4f, {0.49f, 0.48f, 0}, 0, 130},
        {"UpperLegL", "Hips", {-0.1f, -0.31f, 0}, false, 1, 0.08f, 0.44f, 1.1f, {-0.1f, -0.09f, 0}, -90, 45},
        {"LowerLegL", "UpperLegL", {-0.1f, -0.75f, 0}, false, 1, 0.07f, 0.44f, 0.8f, {-0.1f, -0.53f, 0}, 0, 130},
        {"UpperLegR", "Hips", {0.1f, -0.31f, 0}, false, 1, 0.08f, 0.44f, 1.1f, {0.1f, -0.09f, 0}, -45, 90},
        {"LowerLegR", "UpperLegR", {0.1f, -0.75f, 0}, false, 1, 0.07f, 0.44f, 0.8f, {0.1f, -0.53f, 0}, 0, 130},
    };
    return parts;
}

StickFigureRig StickFigureRig::Create(Vec3 hipsPosition, const std::string& name, int layer) {
    StickFigureRig rig;
    // The batch lasts until Create returns, so the joints are configured by then as well.
    World::ActivationBatch batch;  // every part exists before any of them registers
    rig.root = World::CreateObject(name);
    rig.root->SetLayer(layer);
    rig.root->GetTransform().SetPosition(hipsPosition);
    const auto& parts = Parts();
    for (const PartSpec& p : parts) {
        SceneObject* o = World::CreateObject(p.name, &rig.root->GetTransform());
        o->SetLayer(layer);
        o->GetTransform().SetPosition(hipsPosition + p.centre);
        Collider* c;
        if (p.sphere) {
            auto* s = o->AddComponent<SphereCollider>();
            s->SetRadius(p.radius);
            c = s;
        } else {
            auto* cap = o->AddComponent<CapsuleCollider>();
            cap->SetRadius(p.radius);
            cap->SetHeight(p.height);
            cap->SetDirection(p.direction);
            c = cap;
        }
        auto* rb = o->AddComponent<Rigidbody>();
        rb->SetMass(p.mass);
        // What stays free is movement in X and Y and rotation about Z, which keeps the figure
        // flat.
        rb->SetConstraints(RigidbodyConstraints::FreezePositionZ | RigidbodyConstraints::FreezeRotationX |
                           RigidbodyConstraints::FreezeRotationY);
        rb->SetMaxDepenetrationVelocity(3.0f);
        rig.bodies.push_back(rb);
        rig.colliders.push_back(c);
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const PartSpec& p = parts[i];
        // The hips are the root of the figure and have no joint of their own.
        if (!p.parent) continue;
        // Looks the parent up by name among the finished bodies, so the table's order does not
        // matter here. A parent name missing from the table would give null.
        Rigidbody* parent = rig.Part(p.parent);
        auto* j = rig.bodies[i]->GetSceneObject().AddComponent<CharacterJoint>();
        // With the twist axis along Z, the twist limits govern the bend within the plane, and the
        // small swing limits cover the other directions.
        j->SetAxis({0, 0, 1});
        j->SetSwingAxis({0, 1, 0});
        // The anchor is relative to the part's own centre. For the chest that is 0.11 - 0.34 =
        // -0.23, the lower end of its 0.46 high capsule.
        j->SetAnchor(p.jointPoint - p.centre);
        j->SetConnectedBody(parent);
        j->SetLowTwistLimit(p.lowTwist);
        j->SetHighTwistLimit(p.highTwist);
        j->SetSwing1Limit(5);
        j->SetSwing2Limit(5);
        rig.joints.push_back(j);
    }
    return rig;
}

Rigidbody* StickFigureRig::Part(const std::string& name) const {
    // Returns the first exact match, and null for an unknown name.
    for (Rigidbody* rb : bodies)
        if (rb->GetSceneObject().Name() == name) return rb;
    return nullptr;
}

float StickFigureRig::TotalMass() const {
    float m = 0;
    for (Rigidbody* rb : bodies) m += rb->Mass();
    return m;
}

Vec3 StickFigureRig::CentreOfMass() const {
    Vec3 sum{};
    float m = 0;
    for (Rigidbody* rb : bodies) {
        // Each part counts by its mass: 1 at x = 0 and 3 at x = 4 give 12 / 4 = 3. With no mass at
        // all the zero sum is returned undivided.
        sum += rb->WorldCenterOfMass() * rb->Mass();
        m += rb->Mass();
    }
    return m > 0 ? sum / m : sum;
}

float StickFigureRig::LowestPoint() const {
    float y = 1e30f;
    // Uses the colliders' world bounds, so the thickness of a limb counts and not only its centre.
    // Without colliders the huge start value comes back.
    for (Collider* c : colliders) y = std::min(y, c->GetBounds().min.y);
    return y;
}

float StickFigureRig::HighestPoint() const {
    float y = -1e30f;
    for (Collider* c : colliders) y = std::max(y, c->GetBounds().max.y);
    return y;
}

float StickFigureRig::MaxSpeed() const {
    float s = 0;
    for (Rigidbody* rb : bodies) s = std::max(s, rb->Velocity().Length());
    return s;
}

float StickFigureRig::MaxAbsZ() const {
    float z = 0;
    // Measured from the world plane z = 0, not from where the hips were placed, so it shows drift
    // only for a figure created at z = 0.
    for (Rigidbody* rb : bodies) z = std::max(z, std::fabs(rb->WorldCenterOfMass().z));
    return z;
}

bool StickFigureRig::Asleep() const {
    // One body still awake makes this false; a rig without bodies counts as asleep.
    return std::all_of(bodies.begin(), bodies.end(), [](Rigidbody* b) { return b->IsSleeping(); });
}

}  // namespace TestSupport
