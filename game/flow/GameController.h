// GameController: the game's spine, the scene singleton that starts the game loop and keeps the
// persistent consequences of a finished level. So far it carries the insufficient-funds signal
// that the coin counter shakes at; the game loop completes it.
#pragma once

#include "engine/core/Event.h"
#include "foundation/SingletonBehaviour.h"

namespace Game::Scripts::Controllers {

class GameController : public ZorbetUtils::SingletonBehaviour<GameController> {
public:
    std::string TypeName() const override { return "GameController"; }

    // Raised when the player tries to spend more coins than the balance holds.
    static inline Engine::Event<> InsufficientFundOccured;

    void InsufficientFunds() { InsufficientFundOccured.Raise(); }

protected:
    void OnAwake() override {}
};

}  // namespace Game::Scripts::Controllers
