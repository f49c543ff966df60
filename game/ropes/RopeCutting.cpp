/*
 * Finds where rope elements cross a line drawn on the screen and tears them there. ScreenSpaceCut
 * projects each element to screen pixels and hands it to SegmentSegmentIntersection as AB, with
 * the cut line as CD. Neither keeps state between calls.
 */
#include "game/ropes/RopeCutting.h"

#include "engine/audio/Audio.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/rope/Rope.h"

namespace CpiTemplate::Game::Scripts::RopeCutting {

static bool NearZero(float v) { return Engine::Mathf::Approximately(v, 0.0f); }

bool SegmentSegmentIntersection(Engine::Vec2 A, Engine::Vec2 B, Engine::Vec2 C, Engine::Vec2 D, float& r, float& s) {
    // n is zero when A lies on the line CD. It is also zero when C equals D, so a tap without
    // movement crosses nothing.
    float n = (A.y - C.y) * (D.x - C.x) - (A.x - C.x) * (D.y - C.y);
    if (NearZero(n)) {
        r = s = -1;
        return false;
    }
    float d = (B.x - A.x) * (D.y - C.y) - (B.y - A.y) * (D.x - C.x);
    if (NearZero(d)) {
        r = s = -1;
        return false;
    }
    // For A (0,0), B (10,0), C (4,-5), D (4,5), n is 40 and d is 100, so r is 0.4 and s is 0.5: a
    // crossing at (4,0).
    r = n / d;
    s = ((B.x - A.x) * (A.y - C.y) - (B.y - A.y) * (A.x - C.x)) / d;
    return r >= 0 && r <= 1 && s >= 0 && s <= 1;
}

int ScreenSpaceCut(const Engine::SceneObject& root, const Engine::Camera& camera, Engine::Vec2 lineStart,
                   Engine::Vec2 lineEnd) {
    int tears = 0;
    for (Engine::Rope* rope : root.GetComponentsInChildren<Engine::Rope>()) {
        bool cut = false;
        for (int i = 0; i < rope->ElementCount(); ++i) {
            Engine::Vec3 w1, w2;
            if (!rope->ElementPositions(i, w1, w2)) continue;
            Engine::Vec3 s1 = camera.WorldToScreenPoint(w1), s2 = camera.WorldToScreenPoint(w2);
            float r = 0, s = 0;
            if (SegmentSegmentIntersection({s1.x, s1.y}, {s2.x, s2.y}, lineStart, lineEnd, r, s)) {
                if (rope->Tear(i)) ++tears;
                cut = true;
            }
        }
        // Done once per crossed rope, after all its elements have been tested.
        if (cut) rope->RebuildConstraintsFromElements();
    }
    if (tears > 0) Engine::Audio::PlayOneShot("Sounds/Cut");
    return tears;
}

}  // namespace CpiTemplate::Game::Scripts::RopeCutting
