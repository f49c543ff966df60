/*
 * Saves what a headless window drew as a PNG and reads it back as pixels that tests can compare.
 * Shoot saves the picture and builds a Png from it, whose constructor converts it to one 32-bit
 * format so that At can read it the same way whatever the file held. A failed step is kept in the
 * object as text, so Ok() has to be checked before a size or pixel is asked for, as those
 * dereference the surface.
 */
#include "tests/support/HeadlessScreen.h"

#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cstdlib>

#include "engine/render/Camera.h"
#include "engine/render/Window.h"

namespace TestSupport {

Rgb Hex(unsigned v) {
    // 0xFF8040 gives 0xFF = 255, 0xFF80 & 255 = 128 and 0x40 = 64.
    return {static_cast<int>(v >> 16) & 255, static_cast<int>(v >> 8) & 255, static_cast<int>(v) & 255};
}

bool Near(Rgb a, Rgb b, int tol) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

std::string Describe(Rgb c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

Png::Png(const std::string& path, Engine::Vec2 logicalSize) : _s(IMG_Load(path.c_str())), _logical(logicalSize) {
    if (_s) {
        // At relies on this layout, with blue in the lowest byte. The loaded surface is freed
        // whether or not the conversion works, and a null result makes Ok() false.
        SDL_Surface* c = SDL_ConvertSurfaceFormat(_s, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(_s);
        _s = c;
        if (!_s) _error = "cannot convert " + path + ": " + SDL_GetError();
    } else {
        _error = "cannot read " + path + ": " + IMG_GetError();
    }
}

Png::~Png() {
    if (_s) SDL_FreeSurface(_s);
}

Png::Png(Png&& other) noexcept : _s(other._s), _logical(other._logical), _error(std::move(other._error)) {
    // Without this both objects would free the same surface.
    other._s = nullptr;
}

Png& Png::operator=(Png&& other) noexcept {
    if (this != &other) {
        if (_s) SDL_FreeSurface(_s);
        _s = other._s;
        other._s = nullptr;
        _logical = other._logical;
        _error = std::move(other._error);
    }
    return *this;
}

Png Png::Failed(std::string error) {
    Png png;
    png._error = std::move(error);
    return png;
}

Rgb Png::At(int x, int y) const {
    // The pitch is in bytes and may include padding, so the row is found by bytes before x counts
    // whole pixels. The point must lie inside the picture.
    Uint32 v = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(_s->pixels) + y * _s->pitch)[x];
    return Hex(v & 0xffffff);
}

Rgb Png::AtLogical(float lx, float ly) const {
    // In a 540x960 picture of the 1080x1920 screen, (500, 300) reads pixel (250, 150).
    return At(static_cast<int>(lx * _s->w / _logical.x), static_cast<int>(ly * _s->h / _logical.y));
}

int Png::Count(int cx, int cy, int half, Rgb want, int tol) const {
    int n = 0;
    // The far edge is excluded: a half of 2 covers 4x4 pixels, from cx - 2 to cx + 1.
    for (int y = std::max(0, cy - half); y < std::min(H(), cy + half); ++y)
        for (int x = std::max(0, cx - half); x < std::min(W(), cx + half); ++x) n += Near(At(x, y), want, tol);
    return n;
}

std::pair<int, int> Png::PixelOfLogical(Engine::Vec2 logical) const {
    const double sx = static_cast<double>(_s->w) / _logical.x, sy = static_cast<double>(_s->h) / _logical.y;
    return {static_cast<int>(logical.x * sx), static_cast<int>(logical.y * sy)};
}

std::pair<int, int> Png::PixelOfWorld(const Engine::Camera& camera, Engine::Vec3 world) const {
    Engine::Vec3 p = camera.WorldToPainterPoint(world);
    return PixelOfLogical({p.x, p.y});
}

std::unique_ptr<Engine::Window> OpenHeadless(std::string* error, int width, int height) {
    Engine::WindowOptions options;
    options.headless = true;
    options.width = width;
    options.height = height;
    return Engine::Window::Create(options, error);
}

Png Shoot(Engine::Window& window, const std::string& path) {
    if (!window.SaveScreenshot(path)) return Png::Failed("cannot save the screenshot at " + path);
    return Png(path);
}

std::filesystem::path ShotFolder(const std::string& sub) {
    const char* dir = std::getenv("TW_TEST_TMP");
    // An empty variable counts as unset.
    std::filesystem::path base = dir && *dir ? dir : std::filesystem::temp_directory_path();
    if (!sub.empty()) base /= sub;
    std::filesystem::create_directories(base);
    return base;
}

}  // namespace TestSupport
