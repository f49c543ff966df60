// FreezeZPosition: pins one coordinate of its object to the value it had when created, every
// physics step (the figures play in the XY plane).
#pragma once

#include "engine/core/Component.h"

namespace Game::Scripts::Ragdolls {

enum class Axis { X = 0, Y = 1, Z = 2 };

class FreezeZPosition final : public Engine::Component {
public:
    std::string TypeName() const override { return "FreezeZPosition"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void Awake() override;
    void FixedUpdate() override;

    Axis FreezeAxis = Axis::Z;
    float Initial() const { return _initial; }

private:
    float _initial = 0;
};

}  // namespace Game::Scripts::Ragdolls
