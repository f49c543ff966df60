// Small builders for UI tests: canvases, elements and a component that records the pointer
// events it receives.
#pragma once

#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace TestSupport {

// The RectTransform goes on before the Canvas, and the scene object is returned so that it can
// serve as the parent for MakeElement and MakeImage.
inline Engine::SceneObject* MakeCanvas(const std::string& name, int sortingOrder = 0) {
    auto* o = Engine::World::CreateObject(name);
    o->AddComponent<Engine::RectTransform>();
    o->AddComponent<Engine::Canvas>()->SetSortingOrder(sortingOrder);
    return o;
}

// An element centred at `pos` (anchored to the parent's centre) of `size`.
inline Engine::SceneObject* MakeElement(const std::string& name, Engine::SceneObject* parent, Engine::Vec2 pos,
                                        Engine::Vec2 size) {
    // Parenting happens at creation, through the parent's transform, so parent must not be null.
    // Anchors and pivot are not set here; the centred placement comes from the defaults of
    // RectTransform, and a test that needs other anchors has to set them afterwards.
    auto* o = Engine::World::CreateObject(name, &parent->GetTransform());
    auto* rt = o->AddComponent<Engine::RectTransform>();
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(pos);
    return o;
}

// Returns the Image and not its scene object, unlike the two builders above; callers reach the
// object through GetSceneObject.
inline Engine::Image* MakeImage(const std::string& name, Engine::SceneObject* parent, Engine::Vec2 pos,
                                Engine::Vec2 size, Engine::Color color = Engine::Color::White()) {
    auto* img = MakeElement(name, parent, pos, size)->AddComponent<Engine::Image>();
    img->SetColor(color);
    return img;
}

// Records every pointer event as "<kind>:<object name>" into a shared list.
class EventRecorder : public Engine::Component,
                      public Engine::IPointerEnterHandler,
                      public Engine::IPointerExitHandler,
                      public Engine::IPointerDownHandler,
                      public Engine::IPointerUpHandler,
                      public Engine::IPointerClickHandler,
                      public Engine::IBeginDragHandler,
                      public Engine::IDragHandler,
                      public Engine::IEndDragHandler,
                      public Engine::IDropHandler {
public:
    // The list is borrowed, so it must not be null and must outlive the recorder. Several
    // recorders can share one list, which then shows the order of events across objects.
    explicit EventRecorder(std::vector<std::string>* log) : _log(log) {}
    void OnPointerEnter(Engine::PointerEventData&) override { Add("enter"); }
    void OnPointerExit(Engine::PointerEventData&) override { Add("exit"); }
    // Besides the log entry, the press position is kept, since the text entry carries no
    // coordinates.
    void OnPointerDown(Engine::PointerEventData& e) override {
        lastPress = e.PressPosition();
        Add("down");
    }
    void OnPointerUp(Engine::PointerEventData&) override { Add("up"); }
    void OnPointerClick(Engine::PointerEventData&) override { Add("click"); }
    void OnBeginDrag(Engine::PointerEventData&) override { Add("begin"); }
    // Each drag event overwrites lastDelta, so it holds the latest movement and not the total of
    // the drag.
    void OnDrag(Engine::PointerEventData& e) override {
        lastDelta = e.Delta();
        Add("drag");
    }
    void OnEndDrag(Engine::PointerEventData&) override { Add("end"); }
    void OnDrop(Engine::PointerEventData&) override { Add("drop"); }

    Engine::Vec2 lastPress, lastDelta;

private:
    // A press on an object named "Play" is stored as "down:Play". Objects with equal names cannot
    // be told apart in the list, so give them distinct names.
    void Add(const char* kind) { _log->push_back(std::string(kind) + ":" + GetSceneObject().Name()); }
    std::vector<std::string>* _log;
};

}  // namespace TestSupport
