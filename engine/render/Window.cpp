/*
 * Owns the SDL window or offscreen surface with its renderer and painter, and hooks event polling
 * and drawing into the frame loop. Open builds them in dependency order and registers two frame
 * systems: one polls SDL before the update, handling an event itself before passing it to
 * listeners, the other draws and presents. A frame goes straight to the output or, when a render
 * size is set, through a texture that DrawScaled stretches over it. Pixel size and render size
 * decide what the painter is told, so changes to them after opening end in UpdatePainterSize.
 */
#include "engine/render/Window.h"

#include <SDL2/SDL_image.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Screen.h"
#include "engine/time/FrameLoop.h"

namespace Engine {

namespace {
Window* g_main = nullptr;
}

Event<const SDL_Event&>& Window::SdlEvents() {
    static Event<const SDL_Event&> events;
    return events;
}

Window* Window::Main() { return g_main; }

// On failure the half-opened window is destroyed on return, so the destructor has to cope with
// members Open never reached. `why` gives Open a place to write when the caller passed no `error`.
std::unique_ptr<Window> Window::Create(const WindowOptions& options, std::string* error) {
    if (g_main) {
        if (error) *error = "a window is already open";
        return nullptr;
    }
    std::unique_ptr<Window> w(new Window());
    std::string why;
    if (!w->Open(options, &why)) {
        if (error) *error = why;
        Log::Error("Cannot open the window: " + why);
        return nullptr;
    }
    return w;
}

bool Window::Open(const WindowOptions& o, std::string* error) {
    _headless = o.headless;
    if (_headless) {
        // No display and no sound device are needed: the dummy drivers stand in.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    // The driver variables must be set before this call, as SDL picks its video driver while
    // initializing.
    Uint32 systems = SDL_INIT_VIDEO | SDL_INIT_EVENTS;
    if (SDL_InitSubSystem(systems) != 0) {
        if (!_headless) {
            *error = std::string("SDL video: ") + SDL_GetError();
            return false;
        }
        systems = SDL_INIT_EVENTS;
        if (SDL_InitSubSystem(systems) != 0) {
            *error = std::string("SDL events: ") + SDL_GetError();
            return false;
        }
    }
    // IMG_Init returns the formats it has ready, so the PNG bit is tested; the result tells the
    // destructor whether to call IMG_Quit.
    _imgReady = (IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) != 0;
    Screen::SetLogicalSize(static_cast<int>(o.logicalSize.x), static_cast<int>(o.logicalSize.y));
    if (_headless) {
        _surface = SDL_CreateRGBSurfaceWithFormat(0, o.width, o.height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!_surface) {
            *error = std::string("offscreen surface: ") + SDL_GetError();
            return false;
        }
        _renderer = SDL_CreateSoftwareRenderer(_surface);
    } else {
        Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | (o.resizable ? SDL_WINDOW_RESIZABLE : 0);
        _window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height,
                                   flags);
        if (!_window) {
            *error = std::string("SDL window: ") + SDL_GetError();
            return false;
        }
        _renderer = SDL_CreateRenderer(_window, -1, SDL_RENDERER_ACCELERATED | (o.vsync ? SDL_RENDERER_PRESENTVSYNC : 0));
        if (!_renderer) _renderer = SDL_CreateRenderer(_window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!_renderer) {
        *error = std::string("SDL renderer: ") + SDL_GetError();
        return false;
    }
    // With high-DPI output a window 800 wide may have 1600 pixels to draw, so the size comes from
    // the renderer, not the options.
    SDL_GetRendererOutputSize(_renderer, &_pixelW, &_pixelH);
    _painter = std::make_unique<SdlPainter>(_renderer, o.logicalSize);
    Painter::SetCurrent(_painter.get());
    // Set after the last failure return, so a failed Open leaves no global pointer and no frame
    // system behind.
    g_main = this;
    auto& loop = FrameLoop::Main();
    _pollSystem = loop.AddSystem(FramePhase::PreUpdate, [this] { PollEvents(); });
    _renderSystem = loop.AddSystem(FramePhase::Render, [this] { RenderFrame(); });
    return true;
}

Window::~Window() {
    // The systems capture `this`, so they are dropped first. After that the painter goes before
    // its renderer, and the renderer before the surface or window it draws to.
    _pollSystem.Reset();
    _renderSystem.Reset();
    if (Painter::Current() == _painter.get()) Painter::SetCurrent(nullptr);
    _painter.reset();
    if (_renderTarget) SDL_DestroyTexture(_renderTarget);
    if (_renderer) SDL_DestroyRenderer(_renderer);
    if (_surface) SDL_FreeSurface(_surface);
    if (_window) SDL_DestroyWindow(_window);
    if (_imgReady) IMG_Quit();
    if (g_main == this) g_main = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void Window::PollEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // Handled first, so listeners to a resize already see the new pixel size.
        HandleEvent(e);
        SdlEvents().Raise(e);
    }
}

void Window::HandleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            FrameLoop::Main().RequestQuit();
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    SDL_GetRendererOutputSize(_renderer, &_pixelW, &_pixelH);
                    UpdatePainterSize();
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    World::SendApplicationFocus(true);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    World::SendApplicationFocus(false);
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    World::SendApplicationPause(true);
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                    World::SendApplicationPause(false);
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
}

