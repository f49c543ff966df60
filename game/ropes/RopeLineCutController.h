// RopeLineCutController: the cut gesture. A press off the anchors starts it and its release ends
// it (or switching input off, at the level's release); at the end every rope below this object
// is cut along the straight screen segment from the press point to the pointer. Meanwhile a
// dashed line is drawn from the start point to the finger.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"

#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"

namespace CpiTemplate::Game::Scripts {

class RopeLineCutController final : public Engine::Component {
public:
    static constexpr float LineDepth = 0.5f;

    std::string TypeName() const override { return "RopeLineCutController"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void LateUpdate() override;

    bool EnableCutting() const { return _enableCutting; }
    void SetEnableCutting(bool value);

    static bool SegmentSegmentIntersection(Engine::Vec2 A, Engine::Vec2 B, Engine::Vec2 C, Engine::Vec2 D, float& r,
                                           float& s);
    // Cuts every rope below this object crossed by the screen segment; returns the tears made.
    int ScreenSpaceCut(Engine::Vec2 lineStart, Engine::Vec2 lineEnd);

    Engine::LineRenderer* Line() const { return lineRenderer.Get(); }

private:
    Engine::Camera* Cam();

    Engine::ObjectRef<Engine::Camera> cam;
    bool _enableCutting = false;
    Engine::ObjectRef<Engine::LineRenderer> lineRenderer;
    Engine::Vec3 cutStartPosition;
    Engine::EventToken _toggledToken = 0, _startToken = 0, _endToken = 0;
};

}  // namespace CpiTemplate::Game::Scripts
