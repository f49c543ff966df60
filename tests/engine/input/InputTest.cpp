/*
 * Checks that pointer and key input has the same effect whether it comes from a script or from SDL
 * events. The two differ in timing: scripted steps are queued and played as frames run, whereas an
 * SDL event handed over directly takes effect at once, so those checks need no frame. They also
 * differ in direction: script positions count y upwards and SDL positions downwards, so on a
 * screen 1920 high the button at y 300 is hit by an SDL event at 1920 - 300 = 1620.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/Button.h"
#include "tests/engine/ui/UiTestSupport.h"
#include "tests/support/EngineTest.h"

using namespace Engine;
using TestSupport::EventRecorder;
using TestSupport::MakeCanvas;
using TestSupport::MakeImage;

namespace {

class InputTest : public TestSupport::EngineTest {
protected:
    // The counter is captured by pointer, so it must outlive every click on the button.
    Button* MakeButton(int* clicks) {
        auto* canvas = MakeCanvas("Canvas");
        // The offset counts from the middle of a 1080 by 1920 screen, 960 - 660 = 300, so the
        // button covers x 340 to 740 and y 200 to 400.
        auto* img = MakeImage("Play", canvas, {0, -660}, {400, 200});  // centred at (540, 300)
        auto* b = img->GetSceneObject().AddComponent<Button>();
        b->OnClick().Subscribe([clicks] { ++*clicks; });
        return b;
    }
};

SDL_Event MouseButton(bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    // Marks a real mouse, as opposed to SDL_TOUCH_MOUSEID, which SDL puts on mouse events it
    // derives from touches.
    e.button.which = 0;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// SDL gives finger positions as fractions of the window, with y down: nx 0.5 is x 540 on a width
// of 1080.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float nx, float ny) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = nx;
    e.tfinger.y = ny;
    return e;
}

SDL_Event KeyEvent(bool down, SDL_Keycode code) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = code;
    return e;
}

TEST_F(InputTest, ScriptedTapClicksAButtonLikeMouseAndTouchDo) {
    int clicks = 0;
    MakeButton(&clicks);
    ScriptedInput::Tap({540, 300});
    // One frame for the press and one for the release; the click comes with the second.
    EXPECT_EQ(ScriptedInput::PendingFrames(), 2);
    Frames(1);
    EXPECT_EQ(clicks, 0);  // pressed, not yet released
    EXPECT_TRUE(Input::GetMouseButton(0));
    Frames(1);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(ScriptedInput::Idle());

    // Without a window, window pixels are logical painter pixels (y down): y 1620 is screen y 300.
    Input::HandleSdlEvent(MouseButton(true, 540, 1620));
    Input::HandleSdlEvent(MouseButton(false, 540, 1620));
    EXPECT_EQ(clicks, 2);

    Input::HandleSdlEvent(Finger(SDL_FINGERDOWN, 7, 0.5f, 1620.0f / 1920.0f));
    EXPECT_EQ(Input::TouchCount(), 1);
    Input::HandleSdlEvent(Finger(SDL_FINGERUP, 7, 0.5f, 1620.0f / 1920.0f));
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(Input::TouchCount(), 0);

    // Mouse events SDL makes up from touches are not counted twice.
    SDL_Event synthetic = MouseButton(true, 540, 1620);
    synthetic.button.which = SDL_TOUCH_MOUSEID;
    Input::HandleSdlEvent(synthetic);
    synthetic.type = SDL_MOUSEBUTTONUP;
    Input::HandleSdlEvent(synthetic);
    EXPECT_EQ(clicks, 3);
}

TEST_F(InputTest, TapOnHitsAnElementWhereItIsWhenTheTapHappens) {
    int clicks = 0;
    Button* b = MakeButton(&clicks);
    // The tap looks up the element's position when it plays, not here. After the move below the
    // centre is (540 + 300, 960 + 300), which is where the pointer ends up.
    ScriptedInput::TapOn(*b->GetComponent<RectTransform>());
    b->GetComponent<RectTransform>()->SetAnchoredPosition({300, 300});  // moves before the tap
    Frames(2);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(Input::MousePosition(), Vec3(840, 1260, 0));
    ScriptedInput::TapOn(*b->GetComponent<RectTransform>());
    // Destroyed at once, since a plain Destroy would leave the element in place until the end of
    // the first frame, and the press would still find it.
    World::DestroyImmediate(&b->GetSceneObject());
    Frames(2);  // gone: nothing is pressed
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_EQ(Input::TouchCount(), 0);
}

TEST_F(InputTest, ScriptedDragCrossesTheThresholdAndEndsOnRelease) {
    auto* canvas = MakeCanvas("Canvas");
    std::vector<std::string> log;
    MakeImage("Surface", canvas, {0, 0}, {1080, 1920})->GetSceneObject().AddComponent<EventRecorder>(&log);
    // Four moves plus a press and a release make six frames, so the button reads as held in five
    // of them.
    ScriptedInput::Drag({200, 900}, {800, 900}, 4);
    std::vector<bool> held;
    for (int i = 0; i < 6; ++i) {
        Frames(1);
        held.push_back(Input::GetMouseButton(0));
    }
    EXPECT_EQ(held, (std::vector<bool>{true, true, true, true, true, false}));
    // The log has one begin and four drags for the four moves, so the first move already passes
    // the threshold. The click is still sent, between up and end.
    EXPECT_EQ(log, (std::vector<std::string>{"enter:Surface", "down:Surface", "begin:Surface", "drag:Surface",
                                             "drag:Surface", "drag:Surface", "drag:Surface", "up:Surface",
                                             "click:Surface", "end:Surface", "exit:Surface"}));
    EXPECT_EQ(Input::MousePosition(), Vec3(800, 900, 0));
}

TEST_F(InputTest, KeysGoDownForOneFrameFromScriptsAndSdl) {
    // Adds one string per frame, even an empty one, so an entry's index tells in which frame a key
    // changed.
    struct Probe : Component {
        std::vector<std::string> seen;
        void Update() override {
            std::string s;
            if (Input::GetKeyDown(Key::Escape)) s += "escDown ";
            if (Input::GetKey(Key::Escape)) s += "esc ";
            if (Input::GetKeyUp(Key::Escape)) s += "escUp ";
            // For K and Space only presses are noted, so a frame that brings just their releases
            // adds an empty string.
            if (Input::GetKeyDown(Key::K)) s += "kDown ";
            if (Input::GetKeyDown(Key::Space)) s += "spaceDown ";
            seen.push_back(s);
        }
    };
    auto* probe = World::CreateObject("Probe")->AddComponent<Probe>();
    ScriptedInput::PressKey(Key::Escape);
    Frames(3);
    EXPECT_EQ(probe->seen, (std::vector<std::string>{"escDown esc ", "escUp ", ""}));

    probe->seen.clear();
    // SDL events arrive while the window polls in PreUpdate; the systems see them that frame.
    auto sys = FrameLoop::Main().AddSystem(FramePhase::PreUpdate, [] {
        // The parity relies on exactly three frames having run before; one more or one less above
        // would swap presses and releases.
        if (Time::FrameCount() % 2 == 0) {
            Input::HandleSdlEvent(KeyEvent(true, SDLK_k));
            Input::HandleSdlEvent(KeyEvent(true, SDLK_SPACE));
        } else {
            Input::HandleSdlEvent(KeyEvent(false, SDLK_k));
            Input::HandleSdlEvent(KeyEvent(false, SDLK_SPACE));
        }
    });
    Frames(2);
    // Frame 4 polls the presses, frame 5 the releases.
    EXPECT_EQ(probe->seen, (std::vector<std::string>{"kDown spaceDown ", ""}));
    EXPECT_FALSE(Input::GetKey(Key::K));
    // SDL reports the Android back button under this code, so going back acts as Escape.
    EXPECT_EQ(Input::FromSdlKey(SDLK_AC_BACK), Key::Escape);
    EXPECT_EQ(Input::FromSdlKey(SDLK_l), Key::L);
}

TEST_F(InputTest, LosingTheFocusLetsGoOfEverythingWithoutAClick) {
    int clicks = 0;
    MakeButton(&clicks);
    Input::HandleSdlEvent(MouseButton(true, 540, 1620));
    Input::HandleSdlEvent(KeyEvent(true, SDLK_SPACE));
    // Lands away from the button, so that a touch, the mouse and a key are all held when the focus
    // goes.
    Input::HandleSdlEvent(Finger(SDL_FINGERDOWN, 3, 0.1f, 0.1f));
    EXPECT_TRUE(Input::GetKey(Key::Space));
    EXPECT_TRUE(EventSystem::Current().IsPressed(-1));
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    Input::HandleSdlEvent(focus);
    EXPECT_FALSE(Input::GetKey(Key::Space));
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_FALSE(EventSystem::Current().IsPressed(-1));
    EXPECT_EQ(Input::TouchCount(), 0);
    // A release that arrives after the focus was lost finds no press to pair with, so it completes
    // no click.
    Input::HandleSdlEvent(MouseButton(false, 540, 1620));
    EXPECT_EQ(clicks, 0);
}

TEST_F(InputTest, AnOverlayThatWantsThePointerKeepsItFromTheGame) {
    int clicks = 0;
    MakeButton(&clicks);
    Input::HandleSdlEvent(MouseButton(true, 540, 1620));
    // The first flag takes the pointer and the second the keyboard. The press made before this
    // call must not turn into a click either, since its release goes to the overlay.
    Input::SetOverlayCapture(true, false);  // the console opens under the pointer
    Input::HandleSdlEvent(MouseButton(false, 540, 1620));
    Input::HandleSdlEvent(MouseButton(true, 540, 1620));
    Input::HandleSdlEvent(MouseButton(false, 540, 1620));
    EXPECT_EQ(clicks, 0);
    Input::HandleSdlEvent(KeyEvent(true, SDLK_ESCAPE));
    EXPECT_TRUE(Input::GetKey(Key::Escape));  // keys still reach the game
    ScriptedInput::Tap({540, 300});          // and so do scripts
    Frames(2);
    EXPECT_EQ(clicks, 1);
    Input::SetOverlayCapture(false, true);
    // Escape has had no release event; it stops reading as held because the overlay now takes the
    // keyboard.
    EXPECT_FALSE(Input::GetKey(Key::Escape));
    Input::HandleSdlEvent(MouseButton(true, 540, 1620));
    Input::HandleSdlEvent(MouseButton(false, 540, 1620));
    EXPECT_EQ(clicks, 2);
}

TEST_F(InputTest, WithMultiTouchOffOnlyTheFirstFingerCounts) {
    int clicks = 0;
    MakeButton(&clicks);
    Input::SetMultiTouchEnabled(false);
    ScriptedInput::PressAt({100, 100}, 0);  // off the button
    ScriptedInput::Tap({540, 300}, 1);      // a second finger on it: ignored
    ScriptedInput::Release(0);
    ScriptedInput::Tap({540, 300}, 1);      // now the only finger
    // Press 1, tap 2, release 1 and tap 2 make the six frames.
    EXPECT_EQ(ScriptedInput::PendingFrames(), 6);
    Frames(6);
    EXPECT_EQ(clicks, 1);

    Input::SetMultiTouchEnabled(true);
    // The same steps without the last tap, 1 + 2 + 1 = 4 frames. This time the second finger
    // clicks while the first is still down.
    ScriptedInput::PressAt({100, 100}, 0);
    ScriptedInput::Tap({540, 300}, 1);
    ScriptedInput::Release(0);
    Frames(4);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(Input::TouchCount(), 0);
}

}  // namespace
