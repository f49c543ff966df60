#include "engine/render/Screen.h"

#include <algorithm>

#include "engine/render/Window.h"

namespace Engine {

namespace {
int g_width = 1080, g_height = 1920;
bool g_fullScreen = false;
int g_vsync = 1;
float g_dpiOverride = 0;
}  // namespace

int Screen::Width() { return g_width; }
int Screen::Height() { return g_height; }
void Screen::SetLogicalSize(int width, int height) {
    g_width = std::max(1, width);
    g_height = std::max(1, height);
}

int Screen::PixelWidth() { return Window::Main() ? Window::Main()->RenderWidth() : g_width; }
int Screen::PixelHeight() { return Window::Main() ? Window::Main()->RenderHeight() : g_height; }

void Screen::SetResolution(int width, int height, bool fullScreen) {
    // A phone's screen is always full; a desktop window keeps the mode its user chose, and the
    // flag is only recorded.
    g_fullScreen = fullScreen;
    if (Window* w = Window::Main()) w->SetRenderSize(width, height);
}

float Screen::Dpi() {
    if (g_dpiOverride > 0) return g_dpiOverride;
    Window* w = Window::Main();
    if (!w || !w->NativeWindow()) return DefaultDpi;
    float diagonal = 0;
    const int display = SDL_GetWindowDisplayIndex(w->NativeWindow());
    if (display < 0 || SDL_GetDisplayDPI(display, &diagonal, nullptr, nullptr) != 0 || !(diagonal > 0))
        return DefaultDpi;
    // Display pixels per inch, in logical pixels: divide by the output pixels per logical pixel.
    const float scale = w->OutputScale();
    return scale > 0 ? diagonal / scale : DefaultDpi;
}

void Screen::SetDpi(float dpi) { g_dpiOverride = dpi > 0 ? dpi : 0; }

bool Screen::FullScreen() { return g_fullScreen; }
int Screen::VSyncCount() { return g_vsync; }
void Screen::SetVSyncCount(int count) {
    g_vsync = count > 0 ? 1 : 0;
    if (Window* w = Window::Main(); w && !w->Headless()) SDL_RenderSetVSync(w->Renderer(), g_vsync);
}

}  // namespace Engine
