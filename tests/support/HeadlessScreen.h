// What the screenshot tests share: the headless window, the pictures it saves read back as
// pixels, and where points of the logical screen or of the world land in such a picture.
// Kept out of tw_testsupport (library tw_testsupport_render) so that engine-only test programs
// need neither the renderer nor SDL_image.
#pragma once

#include <SDL2/SDL.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/Math.h"

namespace Engine {
class Camera;
class Window;
}  // namespace Engine

namespace TestSupport {

struct Rgb {
    int r, g, b;
};

// 0xRRGGBB as a colour.
Rgb Hex(unsigned rgb);
// Every channel within `tol` of the other colour's.
bool Near(Rgb a, Rgb b, int tol);
// "(r,g,b)", for failure messages.
std::string Describe(Rgb c);

// A PNG read back into memory. Coordinates are PNG pixels (top-left origin) unless named
// logical: points of the logical screen (1080x1920 unless given, y down) the picture shows whole.
class Png {
public:
    Png() = default;
    explicit Png(const std::string& path, Engine::Vec2 logicalSize = {1080, 1920});
    ~Png();
    Png(Png&& other) noexcept;
    Png& operator=(Png&& other) noexcept;
    Png(const Png&) = delete;
    Png& operator=(const Png&) = delete;

    bool Ok() const { return _s != nullptr; }
    // Why the picture is missing (empty when Ok).
    const std::string& Error() const { return _error; }
    int W() const { return _s->w; }
    int H() const { return _s->h; }

    Rgb At(int x, int y) const;
    Rgb AtLogical(float lx, float ly) const;
    // Pixels in the box of half-size `half` around (cx, cy), clipped to the picture, within
    // `tol` of `want`.
    int Count(int cx, int cy, int half, Rgb want, int tol) const;
    // The pixel a logical painter point, or a world point seen by `camera`, lands on.
    std::pair<int, int> PixelOfLogical(Engine::Vec2 logical) const;
    std::pair<int, int> PixelOfWorld(const Engine::Camera& camera, Engine::Vec3 world) const;

    static Png Failed(std::string error);

private:
    SDL_Surface* _s = nullptr;
    Engine::Vec2 _logical{1080, 1920};
    std::string _error;
};

// Opens the headless window with an output of `width` x `height` pixels; null and `error`
// filled when it cannot.
std::unique_ptr<Engine::Window> OpenHeadless(std::string* error = nullptr, int width = 540, int height = 960);

// Saves what the window drew last as a PNG at `path` and reads it back; not Ok, with the reason,
// when either step fails.
Png Shoot(Engine::Window& window, const std::string& path);

// The folder for pictures that stay after the run to be looked at: the build's test-tmp
// (TW_TEST_TMP; the system temp folder when unset), or `sub` inside it; made when missing.
std::filesystem::path ShotFolder(const std::string& sub = "");

}  // namespace TestSupport
