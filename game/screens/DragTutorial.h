// DragTutorial: the hand travels along its path points (1 s, linear, over and over) until the
// player starts a drag.
#pragma once

#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Transform.h"
#include "game/screens/TutorialBase.h"

namespace Game::Scripts::Utility::Tutorials {

class DragTutorial final : public TutorialBase {
public:
    static constexpr float PathDuration = 1.0f;

    std::string TypeName() const override { return "DragTutorial"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void Animate(std::function<void()> onComplete = nullptr, std::string text = "",
                 float speedMultiplier = 1.0f) override;
    void OnDestroy() override { _dragBegin.Reset(); }

private:
    void OnDragBegin();

    std::vector<Engine::ObjectRef<Engine::Transform>> _pathTransforms;
    Engine::Subscription _dragBegin;
};

}  // namespace Game::Scripts::Utility::Tutorials
