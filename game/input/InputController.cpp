/*
 * Pointer callbacks enter here and leave as static events, gated by the active flag that Toggle
 * sets. A begin-drag starts a waiting coroutine, and DragStep ends that wait by setting the
 * joystick flag once the pointer has travelled far enough. The coroutine's callback then announces
 * the drag, or keeps it for later if input is off. Releasing the pointer or toggling input stops a
 * wait still pending.
 */
#include "game/input/InputController.h"

#include <cmath>

#include "engine/assets/AssetDatabase.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "foundation/CoroutineController.h"

namespace Game::Scripts::Helpers {

using ZorbetCoroutine::CoroutineController;

InputController::InputController() = default;

// The coroutine can outlast this object, so its watches must report it dead before the members go.
InputController::~InputController() { _alive.End(); }

void InputController::Serialize(Engine::FieldVisitor& v) {
    Engine::EnumField(v, "InputType", InputType, InputTypeNames());
    v.Field("_raycastCatcher", _raycastCatcher);
    v.Field("_multiTouchEnabled", _multiTouchEnabled);
}

void InputController::OnAwake() { Engine::Input::SetMultiTouchEnabled(_multiTouchEnabled); }

void InputController::Start() {
    _joystickEnabled = false;
    _idle = false;
    _halfScreen = {static_cast<float>(Engine::Screen::Width()) * 0.5f,
                   static_cast<float>(Engine::Screen::Height()) * 0.5f};
}

// The camera is looked up on first use and again whenever the kept reference has become empty.
Engine::Camera* InputController::MainCamera() {
    if (!_mainCamera) _mainCamera.Reset(Engine::Camera::Main());
    return _mainCamera.Get();
}

void InputController::OnPointerDown(Engine::PointerEventData& e) {
    if (_active) PointerDown.Raise(e.PressPosition());
    // The pressed state is tracked even with input off, and is set before the event so that
    // listeners read the new value.
    IsPressed = true;
    Pressed.Raise(true);
}

void InputController::OnPointerUp(Engine::PointerEventData& /*e*/) {
    if (_active) PointerUp.Raise();
    // A release before the threshold cancels the wait, so a mere tap does not announce a drag.
    StopJoystickWait();
    IsPressed = false;
    Pressed.Raise(false);
    _cachedEvent.reset();
}

namespace {

// The predicate is taken by value, so the coroutine's frame owns it for the whole wait.
Engine::Routine WaitUntilHolds(std::function<bool()> predicate) { co_yield Engine::WaitUntil(std::move(predicate)); }

}  // namespace

Engine::Routine InputController::WaitForJoystick() {
    Engine::Liveness::Watch alive = _alive;
    // Liveness is tested first: once the controller is gone, the short circuit avoids reading its
    // member and lets the wait finish.
    return WaitUntilHolds([this, alive] {
        return !alive.Alive() || _joystickEnabled;
    });
}

void InputController::OnBeginDrag(Engine::PointerEventData& e) {
    _dragStart = e.Position();
    // The callback runs after this call has returned, so it captures a copy of the event, not the
    // reference.
    Engine::PointerEventData begin = e;
    Engine::Liveness::Watch alive = _alive;
    CoroutineController::StartCoroutine(WaitForJoystick(), WaitJoystickCoroutineKey, true,
                                        [this, alive, begin](bool isStopped) {
                                            // A stopped wait announces nothing, and a dead
                                            // controller must not be touched.
                                            if (isStopped || !alive.Alive()) return;
                                            _idle = false;
                                            if (_active) {
                                                DragBegin.Raise({begin.PressPosition().x, begin.PressPosition().y, 0});
                                                _lastBeginEvent = begin;
                                            } else {
                                                _cachedEvent = begin;
                                            }
                                        });
}

void InputController::OnDrag(Engine::PointerEventData& e) {
    // The kept drag begin follows its pointer, as the event system's own record does.
    if (_lastBeginEvent && _lastBeginEvent->PointerId() == e.PointerId()) _lastBeginEvent = e;
    DragStep(e);
}

void InputController::DragStep(const Engine::PointerEventData& e) {
    if (!_joystickEnabled) {
        // At 400 dpi the threshold is 400 x 0.005 = 2 pixels; a distance of exactly 2 does not
        // pass. Once passed, the flag holds until the drag ends or input is toggled, even if the
        // pointer moves back.
        float threshold = Engine::Screen::Dpi() * InitialInputTreshold;
        if ((e.Position() - e.PressPosition()).Length() > threshold) _joystickEnabled = true;
    }
    if (InputType == InputType::ScaledScreenSpace) {
        Engine::Vec2 d = InputDirection(e);
        ScaledDragging.Raise({d.x, d.y, 0});
        return;
    }
    if (InputType != InputType::LocalJoystick || _joystickEnabled) {
        Engine::Vec2 d = InputDirection(e);
        float yaw = 0;
        if (Engine::Camera* cam = MainCamera()) yaw = cam->GetTransform().EulerAngles().y;
        // The screen direction is laid on the ground plane, y becoming z, and turned by the
        // camera's yaw alone, so its pitch does not tilt the movement. At yaw 0, (0, 10) becomes
        // (0, 0, 10).
        Engine::Vec3 w = Engine::Quat::AngleAxis(yaw, Engine::Vec3::Up()) * Engine::Vec3{d.x, 0, d.y};
        if (_active) {
            // A begin still owed to listeners is raised before this step's dragging events, then
            // cleared so that it comes once.
            if (_cachedEvent) {
                DragBegin.Raise({e.PressPosition().x, e.PressPosition().y, 0});
                _cachedEvent.reset();
            }
            Dragging.Raise(e.Position(), e.Delta());
            DragInProgress.Raise(w, {d.x, d.y, 0});
        }
    }
}

// On a 1000 x 2000 screen, with a press at (700, 900) and the pointer now at (750, 1000),
// LocalJoystick gives (50, 100), ScreenSpace gives (250, 0) from the centre measured in Start, and
// ScaledScreenSpace gives (0.75, 0.5).
Engine::Vec2 InputController::InputDirection(const Engine::PointerEventData& e) const {
    switch (InputType) {
        case InputType::LocalJoystick:
            return e.Position() - e.PressPosition();
        case InputType::ScreenSpace:
            return e.Position() - _halfScreen;
        case InputType::ScaledScreenSpace:
            return {e.Position().x / static_cast<float>(Engine::Screen::Width()),
                    e.Position().y / static_cast<float>(Engine::Screen::Height())};
    }
    return e.Position();
}

void InputController::OnEndDrag(Engine::PointerEventData& e) {
    // The next drag has to pass the threshold anew.
    _joystickEnabled = false;
    _idle = true;
    if (_active)
        DragEnd.Raise(e);
    else
        _cachedEvent.reset();
}

void InputController::StopJoystickWait() {
    if (CoroutineController::IsCoroutineRunning(WaitJoystickCoroutineKey))
        CoroutineController::StopCoroutine(WaitJoystickCoroutineKey);
}

// Switching on during a press resumes the drag: the last known event is replayed, then an empty
// event is stored as a marker. DragStep tests only its presence and takes the press point from its
// own argument, so the next step that raises dragging raises DragBegin first.
void InputController::Toggle(bool on) {
    _joystickEnabled = false;
    _active = on;
    if (Engine::Image* catcher = _raycastCatcher.Get()) catcher->GetSceneObject().SetActive(on);
    if (on && IsPressed) {
        if (_lastBeginEvent) DragStep(*_lastBeginEvent);
        _cachedEvent = Engine::PointerEventData{};
    }
    StopJoystickWait();
    // Raised last, so listeners find the new state complete.
    Toggled.Raise(on);
}

void InputController::Reset() {
    IsPressed = false;
    Pressed.Raise(false);
    Toggle(false);
}

TW_REGISTER_COMPONENT(Game::Scripts::Helpers::InputController);

}  // namespace Game::Scripts::Helpers
