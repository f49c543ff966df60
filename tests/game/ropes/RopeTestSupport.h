// Fixture of the rope tests: a clean world on the manual clock with the main camera, the input
// surface, and a small level: anchors made from the anchor template, the input wall, the rope
// solver with its generator and line cutter, and the pointer selector. Gestures are scripted
// pointer input in screen pixels, aimed at world points through the camera.
#pragma once

#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/physics/LayerMask.h"
#include "engine/platform/Log.h"
#include "game/ropes/RopeBehaviour.h"
#include "game/ropes/RopeGenerator.h"
#include "game/ropes/RopeLineCutController.h"
#include "game/ropes/RopePointBehaviour.h"
#include "game/ropes/RopePointerSelector.h"
#include "tests/support/EngineTest.h"

namespace RopeTests {

inline constexpr int AnchorLayer = 8;
inline constexpr int InputWallLayer = 9;

class RopeTest : public TestSupport::EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The level with a rope budget and anchors at these world points (z = 0).
    void MakeLevel(int budget, const std::vector<Engine::Vec2>& anchors);
    Engine::SceneObject* Level() const { return _level; }
    CpiTemplate::Game::Scripts::RopePointBehaviour* Anchor(int i) const { return _anchors.at(static_cast<std::size_t>(i)); }
    CpiTemplate::Game::Scripts::RopeGenerator* Generator() const;
    CpiTemplate::Game::Scripts::RopePointerSelector* Selector() const;
    CpiTemplate::Game::Scripts::RopeLineCutController* Cutter() const;
    Engine::SceneObject* Solver() const;
    void InputOn();

    // Screen pixels of a world point.
    static Engine::Vec2 Screen(Engine::Vec2 world);
    // Press at `from`, move in `steps` frames to each point in turn, release (all world points).
    void Gesture(Engine::Vec2 from, const std::vector<Engine::Vec2>& through, int steps = 6, bool release = true);
    // Runs frames until the scripted input is used up, plus `extra`.
    void Play(int extra = 2);
    // A rope tied from anchor a to anchor b by a drag.
    void Tie(int a, int b);

    std::vector<CpiTemplate::Game::Scripts::RopeBehaviour*> LivingRopes() const;
    // A rope placed by hand under the solver between two world points, `slack` times their distance long.
    Engine::Rope* PlaceRope(Engine::Vec2 from, Engine::Vec2 to, float slack = 1.0f);

    Engine::LogCapture log;

private:
    Engine::SceneObject* _level = nullptr;
    std::vector<CpiTemplate::Game::Scripts::RopePointBehaviour*> _anchors;
};

}  // namespace RopeTests
