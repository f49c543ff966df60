/*
 * Shows the coin balance and animates it. Start displays the balance at once, then listens to the
 * currency stat and the insufficient-funds event: a change counts the text to the new balance, a
 * shortage shakes the container. The slides move that same container and use _coinBarPos to ignore
 * a repeated request. Delayed callbacks hold an object reference and test it, because the element
 * may be gone when they run.
 */
#include "game/screens/CurrencyElement.h"

#include "engine/assets/AssetDatabase.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/tween/Tween.h"
#include "foundation/CoroutineController.h"
#include "game/screens/KiloFormatter.h"
#include "game/stats/CurrencyEvents.h"
#include "game/stats/PlayerData.h"

namespace Game::Scripts::UI {

using Helpers::KiloFormatter;
using Models::PlayerData;
using Models::StatKeys;

void CurrencyElement::Serialize(Engine::FieldVisitor& v) {
    v.Field("_currencyText", _currencyText);
    v.Field("_coinContainer", _coinContainer);
    v.Field("_tweenLeftParent", _tweenLeftParent);
    v.Field("_tweenRightParent", _tweenRightParent);
    Engine::EnumField(v, "_coinBarPos", _coinBarPos, {"None", "CoinBarLeft", "CoinBarRight"});
}

void CurrencyElement::ShowCoins(std::int32_t amount) {
    if (_currencyText) _currencyText->SetText(KiloFormatter::KiloFormat(amount));
}

void CurrencyElement::Start() {
    _currentCoin = PlayerData::Instance().CurrencyAmount();
    ShowCoins(_currentCoin);
    Engine::ObjectRef<CurrencyElement> self(this);
    if (auto* registry = Plugins::QenStats::PlayerStats::Registry(); registry && registry->ContainsKey(StatKeys::CurrencyAmount)) {
        _currencyStat = registry->StatAt(StatKeys::CurrencyAmount);
        _currencySub = _currencyStat->Changed.Listen([self] {
            if (self) self->OnCurrencyChanged();
        });
    }
    _insufficientSub = Models::CurrencyEvents::InsufficientFundOccured.Listen([self] {
        if (self) self->Shake();
    });
}

// Drops the subscriptions before the stat, since the first one listens to an event that the stat
// owns.
void CurrencyElement::OnDestroy() {
    _currencySub.Reset();
    _insufficientSub.Reset();
    _currencyStat.reset();
}

void CurrencyElement::OnCurrencyChanged() {
    Engine::ObjectRef<CurrencyElement> self(this);
    // The tween's getter and setter share this value, which must outlive the call; it starts from
    // the last settled balance.
    auto shown = std::make_shared<int>(_currentCoin);
    Engine::Tweens::To([shown] { return *shown; },
                       [self, shown](int value) {
                           *shown = value;
                           if (self) self->ShowCoins(value);
                       },
                       static_cast<int>(PlayerData::Instance().CurrencyAmount()), 1.0f, Engine::TweenTarget(this));
    // Once the one-second count is over, the balance is read again rather than captured, so the
    // next count starts from the latest value.
    ZorbetCoroutine::CoroutineController::DoAfterGivenTime(1.0f, [self] {
        if (self) self->_currentCoin = PlayerData::Instance().CurrencyAmount();
    });
}

void CurrencyElement::Shake() {
    if (!_coinContainer) return;
    Engine::Transform& container = *_coinContainer;
    Engine::Tweens::Kill(&container, true);
    // Squares the container first, so a shake that interrupts another does not start from a tilt.
    container.SetLocalRotation(Engine::Quat::Identity());
    Engine::ObjectRef<Engine::Transform> ref(&container);
    // Three sweeps from +5 to -5 degrees at 0.1 s each, 0.3 s in all. The last one ends tilted,
    // hence the reset on completion.
    Engine::Tweens::LocalRotate(container, {0, 0, -5}, 0.1f)
        .From(Engine::Vec3{0, 0, 5})
        .SetLoops(3, Engine::LoopType::Restart)
        .OnComplete([ref] {
            if (ref) ref->SetLocalRotation(Engine::Quat::Identity());
        });
}

void CurrencyElement::SlideLeft() {
    if (_coinBarPos == CoinBarPos::CoinBarLeft || !_coinContainer) return;
    // Set as the slide starts, so a second call during the movement is ignored too.
    _coinBarPos = CoinBarPos::CoinBarLeft;
    Engine::ObjectRef<CurrencyElement> self(this);
    Engine::Transform& container = *_coinContainer;
    Engine::Tweens::LocalMoveX(container, container.LocalPosition().x - 300, 0.75f, true)
        .SetEase(Engine::Ease::OutBack)
        .OnComplete([self] {
            // The slide covers a fixed 300 units; 0.1 s after it ends, the container is put
            // exactly on the anchor, which decides where it rests.
            ZorbetCoroutine::CoroutineController::DoAfterGivenTime(0.1f, [self] {
                if (self && self->_coinContainer && self->_tweenLeftParent)
                    self->_coinContainer->SetPosition(self->_tweenLeftParent->Position());
            });
        });
}

// Mirror of SlideLeft: 300 units the other way, then onto the right anchor. From None, either
// slide is accepted.
void CurrencyElement::SlideRight() {
    if (_coinBarPos == CoinBarPos::CoinBarRight || !_coinContainer) return;
    _coinBarPos = CoinBarPos::CoinBarRight;
    Engine::ObjectRef<CurrencyElement> self(this);
    Engine::Transform& container = *_coinContainer;
    Engine::Tweens::LocalMoveX(container, container.LocalPosition().x + 300, 0.75f, true)
        .SetEase(Engine::Ease::InBack)
        .OnComplete([self] {
            ZorbetCoroutine::CoroutineController::DoAfterGivenTime(0.1f, [self] {
                if (self && self->_coinContainer && self->_tweenRightParent)
                    self->_coinContainer->SetPosition(self->_tweenRightParent->Position());
            });
        });
}

}  // namespace Game::Scripts::UI

TW_REGISTER_COMPONENT(Game::Scripts::UI::CurrencyElement);
