/*
 * Turns SDL events and scripted steps into one input state that game code polls and the UI
 * receives as pointer events. Each frame BeginFrame applies one queued script frame, while window
 * events arrive through HandleSdlEvent; both paths meet in ApplyKey and ApplyPointer. Presses and
 * releases are stamped with the frame number, so the "down" and "up" queries need no clearing
 * between frames. ScriptedInput only fills the queue, and its steps take effect as frames pass.
 */
#include "engine/input/Input.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <variant>
#include <vector>

#include "engine/core/World.h"
#include "engine/input/ScriptedInput.h"
#include "engine/render/Screen.h"
#include "engine/render/Window.h"
#include "engine/time/FrameLoop.h"
#include "engine/time/Time.h"
#include "engine/core/SceneObject.h"

namespace Engine {

namespace {

// Also stands for "no finger" in activeFinger, where real ids are 0 or more.
constexpr long kNever = -1000;

// Remembers in which frame the button last changed. A press and release both in frame 10 leave
// held false, yet the down and up queries are both true during frame 10.
struct ButtonState {
    bool held = false;
    long downFrame = kNever;
    long upFrame = kNever;
    void Set(bool down) {
        // A repeated report of the same state must not renew the stamp, or a held key would look
        // newly pressed.
        if (down == held) return;
        held = down;
        (down ? downFrame : upFrame) = Time::FrameCount();
    }
};

struct KeyEvent {
    Key key;
    bool down;
};
// A pointer step aimed at a UI element's centre, resolved when applied.
struct TargetedPointer {
    // The element may be destroyed between queuing and playing, so it is looked up again when the
    // step is applied.
    ObjectRef<RectTransform> element;
    int pointerId;
    PointerPhase phase;
};
using ScriptEvent = std::variant<KeyEvent, PointerInput, TargetedPointer>;

struct State {
    std::array<ButtonState, static_cast<std::size_t>(Key::Count)> keys{};
    std::array<ButtonState, 3> mouse{};
    Vec2 mousePosition{};
    bool multiTouch = true;
    int activeFinger = kNever;       // the only finger that counts while multi-touch is off
    // Holds only fingers that are down, since ApplyPointer erases an entry on release. The map is
    // ordered, so its first entry is the lowest id.
    std::map<int, bool> fingersDown;  // pointer id -> down
    std::map<SDL_FingerID, int> sdlFingers;  // SDL finger -> pointer id
    bool cursorVisible = true;
    bool overlayPointer = false, overlayKeyboard = false;
    // Each inner vector is what one frame applies; an empty one is a frame of waiting.
    std::deque<std::vector<ScriptEvent>> script;
    // The last scripted position of each pointer, so a release can happen where the pointer was.
    std::map<int, Vec2> scriptPositions;
};

State& S() {
    static State s;
    return s;
}

void ApplyCursor() {
    // Before SDL's video part is running only the wish is stored, as there is no cursor to change.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(S().cursorVisible ? SDL_ENABLE : SDL_DISABLE);
}

// Window pixel coordinates to screen coordinates (y up).
Vec2 WindowToScreen(Vec2 windowPixels) {
    if (Window* w = Window::Main()) return w->LogicalToScreen(w->WindowToLogical(windowPixels));
    return Screen::PainterToScreen(windowPixels);
}

Vec2 WindowSize() {
    if (Window* w = Window::Main()) return {float(w->PixelWidth()), float(w->PixelHeight())};
    return Screen::Size();
}

// The frame's scripted events go first in PreUpdate; the window's SDL poll follows.
const Subscription g_frameSystem = FrameLoop::Main().AddSystem(FramePhase::PreUpdate, [] { Input::BeginFrame(); });
// Overlay filtering happens inside HandleSdlEvent, so this listener passes on every event.
const Subscription g_sdlEvents = Window::SdlEvents().Listen([](const SDL_Event& e) { Input::HandleSdlEvent(e); });
const Subscription g_reset = World::Resetting().Listen([] { Input::Reset(); });

}  // namespace

bool Input::GetKey(Key key) { return S().keys[std::size_t(key)].held; }
bool Input::GetKeyDown(Key key) { return S().keys[std::size_t(key)].downFrame == Time::FrameCount(); }
bool Input::GetKeyUp(Key key) { return S().keys[std::size_t(key)].upFrame == Time::FrameCount(); }

// Index 0 is left, 1 right and 2 middle; an index outside that range reads as not pressed.
bool Input::GetMouseButton(int b) { return b >= 0 && b < 3 && S().mouse[std::size_t(b)].held; }
bool Input::GetMouseButtonDown(int b) {
    return b >= 0 && b < 3 && S().mouse[std::size_t(b)].downFrame == Time::FrameCount();
}
bool Input::GetMouseButtonUp(int b) {
    return b >= 0 && b < 3 && S().mouse[std::size_t(b)].upFrame == Time::FrameCount();
}
Vec3 Input::MousePosition() { return Vec3(S().mousePosition, 0); }

bool Input::MultiTouchEnabled() { return S().multiTouch; }
void Input::SetMultiTouchEnabled(bool enabled) { S().multiTouch = enabled; }
int Input::TouchCount() {
    return int(std::count_if(S().fingersDown.begin(), S().fingersDown.end(), [](auto& kv) { return kv.second; }));
}

bool Input::CursorVisible() { return S().cursorVisible; }
void Input::SetCursorVisible(bool visible) {
    S().cursorVisible = visible;
    ApplyCursor();
}

void Input::ApplyKey(Key key, bool down) {
    // Unknown is what unmapped keys become, and Count would index one past the end of the array.
    if (key == Key::Unknown || key == Key::Count) return;
    S().keys[std::size_t(key)].Set(down);
}

// The one entry for mouse, touch and scripted pointers. It updates the polled mouse state from the
// primary pointer, then forwards the step to the UI.
void Input::ApplyPointer(const PointerInput& input) {
    State& s = S();
    // Fingers have ids from 0 up; the mouse uses -1.
    bool finger = input.pointerId >= 0;
    // The mouse and the primary finger drive mouse button 0 and the mouse position.
    bool primary = true;
    if (finger) {
        if (!s.multiTouch) {
            // With multi-touch off, the first finger to go down claims the input. Steps from other
            // fingers are dropped until it lifts, and so are moves without a press.
            if (s.activeFinger == kNever && input.phase == PointerPhase::Down) s.activeFinger = input.pointerId;
            if (input.pointerId != s.activeFinger) return;
        } else {
            // Decided before the map changes below, so a lifting finger still counts as primary
            // and releases the mouse button. With fingers 0 and 1 down, 0 is primary; once it
            // lifts, 1 moves the mouse position.
            primary = s.fingersDown.empty() ? input.phase == PointerPhase::Down
                                            : s.fingersDown.begin()->first == input.pointerId;
        }
        if (input.phase == PointerPhase::Down) s.fingersDown[input.pointerId] = true;
        if (input.phase == PointerPhase::Up || input.phase == PointerPhase::Cancel) {
            s.fingersDown.erase(input.pointerId);
            if (s.activeFinger == input.pointerId) s.activeFinger = kNever;
        }
    }
    if (primary) {
        int b = static_cast<int>(input.button);
        s.mousePosition = input.position;
        if (input.phase == PointerPhase::Down) s.mouse[std::size_t(b)].Set(true);
        // A cancel releases the button just as an up does, so nothing stays held after an
        // interrupted touch.
        if (input.phase == PointerPhase::Up || input.phase == PointerPhase::Cancel) s.mouse[std::size_t(b)].Set(false);
    }
    // Only the left button presses UI elements; other buttons still hover.
    if (input.button != PointerButton::Left && input.phase != PointerPhase::Move) return;
    PointerInput forwarded = input;
    // Only a move can reach this point with another button, and it is passed on as plain hovering.
    if (input.button != PointerButton::Left) forwarded.button = PointerButton::Left;
    EventSystem::Current().ProcessPointer(forwarded);
}

Key Input::FromSdlKey(SDL_Keycode code) {
    // Relies on the Key values running in the same unbroken order as SDL's codes: SDLK_c lies 2
    // past SDLK_a and so becomes Key::A + 2.
    if (code >= SDLK_a && code <= SDLK_z) return static_cast<Key>(int(Key::A) + (code - SDLK_a));
    if (code >= SDLK_0 && code <= SDLK_9) return static_cast<Key>(int(Key::Num0) + (code - SDLK_0));
    if (code >= SDLK_F1 && code <= SDLK_F12) return static_cast<Key>(int(Key::F1) + (code - SDLK_F1));
    switch (code) {
        case SDLK_ESCAPE:
        // The Android back button acts as Escape.
        case SDLK_AC_BACK: return Key::Escape;
        case SDLK_SPACE: return Key::Space;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key::Return;
        case SDLK_BACKSPACE: return Key::Backspace;
        case SDLK_TAB: return Key::Tab;
        case SDLK_BACKQUOTE: return Key::Backquote;
        case SDLK_UP: return Key::Up;
        case SDLK_DOWN: return Key::Down;
        case SDLK_LEFT: return Key::Left;
        case SDLK_RIGHT: return Key::Right;
        case SDLK_LSHIFT: return Key::LeftShift;
        case SDLK_RSHIFT: return Key::RightShift;
        case SDLK_LCTRL: return Key::LeftControl;
        case SDLK_RCTRL: return Key::RightControl;
        default: return Key::Unknown;
    }
}

// Releases what is held at the moment the overlay takes over. The matching key-up and button-up
// events will be withheld from the game, so without this the inputs would stay pressed.
void Input::SetOverlayCapture(bool pointer, bool keyboard) {
    State& s = S();
    if (keyboard && !s.overlayKeyboard)
        for (std::size_t k = 0; k < s.keys.size(); ++k)
            if (s.keys[k].held) ApplyKey(static_cast<Key>(k), false);
    if (pointer && !s.overlayPointer) {
        std::vector<int> fingers;
        for (auto& kv : s.sdlFingers) fingers.push_back(kv.second);
        for (int id : fingers) ApplyPointer({id, PointerPhase::Cancel, s.mousePosition});
        // A finger still on the glass now has no id, so its later motion and lift are ignored
        // until it touches down again.
        s.sdlFingers.clear();
        // The mouse pointer is cancelled only if it is pressing something in the UI; the polled
        // left button is released below in either case.
        if (EventSystem::Current().IsPressed(-1)) ApplyPointer({-1, PointerPhase::Cancel, s.mousePosition});
        s.mouse[0].Set(false);
    }
    s.overlayPointer = pointer;
    s.overlayKeyboard = keyboard;
}
bool Input::OverlayCapturesPointer() { return S().overlayPointer; }
bool Input::OverlayCapturesKeyboard() { return S().overlayKeyboard; }

namespace {

// Whether the debug overlay keeps the event from the game: it holds the keyboard or the pointer.
bool OverlayTakes(const SDL_Event& e) {
    const State& st = S();
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            return st.overlayKeyboard;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            return st.overlayPointer;
        default:
            return false;
    }
}

// A mouse button or motion as the mouse pointer (id -1); touches are left to the finger events.
void HandleSdlMouse(const SDL_Event& e) {
    // SDL numbers the middle button 2 and the right one 3, the reverse of the order used here.
    // Extra buttons give -1 and are ignored.
    auto button = [](Uint8 b) -> int { return b == SDL_BUTTON_LEFT ? 0 : b == SDL_BUTTON_RIGHT ? 1 : b == SDL_BUTTON_MIDDLE ? 2 : -1; };
    PointerInput p;
    p.pointerId = -1;
    if (e.type == SDL_MOUSEMOTION) {
        // SDL also reports touches as mouse events under this id; taking both would count each
        // touch twice.
        if (e.motion.which == SDL_TOUCH_MOUSEID) return;
        p.phase = PointerPhase::Move;
        p.position = WindowToScreen({float(e.motion.x), float(e.motion.y)});
    } else {
        if (e.button.which == SDL_TOUCH_MOUSEID) return;  // the touch events carry it
        int b = button(e.button.button);
        if (b < 0) return;
        p.phase = e.type == SDL_MOUSEBUTTONDOWN ? PointerPhase::Down : PointerPhase::Up;
        p.position = WindowToScreen({float(e.button.x), float(e.button.y)});
        p.button = static_cast<PointerButton>(b);
    }
    Input::ApplyPointer(p);
}

// The pointer id of an SDL finger: the one it got when it touched down, or for a new touch the
// smallest free id; -1 for a finger that never touched down.
int FingerPointerId(const SDL_Event& e) {
    State& s = S();
    auto it = s.sdlFingers.find(e.tfinger.fingerId);
    if (it != s.sdlFingers.end()) return it->second;
    if (e.type != SDL_FINGERDOWN) return -1;
    // Finds the smallest id not in use. With 0 and 2 taken, the first pass raises 0 to 1 and the
    // second finds 1 free.
    int id = 0;
    // The map is ordered by SDL finger, not by pointer id, so an id passed earlier could equal the
    // raised one; each change needs another full pass.
    for (bool used = true; used; ) {
        used = false;
        for (auto& kv : s.sdlFingers)
            if (kv.second == id) {
                used = true;
                ++id;
            }
    }
    s.sdlFingers[e.tfinger.fingerId] = id;
    return id;
}

// A finger down, motion or up as the pointer of that finger.
void HandleSdlFinger(const SDL_Event& e) {
    if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return;  // synthesized from the mouse
    const int id = FingerPointerId(e);
    // Happens for a finger whose touch began while the overlay held the pointer, or was dropped by
    // ReleaseAll.
    if (id < 0) return;
    Vec2 size = WindowSize();
    PointerInput p;
    p.pointerId = id;
    p.phase = e.type == SDL_FINGERDOWN ? PointerPhase::Down
              : e.type == SDL_FINGERUP ? PointerPhase::Up
                                       : PointerPhase::Move;
    // SDL gives finger positions as fractions of the window, so 0.5 across 1280 pixels is 640.
    p.position = WindowToScreen({e.tfinger.x * size.x, e.tfinger.y * size.y});
    // Frees the id for the next touch; the step being sent already carries its own copy.
    if (e.type == SDL_FINGERUP) S().sdlFingers.erase(e.tfinger.fingerId);
    Input::ApplyPointer(p);
}

}  // namespace

