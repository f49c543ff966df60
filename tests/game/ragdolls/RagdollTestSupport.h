// Fixture of the ragdoll tests: a clean world on the manual clock with a ground block, figures
// made from the real templates, and the level's slow-motion event at hand.
#pragma once

#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "game/ragdolls/RagdollController.h"
#include "tests/support/EngineTest.h"

namespace RagdollTests {

class RagdollTest : public TestSupport::EngineTest {
protected:
    void SetUp() override;

    // A copy of a figure template ("Templates/Stickman") with its hips at `hips`.
    Game::Scripts::Ragdolls::RagdollController* SpawnFigure(Engine::Vec3 hips,
                                                            const std::string& templ = "Templates/Stickman",
                                                            Engine::Transform* parent = nullptr);
    // Any template copy placed at `position`.
    Engine::SceneObject* Spawn(const std::string& templ, Engine::Vec3 position, Engine::Transform* parent = nullptr);
    // A static box (top face at `top`), tagged as given.
    Engine::SceneObject* Ground(float top, const std::string& tag = "Untagged", float width = 20);
    // An object pool holding the "hitParticle" effect.
    Engine::SceneObject* HitParticlePool(int size = 4);
    // Active objects among the hit-effect pool's objects.
    int ActiveHitEffects() const;

    static void Slow(bool slowed);
    static float Speed(const Game::Scripts::Ragdolls::RagdollController& figure);
    static bool AllKinematic(const Game::Scripts::Ragdolls::RagdollController& figure);
    static bool NoneKinematic(const Game::Scripts::Ragdolls::RagdollController& figure);
    static Engine::Vec3 Part(const Game::Scripts::Ragdolls::RagdollController& figure, const std::string& name);

private:
    Engine::SceneObject* _poolHolder = nullptr;
};

}  // namespace RagdollTests
