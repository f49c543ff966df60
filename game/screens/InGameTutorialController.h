// InGameTutorialController: the rope tutorial's hand, a picture on a screen-space canvas. It loops
// one of two gestures: a horizontal swipe across a rope (the cut) or a drag from one anchor to
// another (the connect), each 1 s of real time, over and over, 50 pixels below the points shown.
// A caption above the gesture says what to do ("Swipe to cut the rope!", "Connect the rings!");
// it shows and hides with the hand, and stays whole on the screen when the gesture is near a side.
#pragma once

#include "engine/core/Math.h"
#include "foundation/SingletonBehaviour.h"

#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace Engine {
class Rope;
}

namespace CpiTemplate::Game::Scripts {

class InGameTutorialController : public ZorbetUtils::SingletonBehaviour<InGameTutorialController> {
public:
    static constexpr float HandOffsetY = 50.0f;
    static constexpr float CutHalfWidth = 100.0f;
    static constexpr float GestureDuration = 1.0f;
    static constexpr float CaptionOffsetY = 230.0f;  // above the higher end of the gesture
    static constexpr const char* CutCaption = "Swipe to cut the rope!";
    static constexpr const char* ConnectCaption = "Connect the rings!";

    std::string TypeName() const override { return "InGameTutorialController"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

    void StartCutTutorial(const Engine::Rope& rope);
    void StartConnectTutorial(const Engine::Transform& point1, const Engine::Transform& point2);
    void StopTutorial();

    Engine::RectTransform* Hand() const { return _hand.Get(); }
    Engine::Text* Caption() const { return _caption.Get(); }
    bool IsShowing() const;

protected:
    void OnAwake() override {}

private:
    Engine::Camera* Cam();
    void Loop(Engine::Vec2 from, Engine::Vec2 to, const char* caption);

    Engine::ObjectRef<Engine::RectTransform> _hand;
    Engine::ObjectRef<Engine::Text> _caption;
    Engine::ObjectRef<Engine::Camera> _camera;
};

}  // namespace CpiTemplate::Game::Scripts
