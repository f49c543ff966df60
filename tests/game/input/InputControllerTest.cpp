/*
 * Drives the input controller with scripted presses and moves and checks the events it raises. The
 * fixture subscribes to the controller's static events and writes each one down by name, with the
 * last values in separate fields, so a test can check order, count and payload. Each controller
 * test then builds an input surface of one input type, queues pointer steps and advances frames,
 * since the steps take effect only as frames run. The last two tests cover the UI scale and the
 * drawn cursor, which share only the fixture's world and input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/AssetDatabase.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/render/Screen.h"
#include "engine/ui/EventSystem.h"
#include "foundation/CoroutineController.h"
#include "game/input/FakeCursor.h"
#include "game/input/InputController.h"
#include "game/input/UIScaleUtility.h"
#include "tests/support/EngineTest.h"

using namespace Engine;
using Game::Scripts::Helpers::InputController;
using Game::Scripts::Helpers::InputType;

namespace {

// The input surface as the main scene has it: a canvas and a full-screen, invisible image that
// carries the controller.
std::string SurfaceFile(const std::string& inputType) {
    // The raw string is cut in two so that the input type can be spliced in. The id "surface" lets
    // the controller refer to the Image on its own object.
    return R"({ "objects": [ { "name": "InputCanvas",
      "components": [ { "type": "RectTransform" }, { "type": "Canvas", "fields": { "sortingOrder": -10 } } ],
      "children": [ { "id": "surface", "name": "InputSurface",
        "components": [
          { "type": "RectTransform", "fields": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] } },
          { "type": "Image", "fields": { "color": [1, 1, 1, 0] } },
          { "type": "InputController", "fields": { "InputType": ")" +
           inputType + R"(", "_raycastCatcher": { "ref": "surface:Image" } } } ] } ] } ] })";
}

class InputControllerTest : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Input::Reset();
        // Begin-drag at the first move, so that the controller's own start threshold is what is
        // being tested.
        _savedThreshold = EventSystem::Current().PixelDragThreshold();
        EventSystem::Current().SetPixelDragThreshold(0);
        // Static, so a press left over from another test would otherwise still count here.
        InputController::IsPressed = false;
        Listen();
    }
    // Everything undone here outlives a single test: the script, the event system's state and
    // threshold, the static events and the pressed flag. The subscriptions capture this fixture
    // and must go before it does.
    void TearDown() override {
        ScriptedInput::Clear();
        EventSystem::Current().Reset();
        EventSystem::Current().SetPixelDragThreshold(_savedThreshold);
        _subs.Clear();
        InputController::IsPressed = false;
        // Undoes the density set by the DPI test; the test of the default threshold asserts
        // DefaultDpi before it does anything else.
        Screen::SetDpi(0);
        EngineTest::TearDown();
    }

    // Builds the surface and runs one frame so that the controller is up before it is fetched. The
    // null check is an EXPECT because the ASSERT macros cannot be used in a function that returns
    // a value.
    InputController* Make(const std::string& type) {
        auto templ = AssetDatabase::ParseTemplate(SurfaceFile(type), "InputSurface.json");
        Instantiate(*templ);
        Frames(1);
        auto* c = InputController::Instance();
        EXPECT_NE(c, nullptr);
        return c;
    }

    // Called from SetUp, before there is a controller, so events raised while it starts are
    // recorded too. Tests that compare the whole list clear it first.
    void Listen() {
        _subs.Add(InputController::Toggled.Listen([this](bool on) { Add(on ? "Toggled(on)" : "Toggled(off)"); }));
        _subs.Add(InputController::Pressed.Listen([this](bool p) { Add(p ? "Pressed(true)" : "Pressed(false)"); }));
        _subs.Add(InputController::PointerDown.Listen([this](Vec2 p) {
            lastPointerDown = p;
            Add("PointerDown");
        }));
        _subs.Add(InputController::DragBegin.Listen([this](Vec3 p) {
            lastDragBegin = p;
            Add("DragBegin");
        }));
        _subs.Add(InputController::Dragging.Listen([this](Vec2 p, Vec2) {
            lastDragging = p;
            Add("Dragging");
        }));
        _subs.Add(InputController::ScaledDragging.Listen([this](Vec3 d) {
            lastScaled = d;
            Add("ScaledDragging");
        }));
        _subs.Add(InputController::DragInProgress.Listen([this](Vec3 w, Vec3 raw) {
            lastWorld = w;
            lastRaw = raw;
            Add("DragInProgress");
        }));
        _subs.Add(InputController::DragEnd.Listen([this](const PointerEventData&) { Add("DragEnd"); }));
        _subs.Add(InputController::PointerUp.Listen([this] { Add("PointerUp"); }));
    }
    void Add(std::string s) { events.push_back(std::move(s)); }
    int Count(const std::string& name) const {
        int n = 0;
        for (auto& e : events) n += e == name;
        return n;
    }

    std::vector<std::string> events;
    Vec2 lastPointerDown{}, lastDragging{};
    Vec3 lastDragBegin{}, lastScaled{}, lastWorld{}, lastRaw{};

private:
    SubscriptionSet _subs;
    // Replaced in SetUp by the event system's real value, which TearDown puts back.
    float _savedThreshold = 10;
};

TEST_F(InputControllerTest, WithInputOffTheSurfaceIsHiddenAndAPressChangesNothing) {
    auto* c = Make("LocalJoystick");
    c->Toggle(false);
    EXPECT_FALSE(c->RaycastCatcher()->GetSceneObject().ActiveSelf());
    // Toggle(false) has itself raised Toggled(off), which would spoil the check for an empty list.
    events.clear();

    ScriptedInput::Drag({300, 300}, {600, 600}, 5);
    Frames(10);
    // The message is built only when the check fails, and then the list has a first entry to show.
    EXPECT_TRUE(events.empty()) << events.front();
    EXPECT_FALSE(InputController::IsPressed);

    c->Toggle(true);
    EXPECT_TRUE(c->RaycastCatcher()->GetSceneObject().ActiveSelf());
    ScriptedInput::PressAt({200, 400});
    Frames(1);
    EXPECT_TRUE(InputController::IsPressed);
    EXPECT_EQ(Count("PointerDown"), 1);
    EXPECT_EQ(lastPointerDown, (Vec2{200, 400}));
}

TEST_F(InputControllerTest, LocalJoystickRaisesNothingUntilTheDragPassesTheStartThreshold) {
    Make("LocalJoystick");
    ASSERT_EQ(Screen::Dpi(), Screen::DefaultDpi) << "headless: the logical screen's default";
    const float threshold = Screen::Dpi() * InputController::InitialInputTreshold;
    ScriptedInput::PressAt({500, 500});
    ScriptedInput::MoveTo({500 + threshold * 0.5f, 500});
    // Both moves end within the threshold of the press point, at 0.5 and 0.9 of it, although the
    // path between them adds up to about 1.5. The distance from the press counts, not the way
    // travelled.
    ScriptedInput::MoveTo({500, 500 + threshold * 0.9f});
    Frames(6);
    EXPECT_EQ(Count("Dragging"), 0);
    EXPECT_EQ(Count("DragInProgress"), 0);
    EXPECT_EQ(Count("DragBegin"), 0);

    ScriptedInput::MoveTo({500 + 40, 500 + 30});
    Frames(1);
    EXPECT_EQ(Count("Dragging"), 1);
    EXPECT_EQ(lastRaw, (Vec3{40, 30, 0}));  // current minus press position
    // DragBegin comes from a wait that runs beside the drag, so it may arrive a little after the
    // first Dragging. It carries the press position, not the current one.
    Frames(2);
    ASSERT_EQ(Count("DragBegin"), 1);
    EXPECT_EQ(lastDragBegin, (Vec3{500, 500, 0}));

    ScriptedInput::Release();
    Frames(2);
    EXPECT_EQ(Count("PointerUp"), 1);
    EXPECT_EQ(Count("DragEnd"), 1);
    EXPECT_FALSE(InputController::IsPressed);
}

TEST_F(InputControllerTest, TheStartThresholdFollowsTheScreenDpi) {
    // 20 px at 4000 dpi corresponds to a factor of 0.005 in InitialInputTreshold.
    Screen::SetDpi(4000);  // 20 px
    Make("LocalJoystick");
    ScriptedInput::PressAt({500, 500});
    ScriptedInput::MoveTo({500 + 12, 500 + 9});  // 15 px: within
    Frames(4);
    EXPECT_EQ(Count("Dragging"), 0);
    // The length of (20, 15) is 25, while neither axis alone exceeds 20.
    ScriptedInput::MoveTo({500 + 20, 500 + 15});  // 25 px: past it
    Frames(1);
    EXPECT_EQ(Count("Dragging"), 1);
}

TEST_F(InputControllerTest, ScreenSpaceDragsBeforeTheThresholdWhileDragBeginWaitsForIt) {
    Make("ScreenSpace");
    // The press is on the screen centre of a 1080 by 1920 screen, which makes the directions below
    // easy to read.
    ScriptedInput::PressAt({540, 960});
    ScriptedInput::MoveTo({541, 960});
    ScriptedInput::MoveTo({540, 961});
    Frames(6);
    // One Dragging for each one-pixel move: this type does not hold drags back, only DragBegin.
    EXPECT_EQ(Count("Dragging"), 2);
    EXPECT_EQ(Count("DragBegin"), 0);
    // Direction from the screen centre.
    EXPECT_EQ(lastRaw, (Vec3{0, 1, 0}));

    ScriptedInput::MoveTo({740, 1060});
    Frames(3);
    EXPECT_EQ(Count("Dragging"), 3);
    // (740, 1060) minus the centre (540, 960).
    EXPECT_EQ(lastRaw, (Vec3{200, 100, 0}));
    EXPECT_EQ(Count("DragBegin"), 1);
    EXPECT_EQ(lastDragBegin, (Vec3{540, 960, 0}));
}

TEST_F(InputControllerTest, ScaledScreenSpaceReportsTheTopRightCornerAsOneOne) {
    Make("ScaledScreenSpace");
    ScriptedInput::PressAt({900, 1500});
    // The corner lies 540 of 540 to the right of the centre and 960 of 960 above it, hence one and
    // one. The press is off centre, so a value measured from the press would differ.
    ScriptedInput::MoveTo({static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())});
    Frames(4);
    ASSERT_EQ(Count("ScaledDragging"), 1);
    EXPECT_FLOAT_EQ(lastScaled.x, 1);
    EXPECT_FLOAT_EQ(lastScaled.y, 1);
    EXPECT_FLOAT_EQ(lastScaled.z, 0);
    EXPECT_EQ(Count("Dragging"), 0);
    EXPECT_EQ(Count("DragInProgress"), 0);
}

TEST_F(InputControllerTest, ToggleOnDuringAPressAnnouncesAFreshDragBeginThenDragging) {
    auto* c = Make("LocalJoystick");
    ScriptedInput::PressAt({300, 300});
    Frames(1);
    c->Toggle(false);
    ScriptedInput::MoveTo({320, 300});
    ScriptedInput::MoveTo({340, 300});
    Frames(3);
    EXPECT_EQ(Count("Dragging"), 0);
    // Toggle(false) hides the surface but leaves the press standing, unlike Reset. That is what
    // lets the drag resume below.
    EXPECT_TRUE(InputController::IsPressed);

    c->Toggle(true);
    // Drops the Toggled(on) just raised, so that index 0 is the first event of the resumed drag.
    events.clear();
    ScriptedInput::MoveTo({400, 320});
    Frames(1);
    // Fatal, because the next lines index into the list.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], "DragBegin");
    EXPECT_EQ(events[1], "Dragging");
    // Still the original press point, not the place where input came back on.
    EXPECT_EQ(lastDragBegin, (Vec3{300, 300, 0}));
    EXPECT_EQ(lastDragging, (Vec2{400, 320}));
}

TEST_F(InputControllerTest, SwitchingOffMidPressStopsTheThresholdWaitAndTheRestOfThePress) {
    auto* c = Make("LocalJoystick");
    ScriptedInput::PressAt({300, 300});
    // The event system's threshold is 0 in this fixture, so half a pixel begins a drag there while
    // the controller goes on waiting for its own threshold.
    ScriptedInput::MoveTo({300.5f, 300});  // begin-drag, below the start threshold
    Frames(2);
    EXPECT_TRUE(ZorbetCoroutine::CoroutineController::IsCoroutineRunning(InputController::WaitJoystickCoroutineKey));
    // Stops the wait at once, not on a later frame. Were it left running, the long move below
    // could still raise DragBegin.
    c->Toggle(false);
    EXPECT_FALSE(ZorbetCoroutine::CoroutineController::IsCoroutineRunning(InputController::WaitJoystickCoroutineKey));
    ScriptedInput::MoveTo({500, 300});
    ScriptedInput::Release();
    Frames(4);
    EXPECT_EQ(Count("DragBegin"), 0);
    EXPECT_EQ(Count("PointerUp"), 0);
    EXPECT_EQ(Count("DragEnd"), 0);
}

TEST_F(InputControllerTest, ToggleAlwaysRaisesToggled) {
    auto* c = Make("ScreenSpace");
    events.clear();
    c->Toggle(true);
    // A call that changes nothing still raises the event; listeners have to cope with repeats.
    c->Toggle(true);
    c->Toggle(false);
    c->Toggle(false);
    EXPECT_EQ(events, (std::vector<std::string>{"Toggled(on)", "Toggled(on)", "Toggled(off)", "Toggled(off)"}));
}

TEST_F(InputControllerTest, ResetLetsGoOfThePressAndSwitchesOff) {
    auto* c = Make("ScreenSpace");
    ScriptedInput::PressAt({300, 300});
    Frames(1);
    events.clear();
    c->Reset();
    EXPECT_FALSE(InputController::IsPressed);
    // The press is let go before the switch-off is announced, so a Toggled listener already sees
    // no press.
    EXPECT_EQ(events, (std::vector<std::string>{"Pressed(false)", "Toggled(off)"}));
    EXPECT_FALSE(c->Active());
}

TEST_F(InputControllerTest, UiScaleFactorFollowsTheAspectRatioWithinItsClamp) {
    auto* o = World::CreateObject("Scaled");
    auto* u = o->AddComponent<Game::Scripts::Helpers::UIScaleUtility>();
    // The factor is the aspect ratio over that of 1125 by 2436: 0.5625 / 0.4618 = 1.218.
    EXPECT_NEAR(u->Factor({1080, 1920}), (1080.0f / 1920.0f) / (1125.0f / 2436.0f), 1e-5f);
    EXPECT_NEAR(u->Factor({1080, 1920}), 1.218f, 1e-3f);
    // 4 / 0.4618 is about 8.7 and is cut to the upper bound; below, 0.05 / 0.4618 is about 0.11
    // and is raised to the lower one.
    EXPECT_FLOAT_EQ(u->Factor({4000, 1000}), 1.7f);
    EXPECT_FLOAT_EQ(u->Factor({100, 2000}), 0.5f);
    // Enabled: the object's scale is multiplied; disabled: restored.
    float f = u->Factor(Screen::Size());
    EXPECT_NEAR(o->GetTransform().LocalScale().x, f, 1e-5f);
    o->SetActive(false);
    EXPECT_FLOAT_EQ(o->GetTransform().LocalScale().x, 1);
}

TEST_F(InputControllerTest, FakeCursorFollowsTheMouseAndStepsThroughItsImagesWithKAndL) {
    const char* file = R"({ "objects": [ { "name": "Cursor",
      "components": [ { "type": "FakeCursor", "fields": { "currentCursor": 1,
          "_cursors": [ { "ref": "c0" }, { "ref": "c1" }, { "ref": "c2" } ] } } ],
      "children": [ { "id": "c0", "name": "C0" }, { "id": "c1", "name": "C1" }, { "id": "c2", "name": "C2" } ] } ] })";
    SceneObject* root = Instantiate(*AssetDatabase::ParseTemplate(file, "Cursor.json"));
    auto* cursor = root->GetComponent<Game::Scripts::Helpers::FakeCursor>();
    // One digit per child in hierarchy order, so "010" means that only the middle image is active.
    auto shown = [&] {
        std::string s;
        for (Transform* c : root->GetTransform().Children()) s += c->GetSceneObject().ActiveSelf() ? "1" : "0";
        return s;
    };
    EXPECT_FALSE(Input::CursorVisible());
    EXPECT_EQ(shown(), "010");

    ScriptedInput::MoveTo({300, 700}, -1);
    Frames(1);
    EXPECT_EQ(root->GetTransform().Position(), (Vec3{300, 700, 0}));

    struct Step {
        Key key;
        const char* expected;
        int index;
    };
    // Starting from 1, L goes to 2 and wraps to 0, then K wraps back to 2 and goes to 1. The index
    // ends where it began, which the space bar checks below rely on.
    for (Step s : {Step{Key::L, "001", 2}, Step{Key::L, "100", 0}, Step{Key::K, "001", 2}, Step{Key::K, "010", 1}}) {
        ScriptedInput::PressKey(s.key);
        Frames(2);
        EXPECT_EQ(shown(), s.expected);
        EXPECT_EQ(cursor->currentCursor, s.index);
    }
    // The space bar swaps the image for the system cursor and back.
    ScriptedInput::PressKey(Key::Space);
    Frames(2);
    EXPECT_TRUE(Input::CursorVisible());
    EXPECT_EQ(shown(), "000");
    ScriptedInput::PressKey(Key::Space);
    Frames(2);
    EXPECT_FALSE(Input::CursorVisible());
    EXPECT_EQ(shown(), "010");
    // Switching the object off must give the system cursor back, or the player would be left
    // without one.
    root->SetActive(false);
    EXPECT_TRUE(Input::CursorVisible());
}

}  // namespace
