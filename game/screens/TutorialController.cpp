#include "game/screens/TutorialController.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/platform/Log.h"

namespace Game::Scripts::Utility::Tutorials {

void TutorialController::StopActiveTutorial() {
    if (!_hasActiveTutorial) {
        Engine::Log::Warning("There is not an active tutorial!");
        return;
    }
    _hasActiveTutorial = false;
}

TW_REGISTER_COMPONENT(Game::Scripts::Utility::Tutorials::TutorialController);

}  // namespace Game::Scripts::Utility::Tutorials
