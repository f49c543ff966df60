// InGameTutorialController: the rope tutorial's hand, a picture on a screen-space canvas. It loops
// one of two gestures: a horizontal swipe across a rope (the cut) or a drag from one anchor to
// another (the connect), each 1 s of real time, over and over, 50 pixels below the points shown.
#pragma once

#include "engine/core/Math.h"
#include "foundation/SingletonBehaviour.h"

#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"

namespace Engine {
class Rope;
}

namespace CpiTemplate::Game::Scripts {

class InGameTutorialController : public ZorbetUtils::SingletonBehaviour<InGameTutorialController> {
public:
    static constexpr float HandOffsetY = 50.0f;
    static constexpr float CutHalfWidth = 100.0f;
    static constexpr float GestureDuration = 1.0f;

    std::string TypeName() const override { return "InGameTutorialController"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

    void StartCutTutorial(const Engine::Rope& rope);
    void StartConnectTutorial(const Engine::Transform& point1, const Engine::Transform& point2);
    void StopTutorial();

    Engine::RectTransform* Hand() const { return _hand.Get(); }
    bool IsShowing() const;

protected:
    void OnAwake() override {}

private:
    Engine::Camera* Cam();
    void Loop(Engine::Vec2 from, Engine::Vec2 to);

    Engine::ObjectRef<Engine::RectTransform> _hand;
    Engine::ObjectRef<Engine::Camera> _camera;
};

}  // namespace CpiTemplate::Game::Scripts
