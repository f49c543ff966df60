// InputController: turns the pointer events of one full-screen, invisible UI surface into the
// game's input events (pointer down, drag begin, dragging, drag end, pointer up, pressed state)
// and switches all of it on and off. The controller sits on the surface's object or on one of
// its parents; the surface (_raycastCatcher) is active exactly while input is on, so with input
// off no pointer callback arrives at all.
//
// A drag is announced (DragBegin) only once the pointer has moved past a small start threshold
// (Screen::Dpi() x InitialInputTreshold pixels from its press point), at least one frame after the event
// system's begin-drag. With LocalJoystick nothing is raised before that; with ScreenSpace drag
// steps are raised at once; ScaledScreenSpace only raises ScaledDragging.
#pragma once

#include <optional>
#include <string>

#include "engine/core/Liveness.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/time/Routine.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Image.h"
#include "foundation/SingletonBehaviour.h"
#include "foundation/ZorLog.h"
#include "game/input/InputType.h"

namespace Engine {
class Camera;
}

namespace Game::Scripts::Helpers {

class InputController : public ZorbetUtils::SingletonBehaviour<InputController>,
                        public Engine::IPointerDownHandler,
                        public Engine::IPointerUpHandler,
                        public Engine::IBeginDragHandler,
                        public Engine::IDragHandler,
                        public Engine::IEndDragHandler {
public:
    InputController();
    ~InputController() override;

    std::string TypeName() const override { return "InputController"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void Start() override;

    // Static events.
    static inline Engine::Event<bool> Toggled;
    static inline Engine::Event<bool> Pressed;
    static inline Engine::Event<Engine::Vec2> PointerDown;
    static inline Engine::Event<Engine::Vec3> DragBegin;
    static inline Engine::Event<Engine::Vec2, Engine::Vec2> Dragging;
    static inline Engine::Event<Engine::Vec3> ScaledDragging;
    static inline Engine::Event<Engine::Vec3, Engine::Vec3> DragInProgress;
    static inline Engine::Event<const Engine::PointerEventData&> DragEnd;
    static inline Engine::Event<> PointerUp;

    // True from pointer down to pointer up.
    static inline bool IsPressed = false;

    static constexpr const char* WaitJoystickCoroutineKey = "WaitForJoystick";
    // Fraction of the screen's dpi a drag must travel before it counts (spelled so).
    static constexpr float InitialInputTreshold = 0.005f;

    Game::Scripts::Helpers::InputType InputType = InputType::LocalJoystick;

    // Switches input on or off; always raises Toggled.
    void Toggle(bool on);
    // Lets go of the press (Pressed(false)) and switches input off.
    void Reset();

    bool Idle() const { return _idle; }
    bool Active() const { return _active; }
    Engine::Camera* MainCamera();
    Engine::Image* RaycastCatcher() const { return _raycastCatcher.Get(); }

    // Pointer callbacks of the surface.
    void OnPointerDown(Engine::PointerEventData& e) override;
    void OnPointerUp(Engine::PointerEventData& e) override;
    void OnBeginDrag(Engine::PointerEventData& e) override;
    void OnDrag(Engine::PointerEventData& e) override;
    void OnEndDrag(Engine::PointerEventData& e) override;

    // The input direction of a pointer event for the current InputType.
    Engine::Vec2 InputDirection(const Engine::PointerEventData& e) const;

protected:
    void OnAwake() override;

private:
    void DragStep(const Engine::PointerEventData& e);
    void StopJoystickWait();
    Engine::Routine WaitForJoystick();

    Engine::ObjectRef<Engine::Image> _raycastCatcher;
    bool _multiTouchEnabled = false;
    Engine::ObjectRef<Engine::Camera> _mainCamera;
    bool _active = true;
    Engine::Vec2 _dragStart{};
    Engine::Vec2 _halfScreen{};
    bool _joystickEnabled = false;
    bool _idle = false;
    std::optional<Engine::PointerEventData> _cachedEvent;
    std::optional<Engine::PointerEventData> _lastBeginEvent;
    ZorbetLog::ZorLog _log{"InputController", ZorbetLog::DebugLevels::Info};
    // Ends a pending threshold wait that belongs to this controller when it goes away.
    Engine::Liveness _alive;
};

}  // namespace Game::Scripts::Helpers
