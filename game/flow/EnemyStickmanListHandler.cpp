/*
 * Lists the ragdolls under its object once, at start; the alive check reads only that list.
 */
#include "game/flow/EnemyStickmanListHandler.h"

#include "engine/assets/ComponentRegistry.h"

namespace Game::Scripts::Level {

void EnemyStickmanListHandler::Start() { _stickmans = FindRagdollControllers(GetSceneObject()); }

bool EnemyStickmanListHandler::IsAnyAlive() const {
    for (auto& s : _stickmans)
        if (s && !s->IsDead()) return true;
    // An empty list ends here too.
    return false;
}

TW_REGISTER_COMPONENT(Game::Scripts::Level::EnemyStickmanListHandler);

}  // namespace Game::Scripts::Level
