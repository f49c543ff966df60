// ScriptedInput: a timeline of input frames for tests and the autoplay bot. Every call appends
// after what is already queued, one frame per step, and each frame's events are applied at the
// start of that frame through the same path as SDL input (Input::ApplyPointer/ApplyKey).
//
//   ScriptedInput::Tap({540, 300});                 // down on the next frame, up on the one after
//   ScriptedInput::Drag({200, 900}, {800, 900}, 10); // down, 10 moves one a frame, up
//   ScriptedInput::PressKey(Key::Escape);
//
// Pointer ids: 0 (the default) and up are fingers, -1 is the mouse. Positions are logical screen
// pixels, origin bottom-left, y up.
#pragma once

#include "engine/core/Math.h"
#include "engine/input/Input.h"
#include "engine/ui/RectTransform.h"

namespace Engine {

class ScriptedInput {
public:
    static void PressAt(Vec2 position, int pointerId = 0);
    static void MoveTo(Vec2 position, int pointerId = 0);
    // At the pointer's last scripted position.
    static void Release(int pointerId = 0);
    static void Tap(Vec2 position, int pointerId = 0);
    // A tap on the centre of a UI element, read when each step is applied (so a moving element
    // is hit where it is); nothing is pressed if the element is gone by then.
    static void TapOn(RectTransform& element, int pointerId = 0);
    // Press at `from`, `frames` moves evenly to `to` (one a frame), release at `to`.
    static void Drag(Vec2 from, Vec2 to, int frames, int pointerId = 0);
    static void Swipe(Vec2 from, Vec2 to, int frames, int pointerId = 0) { Drag(from, to, frames, pointerId); }
    static void KeyDown(Key key);
    static void KeyUp(Key key);
    // Down for one frame, up the next.
    static void PressKey(Key key);
    // Frames with nothing in them.
    static void Wait(int frames);

    // Frames still queued; Idle when none.
    static int PendingFrames();
    static bool Idle() { return PendingFrames() == 0; }
    static void Clear();
};

}  // namespace Engine
