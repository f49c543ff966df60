/*
 * Registers the component's type with the component registry, and nothing more.
 */
#include "game/screens/RewardedButtonBehaviour.h"

#include "engine/assets/ComponentRegistry.h"

TW_REGISTER_COMPONENT(Game::Scripts::Utils::RewardedButtonBehaviour);
