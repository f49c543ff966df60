/*
 * Registers the element's type with the component registry, and nothing more.
 */
#include "game/screens/NoAdsButtonElement.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"

TW_REGISTER_COMPONENT(Game::Scripts::UI::NoAdsButtonElement);
