// PointerEventData: the record of one pointer event as the UI event system hands it to the
// handlers (EventHandlers.h), and what the raycast under the pointer found. Positions are in
// logical screen pixels with the origin at the bottom-left corner and y pointing up.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace Engine {

class SceneObject;

enum class PointerButton { Left = 0, Right = 1, Middle = 2 };

// What the raycast under the pointer found.
struct RaycastResult {
    ObjectRef<SceneObject> object;  // the graphic's object; none when nothing was hit
    Vec2 screenPosition;
    int sortingOrder = 0;  // effective sorting order of the canvas that holds it
    int depth = 0;         // draw index; higher is drawn later (on top)
    bool IsValid() const { return static_cast<bool>(object); }
};

class PointerEventData {
public:
    PointerEventData() = default;

    // -1 for the mouse, the finger index for touches.
    int PointerId() const { return _pointerId; }
    void SetPointerId(int id) { _pointerId = id; }
    PointerButton Button() const { return _button; }
    void SetButton(PointerButton b) { _button = b; }

    // Current position, position when the press began, movement since the last event.
    Vec2 Position() const { return _position; }
    void SetPosition(Vec2 p) { _position = p; }
    Vec2 PressPosition() const { return _pressPosition; }
    void SetPressPosition(Vec2 p) { _pressPosition = p; }
    Vec2 Delta() const { return _delta; }
    void SetDelta(Vec2 d) { _delta = d; }

    // Objects involved in the current gesture (none when absent or destroyed).
    SceneObject* PointerEnter() const { return _pointerEnter.Get(); }
    void SetPointerEnter(SceneObject* o) { _pointerEnter.Reset(o); }
    SceneObject* PointerPress() const { return _pointerPress.Get(); }
    void SetPointerPress(SceneObject* o) { _pointerPress.Reset(o); }
    SceneObject* RawPointerPress() const { return _rawPointerPress.Get(); }
    void SetRawPointerPress(SceneObject* o) { _rawPointerPress.Reset(o); }
    SceneObject* PointerDrag() const { return _pointerDrag.Get(); }
    void SetPointerDrag(SceneObject* o) { _pointerDrag.Reset(o); }
    const RaycastResult& PointerCurrentRaycast() const { return _currentRaycast; }
    void SetPointerCurrentRaycast(RaycastResult r) { _currentRaycast = std::move(r); }
    const RaycastResult& PointerPressRaycast() const { return _pressRaycast; }
    void SetPointerPressRaycast(RaycastResult r) { _pressRaycast = std::move(r); }

    bool Dragging() const { return _dragging; }
    void SetDragging(bool d) { _dragging = d; }
    bool EligibleForClick() const { return _eligibleForClick; }
    void SetEligibleForClick(bool e) { _eligibleForClick = e; }
    bool UseDragThreshold() const { return _useDragThreshold; }
    void SetUseDragThreshold(bool u) { _useDragThreshold = u; }
    int ClickCount() const { return _clickCount; }
    void SetClickCount(int c) { _clickCount = c; }
    // Unscaled time of the last press, seconds.
    double ClickTime() const { return _clickTime; }
    void SetClickTime(double t) { _clickTime = t; }

    // A handler may mark the event used; the event system does not look at it.
    bool Used() const { return _used; }
    void Use() { _used = true; }
    void Reset() { _used = false; }

private:
    int _pointerId = -1;
    PointerButton _button = PointerButton::Left;
    Vec2 _position{}, _pressPosition{}, _delta{};
    ObjectRef<SceneObject> _pointerEnter, _pointerPress, _rawPointerPress, _pointerDrag;
    RaycastResult _currentRaycast, _pressRaycast;
    bool _dragging = false;
    bool _eligibleForClick = false;
    bool _useDragThreshold = true;
    int _clickCount = 0;
    double _clickTime = -1e9;
    bool _used = false;
};

}  // namespace Engine
