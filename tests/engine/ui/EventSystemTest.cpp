/*
 * Feeds hand-made pointer samples to the event system and checks exactly which callbacks come
 * back, on which objects and in what order. Each test builds canvases and images, and attaches
 * recorders that append lines such as "down:Front" to one log held by the fixture. Sharing the log
 * is what lets a test compare the order of events between different objects. Take drains it, so
 * each expectation covers what happened since the last Take. Positions are screen pixels with y up
 * on a 1080x1920 screen.
 */
#include <gtest/gtest.h>

#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Mask.h"
#include "tests/engine/ui/UiTestSupport.h"
#include "tests/support/EngineTest.h"

using namespace Engine;
using TestSupport::EventRecorder;
using TestSupport::MakeCanvas;
using TestSupport::MakeImage;

namespace {

// Recorders get the address of log, so the fixture must outlive every event they can receive.
class EventSystemTest : public TestSupport::EngineTest {
protected:
    EventSystem& Es() { return EventSystem::Current(); }
    // One sample goes straight into the event system and no frame is run in these tests, so what
    // the log holds comes from the samples and from direct changes to the scene.
    void Down(Vec2 p, int id = 0) { Es().ProcessPointer({id, PointerPhase::Down, p}); }
    void Move(Vec2 p, int id = 0) { Es().ProcessPointer({id, PointerPhase::Move, p}); }
    void Up(Vec2 p, int id = 0) { Es().ProcessPointer({id, PointerPhase::Up, p}); }
    EventRecorder* Record(SceneObject* o) { return o->AddComponent<EventRecorder>(&log); }
    // Puts the recorder on the component's own object, so the result of MakeImage can be passed in
    // directly.
    EventRecorder* Record(Component* c) { return Record(&c->GetSceneObject()); }
    // The exchange leaves an empty log behind; without that, a second expectation in the same test
    // would see the earlier events again.
    std::vector<std::string> Take() { return std::exchange(log, {}); }

