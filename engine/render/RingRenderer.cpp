/*
 * Draws a ring around a filled centre, plus the waves leaving it. The only state of a wave is its
 * age: Pulse adds an age of zero, Update advances and drops ages, and Draw derives radius, width
 * and alpha from them.
 */
#include "engine/render/RingRenderer.h"

#include <algorithm>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Painter.h"
#include "engine/time/Time.h"

namespace Engine {

TW_REGISTER_COMPONENT(Engine::RingRenderer);

void RingRenderer::Serialize(FieldVisitor& v) {
    WorldRenderer::Serialize(v);
    v.Field("_radius", _radius);
    v.Field("_thickness", _thickness);
    v.Field("_color", _color);
    v.Field("_centerColor", _centerColor);
    v.Field("_pulsePeriod", _pulsePeriod);
    v.Field("_pulseDuration", _pulseDuration);
    v.Field("_pulseScale", _pulseScale);
}

void RingRenderer::Pulse() {
    _waves.push_back(0);
    // A manual pulse restarts the wait as well, so the next automatic one comes a full period
    // later.
    _sinceLast = 0;
}

void RingRenderer::Update() {
    float dt = Time::DeltaTime();
    for (float& age : _waves) age += dt;
    _waves.erase(std::remove_if(_waves.begin(), _waves.end(), [&](float a) { return a >= _pulseDuration; }),
                 _waves.end());
    if (_pulsePeriod > 0) {
        _sinceLast += dt;
        if (_sinceLast >= _pulsePeriod) Pulse();
    }
}

void RingRenderer::Draw(Painter& painter, const Camera& camera) {
    Vec3 p = camera.WorldToPainterPoint(GetTransform().Position());
    if (!camera.DepthVisible(p.z)) return;
    float ppu = camera.PixelsPerUnitAt(p.z);
    Vec2 c{p.x, p.y};
    float scale = std::max(GetTransform().LossyScale().x, 0.0f);
    float r = _radius * ppu * scale, t = _thickness * ppu * scale;
    for (float age : _waves) {
        // With the defaults, an age of 0.4 s gives k = 0.5: the radius is 1.45 times the ring's,
        // the width 0.7 times, and the alpha 0.35 of the colour's.
        float k = Mathf::Clamp01(age / std::max(_pulseDuration, 1e-3f));
        float wr = r * (1 + (_pulseScale - 1) * k);
        painter.StrokeCircle(c, wr, t * (1 - 0.6f * k), _color.WithAlpha(_color.a * 0.7f * (1 - k)));
    }
    painter.FillCircle(c, r, _centerColor);
    painter.StrokeCircle(c, r, t, _color);
}

}  // namespace Engine