void Input::HandleSdlEvent(const SDL_Event& e) {
    if (OverlayTakes(e)) return;
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Auto-repeat from a held key is not a new press.
            if (e.key.repeat) return;
            ApplyKey(FromSdlKey(e.key.keysym.sym), e.type == SDL_KEYDOWN);
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
            HandleSdlMouse(e);
            return;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            HandleSdlFinger(e);
            return;
        case SDL_WINDOWEVENT:
            // The release of a key or button may go to another window once focus is lost, so
            // everything is let go now.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseAll();
            return;
        default:
            return;
    }
}

// Ends every press through the normal paths, so the polled state gets its up stamps and the UI
// gets its cancels.
void Input::ReleaseAll() {
    State& s = S();
    for (std::size_t k = 0; k < s.keys.size(); ++k)
        if (s.keys[k].held) ApplyKey(static_cast<Key>(k), false);
    // The ids are copied because ApplyPointer erases from fingersDown, which would break a loop
    // over the map itself.
    std::vector<int> fingers;
    for (auto& kv : s.fingersDown) fingers.push_back(kv.first);
    for (int id : fingers) ApplyPointer({id, PointerPhase::Cancel, s.mousePosition});
    s.sdlFingers.clear();
    if (EventSystem::Current().IsPressed(-1)) ApplyPointer({-1, PointerPhase::Cancel, s.mousePosition});
    // Covers the right and middle buttons as well; Set ignores those already released.
    for (auto& b : s.mouse) b.Set(false);
}

