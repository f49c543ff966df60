/*
 * Start takes the current local position as the centre, and Update rewrites the position from the
 * angle each time, overriding other local movement.
 */
#include "engine/render/Orbit.h"

#include <cmath>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/Transform.h"
#include "engine/time/Time.h"

namespace Engine {

TW_REGISTER_COMPONENT(Engine::Orbit);

void Orbit::Start() {
    _centre = GetTransform().LocalPosition();
    _angle = _phase;
    float a = _angle * Mathf::Deg2Rad;
    GetTransform().SetLocalPosition(_centre + Vec3{std::cos(a) * _radius, std::sin(a) * _radius, 0});
}

void Orbit::Update() {
    // The wrap keeps the angle small: 350 plus a step of 18 becomes 8.
    _angle = std::fmod(_angle + _degreesPerSecond * Time::DeltaTime(), 360.0f);
    float a = _angle * Mathf::Deg2Rad;
    GetTransform().SetLocalPosition(_centre + Vec3{std::cos(a) * _radius, std::sin(a) * _radius, 0});
}

}  // namespace Engine
