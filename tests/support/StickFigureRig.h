// StickFigureRig: a jointed stick figure made of rigid bodies, for tests and benchmarks.
//
// Eleven capsule/sphere bodies: Hips (the root part), Chest, Head, and two-part arms
// (UpperArmL/R, LowerArmL/R) and legs (UpperLegL/R, LowerLegL/R); ten CharacterJoints tie every
// part but the hips to its parent part (their bending range is about the Z axis). The figure
// stands about 1.8 units tall, weighs about 10 kg and is pinned to the XY play plane (position
// frozen on Z, rotation frozen about X and Y). Jointed neighbours do not collide.
//
//   auto rig = TestSupport::StickFigureRig::Create({0, 3, 0});
//   rig.LowestPoint();  // lowest y of any part's collider
#pragma once

#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace Engine {
class SceneObject;
class Rigidbody;
class Collider;
class CharacterJoint;
}  // namespace Engine

namespace TestSupport {

struct StickFigureRig {
    // The table the figure is built from (also used by benchmarks that rebuild it elsewhere).
    struct PartSpec {
        const char* name;
        const char* parent;      // null for the hips
        Engine::Vec3 centre;     // relative to the hips' centre, figure upright
        bool sphere;             // else a capsule along Y (arms: along X)
        int direction;           // capsule axis
        float radius, height;    // capsule height includes the caps
        float mass;
        Engine::Vec3 jointPoint; // where the part hangs from its parent, relative to the hips
        float lowTwist, highTwist;
    };
    static const std::vector<PartSpec>& Parts();

    // Builds a figure with its hips at `hipsPosition` on `layer`, under a root object `name`.
    static StickFigureRig Create(Engine::Vec3 hipsPosition, const std::string& name = "StickFigure", int layer = 0);

    Engine::SceneObject* root = nullptr;
    std::vector<Engine::Rigidbody*> bodies;         // in Parts() order (hips first)
    std::vector<Engine::Collider*> colliders;       // same order
    std::vector<Engine::CharacterJoint*> joints;    // one per part but the hips

    Engine::Rigidbody* Part(const std::string& name) const;
    float TotalMass() const;
    Engine::Vec3 CentreOfMass() const;
    // Lowest and highest y over every part's collider bounds.
    float LowestPoint() const;
    float HighestPoint() const;
    // Largest speed of any part.
    float MaxSpeed() const;
    // Largest |z| of any part's centre (how far it left the play plane).
    float MaxAbsZ() const;
    // Every part asleep.
    bool Asleep() const;
};

}  // namespace TestSupport
