// TutorialController: the scene's gesture tutorials (tap, hold, drag hand animations played on
// request and finished by the player's first matching input), one at a time. The game flow asks
// it to stop the running tutorial at every level end.
#pragma once

#include <functional>
#include <string>

#include "foundation/SingletonBehaviour.h"
#include "game/screens/TutorialDictionary.h"
#include "game/screens/TutorialType.h"

namespace Game::Scripts::Utility::Tutorials {

class TutorialBase;

class TutorialController : public ZorbetUtils::SingletonBehaviour<TutorialController> {
public:
    std::string TypeName() const override { return "TutorialController"; }
    void Serialize(Engine::FieldVisitor& v) override;

    // Starts the tutorial of `type`; an error (and nothing else) while one runs or when there is
    // no tutorial of that type.
    void Play(TutorialType type, std::function<void()> onComplete = nullptr, std::string text = "",
              float speedMultiplier = 1.0f);
    bool HasActiveTutorial() const { return static_cast<bool>(_activeTutorial); }
    TutorialBase* ActiveTutorial() const { return _activeTutorial.Get(); }
    // Finishes the running tutorial; with none running, a warning and nothing else.
    void StopActiveTutorial();

    TutorialDictionary& Tutorials() { return _tutorialDictionary; }

protected:
    void OnAwake() override {}

private:
    TutorialDictionary _tutorialDictionary;
    Engine::ObjectRef<TutorialBase> _activeTutorial;
};

}  // namespace Game::Scripts::Utility::Tutorials