void Input::BeginFrame() {
    State& s = S();
    if (s.script.empty()) return;
    // Taken off the queue before it is applied, because handlers called by these steps may queue
    // or clear scripted input.
    std::vector<ScriptEvent> frame = std::move(s.script.front());
    s.script.pop_front();
    for (auto& ev : frame) {
        if (auto* k = std::get_if<KeyEvent>(&ev)) {
            ApplyKey(k->key, k->down);
        } else if (auto* t = std::get_if<TargetedPointer>(&ev)) {
            auto& last = s.scriptPositions[t->pointerId];
            // The centre is read now, so the step hits the element even if it moved after being
            // queued. If it is gone, a press is skipped, but a release is still sent at the last
            // position so the pointer does not stay down.
            if (RectTransform* rt = t->element.Get()) last = rt->WorldRect().Center();
            else if (t->phase == PointerPhase::Down) continue;
            ApplyPointer({t->pointerId, t->phase, last});
        } else {
            ApplyPointer(std::get<PointerInput>(ev));
        }
    }
}

void Input::Reset() {
    // Settings such as multi-touch and cursor visibility return to their defaults too, so SDL must
    // be told about the cursor again.
    S() = State{};
    ApplyCursor();
}

// --- ScriptedInput ---------------------------------------------------------------------------