void Window::RenderFrame() {
    // False means the picture still has to be drawn, here straight to the output.
    if (!DrawScaled()) {
        _painter->BeginFrame();
        RenderPipeline::Main().Render(*_painter);
        _painter->EndFrame();
    }
    SDL_RenderPresent(_renderer);
    ++_framesRendered;
}

bool Window::DrawScaled() {
    if (!RendersScaled()) return false;
    if (!_renderTarget) {
        _renderTarget = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, _renderW, _renderH);
        if (!_renderTarget) {
            Log::Error(std::string("Cannot make the render target: ") + SDL_GetError() + "; drawing at the output size");
            // Forgetting the size puts the painter back to output pixels, and a later
            // SetRenderSize with the same numbers counts as a change and tries again.
            _renderW = _renderH = 0;
            UpdatePainterSize();
            return false;
        }
        // Filtered scaling is free on a graphics card; the software renderer's filtered stretch
        // costs more than the smaller picture saves, so there the copy takes the nearest pixel.
        SDL_RendererInfo info{};
        const bool software = SDL_GetRendererInfo(_renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        SDL_SetTextureScaleMode(_renderTarget, software ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    }
    if (SDL_SetRenderTarget(_renderer, _renderTarget) != 0) return false;
    _painter->BeginFrame();
    RenderPipeline::Main().RenderScene(*_painter);
    _painter->EndFrame();
    // Back to the output, where the scene is stretched over the whole area and overlays are drawn
    // on top without passing through the texture.
    SDL_SetRenderTarget(_renderer, nullptr);
    SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 255);
    SDL_RenderClear(_renderer);
    SDL_Rect out{0, 0, _pixelW, _pixelH};
    SDL_RenderCopy(_renderer, _renderTarget, nullptr, &out);
    RenderPipeline::Main().RenderOverlays(*_painter);
    _painter->Flush();
    return true;
}

void Window::SetRenderSize(int width, int height) {
    if (width <= 0 || height <= 0) width = height = 0;
    if (width == _renderW && height == _renderH) return;
    _renderW = width;
    _renderH = height;
    if (_renderTarget) SDL_DestroyTexture(_renderTarget);
    _renderTarget = nullptr;
    UpdatePainterSize();
}

void Window::UpdatePainterSize() { _painter->SetOutputSize(RenderWidth(), RenderHeight()); }

float Window::OutputScale() const {
    const float renderW = static_cast<float>(RenderWidth());
    // With an output 1920 wide, a picture 960 wide and a painter scale of 0.5, the result is 0.5 *
    // 1920 / 960 = 1.
    return renderW > 0 ? _painter->Scale() * static_cast<float>(_pixelW) / renderW : _painter->Scale();
}

