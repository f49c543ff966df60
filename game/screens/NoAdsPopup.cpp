/*
 * Registers the popup's type with the component registry, and nothing more.
 */
#include "game/screens/NoAdsPopup.h"

#include "engine/assets/ComponentRegistry.h"

TW_REGISTER_COMPONENT(Game::ZorbetTemplates::UI::Ad::Scripts::Views::NoAdsPopup);