namespace {
// Every call queues a separate frame, so steps pushed one after another play in successive frames.
void Push(std::vector<ScriptEvent> frame) { S().script.push_back(std::move(frame)); }
PointerInput Pointer(int id, PointerPhase phase, Vec2 pos) {
    PointerInput p;
    p.pointerId = id;
    p.phase = phase;
    p.position = pos;
    return p;
}
}  // namespace

void ScriptedInput::PressAt(Vec2 position, int pointerId) {
    S().scriptPositions[pointerId] = position;
    Push({Pointer(pointerId, PointerPhase::Down, position)});
}

void ScriptedInput::MoveTo(Vec2 position, int pointerId) {
    S().scriptPositions[pointerId] = position;
    Push({Pointer(pointerId, PointerPhase::Move, position)});
}

void ScriptedInput::Release(int pointerId) {
    // Taken when the call is made, not when the step plays. A pointer with no recorded position
    // lifts at the origin.
    Vec2 pos = S().scriptPositions.count(pointerId) ? S().scriptPositions[pointerId] : Vec2{};
    Push({Pointer(pointerId, PointerPhase::Up, pos)});
}

// Uses two frames, so game code sees the button held for one frame before it goes up.
void ScriptedInput::Tap(Vec2 position, int pointerId) {
    PressAt(position, pointerId);
    Release(pointerId);
}

