// CurrencyEvents: the events about the player's coins that screens listen to and the game loop
// raises. They live beside the player's data, below both, so that the screens need nothing from
// the game loop; GameController::InsufficientFundOccured names the same event.
#pragma once

#include "engine/core/Event.h"

namespace Game::Scripts::Models {

struct CurrencyEvents {
    // Raised when the player tries to spend more coins than the balance holds (spelled so).
    static inline Engine::Event<> InsufficientFundOccured;
};

}  // namespace Game::Scripts::Models