    std::vector<std::string> log;
    const Vec2 centre{540, 960};
};

using Log = std::vector<std::string>;

// With pointer 0, the press also enters the target and the release also leaves it, so a plain tap
// gives five lines.
TEST_F(EventSystemTest, TopmostTargetReceivesThePress) {
    auto* low = MakeCanvas("LowCanvas", 0);
    auto* high = MakeCanvas("HighCanvas", 5);
    // Later siblings are drawn on top inside a canvas; a higher sorting order beats hierarchy order.
    Record(MakeImage("Back", low, {0, 0}, {400, 400}));
    Record(MakeImage("Front", low, {0, 0}, {200, 200}));
    Record(MakeImage("Popup", high, {300, 0}, {200, 200}));

    Down(centre);
    Up(centre);
    EXPECT_EQ(Take(), (Log{"enter:Front", "down:Front", "up:Front", "click:Front", "exit:Front"}));

    // Back ends at x = 540 + 200 = 740 and Popup spans 740..940, so x = 790 meets Popup alone.
    Down({790, 960});  // inside Popup only
    Up({790, 960});
    EXPECT_EQ(Take(), (Log{"enter:Popup", "down:Popup", "up:Popup", "click:Popup", "exit:Popup"}));

    // Raising the low canvas above the other makes its images win where they overlap.
    auto* popup2 = MakeImage("Popup2", high, {0, 0}, {100, 100});
    Record(popup2);
    Down(centre);
    Up(centre);
    // Entry 0 is the enter line and entry 1 the press. at() throws on a log that is too short,
    // which fails the test instead of reading past the end.
    EXPECT_EQ(Take().at(1), "down:Popup2");
    // 10 beats the high canvas's 5, so Front wins over Popup2 although neither image moved.
    low->GetComponent<Canvas>()->SetSortingOrder(10);
    Down(centre);
    Up(centre);
    EXPECT_EQ(Take().at(1), "down:Front");
}

// Each case takes Front out of hit-testing in one way, taps the centre, then puts it back, so that
// the cases stay independent.
TEST_F(EventSystemTest, InactiveDisabledOrNonTargetElementsReceiveNothing) {
    auto* canvas = MakeCanvas("Canvas");
    Record(MakeImage("Back", canvas, {0, 0}, {400, 400}));
    auto* front = MakeImage("Front", canvas, {0, 0}, {200, 200});
    auto* frontRecorder = Record(front);

    // The lambdas capture the test's locals by reference, so they may run only while this test's
    // scope is alive.
    struct Case {
        const char* name;
        std::function<void()> hide, restore;
    };
    const Case cases[] = {
        {"inactive object", [&] { front->GetSceneObject().SetActive(false); },
         [&] { front->GetSceneObject().SetActive(true); }},
        {"no raycast target", [&] { front->SetRaycastTarget(false); }, [&] { front->SetRaycastTarget(true); }},
        {"image disabled", [&] { front->SetEnabled(false); }, [&] { front->SetEnabled(true); }},
        {"group lets hits through",
         [&] { front->GetSceneObject().AddComponent<CanvasGroup>()->SetBlocksRaycasts(false); },
         [&] { World::DestroyImmediate(front->GetComponent<CanvasGroup>()); }},
        {"parent inactive", [&] { canvas->SetActive(false); }, [&] { canvas->SetActive(true); }},
    };
    for (const auto& c : cases) {
        c.hide();
        Down(centre);
        Up(centre);
        // Taken once into a local, because both checks below need the same lines and a second Take
        // would be empty.
        Log got = Take();
        for (auto& line : got) EXPECT_EQ(line.find(":Front"), std::string::npos) << c.name << ": " << line;
        // Every other case leaves Back to catch the tap. Switching the canvas off removes Back as
        // well, so nothing at all may be recorded.
        if (std::string(c.name) != "parent inactive") {
            EXPECT_EQ(got, (Log{"enter:Back", "down:Back", "up:Back", "click:Back", "exit:Back"})) << c.name;
        } else {
            EXPECT_TRUE(got.empty()) << c.name;
        }
        // The group case destroys its CanvasGroup at once here; if it stayed, Front would still
        // let hits through in the next case.
        c.restore();
    }
    // A disabled handler component is skipped too: the press goes to the object, nobody hears it.
    frontRecorder->SetEnabled(false);
    Down(centre);
    Up(centre);
    // Empty also shows that Front still covers Back: a press falling through would have been
    // recorded there.
    EXPECT_TRUE(Take().empty());
}

// Alpha 0 affects what is seen, not what is hit: the full-screen Catcher is the later sibling and
// keeps the press from Back.
TEST_F(EventSystemTest, AnInvisibleImageStillCatchesThePointer) {
    auto* canvas = MakeCanvas("Canvas");
    Record(MakeImage("Back", canvas, {0, 0}, {400, 400}));
    Record(MakeImage("Catcher", canvas, {0, 0}, {1080, 1920}, Color(1, 1, 1, 0)));
    Down(centre);
    EXPECT_EQ(Take(), (Log{"enter:Catcher", "down:Catcher"}));
    // The press is deliberately not released, since both queries describe a pointer that is still
    // down.
    EXPECT_TRUE(Es().IsPressed(0));
    EXPECT_TRUE(Es().IsPointerOverGameObject(0));
}

TEST_F(EventSystemTest, EventsBubbleToTheNearestParentThatHandlesThem) {
    auto* canvas = MakeCanvas("Canvas");
    auto* panel = MakeImage("Panel", canvas, {0, 0}, {400, 400});
    // The tap lands on Label, the deepest image at the centre. It has no handler of its own, so
    // the press has to climb to Panel to reach the button.
    auto* label = MakeImage("Label", &panel->GetSceneObject(), {0, 0}, {100, 100});
    auto* button = panel->GetSceneObject().AddComponent<Button>();
    int clicks = 0;
    button->OnClick().Subscribe([&] { ++clicks; });
    Record(canvas);  // a handler further up must not get what the button took
    Down(centre);
    Up(centre);
    EXPECT_EQ(clicks, 1);
    // Enter/exit reach every object from the hit one up to the root.
    EXPECT_EQ(Take(), (Log{"enter:Canvas", "exit:Canvas"}));
    (void)label;
}

TEST_F(EventSystemTest, DragBeginsOnlyPastTheThreshold) {
    auto* canvas = MakeCanvas("Canvas");
    auto* rec = Record(MakeImage("Surface", canvas, {0, 0}, {1080, 1920}));
    Es().SetPixelDragThreshold(10);
    Down(centre);
    // Distance is measured from the press and not summed along the path: after the next move the
    // pointer has travelled 6 + 7 = 13 px, yet no drag has begun.
    Move(centre + Vec2{6, 0});
    Move(centre + Vec2{6, 7});  // 9.2 px from the press
    EXPECT_EQ(Take(), (Log{"enter:Surface", "down:Surface"}));
    // sqrt(36 + 64) = 10, so reaching the threshold is enough. This one move gives both the begin
    // and the first drag line.
    Move(centre + Vec2{6, 8});  // exactly 10 px
    Move(centre + Vec2{20, 8});
    // The delta counts from the previous move, 20 - 6 = 14 in x, not from the press.
    EXPECT_EQ(rec->lastDelta, Vec2(14, 0));
    Up(centre + Vec2{20, 8});
    // The press and drag belong to the same object, so the click survives the drag.
    EXPECT_EQ(Take(), (Log{"begin:Surface", "drag:Surface", "drag:Surface", "up:Surface", "click:Surface",
                           "end:Surface", "exit:Surface"}));
}

TEST_F(EventSystemTest, DraggingSomethingElseCancelsThePressAndItsClick) {
    auto* canvas = MakeCanvas("Canvas");
    auto* list = Record(MakeImage("List", canvas, {0, 0}, {600, 600}));
    // Item is a child of List, so a search for a drag handler that starts at Item can climb to
    // List.
    auto* item = MakeImage("Item", &list->GetSceneObject(), {0, 0}, {200, 200});
    // The item only clicks; the list drags.
    struct ClickOnly : Component, IPointerDownHandler, IPointerUpHandler, IPointerClickHandler {
        Log* log;
        explicit ClickOnly(Log* l) : log(l) {}
        void OnPointerDown(PointerEventData&) override { log->push_back("down:Item"); }
        void OnPointerUp(PointerEventData&) override { log->push_back("up:Item"); }
        void OnPointerClick(PointerEventData&) override { log->push_back("click:Item"); }
    };
    // ClickOnly implements no drag interface. Press and drag therefore end up with different
    // objects, which is the condition for cancelling the press.
    item->GetSceneObject().AddComponent<ClickOnly>(&log);
    Down(centre);
    // Item gets its up as soon as List begins to drag, between the begin and the first drag line,
    // not when the pointer lifts.
    Move(centre + Vec2{0, 50});
    // y = 1010 is still inside Item (860..1060), so the missing click comes from the cancelled
    // press and not from where the pointer was lifted. List gets a drop instead.
    Up(centre + Vec2{0, 50});
    EXPECT_EQ(Take(), (Log{"enter:List", "down:Item", "begin:List", "up:Item", "drag:List", "drop:List",
                           "end:List", "exit:List"}));
}

TEST_F(EventSystemTest, ClickOnlyWhenReleasedOnThePressedTarget) {
    auto* canvas = MakeCanvas("Canvas");
    // A spans x 240..440 and B 640..840, so 340 and 740 are their middles and 540 falls in the
    // gap.
    auto* a = MakeImage("A", canvas, {-200, 0}, {200, 200});
    auto* b = MakeImage("B", canvas, {200, 0}, {200, 200});
    auto* ba = a->GetSceneObject().AddComponent<Button>();
    auto* bb = b->GetSceneObject().AddComponent<Button>();
    int clicksA = 0, clicksB = 0;
    ba->OnClick().Subscribe([&] { ++clicksA; });
    bb->OnClick().Subscribe([&] { ++clicksB; });

    Down({340, 960});
    Up({740, 960});  // released on B
    EXPECT_EQ(clicksA, 0);
    EXPECT_EQ(clicksB, 0);

    Down({340, 960});
    Move({740, 960});
    // A trip of 400 px does not lose the click by itself; here it matters where the release lands.
    Move({340, 960});  // back onto A before the release
    Up({340, 960});
    EXPECT_EQ(clicksA, 1);

    Down({340, 960});
    Up({540, 960});  // released on nothing
    EXPECT_EQ(clicksA, 1);

    ba->SetInteractable(false);
    Down({340, 960});
    Up({340, 960});
    EXPECT_EQ(clicksA, 1);
    // The button is made interactable again so that the CanvasGroup alone can be what stops the
    // next click.
    ba->SetInteractable(true);
    a->GetSceneObject().AddComponent<CanvasGroup>()->SetInteractable(false);
    Down({340, 960});
    Up({340, 960});
    EXPECT_EQ(clicksA, 1);
}

TEST_F(EventSystemTest, EnterAndExitFollowTheMouseAndStopAtTheCommonParent) {
    auto* canvas = MakeCanvas("Canvas");
    auto* panel = MakeImage("Panel", canvas, {0, 0}, {600, 600});
    auto* child = MakeImage("Child", &panel->GetSceneObject(), {0, 0}, {200, 200});
    Record(panel);
    Record(child);
    // Id -1 stands for the mouse here: it moves with no button down and still enters and leaves
    // objects.
    auto mouse = [&](Vec2 p) { Es().ProcessPointer({-1, PointerPhase::Move, p}); };
    // 240 px above the centre is inside Panel (y 660..1260) and outside Child (860..1060).
    mouse({540, 1200});  // over the panel
    mouse(centre);       // onto the child: the panel stays entered
    mouse({540, 1200});  // back to the panel
    mouse({100, 100});   // off everything
    // Panel is the common parent of both positions, so going onto Child and back adds no Panel
    // lines. Four moves give four lines.
    EXPECT_EQ(Take(), (Log{"enter:Panel", "enter:Child", "exit:Child", "exit:Panel"}));
    EXPECT_FALSE(Es().IsPointerOverGameObject(-1));
    mouse(centre);
    EXPECT_TRUE(Es().IsPointerOverGameObject(-1));
}

TEST_F(EventSystemTest, MasksClipHitsToTheirRectangle) {
    auto* canvas = MakeCanvas("Canvas");
    auto* viewport = MakeImage("Viewport", canvas, {0, 0}, {200, 200});
    viewport->GetSceneObject().AddComponent<Mask>();
    // Row spans y 1010..1210 and the mask 860..1060, so they share only 1010..1060. The taps at
    // 1040 and 1160 fall inside and outside that strip.
    auto* row = MakeImage("Row", &viewport->GetSceneObject(), {0, 150}, {200, 200});
    Record(row);
    Down({540, 960 + 80});  // inside both
    Up({540, 960 + 80});
    EXPECT_EQ(Take().at(1), "down:Row");
    Down({540, 960 + 200});  // on the row but outside the mask
    Up({540, 960 + 200});
    EXPECT_TRUE(Take().empty());
    // An unmaskable graphic ignores the mask above it, so the tap that just missed now lands.
    row->SetMaskable(false);
    Down({540, 960 + 200});
    Up({540, 960 + 200});
    EXPECT_EQ(Take().at(1), "down:Row");
}

TEST_F(EventSystemTest, AHandlerMayDestroyWhatWasHit) {
    auto* canvas = MakeCanvas("Canvas");
    // Destroys its own object inside the callback, leaving the event system in the middle of a
    // press whose target has gone.
    struct SelfDestruct : Component, IPointerDownHandler {
        void OnPointerDown(PointerEventData&) override { World::DestroyImmediate(&GetSceneObject()); }
    };
    MakeImage("Bomb", canvas, {0, 0}, {200, 200})->GetSceneObject().AddComponent<SelfDestruct>();
    Record(MakeImage("Back", canvas, {0, 0}, {400, 400}));
    // Child 1 is Back, made second; as first sibling it is drawn, and hit, below the bomb.
    canvas->GetTransform().GetChild(1)->SetAsFirstSibling();  // the bomb on top
    Down(centre);
    Move(centre + Vec2{40, 0});
    // The press went to the bomb, so the lift gives Back an exit but no up or click.
    Up(centre + Vec2{40, 0});
    Down(centre);
    // The move finds the element below; the lift leaves it; the next press lands on it.
    EXPECT_EQ(Take(), (Log{"enter:Back", "exit:Back", "enter:Back", "down:Back"}));
}

TEST_F(EventSystemTest, DeactivatingThePressedObjectStopsItsEvents) {
    auto* canvas = MakeCanvas("Canvas");
    auto* surface = MakeImage("Surface", canvas, {0, 0}, {1080, 1920});
    Record(surface);
    Down(centre);
    // From here the object gets nothing more, not even the up and exit that would normally close
    // the press.
    surface->GetSceneObject().SetActive(false);
    Move(centre + Vec2{50, 0});
    Up(centre + Vec2{50, 0});
    EXPECT_EQ(Take(), (Log{"enter:Surface", "down:Surface"}));
}

}  // namespace
