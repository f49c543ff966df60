// RopeSweepCutController: a second cutter that cuts continuously along the finger's path while
// it is switched on (the game never switches it on). Each held frame cuts along the segment from
// the previous sampled pointer position to the current one and moves a trail under the finger;
// the frame of the press starts a fresh path at the press point.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"

#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"

namespace CpiTemplate::Game::Scripts {

class RopeSweepCutController final : public Engine::Component {
public:
    static constexpr float TrailDepth = 0.5f;

    std::string TypeName() const override { return "RopeSweepCutController"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void Awake() override;
    void OnDestroy() override;
    void LateUpdate() override;

    bool EnableCutting() const { return _enableCutting; }
    void SetEnableCutting(bool value);

    static bool SegmentSegmentIntersection(Engine::Vec2 A, Engine::Vec2 B, Engine::Vec2 C, Engine::Vec2 D, float& r,
                                           float& s);
    int ScreenSpaceCut(Engine::Vec2 lineStart, Engine::Vec2 lineEnd);

private:
    Engine::Camera* Cam();
    void ShowTrail(bool show);

    Engine::ObjectRef<Engine::Camera> cam;
    bool _enableCutting = false;
    Engine::ObjectRef<Engine::TrailRenderer> trailRenderer;
    Engine::Vec3 cutStartPosition;
    Engine::Vec3 cutNextPosition;
    Engine::EventToken _toggledToken = 0;
};

}  // namespace CpiTemplate::Game::Scripts
