// RopePointHelper: sits above a group of anchor points and switches them all at once.
#pragma once

#include "engine/core/Component.h"

namespace CpiTemplate::Game::Scripts {

class RopePointHelper final : public Engine::Component {
public:
    std::string TypeName() const override { return "RopePointHelper"; }
    // Flips the active state of every anchor among the descendants, inactive ones included.
    void ToggleRopePoints();
};

}  // namespace CpiTemplate::Game::Scripts
