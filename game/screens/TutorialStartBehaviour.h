// TutorialStartBehaviour: placed in a level, decides when the rope tutorial's hand shows what.
// Slow motion begins: 1 s (real time) later the cut gesture across `Rope`, or the connect gesture
// between the two anchor points once a rope has been torn. A tear: 1 s later the connect
// gesture. Slow motion ends or a rope is connected: the hand is hidden at once. Whether a rope
// was torn is shared by every instance.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "game/screens/RopeTutorialType.h"

namespace Engine {
class Rope;
}

namespace CpiTemplate::Game::Scripts {

class TutorialStartBehaviour final : public Engine::Component {
public:
    static constexpr float ShowDelay = 1.0f;

    std::string TypeName() const override { return "TutorialStartBehaviour"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    RopeTutorialType TutorialType = RopeTutorialType::Cut;
    // The level's rope (its Rope component).
    Engine::ObjectRef<Engine::Component> Rope;
    Engine::ObjectRef<Engine::Transform> ConnectPoint1;
    Engine::ObjectRef<Engine::Transform> ConnectPoint2;

    static bool RopeTorn() { return _ropeTorn; }

private:
    Engine::Rope* GetRope() const;
    void OnRagdollsSlowed(bool slowed);
    void OnRopeTorn();
    static void ShowConnect(const Engine::ObjectRef<TutorialStartBehaviour>& self);
    static void ShowCut(const Engine::ObjectRef<TutorialStartBehaviour>& self);

    static inline bool _ropeTorn = false;
    Engine::SubscriptionSet _subscriptions;
};

}  // namespace CpiTemplate::Game::Scripts
