// Every shipped level comes to the player whole: when input opens, every figure and every enemy
// of the level is alive and frozen in slow motion, no barrel has gone off, so what happens next
// is the player's doing, and nothing the player must see or press lies under the HUD (the level
// caption, the counters, the restart and settings buttons).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "engine/time/FrameLoop.h"
#include "engine/tween/Tween.h"
#include "game/flow/InGameController.h"
#include "game/flow/LevelBehaviour.h"
#include "game/ragdolls/RagdollController.h"
#include "game/ragdolls/TNTBehaviour.h"
#include "game/ropes/RopePointBehaviour.h"
#include "game/screens/InGamePanel.h"
#include "tools/LevelSolver.h"

namespace {

using namespace Engine;
using Game::Scripts::Ragdolls::RagdollController;
using Game::Scripts::Ragdolls::TNTBehaviour;

struct HudBox {
    std::string name;
    Rect screen;  // logical screen pixels, origin bottom-left
};

// The HUD's elements as the player sees them: the in-game panel's children, on the screen.
std::vector<HudBox> HudBoxes() {
    std::vector<HudBox> out;
    auto* panel = World::FindObjectOfType<Game::Scripts::UI::InGamePanel>();
    if (!panel) return out;
    for (Transform* child : panel->GetTransform().Children()) {
        SceneObject& object = child->GetSceneObject();
        auto* rect = object.GetComponent<RectTransform>();
        if (!rect || !object.ActiveInHierarchy()) continue;
        const Rect r = rect->WorldRect();
        if (r.width > 0 && r.height > 0) out.push_back({object.Name(), r});
    }
    return out;
}

// The HUD element a collider's world bounds, seen through the camera, overlap, and how far the
// collider reaches up into it (logical screen pixels), so a level's author knows how far to move
// it; empty when none.
std::string UnderHud(const Collider& collider, const std::vector<HudBox>& hud) {
    Camera* camera = Camera::Main();
    if (!camera) return "no camera";
    const Bounds b = collider.GetBounds();
    const Vec3 lo = camera->WorldToScreenPoint(b.min), hi = camera->WorldToScreenPoint(b.max);
    const float x0 = std::min(lo.x, hi.x), x1 = std::max(lo.x, hi.x), y0 = std::min(lo.y, hi.y), y1 = std::max(lo.y, hi.y);
    for (const HudBox& box : hud)
        if (x0 < box.screen.XMax() && x1 > box.screen.x && y0 < box.screen.YMax() && y1 > box.screen.y)
            return box.name + " (" + std::to_string(int(std::ceil(y1 - box.screen.y))) + " px into it from below)";
    return {};
}

TEST(LevelStart, EveryShippedLevelOpensInputWithEveryoneAliveEveryBarrelWholeAndNothingUnderTheHud) {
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
        const std::vector<HudBox> hud = HudBoxes();
        EXPECT_GE(hud.size(), 4u) << "the HUD's caption, counters and buttons are not on the screen";
        for (RagdollController* figure : figures)
            for (Collider* part : figure->GetSceneObject().GetComponentsInChildren<Collider>())
                if (!part->IsTrigger())
                    if (std::string under = UnderHud(*part, hud); !under.empty())
                        ADD_FAILURE() << figure->GetSceneObject().Name() << "'s " << part->GetSceneObject().Name()
                                      << " is under the HUD's " << under << " when input opens";
        for (auto* ring : root->GetComponentsInChildren<CpiTemplate::Game::Scripts::RopePointBehaviour>())
            for (Collider* c : ring->GetSceneObject().GetComponentsInChildren<Collider>())
                if (std::string under = UnderHud(*c, hud); !under.empty())
                    ADD_FAILURE() << "ring " << ring->GetSceneObject().Name() << " is under the HUD's " << under;
    }
    Tweens::Clear();
    World::Reset();
    FrameLoop::Main().Reset();
}

}  // namespace
