/*
 * Simulates short-lived particles on the CPU and paints them as flat circles and quads. Play
 * starts a cycle, Simulate emits what is due and then moves, ages and removes particles, and Draw
 * projects the survivors through the camera without changing them. Each particle carries its own
 * look number, set when it is emitted, and both the motion and the drawing switch on that number,
 * so a new look needs a case in EmitOne, Simulate and Draw. One seeded generator feeds all the
 * random choices.
 */
#include "engine/render/ParticleEffect.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Painter.h"
#include "engine/time/Time.h"

namespace Engine {

TW_REGISTER_COMPONENT(Engine::ParticleEffect);

namespace {
const std::vector<Color>& DefaultColors(ParticleEffect::Kind kind) {
    static const std::vector<Color> confetti = {{0.98f, 0.32f, 0.36f, 1}, {1.0f, 0.80f, 0.20f, 1},
                                                {0.25f, 0.78f, 0.45f, 1}, {0.26f, 0.56f, 0.98f, 1},
                                                {0.75f, 0.40f, 0.95f, 1}};
    static const std::vector<Color> sparks = {{1.0f, 0.92f, 0.45f, 1}, {1.0f, 0.65f, 0.2f, 1}};
    static const std::vector<Color> puffs = {{1, 1, 1, 1}, {0.93f, 0.96f, 1, 1}};
    switch (kind) {
        case ParticleEffect::Kind::Confetti: return confetti;
        case ParticleEffect::Kind::Sparks:
        case ParticleEffect::Kind::Blast: return sparks;
        default: return puffs;
    }
}
}  // namespace

void ParticleEffect::Serialize(FieldVisitor& v) {
    WorldRenderer::Serialize(v);
    v.EnumField("_kind", _kind, {"Burst", "Confetti", "Sparks", "Blast"});
    v.Field("_count", _count);
    v.Field("_duration", _duration);
    v.Field("_lifetime", _lifetime);
    v.Field("_speed", _speed);
    v.Field("_spread", _spread);
    v.Field("_direction", _direction);
    v.Field("_gravity", _gravity);
    v.Field("_size", _size);
    v.Field("_colors", _colors);
    v.Field("_playOnAwake", _playOnAwake);
    v.Field("_loop", _loop);
    v.Field("_seed", _seed);
    // Only the seed is a field, not the generator's state, so reading the fields restarts the
    // random sequence from its beginning.
    if (v.IsReading()) _rng.seed(static_cast<unsigned>(_seed));
}

void ParticleEffect::Start() {
    if (_playOnAwake) Play();
}

float ParticleEffect::Random(float lo, float hi) {
    std::uniform_real_distribution<float> d(lo, hi);
    return d(_rng);
}

// Restarts the emission only: live particles stay, and the generator runs on without reseeding, so
// a second Play gives a different scatter from the first.
void ParticleEffect::Play() {
    _playing = true;
    _elapsed = 0;
    _emitted = 0;
    if (_duration <= 0) {
        Emit(_count);
        _emitted = static_cast<float>(_count);
    }
}

void ParticleEffect::Stop() { _playing = false; }
void ParticleEffect::Clear() { _particles.clear(); }

void ParticleEffect::Emit(int count) {
    if (_kind == Kind::Blast && count > 0) {
        EmitOne(3);
        // Smoke is a third of the sparks but at least 4: a count of 30 emits 1 flash, 10 smoke and
        // 30 sparks, a count of 6 emits 1, 4 and 6.
        int smoke = std::max(4, count / 3);
        for (int i = 0; i < smoke; ++i) EmitOne(4);
        for (int i = 0; i < count; ++i) EmitOne(2);
        return;
    }
    int look = _kind == Kind::Confetti ? 1 : _kind == Kind::Sparks ? 2 : 0;
    for (int i = 0; i < count; ++i) EmitOne(look);
}

// The order and number of Random calls here decide what a given seed looks like; adding, removing
// or moving one changes every later particle. The flash and smoke cases overwrite some values
// already drawn above.
void ParticleEffect::EmitOne(int look) {
    Particle p;
    p.position = GetTransform().Position();
    const auto& palette = _colors.empty() ? DefaultColors(_kind) : _colors;
    // The upper bound stays just under the palette size, so truncation gives a valid index: five
    // colours draw from 0 to 4.999, hence 0 to 4.
    p.color = palette[static_cast<std::size_t>(Random(0, static_cast<float>(palette.size()) - 0.001f))];
    Vec3 dir = _direction.SqrLength() > 0 ? _direction.Normalized() : Vec3::Up();
    float base = std::atan2(dir.y, dir.x);
    // The spread is the whole angle, half to each side: 90 with an upward direction gives 45 to
    // 135 degrees.
    float a = base + Random(-0.5f, 0.5f) * _spread * Mathf::Deg2Rad;
    float speed = _speed * Random(0.45f, 1.0f);
    p.velocity = {std::cos(a) * speed, std::sin(a) * speed, 0};
    p.look = look;
    p.life = _lifetime * Random(0.7f, 1.0f);
    p.size = _size * Random(0.7f, 1.3f);
    switch (look) {
        case 1:  // confetti
            p.spin = Random(-12, 12);
            p.angle = Random(0, 6.28f);
            break;
        case 3:  // flash
            p.velocity = {};
            p.life = 0.22f;
            // The flash starts at 6 times the base size and, growing for 0.22 s at 10 times per
            // second, ends near 8.2 times.
            p.size = _size * 6;
            p.grow = _size * 10;
            p.color = {1, 0.95f, 0.75f, 1};
            break;
        case 4:  // smoke
            p.velocity = p.velocity * 0.35f + Vec3{0, 0.6f, 0};
            p.life = _lifetime * Random(1.2f, 1.8f);
            p.size = _size * Random(2.0f, 3.2f);
            p.grow = _size * 2.5f;
            p.color = Color{0.62f, 0.63f, 0.66f, 1};
            break;
        default:
            break;
    }
    _particles.push_back(p);
}

void ParticleEffect::Update() { Simulate(Time::DeltaTime()); }

void ParticleEffect::Simulate(float dt) {
    // A zero step, as when scaled time stands still, neither emits nor ages anything.
    if (dt <= 0) return;
    if (_playing) {
        _elapsed += dt;
        if (_duration > 0) {
            float want = std::min(1.0f, _elapsed / _duration) * static_cast<float>(_count);
            // Truncating leaves the fraction in `want - _emitted` for later steps. With 30
            // particles over 2 s and steps of 0.05 s, `want` goes 0.75, 1.5, 2.25, so 0, 1 and 1
            // particles come out.
            int n = static_cast<int>(want - _emitted);
            if (n > 0) {
                Emit(n);
                _emitted += static_cast<float>(n);
            }
        }
        // One cycle: the emission time, or one particle lifetime for a single burst.
        float cycle = _duration > 0 ? _duration : _lifetime;
        // Checked after emitting, so the last step still delivers the rest of the count before
        // Play resets the counters. A looping burst emits inside that Play call, and the new
        // particles are already moved and aged by the loop below in this same step.
        if (_elapsed >= cycle) {
            if (_loop)
                Play();
            else
                _playing = false;
        }
    }
    const float g = 9.81f * _gravity;
    for (Particle& p : _particles) {
        p.age += dt;
        switch (p.look) {
            case 1: {  // confetti: strong air drag, gentle sway
                p.velocity.y -= g * 0.5f * dt;
                // The exponential makes damping independent of the frame rate, as two half steps
                // multiply to one whole step. Against the halved gravity it settles the fall near
                // 4.905 / 2.2, about 2.2 units per second at `_gravity` 1.
                float drag = std::exp(-2.2f * dt);
                p.velocity.x *= drag;
                p.velocity.y *= drag;
                p.velocity.x += std::sin(p.angle * 0.7f) * 0.8f * dt;
                p.angle += p.spin * dt;
                break;
            }
            case 2:  // sparks
                p.velocity.y -= g * 0.6f * dt;
                p.velocity = p.velocity * std::exp(-1.5f * dt);
                break;
            case 4:  // smoke rises and slows
                p.velocity = p.velocity * std::exp(-1.8f * dt);
                // Smoke ignores `_gravity`: this constant lift against the drag leaves it drifting
                // up at about 0.22 units per second.
                p.velocity.y += 0.4f * dt;
                p.size += p.grow * dt;
                break;
            case 3:
                p.size += p.grow * dt;
                break;
            default:  // puffs
                p.velocity = p.velocity * std::exp(-3.0f * dt);
                p.velocity.y -= g * 0.2f * dt;
                break;
        }
        p.position += p.velocity * dt;
    }
    _particles.erase(std::remove_if(_particles.begin(), _particles.end(), [](const Particle& p) { return p.age >= p.life; }),
                     _particles.end());
}

void ParticleEffect::Draw(Painter& painter, const Camera& camera) {
    if (_particles.empty()) return;
    std::vector<Vertex> quads;
    std::vector<int> idx;
    // Takes a centre and two half axes, so the sides are twice as long as `ax` and `ay`. Indices
    // are offset by the vertices already collected, since all quads share one batch.
    auto quad = [&](Vec2 c, Vec2 ax, Vec2 ay, Color col) {
        int b = static_cast<int>(quads.size());
        quads.push_back({c - ax - ay, col, {}});
        quads.push_back({c + ax - ay, col, {}});
        quads.push_back({c + ax + ay, col, {}});
        quads.push_back({c - ax + ay, col, {}});
        idx.insert(idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    };
    // Smoke and flash under the sparks and paper.
    for (int layer = 0; layer < 2; ++layer) {
        for (const Particle& p : _particles) {
            bool under = p.look == 3 || p.look == 4;
            if (under != (layer == 0)) continue;
            Vec3 s = camera.WorldToPainterPoint(p.position);
            if (!camera.DepthVisible(s.z)) continue;
            float ppu = camera.PixelsPerUnitAt(s.z);
            // Fraction of life used, 0 at birth and 1 at death; the floor on life avoids dividing
            // by zero when the lifetime is 0.
            float k = Mathf::Clamp01(p.age / std::max(p.life, 1e-3f));
            Vec2 c{s.x, s.y};
            switch (p.look) {
                case 1: {  // confetti: a small rectangle whose width flutters
                    float w = p.size * ppu * 0.5f, h = p.size * ppu * 0.3f;
                    float flutter = 0.25f + 0.75f * std::fabs(std::cos(p.angle * 1.3f));
                    Vec2 ax{std::cos(p.angle) * w * flutter, std::sin(p.angle) * w * flutter};
                    Vec2 ay{-std::sin(p.angle) * h, std::cos(p.angle) * h};
                    // Solid paper; a piece shrinks away at the end of its life.
                    float shrink = k > 0.85f ? (1 - k) / 0.15f : 1.0f;
                    quad(c, ax * shrink, ay * shrink, p.color);
                    break;
                }
                case 2: {  // spark: a streak along the screen velocity
                    // World y points up and painter y down, hence the sign change.
                    Vec2 v{p.velocity.x, -p.velocity.y};
                    float len = std::max(p.size * ppu * 0.6f, v.Length() * ppu * 0.035f);
                    Vec2 dir = v.Normalized();
                    if (dir.SqrLength() == 0) dir = {1, 0};
                    Vec2 ax = dir * len, ay = Vec2{-dir.y, dir.x} * std::max(1.0f, p.size * ppu * 0.12f);
                    // Moving the centre back by half the length puts the streak's leading end on
                    // the particle and its tail behind it.
                    quad(c - ax * 0.5f, ax * 0.5f, ay, p.color.WithAlpha(p.color.a * (1 - k)));
                    break;
                }
                case 3:
                    painter.FillCircle(c, p.size * ppu, p.color.WithAlpha((1 - k) * 0.9f));
                    break;
                case 4:  // smoke: a solid puff that swells, then shrinks away
                    // The factor stays at 1 until 60% of the life has passed, then falls to 0; at
                    // 80% it is 0.5.
                    painter.FillCircle(c, p.size * ppu * 0.5f * std::min(1.0f, (1 - k) * 2.5f), p.color);
                    break;
                default:  // puff: solid, shrinking
                    painter.FillCircle(c, p.size * ppu * 0.5f * (1 - k), p.color);
                    break;
            }
        }
    }
    // Circles were painted during the loop, so the collected confetti and sparks land on top of
    // all of them in a single call.
    if (!quads.empty()) painter.Geometry(nullptr, quads, idx);
}

}  // namespace Engine
