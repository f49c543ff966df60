// Screen: the logical screen every screen coordinate refers to. Screen coordinates have their
// origin at the bottom-left corner with y up (camera conversions, pointer positions); painter
// coordinates have it at the top-left with y down. Both are in logical pixels (1080x1920 by
// default), whatever the size of the window.
#pragma once

#include "engine/core/Math.h"

namespace Engine {

class Screen {
public:
    static int Width();
    static int Height();
    static Vec2 Size() { return {static_cast<float>(Width()), static_cast<float>(Height())}; }
    static void SetLogicalSize(int width, int height);

    static Vec2 ScreenToPainter(Vec2 screen) { return {screen.x, static_cast<float>(Height()) - screen.y}; }
    static Vec2 PainterToScreen(Vec2 painter) { return {painter.x, static_cast<float>(Height()) - painter.y}; }

    // The render resolution in pixels: the window's size unless set; setting it draws the world
    // and UI at that size and scales the picture to the window (see Window::SetRenderSize).
    static int PixelWidth();
    static int PixelHeight();
    static void SetResolution(int width, int height, bool fullScreen);
    static bool FullScreen();
    // Dots per inch of the logical screen: how many logical pixels make an inch on the display
    // (for distances a finger or mouse must travel). With a window it is the display's dpi as SDL
    // reports it, divided by the output pixels per logical pixel; headless, or when the display
    // does not say, DefaultDpi (a 1080x1920 screen on a 5.5-inch phone). SetDpi overrides it
    // (tests); SetDpi(0) goes back to the measured value.
    static constexpr float DefaultDpi = 400.0f;
    static float Dpi();
    static void SetDpi(float dpi);

    // Vertical sync: 0 off, 1 on (applies to a window; headless ignores it).
    static int VSyncCount();
    static void SetVSyncCount(int count);
};

}  // namespace Engine
