// Fixture for the physics tests: a clean world, helpers that build bodies and colliders, and a
// recorder component that logs every contact and trigger callback it hears.
#pragma once

#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "tests/support/EngineTest.h"

namespace PhysicsTests {

using namespace Engine;

// Trigger callbacks fill in only the first two fields, so relativeSpeed and contacts stay 0 for
// them.
struct Heard {
    std::string kind;   // "CollisionEnter", "TriggerExit", ...
    std::string other;  // the other object's name ("" when it no longer exists)
    float relativeSpeed = 0;
    int contacts = 0;
};

class Recorder final : public Component {
public:
    std::vector<Heard> heard;
    // An empty `other` matches any name, so entries whose own `other` is empty, from objects
    // already gone, cannot be counted apart from the rest.
    int Count(const std::string& kind, const std::string& other = "") const {
        int n = 0;
        for (auto& h : heard)
            if (h.kind == kind && (other.empty() || h.other == other)) ++n;
        return n;
    }
    // Returns the oldest match, or null when there is none. The pointer leads into `heard`, so a
    // callback recorded later can make it dangle; read it before stepping on.
    const Heard* First(const std::string& kind) const {
        for (auto& h : heard)
            if (h.kind == kind) return &h;
        return nullptr;
    }
    void OnCollisionEnter(const Collision& c) override { Add("CollisionEnter", c); }
    void OnCollisionStay(const Collision& c) override { Add("CollisionStay", c); }
    void OnCollisionExit(const Collision& c) override { Add("CollisionExit", c); }
    void OnTriggerEnter(Collider& c) override { heard.push_back({"TriggerEnter", c.GetSceneObject().Name()}); }
    void OnTriggerStay(Collider& c) override { heard.push_back({"TriggerStay", c.GetSceneObject().Name()}); }
    void OnTriggerExit(Collider& c) override { heard.push_back({"TriggerExit", c.GetSceneObject().Name()}); }

private:
    void Add(const char* kind, const Collision& c) {
        // The other object may be gone by the time the callback comes, so its pointer is checked
        // before its name is read. Only the length of the relative velocity is kept, so its
        // direction is lost.
        heard.push_back({kind, c.sceneObject ? c.sceneObject->Name() : "", c.relativeVelocity.Length(),
                         c.ContactCount()});
    }
};

class PhysicsTest : public TestSupport::EngineTest {
protected:
    static constexpr double kStep = 0.02;

    // Advances the frame loop by `steps` fixed steps (one frame per step).
    void Steps(int steps) { Frames(steps, kStep); }

    // `position` is the centre: a box 1 high at y = -0.5 has its top at y = 0. With mass 0 no
    // Rigidbody is added and the object is a bare collider that does not fall. Layer and position
    // are set before the components are added.
    static SceneObject* Box(const std::string& name, Vec3 position, Vec3 size, float mass = 0, int layer = 0) {
        SceneObject* o = World::CreateObject(name);
        o->SetLayer(layer);
        o->GetTransform().SetPosition(position);
        o->AddComponent<BoxCollider>()->SetSize(size);
        if (mass > 0) o->AddComponent<Rigidbody>()->SetMass(mass);
        return o;
    }
    static SceneObject* Ball(const std::string& name, Vec3 position, float radius, float mass = 0, int layer = 0) {
        SceneObject* o = World::CreateObject(name);
        o->SetLayer(layer);
        o->GetTransform().SetPosition(position);
        o->AddComponent<SphereCollider>()->SetRadius(radius);
        if (mass > 0) o->AddComponent<Rigidbody>()->SetMass(mass);
        return o;
    }
    // Built through Box with mass 0, so it has no Rigidbody. The collider starts solid and becomes
    // a trigger before the caller gets it, thus before any step runs.
    static SceneObject* Trigger(const std::string& name, Vec3 position, Vec3 size, int layer = 0) {
        SceneObject* o = Box(name, position, size, 0, layer);
        o->GetComponent<BoxCollider>()->SetIsTrigger(true);
        return o;
    }
};

}  // namespace PhysicsTests
