// LevelController: runs a level's two phases and judges it. Falling: input off until 1 s of
// real time after a figure first touches a slow-motion trigger (the figures are slowed at the
// touch). Release (ContinueRagdollMovement, when the last rope of the budget is used): input
// off, the figures move at normal speed, and 5 s of real time later the level is judged:
// failure if any of the player's figures is dead, else success if no enemy is alive.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace Game::Scripts::Level {

class LevelController : public Engine::Component {
public:
    static constexpr float InputDelayAfterSlowMotion = 1.0f;
    static constexpr float JudgementDelay = 5.0f;

    std::string TypeName() const override { return "LevelController"; }
    void OnEnable() override;
    void OnDisable() override;
    ~LevelController() override;

    // True when the figures are to slow down, false when they move at normal speed again.
    static inline Engine::Event<bool> RagdollsSlowed;

    // Starts the release phase.
    void ContinueRagdollMovement();
    // Judges the level now (the release does it 5 s later).
    void JudgeLevel();

private:
    void OnSlowTriggered();
    void Unsubscribe();

    Engine::EventToken _slowToken = 0;
};

}  // namespace Game::Scripts::Level
