/*
 * Looks up a tutorial by type, runs it and refuses another until it has finished. _activeTutorial
 * is the lock: Play sets it, and the completion passed to Animate releases it.
 */
#include "game/screens/TutorialController.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/platform/Log.h"
#include "game/screens/TutorialBase.h"

namespace Game::Scripts::Utility::Tutorials {

TW_REGISTER_COMPONENT(Game::Scripts::Utility::Tutorials::TutorialController);

void TutorialController::Serialize(Engine::FieldVisitor& v) { v.Field("_tutorialDictionary", _tutorialDictionary); }

void TutorialController::Play(TutorialType type, std::function<void()> onComplete, std::string text,
                              float speedMultiplier) {
    if (_activeTutorial) {
        Engine::Log::Error("There is a tutorial which is currently running!");
        return;
    }
    TutorialBase* tutorial = _tutorialDictionary.Find(type);
    if (!tutorial) {
        Engine::Log::Error("There is not a tutorial with type: " + ToString(type));
        return;
    }
    _activeTutorial.Reset(tutorial);
    Engine::ObjectRef<TutorialController> self(this);
    tutorial->Animate(
        [self, onComplete = std::move(onComplete)] {
            // Released before onComplete runs, so that callback can itself call Play for the next
            // tutorial.
            if (auto* c = self.Get()) c->_activeTutorial.Reset();
            if (onComplete) onComplete();
        },
        std::move(text), speedMultiplier);
}

void TutorialController::StopActiveTutorial() {
    if (!_activeTutorial) {
        Engine::Log::Warning("There is not an active tutorial!");
        return;
    }
    // The base OnFinish only sets a flag. _activeTutorial stays set until the completion runs, so
    // a Play directly after this call is still refused.
    _activeTutorial->OnFinish();
}

}  // namespace Game::Scripts::Utility::Tutorials
