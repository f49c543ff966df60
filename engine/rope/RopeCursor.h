// RopeCursor: changes a rope's length. It sits on the same object as the Rope and pays rope
// out (or reels it in) at the rope's start, like a spool: the first element grows or shrinks,
// new particles appear and old ones go next to the start, and the rest of the rope keeps its
// elements. On a torn rope only the piece that holds the start changes.
//
// Lengthening takes effect at once. Shortening is limited to MaxShortenSpeed() units per second
// of simulated time (MaxLoadedShortenSpeed() while the rope holds a moving body): a larger cut
// is spread over the following physics steps, because a rope that loses a third of its length
// in one step whips through whatever it holds, and one reeled in fast under a load flings it.
#pragma once

#include "engine/core/Component.h"

namespace Engine {

class Rope;

class RopeCursor final : public Component {
public:
    void Serialize(FieldVisitor& v) override;
    void FixedUpdate() override;

    // Sets the rope's rest length to `newLength` (at least one element of 0.001 units).
    // Ignored, with a warning, when the value is not a finite number or there is no rope.
    void ChangeLength(float newLength);
    // The length asked for last (the rest length once a ramped shortening has finished).
    float TargetLength() const { return _targetLength; }
    bool IsChanging() const { return _pending; }

    float MaxShortenSpeed() const { return _maxShortenSpeed; }
    void SetMaxShortenSpeed(float unitsPerSecond) { _maxShortenSpeed = unitsPerSecond; }
    float MaxLoadedShortenSpeed() const { return _maxLoadedShortenSpeed; }
    void SetMaxLoadedShortenSpeed(float unitsPerSecond) { _maxLoadedShortenSpeed = unitsPerSecond; }

    Rope* GetRope() const;

private:
    void Apply(Rope& rope);
    float _maxShortenSpeed = 6.0f;
    float _maxLoadedShortenSpeed = 1.0f;
    float Speed(const Rope& rope) const;
    float _targetLength = 0;
    float _allowance = -1;  // shortening still allowed in the current step; <0 = not yet set
    bool _pending = false;
};

}  // namespace Engine
