// RewardedButtonBehaviour: marks a button that would offer a reward for watching an ad; it has
// no behaviour of its own.
#pragma once

#include "engine/core/Component.h"

namespace Game::Scripts::Utils {

class RewardedButtonBehaviour : public Engine::Component {
public:
    std::string TypeName() const override { return "RewardedButtonBehaviour"; }
};

}  // namespace Game::Scripts::Utils
