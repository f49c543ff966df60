// EventSystem: turns raw pointer input (press, move, release per pointer id, in screen pixels
// with y up) into UI events on the topmost raycast target: enter and exit as the hovered object
// changes; down to the nearest handler from the hit object up; a click when the release falls
// on the object that took the press; begin-drag once the pointer has moved past the drag
// threshold from where the press began, then drag on each move and end-drag (and drop on the
// object under the pointer) at the release. Inactive objects and disabled components get
// nothing. All input (SDL, scripted) reaches the UI through ProcessPointer.
#pragma once

#include <map>
#include <vector>

#include "engine/core/Event.h"
#include "engine/ui/EventHandlers.h"

namespace Engine {

enum class PointerPhase { Down, Move, Up, Cancel };

struct PointerInput {
    int pointerId = -1;  // -1 the mouse, else a finger
    PointerPhase phase = PointerPhase::Move;
    Vec2 position;       // logical screen pixels, origin bottom-left, y up
    PointerButton button = PointerButton::Left;
};

class EventSystem {
public:
    static EventSystem& Current();

    // Distance in screen pixels a press must travel before a drag begins.
    float PixelDragThreshold() const { return _dragThreshold; }
    void SetPixelDragThreshold(float px) { _dragThreshold = px; }
    // While off, input is dropped (nothing is pressed or hovered).
    bool Enabled() const { return _enabled; }
    void SetEnabled(bool enabled);

    void ProcessPointer(const PointerInput& input);

    // Whether a pointer (any when -1 and the mouse is not hovering) is over a UI raycast target.
    bool IsPointerOverGameObject(int pointerId = -1) const;
    bool IsPressed(int pointerId) const;
    // The pointer's current event record (null when the pointer is unknown).
    const PointerEventData* PointerData(int pointerId) const;

    // Forgets every pointer (a pressed object gets no release).
    void Reset();

    // Raised after each processed input, for tools and tests.
    Event<const PointerInput&>& Processed() { return _processed; }

private:
    struct PointerState {
        PointerEventData data;
        bool pressed = false;
    };
    void HandleEnterExit(PointerEventData& e, SceneObject* newEnter);
    // `over` is re-read after every handler: a handler may destroy what is under the pointer.
    void Press(PointerState& p, const ObjectRef<SceneObject>& over);
    void Release(PointerState& p, const ObjectRef<SceneObject>& over);
    void Drag(PointerState& p);

    std::map<int, PointerState> _pointers;
    float _dragThreshold = 10;
    bool _enabled = true;
    Event<const PointerInput&> _processed;
};

// Sends one event to the handlers of one object / finds the nearest object that handles it.
namespace ExecuteEvents {
template <typename H>
bool CanHandle(SceneObject& obj);
template <typename H>
SceneObject* GetEventHandler(SceneObject* start);
template <typename H, typename F>
bool Execute(SceneObject* target, F&& call);
// Execute on the nearest object from `start` up that handles H; returns that object.
template <typename H, typename F>
SceneObject* ExecuteHierarchy(SceneObject* start, F&& call);
}  // namespace ExecuteEvents

}  // namespace Engine

#include "engine/core/SceneObject.h"

namespace Engine::ExecuteEvents {

template <typename H>
bool CanHandle(SceneObject& obj) {
    if (!obj.ActiveInHierarchy() || obj.IsDestroying()) return false;
    for (auto& c : obj.Components())
        if (c->IsActiveAndEnabled() && dynamic_cast<H*>(c.get())) return true;
    return false;
}

template <typename H>
SceneObject* GetEventHandler(SceneObject* start) {
    for (Transform* t = start ? &start->GetTransform() : nullptr; t; t = t->Parent())
        if (CanHandle<H>(t->GetSceneObject())) return &t->GetSceneObject();
    return nullptr;
}

template <typename H, typename F>
bool Execute(SceneObject* target, F&& call) {
    if (!target || !target->ActiveInHierarchy() || target->IsDestroying()) return false;
    std::vector<ObjectRef<Component>> handlers;
    for (auto& c : target->Components())
        if (dynamic_cast<H*>(c.get())) handlers.emplace_back(c.get());
    bool any = false;
    for (auto& ref : handlers) {
        Component* c = ref.Get();
        // Checked at call time: an earlier handler may have switched this one off.
        if (!c || !c->IsActiveAndEnabled()) continue;
        call(*dynamic_cast<H*>(c));
        any = true;
    }
    return any;
}

template <typename H, typename F>
SceneObject* ExecuteHierarchy(SceneObject* start, F&& call) {
    ObjectRef<SceneObject> target(GetEventHandler<H>(start));
    if (target) Execute<H>(target.Get(), call);
    return target.Get();  // none if a handler destroyed it
}

}  // namespace Engine::ExecuteEvents
