// RopeTutorialType: which gesture a level's rope tutorial teaches first.
#pragma once

#include <cstdint>

namespace CpiTemplate::Game::Scripts {

enum class RopeTutorialType : std::int32_t { Cut = 0, Connect = 1 };

}  // namespace CpiTemplate::Game::Scripts
