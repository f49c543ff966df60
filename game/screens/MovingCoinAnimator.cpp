/*
 * Flies the listed coins with two chained tweens each: a burst in local space, then a flight in
 * world space. Start hides the coins; Move resets them, stores both callbacks, shows the coins and
 * starts the bursts. Each finished flight ends in CoinArrived, which hides that coin and decides
 * by its slot in the list whether to call back.
 */
#include "game/screens/MovingCoinAnimator.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/audio/Audio.h"
#include "engine/core/SceneObject.h"
#include "engine/tween/Tween.h"
#include "game/screens/ScreenRandom.h"

namespace Game::Scripts::UI {

void MovingCoinAnimator::Serialize(Engine::FieldVisitor& v) {
    v.Field("_coins", _coins);
    v.Field("_targetPosition", _targetPosition);
    v.Field("duration", duration);
    v.Field("_initialTransform", _initialTransform);
    v.Field("_targetPositionOffset", _targetPositionOffset);
}

void MovingCoinAnimator::Start() {
    for (auto& coin : _coins)
        if (coin) coin->GetSceneObject().SetActive(false);
}

void MovingCoinAnimator::SetTargetPosition(Engine::Transform& target) {
    if (_targetPosition) _targetPosition->SetPosition(target.Position());
}

void MovingCoinAnimator::Move(Callback onFirstCoinCollected, Callback onLastCoinCollected) {
    for (auto& coin : _coins) {
        if (!coin) continue;
        coin->SetLocalPosition(Engine::Vec3::Zero());
        coin->SetLocalScale(Engine::Vec3::One());
    }
    if (_initialTransform) GetTransform().SetPosition(_initialTransform->Position());
    _onFirstCoinCollected = std::move(onFirstCoinCollected);
    _onLastCoinCollected = std::move(onLastCoinCollected);

    // The tweens outlive this call, so they hold checked references: a destroyed animator or coin
    // ends the chain quietly.
    Engine::ObjectRef<MovingCoinAnimator> self(this);
    for (std::size_t i = 0; i < _coins.size(); ++i) {
        if (!_coins[i]) continue;
        Engine::Transform& coin = *_coins[i];
        float x = static_cast<float>(Helpers::ScreenRandom::Range(-150, 150));
        float y = static_cast<float>(Helpers::ScreenRandom::Range(-150, 150));
        coin.GetSceneObject().SetActive(true);
        Engine::ObjectRef<Engine::Transform> coinRef(&coin);
        // The delay grows with the slot, so coins land in list order: slot 0 after 0.05 + 0.5 +
        // 0.2 + 1.0 = 1.75 s, slot 9 after 2.2 s.
        Engine::Tweens::LocalMove(coin, {x, y, 0}, 0.5f)
            .SetDelay(0.05f * static_cast<float>(i + 1))
            .OnComplete([self, coinRef, i] {
                if (!self || !coinRef) return;
                self->duration = 1;
                // Read when the burst ends, not in Move, so a target moved meanwhile still counts.
                Engine::Vec3 target = self->_targetPosition ? self->_targetPosition->Position() : coinRef->Position();
                Engine::Tweens::Move(*coinRef, target + self->_targetPositionOffset, 1.0f)
                    .SetEase(Engine::Ease::InSine)
                    .SetDelay(0.2f)
                    .OnComplete([self, i] {
                        if (self) self->CoinArrived(i);
                    });
            });
    }
}

void MovingCoinAnimator::CoinArrived(std::size_t index) {
    if (index < _coins.size() && _coins[index]) {
        Engine::Transform& coin = *_coins[index];
        coin.GetSceneObject().SetActive(false);
        Engine::Tweens::Kill(&coin);
    }
    if (index == 0) {
        Engine::Audio::PlayOneShot("Sounds/Coins");
        // Called through a copy, because a callback that calls Move again replaces the stored one
        // while it runs.
        if (auto cb = _onFirstCoinCollected) cb();
    }
    if (index + 1 == _coins.size())
        if (auto cb = _onLastCoinCollected) cb();
}

}  // namespace Game::Scripts::UI

TW_REGISTER_COMPONENT(Game::Scripts::UI::MovingCoinAnimator);
