#include "game/ragdolls/EnemyRagdollBehaviour.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Rigidbody.h"
#include "engine/tween/Tween.h"
#include "game/flow/LevelRandom.h"
#include "game/ragdolls/LevelLink.h"
#include "game/ragdolls/RagdollController.h"

namespace Game::Scripts::Ragdolls {

using namespace Engine;

TW_REGISTER_COMPONENT(Game::Scripts::Ragdolls::EnemyRagdollBehaviour);

void EnemyRagdollBehaviour::Serialize(FieldVisitor& v) {
    v.Field("_jumpForce", _jumpForce);
    v.Field("_hands", _hands);
}

void EnemyRagdollBehaviour::Start() {
    _self.Reset(GetComponent<RagdollController>());
    _stickmanList.Reset(LevelLink::FindStickmanList());
    _slowed = LevelLink::ListenRagdollsSlowed([this](bool slowed) { OnRagdollsSlowed(slowed); });
}

void EnemyRagdollBehaviour::OnDestroy() { _slowed.Reset(); }

void EnemyRagdollBehaviour::OnRagdollsSlowed(bool slowed) {
    if (slowed) return;
    ObjectRef<EnemyRagdollBehaviour> self(this);
    Tweens::DelayedCall(LungeDelay, [self] {
        if (self) self->Lunge();
    });
}

bool EnemyRagdollBehaviour::Lunge() {
    RagdollController* me = _self.Get();
    if (!me || me->IsDead()) return false;
    std::vector<RagdollController*> figures = LevelLink::Stickmans(_stickmanList.Get());
    if (figures.empty()) return false;
    RagdollController* target = figures[static_cast<std::size_t>(
        Game::Scripts::Helpers::LevelRandom::Range(0, static_cast<int>(figures.size())))];
    if (!target) return false;
    Vec3 direction = (me->Position() - target->Position()).Normalized();
    for (auto& hand : _hands)
        if (Rigidbody* rb = hand.Get()) rb->AddForce(direction * _jumpForce, ForceMode::Impulse);
    ++_lunges;
    return true;
}

}  // namespace Game::Scripts::Ragdolls
