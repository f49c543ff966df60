// ParticleEffect: a particle system of one of four looks, stepped by scaled time:
//   Burst    - round puffs flying out and shrinking (hit effects);
//   Confetti - fluttering coloured paper falling under gravity (a win);
//   Sparks   - short bright streaks along their velocity (hits on metal);
//   Blast    - a flash, sparks and a cloud of smoke rising (an explosion).
// Play() emits `_count` particles at once (Blast adds its flash and smoke), or over `_duration`
// seconds when that is above zero; with `_loop` it starts again when the emission is over.
#pragma once

#include <random>
#include <vector>

#include "engine/render/WorldRenderer.h"

namespace Engine {

class ParticleEffect final : public WorldRenderer {
public:
    enum class Kind { Burst, Confetti, Sparks, Blast };

    std::string TypeName() const override { return "ParticleEffect"; }
    void Serialize(FieldVisitor& v) override;
    void Start() override;
    void Update() override;
    void Draw(Painter& painter, const Camera& camera) override;

    void Play();
    // Stops emitting; live particles finish their lives.
    void Stop();
    // Removes every live particle.
    void Clear();
    bool IsPlaying() const { return _playing; }
    // Playing, or particles still alive.
    bool IsAlive() const { return _playing || !_particles.empty(); }
    int ParticleCount() const { return static_cast<int>(_particles.size()); }
    // Emits `count` particles now, at the object's position.
    void Emit(int count);
    // Advances the simulation by `seconds` (Update does this with the scaled delta).
    void Simulate(float seconds);

    Kind GetKind() const { return _kind; }
    void SetKind(Kind k) { _kind = k; }
    void SetCount(int n) { _count = std::max(0, n); }
    void SetLoop(bool loop) { _loop = loop; }
    void SetSeed(int seed) {
        _seed = seed;
        _rng.seed(static_cast<unsigned>(seed));
    }
    void SetColors(std::vector<Color> colors) { _colors = std::move(colors); }
    void SetPlayOnAwake(bool play) { _playOnAwake = play; }

    struct Particle {
        Vec3 position, velocity;
        float age = 0, life = 1, size = 0.1f, spin = 0, angle = 0, grow = 0;
        Color color;
        int look = 0;  // 0 puff, 1 confetti, 2 spark, 3 flash, 4 smoke
    };
    const std::vector<Particle>& Particles() const { return _particles; }

private:
    void EmitOne(int look);
    float Random(float lo, float hi);

    Kind _kind = Kind::Burst;
    int _count = 30;
    float _duration = 0;      // 0: all at once
    float _lifetime = 1.2f;
    float _speed = 5;
    float _spread = 360;      // degrees around `_direction`, in the XY plane
    Vec3 _direction{0, 1, 0};
    float _gravity = 1;       // times 9.81 units/s^2
    float _size = 0.12f;
    std::vector<Color> _colors;
    bool _playOnAwake = false;
    bool _loop = false;
    int _seed = 1;

    std::vector<Particle> _particles;
    bool _playing = false;
    float _elapsed = 0;
    float _emitted = 0;
    std::minstd_rand _rng{1};
};

}  // namespace Engine
