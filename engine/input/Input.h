// Input: keys, mouse buttons and pointers as the game reads them each frame, and the one path by
// which every pointer reaches the UI event system. SDL mouse and touch events from the window
// and scripted input (ScriptedInput.h: tests, the autoplay bot) both go through
// Input::ApplyPointer, so a scripted tap is indistinguishable from a real one.
//
// Frame rule: a key or button went down (GetKeyDown) in the frame during which its event was
// applied; SDL events are applied when the window polls (PreUpdate), scripted ones at the start
// of PreUpdate. Positions are logical screen pixels, origin bottom-left, y up.
#pragma once

#include <cstdint>

#include "engine/core/Math.h"
#include "engine/ui/EventSystem.h"

// SDL stays out of this header: the few who hand SDL events in include SDL themselves.
union SDL_Event;

namespace Engine {

enum class Key {
    Unknown = 0,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    Escape,  // also the device's back key
    Space, Return, Backspace, Tab, Backquote,
    Up, Down, Left, Right,
    LeftShift, RightShift, LeftControl, RightControl,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Count
};

class Input {
public:
    static bool GetKey(Key key);
    static bool GetKeyDown(Key key);
    static bool GetKeyUp(Key key);

    // Mouse buttons 0 (left, also the primary touch), 1 (right), 2 (middle).
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    // Where the mouse (or the primary touch) last was, z = 0.
    static Vec3 MousePosition();

    // With multi-touch off only the first finger down counts until it lifts.
    static bool MultiTouchEnabled();
    static void SetMultiTouchEnabled(bool enabled);
    // Fingers (touch or scripted) currently down.
    static int TouchCount();

    // The system cursor's visibility (applied to the window when there is one).
    static bool CursorVisible();
    static void SetCursorVisible(bool visible);

    // The common path: keys and pointers from SDL or scripts. A pointer goes to the event
    // system unless multi-touch filtering drops it; the left button or a finger also drives
    // mouse button 0 and MousePosition.
    static void ApplyKey(Key key, bool down);
    static void ApplyPointer(const PointerInput& input);
    // While an overlay (the debug console) wants the mouse or the keyboard, SDL pointer or key
    // events are left to it and not applied; scripted input is unaffected. Taking the pointer
    // or the keyboard lets go of what was held there.
    static void SetOverlayCapture(bool pointer, bool keyboard);
    static bool OverlayCapturesPointer();
    static bool OverlayCapturesKeyboard();
    // Translates and applies one SDL event (keys, mouse, touch); others are ignored.
    static void HandleSdlEvent(const SDL_Event& e);
    static Key FromSdlKey(std::int32_t code);  // an SDL_Keycode

    // Lets go of every key, button and finger (the window lost the focus): pressed UI elements
    // get their pointer up, no click.
    static void ReleaseAll();

    // Runs at the start of every frame's PreUpdate: applies this frame's scripted events.
    static void BeginFrame();
    // Forgets every key, button, finger and scripted event.
    static void Reset();
};

}  // namespace Engine
