/*
 * Registers the marker component; no logic runs from here.
 */
#include "game/ropes/RopeTip.h"

#include "engine/assets/ComponentRegistry.h"

namespace CpiTemplate::Game::Scripts {
TW_REGISTER_COMPONENT(CpiTemplate::Game::Scripts::RopeTip);
}  // namespace CpiTemplate::Game::Scripts
