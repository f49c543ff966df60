// RingRenderer: an anchor point drawn as a white ring around a soft centre. Pulse() sends one
// wave out from the ring (a growing, fading circle); with a pulse period it pulses by itself.
// Waves advance with scaled time.
#pragma once

#include <vector>

#include "engine/render/WorldRenderer.h"

namespace Engine {

class RingRenderer final : public WorldRenderer {
public:
    std::string TypeName() const override { return "RingRenderer"; }
    void Serialize(FieldVisitor& v) override;
    void Update() override;
    void Draw(Painter& painter, const Camera& camera) override;

    void Pulse();
    int ActivePulses() const { return static_cast<int>(_waves.size()); }
    float Radius() const { return _radius; }
    void SetRadius(float r) { _radius = r; }
    Color GetColor() const { return _color; }
    void SetColor(Color c) { _color = c; }
    float PulsePeriod() const { return _pulsePeriod; }
    void SetPulsePeriod(float seconds) { _pulsePeriod = seconds; }

private:
    float _radius = 0.3f;        // world units, centre line of the ring
    float _thickness = 0.09f;    // world units
    Color _color = Color::White();
    Color _centerColor{1, 1, 1, 0.35f};
    float _pulsePeriod = 1.2f;   // seconds between automatic pulses; 0: only Pulse()
    float _pulseDuration = 0.8f; // seconds one wave lives
    float _pulseScale = 1.9f;    // radius a wave grows to, times the ring's
    std::vector<float> _waves;   // ages in seconds
    float _sinceLast = 0;
};

}  // namespace Engine
