/*
 * Registers the overlay's type with the component registry, and nothing more.
 */
#include "game/screens/LoadingOverlay.h"

#include "engine/assets/ComponentRegistry.h"

TW_REGISTER_COMPONENT(Game::ZorbetTemplates::UI::Common::Scripts::Views::LoadingOverlay);
