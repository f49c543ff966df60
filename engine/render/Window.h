// Window: the SDL window the game draws into, or, headless, an offscreen surface with the same
// logical screen (1080x1920 portrait, fitted into the output with letterbox bars). Creating it
// installs the frame-loop systems that poll SDL events (PreUpdate) and draw the frame through the
// render pipeline (Render), and makes its painter the current one.
#pragma once

#include <memory>
#include <string>

#include <SDL2/SDL.h>

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/render/SdlPainter.h"

namespace Engine {

struct WindowOptions {
    int width = 540;
    int height = 960;
    bool headless = false;  // offscreen target, no display needed, dummy audio
    bool resizable = true;
    Vec2 logicalSize{1080, 1920};
    std::string title = "Tumblewick";
    bool vsync = true;
};

class Window {
public:
    // Opens the window (or the offscreen target). Null and `error` filled when SDL cannot.
    static std::unique_ptr<Window> Create(const WindowOptions& options, std::string* error = nullptr);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The window that exists, if any.
    static Window* Main();
    // Raised for every SDL event polled (input handling subscribes here). A quit event also asks
    // the main frame loop to quit; the program then runs the quit callbacks.
    static Event<const SDL_Event&>& SdlEvents();

    bool Headless() const { return _headless; }
    SdlPainter& GetPainter() { return *_painter; }
    SDL_Renderer* Renderer() const { return _renderer; }
    SDL_Window* NativeWindow() const { return _window; }

    // Polls SDL events now (the PreUpdate system does this every frame).
    void PollEvents();
    // Draws one frame through the render pipeline and presents it (the Render system does this).
    void RenderFrame();
    // Writes what the last frame drew as a PNG; false (and a logged error) when it cannot.
    bool SaveScreenshot(const std::string& path);

    // Output size in pixels; SetPixelSize resizes the window or the offscreen target (a smaller
    // offscreen size reuses the surface, so sprites stay loaded; a larger one makes a new target
    // and painter, and sprites from the old one read as not loaded).
    int PixelWidth() const { return _pixelW; }
    int PixelHeight() const { return _pixelH; }
    void SetPixelSize(int width, int height);
    // The render resolution: the picture of the world and UI is drawn at this size into a target
    // texture and scaled to the output (filtered on a graphics card, nearest pixel on the
    // software renderer, where filtering costs more than it saves), so a smaller one is cheaper
    // and shows less detail. Overlays (the debug console) are drawn on the output itself. The default, and
    // SetRenderSize(0, 0), draw straight to the output at its own size. Headless the same path
    // runs on the offscreen surface.
    int RenderWidth() const { return _renderW > 0 ? _renderW : _pixelW; }
    int RenderHeight() const { return _renderH > 0 ? _renderH : _pixelH; }
    bool RendersScaled() const { return _renderW > 0 && (_renderW != _pixelW || _renderH != _pixelH); }
    void SetRenderSize(int width, int height);
    // Output pixels per logical unit (the painter's scale is per render pixel).
    float OutputScale() const;

    // Window pixel coordinates (mouse, touch) to logical painter coordinates (top-left, y down).
    Vec2 WindowToLogical(Vec2 windowPixels) const;
    // Logical painter coordinates to screen coordinates (origin bottom-left, y up) and back.
    Vec2 LogicalToScreen(Vec2 logical) const;
    Vec2 ScreenToLogical(Vec2 screen) const;

    long FramesRendered() const { return _framesRendered; }

private:
    Window() = default;
    bool Open(const WindowOptions& options, std::string* error);
    void HandleEvent(const SDL_Event& e);

    bool _headless = false;
    SDL_Window* _window = nullptr;
    SDL_Renderer* _renderer = nullptr;
    SDL_Surface* _surface = nullptr;  // headless target
    SDL_Texture* _renderTarget = nullptr;  // the scaled picture, when the render size differs
    int _renderW = 0, _renderH = 0;        // 0: the output's size
    void UpdatePainterSize();
    bool DrawScaled();
    std::unique_ptr<SdlPainter> _painter;
    int _pixelW = 0, _pixelH = 0;
    bool _imgReady = false;
    long _framesRendered = 0;
    Subscription _pollSystem, _renderSystem;
};

}  // namespace Engine
