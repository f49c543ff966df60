/*
 * Registers the ad controller component and calls its empty application-start method from a start
 * hook.
 */
#include "game/screens/AdUiController.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/World.h"

TW_REGISTER_COMPONENT(Game::ZorbetTemplates::UI::Ad::Scripts::Controllers::AdUiController);

namespace {
TW_START_HOOK(AdUiControllerStartHook) { Game::ZorbetTemplates::UI::Ad::Scripts::Controllers::AdUiController::OnApplicationStart(); }
}  // namespace