bool Window::SaveScreenshot(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    int rc = -1;
    if (_surface) {
        // SDL may still hold batched draw commands; the surface is complete only after they run.
        SDL_RenderFlush(_renderer);
        // SetPixelSize can leave the surface larger than the picture; then only the top-left part
        // in use is saved.
        if (_pixelW == _surface->w && _pixelH == _surface->h) {
            rc = IMG_SavePNG(_surface, path.c_str());
        } else if (SDL_Surface* part = SDL_CreateRGBSurfaceWithFormat(0, _pixelW, _pixelH, 32, SDL_PIXELFORMAT_ARGB8888)) {
            SDL_Rect src{0, 0, _pixelW, _pixelH};
            SDL_SetSurfaceBlendMode(_surface, SDL_BLENDMODE_NONE);
            SDL_BlitSurface(_surface, &src, part, nullptr);
            rc = IMG_SavePNG(part, path.c_str());
            SDL_FreeSurface(part);
        }
    } else {
        // The back buffer is not kept after presenting: draw the current state again and read it.
        if (!DrawScaled()) {
            _painter->BeginFrame();
            RenderPipeline::Main().Render(*_painter);
            _painter->EndFrame();
        }
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, _pixelW, _pixelH, 32, SDL_PIXELFORMAT_ARGB8888);
        if (s && SDL_RenderReadPixels(_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) == 0)
            rc = IMG_SavePNG(s, path.c_str());
        if (s) SDL_FreeSurface(s);
    }
    if (rc != 0) {
        Log::Error("Cannot write the screenshot \"" + path + "\": " + IMG_GetError());
        return false;
    }
    return true;
}

// Shrinking an offscreen window reuses its surface, growing it rebuilds surface, renderer and
// painter, and a real window is resized through SDL. With a 1280x720 surface, 640x360 takes the
// first way and 640x800 the second, since one side no longer fits.
void Window::SetPixelSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    if (_surface && width <= _surface->w && height <= _surface->h) {
        // Smaller than the offscreen surface: draw into its top-left part, keeping the renderer
        // and every texture made for it.
        _pixelW = width;
        _pixelH = height;
        UpdatePainterSize();
        return;
    }
    if (_surface) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        // The new surface is made before the old objects go, so a failure here leaves the window
        // as it was.
        if (!s) return;
        // The painter's textures belong to the renderer: a new target needs a new painter.
        if (Painter::Current() == _painter.get()) Painter::SetCurrent(nullptr);
        _painter.reset();
        if (_renderTarget) SDL_DestroyTexture(_renderTarget);
        _renderTarget = nullptr;
        SDL_DestroyRenderer(_renderer);
        SDL_FreeSurface(_surface);
        _surface = s;
        _renderer = SDL_CreateSoftwareRenderer(_surface);
        _painter = std::make_unique<SdlPainter>(_renderer, Vec2{static_cast<float>(Screen::Width()),
                                                                 static_cast<float>(Screen::Height())});
        Painter::SetCurrent(_painter.get());
    } else {
        SDL_SetWindowSize(_window, width, height);
    }
    if (_surface) {
        _pixelW = width;
        _pixelH = height;
    } else {
        // The window system may not grant the size asked for, so the real one is read back.
        SDL_GetRendererOutputSize(_renderer, &_pixelW, &_pixelH);
    }
    UpdatePainterSize();
}

// Goes from window units to output pixels, then to picture pixels, then to logical units. With a
// window 800 wide, an output of 1600 and a picture of 400, x = 100 becomes 200 and then 50.
// Offscreen there is no window, so the point is taken as output pixels.
Vec2 Window::WindowToLogical(Vec2 p) const {
    if (_window) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(_window, &ww, &wh);
        if (ww > 0 && wh > 0) p = {p.x * static_cast<float>(_pixelW) / ww, p.y * static_cast<float>(_pixelH) / wh};
    }
    // Output pixels to the pixels of the picture the painter draws.
    if (_pixelW > 0 && _pixelH > 0)
        p = {p.x * static_cast<float>(RenderWidth()) / _pixelW, p.y * static_cast<float>(RenderHeight()) / _pixelH};
    return _painter->ToLogical(p);
}

Vec2 Window::LogicalToScreen(Vec2 logical) const { return Screen::PainterToScreen(logical); }
Vec2 Window::ScreenToLogical(Vec2 screen) const { return Screen::ScreenToPainter(screen); }

}  // namespace Engine
