/*
 * Turns each release of the slowed figures into a timed push on the enemy's hands. The release
 * handler only queues a countdown in _lungesDue; FixedUpdate runs the countdowns and calls Lunge
 * for those that have expired. Start must run first, since it looks up this enemy's controller and
 * the figure list and subscribes to the release.
 */
#include "game/ragdolls/EnemyRagdollBehaviour.h"

#include <algorithm>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Rigidbody.h"
#include "engine/time/Time.h"
#include "game/ragdolls/LevelRandom.h"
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
    _stickmanList.Reset(LevelLink::Get().FindStickmanList());
    _slowed = LevelLink::Get().ListenRagdollsSlowed([this](bool slowed) { OnRagdollsSlowed(slowed); });
}

void EnemyRagdollBehaviour::OnDestroy() { _slowed.Reset(); }

void EnemyRagdollBehaviour::OnRagdollsSlowed(bool slowed) {
    if (slowed) return;
    _lungesDue.push_back(LungeDelay);
}

void EnemyRagdollBehaviour::FixedUpdate() {
    if (_lungesDue.empty()) return;
    // Fixed steps run only while game time moves, so the time scale is above 0 here.
    const float realStep = Time::FixedDeltaTime() / std::max(Time::TimeScale(), 1e-6f);
    std::vector<float> due;
    due.swap(_lungesDue);
    for (float& left : due) {
        left -= realStep;
        // With steps of 0.02 s at time scale 0.5, each step takes off 0.04, so 2 s last 50 steps;
        // the tolerance keeps a rounding remainder from adding a 51st.
        if (left > 1e-4f) _lungesDue.push_back(left);
    }
    // The difference between the two lists is the number that expired: three counted down and one
    // kept gives two lunges.
    for (std::size_t i = 0; i < due.size() - _lungesDue.size(); ++i) Lunge();
}

bool EnemyRagdollBehaviour::Lunge() {
    RagdollController* me = _self.Get();
    if (!me || me->IsDead()) return false;
    std::vector<RagdollController*> figures = LevelLink::Get().Stickmans(_stickmanList.Get());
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
