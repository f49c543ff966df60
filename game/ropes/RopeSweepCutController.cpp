/*
 * Cuts ropes along a moving pointer, one short segment per frame. While cutting is on and button 0
 * is held, LateUpdate shifts the last sample into cutStartPosition, stores the new one in
 * cutNextPosition and cuts between them. SetEnableCutting only gates this and makes no cut itself;
 * switching input off clears the flag through the Toggled event.
 */
#include "game/ropes/RopeSweepCutController.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/platform/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "game/input/InputController.h"
#include "game/ropes/RopeCutting.h"

namespace CpiTemplate::Game::Scripts {

using ::Game::Scripts::Helpers::InputController;

TW_REGISTER_COMPONENT(CpiTemplate::Game::Scripts::RopeSweepCutController);

void RopeSweepCutController::Serialize(Engine::FieldVisitor& v) {
    v.Field("cam", cam);
    v.Field("trailRenderer", trailRenderer);
}

void RopeSweepCutController::Awake() {
    if (!cam) cam.Reset(Engine::Camera::Main());
    ShowTrail(false);
    _toggledToken = InputController::Toggled.Subscribe([this](bool on) {
        if (!on) SetEnableCutting(false);
    });
}

void RopeSweepCutController::OnDestroy() { InputController::Toggled.Unsubscribe(std::exchange(_toggledToken, 0)); }

Engine::Camera* RopeSweepCutController::Cam() {
    if (!cam) cam.Reset(Engine::Camera::Main());
    return cam.Get();
}

void RopeSweepCutController::ShowTrail(bool show) {
    if (auto* trail = trailRenderer.Get()) {
        trail->SetEmitting(show);
        trail->SetEnabled(show);
        // Drops the points drawn so far, so the next showing does not begin with the old path.
        if (!show) trail->Clear();
    }
}

void RopeSweepCutController::SetEnableCutting(bool value) {
    _enableCutting = value;
    // Switching on leaves the trail hidden; LateUpdate shows it once the button is held.
    if (!value) ShowTrail(false);
}

bool RopeSweepCutController::SegmentSegmentIntersection(Engine::Vec2 A, Engine::Vec2 B, Engine::Vec2 C,
                                                        Engine::Vec2 D, float& r, float& s) {
    return RopeCutting::SegmentSegmentIntersection(A, B, C, D, r, s);
}

int RopeSweepCutController::ScreenSpaceCut(Engine::Vec2 lineStart, Engine::Vec2 lineEnd) {
    Engine::Camera* camera = Cam();
    if (!camera) return 0;
    return RopeCutting::ScreenSpaceCut(GetSceneObject(), *camera, lineStart, lineEnd);
}

void RopeSweepCutController::LateUpdate() {
    if (!_enableCutting) return;
    Engine::Log::Info("True");
    Engine::Camera* camera = Cam();
    if (Engine::Input::GetMouseButton(0)) {
        Engine::Vec3 pointer = Engine::Input::MousePosition();
        // A new press starts a fresh path: the last gesture's end (or the screen origin) is not
        // somewhere the finger went.
        if (Engine::Input::GetMouseButtonDown(0)) cutNextPosition = pointer;
        // The old sample must be moved before it is overwritten. With a press at (100,100) and the
        // pointer at (130,100) a frame later, the first cut has no length and crosses nothing, and
        // the second runs 30 pixels.
        cutStartPosition = cutNextPosition;
        cutNextPosition = pointer;
        if (auto* trail = trailRenderer.Get(); trail && camera)
            trail->GetTransform().SetPosition(camera->ScreenToWorldPoint({pointer.x, pointer.y, TrailDepth}));
        ScreenSpaceCut({cutStartPosition.x, cutStartPosition.y}, {pointer.x, pointer.y});
        // Shown after the trail has been moved, so it does not start emitting from its last place.
        ShowTrail(true);
    }
    // Comes after the held branch, so the trail ends hidden if both apply in one frame.
    if (Engine::Input::GetMouseButtonUp(0)) ShowTrail(false);
}

}  // namespace CpiTemplate::Game::Scripts
