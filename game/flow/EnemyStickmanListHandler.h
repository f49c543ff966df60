// EnemyStickmanListHandler: gathers the enemy figures of a level (the RagdollController
// components among its active descendants when it starts); a level may have none.
#pragma once

#include <vector>

#include "game/flow/StickmanListHandler.h"

namespace Game::Scripts::Level {

class EnemyStickmanListHandler : public Engine::Component {
public:
    std::string TypeName() const override { return "EnemyStickmanListHandler"; }
    void Start() override;

    const std::vector<Engine::ObjectRef<RagdollController>>& GetStickmans() const { return _stickmans; }
    // Whether any listed figure (still in the scene) is alive.
    bool IsAnyAlive() const;

private:
    std::vector<Engine::ObjectRef<RagdollController>> _stickmans;
};

}  // namespace Game::Scripts::Level
