// Every shipped level comes to the player whole: when input opens, every figure and every enemy
// of the level is alive and frozen in slow motion, and no barrel has gone off, so what happens
// next is the player's doing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/time/FrameLoop.h"
#include "engine/tween/Tween.h"
#include "game/flow/InGameController.h"
#include "game/flow/LevelBehaviour.h"
#include "game/ragdolls/RagdollController.h"
#include "game/ragdolls/TNTBehaviour.h"
#include "tools/LevelSolver.h"

namespace {

using namespace Engine;
using Game::Scripts::Ragdolls::RagdollController;
using Game::Scripts::Ragdolls::TNTBehaviour;

TEST(LevelStart, EveryShippedLevelOpensInputWithEveryoneAliveAndEveryBarrelWhole) {
    std::vector<std::string> levels;
    for (int n = 1; std::filesystem::exists(std::filesystem::path(TW_ASSETS_DIR) / "Levels" /
                                            ("Level_" + std::to_string(n) + ".json"));
         ++n)
        levels.push_back("Level_" + std::to_string(n));
    ASSERT_GE(levels.size(), 30u);
    for (const std::string& name : levels) {
        SCOPED_TRACE(name);
        Tools::Play::BootGame(name, 1);
        ASSERT_TRUE(Tools::Play::RunToLevel(3000)) << "the level was never made";
        auto* level = Game::Scripts::Controllers::InGameController::Instance()->CurrentLevel();
        ASSERT_NE(level, nullptr);
        SceneObject* root = &level->GetSceneObject();
        const std::size_t barrels = root->GetComponentsInChildren<TNTBehaviour>(true).size();
        ASSERT_TRUE(Tools::Play::RunToInput(1500)) << "input never opened";
        ASSERT_EQ(Game::Scripts::Controllers::InGameController::Instance()->CurrentLevel(), level);
        std::vector<RagdollController*> figures = root->GetComponentsInChildren<RagdollController>(true);
        EXPECT_FALSE(figures.empty());
        for (RagdollController* figure : figures)
            EXPECT_FALSE(figure->IsDead()) << figure->GetSceneObject().Name() << " is dead before input opened";
        const std::vector<TNTBehaviour*> whole = root->GetComponentsInChildren<TNTBehaviour>(true);
        EXPECT_EQ(whole.size(), barrels) << "a barrel is gone before input opened";
        for (TNTBehaviour* barrel : whole)
            EXPECT_FALSE(barrel->HasExploded()) << barrel->GetSceneObject().Name() << " went off before input opened";
    }
    Tweens::Clear();
    World::Reset();
    FrameLoop::Main().Reset();
}

}  // namespace
