// The shipped game at different render rates: a level comes to the player (input open, the
// figures frozen) in the same state whatever the frame rate (steady 30, 60 or 144 frames a
// second, or a jittery clock), because everything that moves bodies runs in the fixed physics
// step.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/input/ScriptedInput.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/time/FrameLoop.h"
#include "engine/tween/Tween.h"
#include "game/flow/InGameController.h"
#include "game/input/InputController.h"
#include "game/ragdolls/RagdollSlowTrigger.h"
#include "game/ropes/RopeGenerator.h"
#include "tools/LevelSolver.h"

namespace {

using namespace Engine;

struct BodyPose {
    std::string name;
    Vec3 position;
};

// Physics steps from the slow-motion moment to the poses compared: past the 1 s glide, so the
// figures are frozen and input is open.
constexpr long StepsAfterSlowMotion = 60;

// Boots `level` and runs frames from `frameLength` until input is open and the physics has
// stepped StepsAfterSlowMotion times since the level's slow-motion moment; the poses of every
// body after that step (the moment input opens is a real-time delay, so which step it falls on
// may differ by one between frame rates; what the player finds is compared at the same step).
// Empty when that never happened within 60 s of game time.
std::vector<BodyPose> PosesOnceInputIsOpen(const std::string& level, const std::function<double()>& frameLength) {
    Tools::Play::BootGame(level, 1);
    PhysicsWorld& physics = PhysicsWorld::Instance();
    long slowStep = -1;
    Subscription slowed = Game::Scripts::Ragdolls::RagdollSlowTrigger::Triggered.Listen([&] {
        if (slowStep < 0) slowStep = physics.StepCount();
    });
    std::vector<BodyPose> poses;
    Subscription stepped = physics.AfterStep().Listen([&](float) {
        if (slowStep < 0 || physics.StepCount() != slowStep + StepsAfterSlowMotion) return;
        for (Rigidbody* rb : physics.Rigidbodies())
            poses.push_back({rb->GetSceneObject().Name(), rb->GetTransform().Position()});
    });
    bool inputOpened = false;
    double elapsed = 0;
    while (elapsed < 60 && !(inputOpened && !poses.empty())) {
        auto* game = Game::Scripts::Controllers::InGameController::Instance();
        auto* input = Game::Scripts::Helpers::InputController::Instance();
        if (game && game->CurrentLevel() && input && input->Active() && ScriptedInput::Idle() &&
            World::FindObjectOfType<CpiTemplate::Game::Scripts::RopeGenerator>())
            inputOpened = true;
        const double dt = frameLength();
        FrameLoop::Main().Step(dt, 1);
        elapsed += dt;
    }
    if (!inputOpened) poses.clear();
    Tweens::Clear();
    World::Reset();
    FrameLoop::Main().Reset();
    return poses;
}

TEST(FrameRate, ALevelComesToThePlayerInTheSameStateAtAnyFrameRate) {
    for (const std::string level : {"Level_10", "Level_11", "Tutorial"}) {
        SCOPED_TRACE(level);
        const std::vector<BodyPose> reference = PosesOnceInputIsOpen(level, [] { return 0.02; });
        ASSERT_FALSE(reference.empty()) << "input never opened, or the level has no slow-motion moment";
        std::mt19937 random(7);
        std::uniform_real_distribution<double> jitter(1.0 / 240, 1.0 / 15);
        const std::vector<std::pair<std::string, std::function<double()>>> clocks = {
            {"1/30 s frames", [] { return 1.0 / 30; }},
            {"1/60 s frames", [] { return 1.0 / 60; }},
            {"1/144 s frames", [] { return 1.0 / 144; }},
            {"frames of 1/240 to 1/15 s", [&] { return jitter(random); }},
        };
        for (const auto& [name, clock] : clocks) {
            SCOPED_TRACE(name);
            const std::vector<BodyPose> poses = PosesOnceInputIsOpen(level, clock);
            ASSERT_EQ(poses.size(), reference.size());
            for (std::size_t i = 0; i < poses.size(); ++i) {
                ASSERT_EQ(poses[i].name, reference[i].name);
                EXPECT_LT(Vec3::Distance(poses[i].position, reference[i].position), 1e-3f)
                    << poses[i].name << " at " << poses[i].position.x << ", " << poses[i].position.y << " instead of "
                    << reference[i].position.x << ", " << reference[i].position.y;
            }
        }
    }
}

}  // namespace
