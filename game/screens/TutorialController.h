// TutorialController: the scene's gesture tutorials (tap, hold, drag hand animations played on
// request and finished by the player's first matching input). The game flow asks it to stop
// the running tutorial at every level end.
//
// So far only the stop request is here; the tutorials themselves complete this class.
#pragma once

#include "foundation/SingletonBehaviour.h"

namespace Game::Scripts::Utility::Tutorials {

class TutorialController : public ZorbetUtils::SingletonBehaviour<TutorialController> {
public:
    std::string TypeName() const override { return "TutorialController"; }

    bool HasActiveTutorial() const { return _hasActiveTutorial; }
    // Finishes the running tutorial; with none running, a warning and nothing else.
    void StopActiveTutorial();

protected:
    void OnAwake() override {}

private:
    bool _hasActiveTutorial = false;
};

}  // namespace Game::Scripts::Utility::Tutorials
