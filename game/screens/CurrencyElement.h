// CurrencyElement: the coin counter. It follows the player's balance, counting to each new value
// over one second, shakes when the player lacks coins, and can slide its moving part to either
// of two anchor points.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/Text.h"
#include "game/stats/BaseStat.h"

namespace Game::Scripts::UI {

enum class CoinBarPos : std::int32_t { None = 0, CoinBarLeft = 1, CoinBarRight = 2 };

class CurrencyElement : public Engine::Component {
public:
    std::string TypeName() const override { return "CurrencyElement"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;

    // The balance the text last settled on.
    std::int32_t CurrentCoin() const { return _currentCoin; }
    CoinBarPos GetCoinBarPos() const { return _coinBarPos; }

    // Shake of the moving part (insufficient funds).
    void Shake();
    void SlideLeft();
    void SlideRight();

private:
    void OnCurrencyChanged();
    void ShowCoins(std::int32_t amount);

    Engine::ObjectRef<Engine::Text> _currencyText;
    Engine::ObjectRef<Engine::Transform> _coinContainer;
    Engine::ObjectRef<Engine::Transform> _tweenLeftParent;
    Engine::ObjectRef<Engine::Transform> _tweenRightParent;
    CoinBarPos _coinBarPos = CoinBarPos::None;
    std::int32_t _currentCoin = 0;

    std::shared_ptr<Quenta::Plugins::QenStats::Models::BaseStat> _currencyStat;
    Engine::Subscription _currencySub;
    Engine::Subscription _insufficientSub;
};

}  // namespace Game::Scripts::UI
