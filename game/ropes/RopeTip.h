// RopeTip: marks the two ends of a rope template (the objects its ends are attached to). It has
// no behaviour; a barrel that blows up lets go of the rope tips it holds by this marker.
#pragma once

#include "engine/core/Component.h"

namespace CpiTemplate::Game::Scripts {

class RopeTip final : public Engine::Component {
public:
    std::string TypeName() const override { return "RopeTip"; }
};

}  // namespace CpiTemplate::Game::Scripts
