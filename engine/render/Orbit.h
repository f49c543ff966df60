// Orbit: moves its object round a circle in the local XY plane about the local position it
// starts at, with scaled time. A small motion source for previews of trails and effects.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace Engine {

class Orbit final : public Component {
public:
    std::string TypeName() const override { return "Orbit"; }
    void Serialize(FieldVisitor& v) override {
        v.Field("_radius", _radius);
        v.Field("_degreesPerSecond", _degreesPerSecond);
        v.Field("_phase", _phase);
    }
    void Start() override;
    void Update() override;
    float Angle() const { return _angle; }

private:
    float _radius = 1;
    float _degreesPerSecond = 180;
    float _phase = 0;  // starting angle, degrees
    Vec3 _centre{};
    float _angle = 0;
};

}  // namespace Engine
