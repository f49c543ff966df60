// Ten levels played one after another by the autoplay bot, headless: each time a level has made
// way for the next, what lives outside the level (scene objects, their components, colliders and
// bodies) is back to the same figure, so nothing a level leaves behind piles up.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/time/FrameLoop.h"
#include "engine/tween/Tween.h"
#include "game/flow/InGameController.h"
#include "game/flow/LevelBehaviour.h"
#include "tools/AutoPlayer.h"
#include "tools/LevelSolver.h"

namespace {

using namespace Engine;

struct Outside {
    std::size_t objects = 0, components = 0, colliders = 0, bodies = 0;
    bool operator==(const Outside&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outside& o) {
    return os << o.objects << " objects, " << o.components << " components, " << o.colliders << " colliders, "
              << o.bodies << " bodies";
}

bool Under(const Transform& t, const Transform* root) { return root && (&t == root || t.IsChildOf(root)); }

// What lives outside the level under `root`.
Outside Count(const Transform* root) {
    Outside o;
    for (const auto& so : World::AllObjects()) {
        if (so->IsDestroying() || Under(so->GetTransform(), root)) continue;
        ++o.objects;
        o.components += so->Components().size();
    }
    auto& physics = PhysicsWorld::Instance();
    for (Collider* c : physics.Colliders())
        if (!Under(c->GetTransform(), root)) ++o.colliders;
    for (Rigidbody* rb : physics.Rigidbodies())
        if (!Under(rb->GetTransform(), root)) ++o.bodies;
    return o;
}

TEST(LevelTurnover, WhatLivesOutsideTheLevelsComesBackToTheSameFigureAfterEachLevel) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    Tools::Play::BootGame("", 1);
    auto* game = Game::Scripts::Controllers::InGameController::Instance();
    ASSERT_NE(game, nullptr);
    std::vector<std::string> list;
    for (int n = 1; n <= 30; ++n) list.push_back(std::to_string(n));
    game->SetLevels(list);
    Tools::AutoPlayer::Options options;
    options.levels = 10;
    options.solverPath = TW_SOLVER_PROGRAM;
    options.out = out;
    std::vector<Outside> turns;  // taken in the first frame of each level
    {
        Tools::AutoPlayer bot(options);
        bot.Start();
        const void* current = nullptr;
        for (int frame = 0; frame < 60000 && !FrameLoop::Main().QuitRequested(); ++frame) {
            Tools::Play::Frame();
            auto* level = Game::Scripts::Controllers::InGameController::Instance()->CurrentLevel();
            if (level && level != current) {
                current = level;
                turns.push_back(Count(&level->GetTransform()));
            }
        }
        EXPECT_TRUE(bot.Done());
    }
    std::fclose(out);
    ASSERT_GE(turns.size(), 11u) << "the tutorial and ten levels";
    // The first levels may still make what then stays (the game-over panel's pieces, say): from
    // the third level on, the figure holds.
    for (std::size_t i = 3; i < turns.size(); ++i) EXPECT_EQ(turns[i], turns[2]) << "level " << i << " of the run";
    Tweens::Clear();
    World::Reset();
    FrameLoop::Main().Reset();
}

}  // namespace
