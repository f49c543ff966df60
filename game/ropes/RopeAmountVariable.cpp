/*
 * Stores the rope budget and announces writes made through the setter; Serialize works on the
 * field directly and raises nothing.
 */
#include "game/ropes/RopeAmountVariable.h"

#include "engine/assets/ComponentRegistry.h"

namespace CpiTemplate::Game::Scripts::Models {

TW_REGISTER_DATA_ASSET(CpiTemplate::Game::Scripts::Models::RopeAmountVariable);

void RopeAmountVariable::Serialize(Engine::FieldVisitor& v) {
    v.Field("MaxValue", MaxValue);
    v.Field("_currentValue", _currentValue);
}

void RopeAmountVariable::SetCurrentValue(int value) {
    // Stored first, so listeners read the new value.
    _currentValue = value;
    _currentValueChanged.Raise();
}

}  // namespace CpiTemplate::Game::Scripts::Models
