/*
 * Cuts ropes with one straight swipe and shows the line while it is being drawn.
 * RopePointerSelector's start and end events drive SetEnableCutting: switching on stores the
 * pointer position, switching off cuts from there to the current pointer. LateUpdate only draws,
 * reading the stored start and the flag. Switching input off takes the same path as a release, so
 * it cuts too.
 */
#include "game/ropes/RopeLineCutController.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "game/input/InputController.h"
#include "game/ropes/RopeCutting.h"
#include "game/ropes/RopePointerSelector.h"

namespace CpiTemplate::Game::Scripts {

using ::Game::Scripts::Helpers::InputController;

TW_REGISTER_COMPONENT(CpiTemplate::Game::Scripts::RopeLineCutController);

void RopeLineCutController::Serialize(Engine::FieldVisitor& v) {
    v.Field("cam", cam);
    v.Field("lineRenderer", lineRenderer);
}

void RopeLineCutController::Awake() {
    if (auto* line = lineRenderer.Get()) line->SetEnabled(false);
    _enableCutting = false;
    if (!cam) cam.Reset(Engine::Camera::Main());
    // Held from Awake to OnDestroy, unlike the start and end subscriptions, so switching input off
    // ends a running gesture even while this component is disabled.
    _toggledToken = InputController::Toggled.Subscribe([this](bool on) {
        if (!on) SetEnableCutting(false);
    });
}

void RopeLineCutController::OnEnable() {
    _startToken = RopePointerSelector::OnCuttingStart.Subscribe([this] { SetEnableCutting(true); });
    _endToken = RopePointerSelector::OnCuttingEnd.Subscribe([this] { SetEnableCutting(false); });
}

void RopeLineCutController::OnDisable() {
    RopePointerSelector::OnCuttingStart.Unsubscribe(std::exchange(_startToken, 0));
    RopePointerSelector::OnCuttingEnd.Unsubscribe(std::exchange(_endToken, 0));
}

void RopeLineCutController::OnDestroy() {
    InputController::Toggled.Unsubscribe(std::exchange(_toggledToken, 0));
    // The line's whole scene object goes with the controller, not just the renderer on it.
    if (auto* line = lineRenderer.Get()) Engine::World::Destroy(&line->GetSceneObject());
}

Engine::Camera* RopeLineCutController::Cam() {
    // Looks again whenever the reference is empty, so a main camera that appears after Awake is
    // still found.
    if (!cam) cam.Reset(Engine::Camera::Main());
    return cam.Get();
}

void RopeLineCutController::SetEnableCutting(bool value) {
    // Drops repeated calls: a second true would move the start point, and a second false would cut
    // again from the old start.
    if (value == _enableCutting) return;
    Engine::Vec3 pointer = Engine::Input::MousePosition();
    if (value) {
        cutStartPosition = pointer;
        if (auto* line = lineRenderer.Get()) line->SetEnabled(true);
    } else {
        ScreenSpaceCut({cutStartPosition.x, cutStartPosition.y}, {pointer.x, pointer.y});
        if (auto* line = lineRenderer.Get()) line->SetEnabled(false);
    }
    _enableCutting = value;
}

bool RopeLineCutController::SegmentSegmentIntersection(Engine::Vec2 A, Engine::Vec2 B, Engine::Vec2 C,
                                                       Engine::Vec2 D, float& r, float& s) {
    return RopeCutting::SegmentSegmentIntersection(A, B, C, D, r, s);
}

int RopeLineCutController::ScreenSpaceCut(Engine::Vec2 lineStart, Engine::Vec2 lineEnd) {
    Engine::Camera* camera = Cam();
    if (!camera) return 0;
    return RopeCutting::ScreenSpaceCut(GetSceneObject(), *camera, lineStart, lineEnd);
}

void RopeLineCutController::LateUpdate() {
    Engine::Camera* camera = Cam();
    Engine::LineRenderer* line = lineRenderer.Get();
    if (!camera || !line) return;
    if (!_enableCutting) {
        line->SetEnabled(false);
        return;
    }
    Engine::Vec3 pointer = Engine::Input::MousePosition();
    line->SetUseWorldSpace(true);
    line->SetPositionCount(2);
    // Converted anew each frame, so the line keeps to the same screen points if the camera moves.
    // Both ends share one depth.
    line->SetPosition(0, camera->ScreenToWorldPoint({cutStartPosition.x, cutStartPosition.y, LineDepth}));
    line->SetPosition(1, camera->ScreenToWorldPoint({pointer.x, pointer.y, LineDepth}));
}

}  // namespace CpiTemplate::Game::Scripts
