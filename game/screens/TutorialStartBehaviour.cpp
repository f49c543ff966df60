/*
 * Turns rope and slow-motion events into calls on the tutorial hand. OnEnable subscribes according
 * to TutorialType, the handlers start a delay, and ShowConnect or ShowCut then looks everything up
 * afresh, because the level may have changed meanwhile. Missing objects make a step do nothing.
 */
#include "game/screens/TutorialStartBehaviour.h"

#include "engine/assets/AssetDatabase.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/rope/Rope.h"
#include "engine/tween/Tween.h"
#include "game/ragdolls/LevelLink.h"
#include "game/ropes/RopeBehaviour.h"
#include "game/screens/InGameTutorialController.h"

namespace CpiTemplate::Game::Scripts {

TW_REGISTER_COMPONENT(CpiTemplate::Game::Scripts::TutorialStartBehaviour);

void TutorialStartBehaviour::Serialize(Engine::FieldVisitor& v) {
    Engine::EnumField(v, "TutorialType", TutorialType, {"Cut", "Connect"});
    v.Field("Rope", Rope);
    v.Field("ConnectPoint1", ConnectPoint1);
    v.Field("ConnectPoint2", ConnectPoint2);
}

Engine::Rope* TutorialStartBehaviour::GetRope() const {
    // The field names the rope by its component; only a rope of the simulation counts.
    Engine::Component* c = Rope.Get();
    // The cast rests on the exact type name, so a component reporting any other name, or an empty
    // reference, gives null.
    return c && c->TypeName() == "Rope" ? static_cast<Engine::Rope*>(c) : nullptr;
}

// Instance is asked for only when the world holds a controller; otherwise callers get null and
// skip the hand.
static InGameTutorialController* Hand() {
    return Engine::World::FindObjectOfType<InGameTutorialController>() ? InGameTutorialController::Instance() : nullptr;
}

void TutorialStartBehaviour::OnEnable() {
    // The flag is static, so enabling one instance clears the tear for all of them.
    _ropeTorn = false;
    // Only a Connect instance listens for tears and so sets _ropeTorn. A Cut instance shows the
    // connect gesture only when a Connect instance has recorded a tear since the last OnEnable.
    if (TutorialType == RopeTutorialType::Connect) {
        if (Engine::Rope* rope = GetRope())
            _subscriptions.Add(rope->Torn().Listen([this](Engine::Rope&, int) { OnRopeTorn(); }));
    } else {
        _subscriptions.Add(
            ::Game::Scripts::Ragdolls::LevelLink::Get().ListenRagdollsSlowed([this](bool s) { OnRagdollsSlowed(s); }));
    }
    _subscriptions.Add(RopeBehaviour::RopeConnected.Listen([] {
        if (auto* hand = Hand()) hand->StopTutorial();
    }));
}

void TutorialStartBehaviour::OnDisable() { _subscriptions.Clear(); }

void TutorialStartBehaviour::ShowConnect(const Engine::ObjectRef<TutorialStartBehaviour>& self) {
    TutorialStartBehaviour* b = self.Get();
    InGameTutorialController* hand = Hand();
    if (!b || !hand || !b->ConnectPoint1 || !b->ConnectPoint2) return;
    hand->StartConnectTutorial(*b->ConnectPoint1, *b->ConnectPoint2);
}

void TutorialStartBehaviour::ShowCut(const Engine::ObjectRef<TutorialStartBehaviour>& self) {
    TutorialStartBehaviour* b = self.Get();
    InGameTutorialController* hand = Hand();
    if (!b || !hand) return;
    if (Engine::Rope* rope = b->GetRope()) hand->StartCutTutorial(*rope);
}

void TutorialStartBehaviour::OnRagdollsSlowed(bool slowed) {
    if (!slowed) {
        if (auto* hand = Hand()) hand->StopTutorial();
        return;
    }
    // Copied now, so a tear during the delay does not change which gesture this call shows.
    const bool torn = _ropeTorn;
    Engine::ObjectRef<TutorialStartBehaviour> self(this);
    Engine::Tweens::DelayedCall(ShowDelay, [self, torn] { torn ? ShowConnect(self) : ShowCut(self); }, true);
}

void TutorialStartBehaviour::OnRopeTorn() {
    _ropeTorn = true;
    Engine::ObjectRef<TutorialStartBehaviour> self(this);
    Engine::Tweens::DelayedCall(ShowDelay, [self] { ShowConnect(self); }, true);
}

}  // namespace CpiTemplate::Game::Scripts
