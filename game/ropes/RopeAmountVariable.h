// RopeAmountVariable: the level's rope budget, a shared data asset ("Data/RopeAmount") that the
// level's rope generator writes and the HUD's rope counter reads. Every write of the current
// value raises CurrentValueChanged, also when the value did not change.
#pragma once

#include "engine/assets/DataAsset.h"
#include "engine/core/Event.h"

namespace CpiTemplate::Game::Scripts::Models {

class RopeAmountVariable final : public Engine::DataAsset {
public:
    void Serialize(Engine::FieldVisitor& v) override;

    int MaxValue = 0;

    int CurrentValue() const { return _currentValue; }
    void SetCurrentValue(int value);
    Engine::Event<>& CurrentValueChanged() { return _currentValueChanged; }

private:
    int _currentValue = 0;
    Engine::Event<> _currentValueChanged;
};

}  // namespace CpiTemplate::Game::Scripts::Models
