/*
 * Builds small ragdoll scenes from the real templates and reads back the state of their bodies.
 * Figures go through the general template spawner, while ground and pool are assembled from bare
 * objects. The pool helper remembers its object, and the count of active hit effects works on that
 * one, so it gives 0 until a pool is made. The slow phase is started and ended by raising the
 * level's own event.
 */
#include "tests/game/ragdolls/RagdollTestSupport.h"

#include <algorithm>

#include "engine/assets/AssetDatabase.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "game/flow/LevelController.h"
#include "game/flow/ObjectPool.h"

namespace RagdollTests {

using namespace Engine;
using namespace Game::Scripts::Ragdolls;

// The base sets up first; the pointer is then cleared so that no earlier pool is counted.
void RagdollTest::SetUp() {
    TestSupport::EngineTest::SetUp();
    _poolHolder = nullptr;
}

SceneObject* RagdollTest::Spawn(const std::string& templ, Vec3 position, Transform* parent) {
    SceneObject* o = Instantiate(*AssetDatabase::LoadTemplate(templ), parent);
    o->GetTransform().SetPosition(position);
    return o;
}

RagdollController* RagdollTest::SpawnFigure(Vec3 hips, const std::string& templ, Transform* parent) {
    // The template's root sits at the hips.
    return Spawn(templ, hips, parent)->GetComponent<RagdollController>();
}

SceneObject* RagdollTest::Ground(float top, const std::string& tag, float width) {
    SceneObject* g = World::CreateObject("Ground");
    g->SetTag(tag);
    // The box is 1 high and centred on its object, so a top at 0 needs the centre at -0.5.
    g->GetTransform().SetPosition({0, top - 0.5f, 0});
    g->AddComponent<BoxCollider>()->SetSize({width, 1, 2});
    return g;
}

SceneObject* RagdollTest::HitParticlePool(int size) {
    SceneObject* o;
    {
        // Activation waits for the end of the block, when the pool's list is already filled.
        World::ActivationBatch batch;
        o = World::CreateObject("Pools");
        auto* pool = o->AddComponent<Game::Scripts::Level::ObjectPool>();
        Game::Scripts::Level::Pool p;
        p.Key = "hitParticle";
        p.Template.Reset(AssetDatabase::LoadTemplate("Templates/HitParticle"));
        p.Size = size;
        pool->Pools.push_back(p);
    }
    _poolHolder = o;
    return o;
}

int RagdollTest::ActiveHitEffects() const {
    auto* pool = _poolHolder ? _poolHolder->GetComponent<Game::Scripts::Level::ObjectPool>() : nullptr;
    SceneObject* holder = pool ? pool->PoolParent("hitParticle") : nullptr;
    if (!holder) return 0;
    int n = 0;
    for (Transform* child : holder->GetTransform().Children()) n += child->GetSceneObject().ActiveSelf();
    return n;
}

void RagdollTest::Slow(bool slowed) { Game::Scripts::Level::LevelController::RagdollsSlowed.Raise(slowed); }

// The fastest part's speed, or 0 for a figure without parts.
float RagdollTest::Speed(const RagdollController& figure) {
    float s = 0;
    for (auto* part : figure.Parts()) s = std::max(s, part->Body()->Velocity().Length());
    return s;
}

bool RagdollTest::AllKinematic(const RagdollController& figure) {
    for (auto* part : figure.Parts())
        if (!part->Body()->IsKinematic()) return false;
    return true;
}

// Not the opposite of AllKinematic: a figure with mixed parts fails both.
bool RagdollTest::NoneKinematic(const RagdollController& figure) {
    for (auto* part : figure.Parts())
        if (part->Body()->IsKinematic()) return false;
    return true;
}

Vec3 RagdollTest::Part(const RagdollController& figure, const std::string& name) {
    for (auto* part : figure.Parts())
        if (part->GetSceneObject().Name() == name) return part->Body()->WorldCenterOfMass();
    // Marks the test as failed but lets it run on with a zero vector.
    ADD_FAILURE() << "no part " << name;
    return {};
}

}  // namespace RagdollTests
