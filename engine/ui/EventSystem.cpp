/*
 * Keeps one record per pointer id and turns each input into handler calls. ProcessPointer updates
 * the record and raycasts, then hands over to Press, Drag or Release, with HandleEnterExit
 * tracking the hovered object. The record carries the pressed and dragged objects from one input
 * to the next, so the order in which its fields are set and cleared matters. Handlers can destroy
 * objects or change state, so targets are held as ObjectRef and read again between calls.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/core/World.h"
#include "engine/time/Time.h"
#include "engine/ui/UiRenderer.h"

namespace Engine {

using namespace ExecuteEvents;

EventSystem& EventSystem::Current() {
    static EventSystem* instance = [] {
        auto* es = new EventSystem();
        // Objects of a reset world are gone: forget the gestures that referred to them.
        static Subscription sub = World::Resetting().Listen([es] {
            es->Reset();
            es->_dragThreshold = 10;
            es->_enabled = true;
        });
        return es;
    }();
    return *instance;
}

void EventSystem::SetEnabled(bool enabled) {
    _enabled = enabled;
    // Records are dropped without up, exit or end-drag events.
    if (!enabled) Reset();
}

void EventSystem::Reset() { _pointers.clear(); }

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    auto it = _pointers.find(pointerId);
    // A pointer with a record answers for itself, even with false. The scan over all pointers runs
    // only when -1 has no record, for instance when only fingers have been used.
    if (it != _pointers.end()) return it->second.data.PointerCurrentRaycast().IsValid();
    if (pointerId == -1)
        return std::any_of(_pointers.begin(), _pointers.end(),
                           [](auto& kv) { return kv.second.data.PointerCurrentRaycast().IsValid(); });
    return false;
}

bool EventSystem::IsPressed(int pointerId) const {
    auto it = _pointers.find(pointerId);
    return it != _pointers.end() && it->second.pressed;
}

const PointerEventData* EventSystem::PointerData(int pointerId) const {
    auto it = _pointers.find(pointerId);
    return it == _pointers.end() ? nullptr : &it->second.data;
}

void EventSystem::HandleEnterExit(PointerEventData& e, SceneObject* newEnter) {
    SceneObject* old = e.PointerEnter();
    if (old == newEnter) return;
    // The nearest object that holds both; neither it nor its parents see a change.
    Transform* common = nullptr;
    // Moving between two children of one panel makes the panel the common parent, so it gets
    // neither exit nor enter. If one object is null, common stays null and the walk below goes up
    // to the root.
    if (old && newEnter) {
        for (Transform* a = &old->GetTransform(); a && !common; a = a->Parent())
            for (Transform* b = &newEnter->GetTransform(); b; b = b->Parent())
                if (a == b) {
                    common = a;
                    break;
                }
    }
    if (old) {
        // The chain is collected before any handler runs, since a handler may destroy or reparent
        // objects on the way up.
        std::vector<ObjectRef<SceneObject>> chain;
        for (Transform* t = &old->GetTransform(); t && t != common; t = t->Parent())
            chain.emplace_back(&t->GetSceneObject());
        for (auto& o : chain) Execute<IPointerExitHandler>(o.Get(), [&](IPointerExitHandler& h) { h.OnPointerExit(e); });
    }
    // Set between the two rounds: exit handlers still see the old object in the record, enter
    // handlers the new one.
    e.SetPointerEnter(newEnter);
    if (newEnter) {
        std::vector<ObjectRef<SceneObject>> chain;
        for (Transform* t = &newEnter->GetTransform(); t && t != common; t = t->Parent())
            chain.emplace_back(&t->GetSceneObject());
        for (auto& o : chain)
            Execute<IPointerEnterHandler>(o.Get(), [&](IPointerEnterHandler& h) { h.OnPointerEnter(e); });
    }
}

void EventSystem::Press(PointerState& p, const ObjectRef<SceneObject>& over) {
    PointerEventData& e = p.data;
    e.SetEligibleForClick(true);
    e.SetDelta({});
    e.SetDragging(false);
    e.SetUseDragThreshold(true);
    e.SetPressPosition(e.Position());
    e.SetPointerPressRaycast(e.PointerCurrentRaycast());
    e.Reset();
    // A finger may press without a move before it, so hover is brought up to date before the down
    // event.
    HandleEnterExit(e, over.Get());

    SceneObject* pressed = ExecuteHierarchy<IPointerDownHandler>(over.Get(), [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
    // An object that handles clicks but not down events can still become the pressed object, which
    // Release needs for a click.
    if (!pressed) pressed = GetEventHandler<IPointerClickHandler>(over.Get());
    double now = Time::UnscaledTime();
    if (pressed && pressed == e.PointerPress() && now - e.ClickTime() < 0.3) e.SetClickCount(e.ClickCount() + 1);
    else e.SetClickCount(1);
    e.SetClickTime(now);
    e.SetPointerPress(pressed);
    e.SetRawPointerPress(over.Get());
    // Looked up separately from the pressed object, so a button inside a draggable parent can take
    // the press while the parent takes the drag.
    SceneObject* drag = GetEventHandler<IDragHandler>(over.Get());
    e.SetPointerDrag(drag);
    // Runs after the threshold was switched back on above, so a handler's choice to switch it off
    // lasts for this gesture.
    if (drag)
        Execute<IInitializePotentialDragHandler>(
            drag, [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(e); });
    p.pressed = true;
}

void EventSystem::Release(PointerState& p, const ObjectRef<SceneObject>& over) {
    PointerEventData& e = p.data;
    Execute<IPointerUpHandler>(e.PointerPress(), [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
    // Read after the up handlers, which may have destroyed the object.
    SceneObject* pressed = e.PointerPress();
    SceneObject* clickHandler = GetEventHandler<IPointerClickHandler>(over.Get());
    // The release may land on another child, as long as its nearest click handler is the object
    // that took the press. A click rules out a drop in the same release.
    if (pressed && pressed == clickHandler && e.EligibleForClick()) {
        Execute<IPointerClickHandler>(pressed, [&](IPointerClickHandler& h) { h.OnPointerClick(e); });
    } else if (e.PointerDrag() && e.Dragging()) {
        ExecuteHierarchy<IDropHandler>(over.Get(), [&](IDropHandler& h) { h.OnDrop(e); });
    }
    e.SetEligibleForClick(false);
    e.SetPointerPress(nullptr);
    e.SetRawPointerPress(nullptr);
    // End-drag comes after the drop, and the dragging flag and drag object stay set until both are
    // done.
    if (e.PointerDrag() && e.Dragging())
        Execute<IEndDragHandler>(e.PointerDrag(), [&](IEndDragHandler& h) { h.OnEndDrag(e); });
    e.SetDragging(false);
    e.SetPointerDrag(nullptr);
    p.pressed = false;
}

void EventSystem::Drag(PointerState& p) {
    PointerEventData& e = p.data;
    SceneObject* drag = e.PointerDrag();
    if (!p.pressed || !drag) return;
    if (!e.Dragging()) {
        float dist2 = (e.Position() - e.PressPosition()).SqrLength();
        // Squared lengths avoid a root: with a threshold of 10, a move of (6, 8) gives 36 + 64 =
        // 100 and starts the drag.
        if (!e.UseDragThreshold() || dist2 >= _dragThreshold * _dragThreshold) {
            Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(e); });
            e.SetDragging(true);
        }
    }
    if (!e.Dragging()) return;
    // If the same object takes both press and drag, it keeps the press and can still get a click
    // on release.
    if (e.PointerPress() && e.PointerPress() != e.PointerDrag()) {
        // The gesture became a drag of something else: the pressed object lets go, no click.
        Execute<IPointerUpHandler>(e.PointerPress(), [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
        e.SetEligibleForClick(false);
        e.SetPointerPress(nullptr);
        e.SetRawPointerPress(nullptr);
    }
    if (SceneObject* d = e.PointerDrag()) Execute<IDragHandler>(d, [&](IDragHandler& h) { h.OnDrag(e); });
}

void EventSystem::ProcessPointer(const PointerInput& input) {
    if (!_enabled) return;
    // The first input from an id creates its record here.
    PointerState& p = _pointers[input.pointerId];
    PointerEventData& e = p.data;
    if (input.phase == PointerPhase::Down && p.pressed) {
        // A press without a release in between: end the old gesture first.
        Release(p, e.PointerCurrentRaycast().object);
    }
    e.SetPointerId(input.pointerId);
    e.SetButton(input.button);
    // Needs the previous position, so it must come before SetPosition.
    e.SetDelta(input.position - e.Position());
    if (input.phase == PointerPhase::Down) e.SetDelta({});
    e.SetPosition(input.position);
    RaycastResult hit = UiRenderer::Raycast(input.position);
    ObjectRef<SceneObject> over = hit.object;
    e.SetPointerCurrentRaycast(hit);

    switch (input.phase) {
        case PointerPhase::Down:
            Press(p, over);
            break;
        case PointerPhase::Move:
            HandleEnterExit(e, over.Get());
            Drag(p);
            break;
        case PointerPhase::Up:
        case PointerPhase::Cancel:
            if (p.pressed) {
                // An up that arrives at a new position counts as a last move, so it can extend a
                // drag or even begin one.
                if (!(e.Delta() == Vec2{})) Drag(p);
                // A cancel passes no object, so nothing is clicked or dropped on, but the up and
                // end-drag events are still sent.
                Release(p, input.phase == PointerPhase::Cancel ? ObjectRef<SceneObject>() : over);
            }
            if (input.pointerId != -1) {
                // A lifted finger hovers nothing.
                HandleEnterExit(e, nullptr);
                // This ends the life of p and e, so nothing after it may use them. The mouse keeps
                // its record and goes on hovering.
                _pointers.erase(input.pointerId);
            }
            break;
    }
    _processed.Raise(input);
}

}  // namespace Engine
