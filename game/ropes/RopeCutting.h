// What both rope cutters share: the 2D segment test and the cut of every rope below a cutter
// along a segment on the screen.
#pragma once

#include "engine/core/Math.h"

namespace Engine {
class Camera;
class SceneObject;
}  // namespace Engine

namespace CpiTemplate::Game::Scripts::RopeCutting {

// Whether segments AB and CD cross; r and s are the crossing's fractions along AB and CD (both
// -1 when the lines are parallel or the cut line passes exactly through A).
bool SegmentSegmentIntersection(Engine::Vec2 A, Engine::Vec2 B, Engine::Vec2 C, Engine::Vec2 D, float& r, float& s);
// Tears every element, of every rope among `root`'s descendants, whose particles projected by
// `camera` form a segment crossing lineStart-lineEnd (screen pixels). Returns the tears made.
int ScreenSpaceCut(const Engine::SceneObject& root, const Engine::Camera& camera, Engine::Vec2 lineStart,
                   Engine::Vec2 lineEnd);

}  // namespace CpiTemplate::Game::Scripts::RopeCutting