// Unlike Tap, the position is worked out when each step plays, so the press and the release both
// follow a moving element.
void ScriptedInput::TapOn(RectTransform& element, int pointerId) {
    Push({TargetedPointer{ObjectRef<RectTransform>(&element), pointerId, PointerPhase::Down}});
    Push({TargetedPointer{ObjectRef<RectTransform>(&element), pointerId, PointerPhase::Up}});
}

// Queues a press, the given number of moves and a release. From x 0 to 100 in 4 frames the moves
// go to 25, 50, 75 and 100, six frames in all.
void ScriptedInput::Drag(Vec2 from, Vec2 to, int frames, int pointerId) {
    PressAt(from, pointerId);
    // At least one move is made, so the drag reaches its end point and the division below is never
    // by zero.
    frames = std::max(1, frames);
    for (int i = 1; i <= frames; ++i) MoveTo(from + (to - from) * (float(i) / float(frames)), pointerId);
    Release(pointerId);
}

void ScriptedInput::KeyDown(Key key) { Push({KeyEvent{key, true}}); }
void ScriptedInput::KeyUp(Key key) { Push({KeyEvent{key, false}}); }
// Down and up fall in separate frames, so GetKey is true in between.
void ScriptedInput::PressKey(Key key) {
    KeyDown(key);
    KeyUp(key);
}
void ScriptedInput::Wait(int frames) {
    // A count of zero or less adds nothing.
    for (int i = 0; i < frames; ++i) Push({});
}

int ScriptedInput::PendingFrames() { return int(S().script.size()); }
// Drops only what has not played yet; a key or pointer already pressed by the script stays
// pressed.
void ScriptedInput::Clear() {
    S().script.clear();
    S().scriptPositions.clear();
}

}  // namespace Engine
