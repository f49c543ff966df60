/*
 * Turns a requested rope length into edits of the rope's start piece. ChangeLength stores the
 * target and runs Apply at once; FixedUpdate refills the allowance and runs Apply again while a
 * change is pending. Both draw on the same allowance, so several requests within one step share
 * one step's limit.
 */
#include "engine/rope/RopeCursor.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/platform/Log.h"
#include "engine/rope/Rope.h"
#include "engine/time/Time.h"

TW_REGISTER_COMPONENT(Engine::RopeCursor);

namespace Engine {

void RopeCursor::Serialize(FieldVisitor& v) {
    v.Field("_maxShortenSpeed", _maxShortenSpeed);
    v.Field("_maxLoadedShortenSpeed", _maxLoadedShortenSpeed);
}

float RopeCursor::Speed(const Rope& rope) const {
    // Taking the smaller speed means a load can only slow the reeling, even if the loaded limit is
    // set higher.
    return rope.IsHoldingBodies() ? std::min(_maxShortenSpeed, _maxLoadedShortenSpeed) : _maxShortenSpeed;
}

Rope* RopeCursor::GetRope() const { return GetSceneObject().GetComponent<Rope>(); }

void RopeCursor::ChangeLength(float newLength) {
    if (!std::isfinite(newLength)) {
        Log::Warning("[RopeCursor] '" + Name() + "': ChangeLength ignored, the length is not a number");
        return;
    }
    Rope* rope = GetRope();
    if (!rope) {
        Log::Warning("[RopeCursor] '" + Name() + "': ChangeLength ignored, there is no Rope on this object");
        return;
    }
    _targetLength = std::max(newLength, 0.001f);
    if (!rope->IsBuilt()) {
        // Not simulated yet: the rope is built at this length when it is enabled.
        RopeTemplate t = rope->Template();
        t.length = _targetLength;
        rope->SetTemplate(t);
        _pending = false;
        return;
    }
    _pending = true;
    Apply(*rope);
}

void RopeCursor::FixedUpdate() {
    Rope* rope = GetRope();
    // Assigned rather than added, so unused allowance does not build up over idle steps.
    _allowance = (rope ? Speed(*rope) : _maxShortenSpeed) * Time::FixedDeltaTime();
    if (!_pending) return;
    if (rope && rope->IsBuilt()) Apply(*rope);
}

void RopeCursor::Apply(Rope& rope) {
    if (_allowance < 0) _allowance = Speed(rope) * Time::FixedDeltaTime();
    float current = rope.RestLength();
    float delta = _targetLength - current;
    // At speed 6 and a 0.02 s step, going from 10 to 9 cuts 0.12 first. A speed of zero or less
    // skips the cap.
    if (delta < 0 && Speed(rope) > 0) {
        float cut = std::min(-delta, _allowance);
        _allowance -= cut;
        delta = -cut;
    }
    if (delta != 0) {
        float pieceLength = 0;
        int k = rope.StartPieceElementCount();
        // SetStartPieceLength takes the piece's own length, so the change in RestLength() is added
        // to that sum.
        for (int i = 0; i < k; ++i) pieceLength += rope.Elements()[static_cast<std::size_t>(i)].restLength;
        rope.SetStartPieceLength(pieceLength + delta);
    }
    // Without start elements the ramp ends, even short of the target.
    _pending = std::fabs(_targetLength - rope.RestLength()) > 1e-5f && rope.StartPieceElementCount() > 0;
}

}  // namespace Engine
