// RagdollController: one stick figure, a root body with jointed part bodies below it. It glides
// the figure to a stop when the level's slow motion begins and freezes it there, lets it fall
// again at the release, and kills it when a spike or a blast reaches it.
//
// A figure: Falling -> Slowing (1 s glide, no gravity) -> Frozen (kinematic) -> Falling again at
// the release. Independently, once: Alive -> Dead by spike (held still for 5 s, then kinematic),
// Dead by explosion (face only) or Dead out of the play area (its hips more than PlayAreaMargin
// beyond the main camera's view to the left, the right or below: flung out of the level, it is
// lost, not saved; face only, as for a blast). IsDead never turns false again.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/LineRenderer.h"
#include "game/ragdolls/CharacterFaceBehaviour.h"
#include "game/ragdolls/RagdollPartBehaviour.h"
#include "game/ragdolls/SlowGlide.h"

namespace Game::Scripts::Ragdolls {

class RagdollController final : public Engine::Component {
public:
    // Length of the glide to a stop when the level slows the figures (seconds of game time).
    static constexpr float SlowDownDuration = 1.0f;
    // How long a spiked figure is held still before it freezes (seconds of game time).
    static constexpr float SpikeHoldDuration = 5.0f;
    // How far beyond the sides and the bottom of the camera's view a figure may go (units).
    static constexpr float PlayAreaMargin = 1.0f;

    std::string TypeName() const override { return "RagdollController"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    // Advances the running glides, one physics step at a time.
    void FixedUpdate() override;

    bool IsDead() const { return _hitSpike || _boomed || _leftPlayArea; }
    bool HitSpike() const { return _hitSpike; }
    bool IsBoomed() const { return _boomed; }
    bool LeftPlayArea() const { return _leftPlayArea; }
    // Whether `position` lies inside the play area: within PlayAreaMargin of the main camera's
    // view at its depth on the left, the right and below (above is open: what is thrown up
    // comes down). Everything is inside when there is no camera.
    static bool InPlayArea(Engine::Vec3 position);
    // The figure's parts (those still alive).
    std::vector<RagdollPartBehaviour*> Parts() const;
    // The hips body.
    Engine::Rigidbody* BaseSpine() const { return _baseSpineRigidbody.Get(); }
    Engine::Rigidbody* CharacterRigidbody() const { return _characterRigidbody.Get(); }
    CharacterFaceBehaviour* Face() const { return _faceBehaviour.Get(); }
    Engine::TrailRenderer* Trail() const { return _trailRenderer.Get(); }
    // Where the figure is: its hips (its root when it has none).
    Engine::Vec3 Position() const;

    // Killed by a blast: the face goes dead (the push is the barrel's).
    void Boomed();
    // Glides every part to a stop over `duration` seconds of game time, advanced in the physics
    // steps; then, as asked, flips the parts between kinematic and simulated and/or makes them
    // all kinematic. Glides started one after the other run side by side, as separate tweens
    // of the parts would.
    void SlowDown(float duration, bool toggleRagdoll, bool makeKinematic);
    bool IsGliding() const { return !_glides.empty(); }
    // The release: trail off, the frozen parts simulated again, gravity and drag back.
    void SpeedUp();
    // Flips every part between kinematic and simulated.
    void ToggleRagdoll();
    // The level's slow motion begins (true) or ends (false). A figure already slowed ignores
    // another begin (a level's second slow-motion zone), and one not slowed ignores an end: the
    // freeze and the release flip the parts, so each must follow the other.
    void OnRagdollsSlowed(bool slowed);
    bool IsSlowedByLevel() const { return _slowedByLevel; }

    // Authoring: fill the stored fields from the figure's hierarchy.
    void GetRigidbodies();
    void SetupRagdollParts();
    void SetFaceBehaviour(CharacterFaceBehaviour* face);
    void SetTrailRenderer(Engine::TrailRenderer* trail);

private:
    void OnSpikeHit();
    void OnLeftPlayArea();

    Engine::ObjectRef<Engine::Rigidbody> _characterRigidbody;
    Engine::ObjectRef<Engine::Rigidbody> _baseSpineRigidbody;
    Engine::ObjectRef<Engine::TrailRenderer> _trailRenderer;
    std::vector<Engine::ObjectRef<RagdollPartBehaviour>> _parts;
    float _maxVelocity = 20;
    Engine::ObjectRef<CharacterFaceBehaviour> _faceBehaviour;
    bool _hitSpike = false;
    bool _boomed = false;
    bool _leftPlayArea = false;
    bool _slowedByLevel = false;
    struct Glide {
        GlideClock clock;
        bool toggleRagdoll = false;
        bool makeKinematic = false;
    };
    std::vector<Glide> _glides;

    Engine::SubscriptionSet _subscriptions;
};

}  // namespace Game::Scripts::Ragdolls
