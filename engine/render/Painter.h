// Painter: the 2D drawing interface that the world renderers and the UI draw through, in
// logical screen pixels (origin top-left, y down; the logical screen is 1080x1920 by default).
// The SDL back end implements it for the window and for the headless offscreen target; tests
// may install a recording painter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace Engine {

// A loaded image (PNG, or SVG rasterized once at load). Owned by the painter's cache.
struct Sprite {
    std::string path;          // asset path it was loaded from ("UI/coin")
    int width = 0, height = 0; // pixels of the rasterized image
    Rect uv{0, 0, 1, 1};       // part of the texture this sprite covers (0..1)
    void* texture = nullptr;   // back-end texture (SDL_Texture*); null when not loaded
    bool Valid() const { return texture != nullptr; }
};
using SpritePtr = std::shared_ptr<const Sprite>;

struct Vertex {
    Vec2 position;  // logical screen pixels
    Color color;
    Vec2 uv;        // texture coordinates (ignored without a texture)
};

enum class TextAlign { Left, Center, Right };

struct TextStyle {
    float size = 48;   // pixel height
    bool bold = true;  // DejaVu Sans Bold, else DejaVu Sans
    Color color = Color::White();
    float outline = 0; // outline thickness in pixels (0: none)
    Color outlineColor = Color::Black();
};

class Painter {
public:
    virtual ~Painter() = default;

    virtual Vec2 ScreenSize() const = 0;
    // Output pixels per logical unit (for rasterizing sprites at the size they show).
    virtual float PixelScale() const { return 1.0f; }

    virtual void Clear(Color c) = 0;
    virtual void FillRect(const Rect& r, Color c) = 0;
    virtual void FillRoundedRect(const Rect& r, float radius, Color c) = 0;
    virtual void FillCircle(Vec2 center, float radius, Color c) = 0;
    // A rectangle shading from `top` at its top edge to `bottom` at its bottom edge (skies, panels).
    virtual void FillVerticalGradient(const Rect& r, Color top, Color bottom);
    // A filled convex polygon (points in order, either winding).
    virtual void FillConvex(const std::vector<Vec2>& points, Color c);
    virtual void StrokeCircle(Vec2 center, float radius, float thickness, Color c) = 0;
    // A thick polyline with round joins and caps (ropes, limbs, trails); `colors` per point or one.
    virtual void Polyline(const std::vector<Vec2>& points, float thickness, const std::vector<Color>& colors,
                          bool closed = false) = 0;
    // Thick polylines of one `fill` colour, each inside an `outlineColor` outline `outline`
    // wider on every side, with round joins and caps: every outline lies under every fill, so
    // lines that meet (the limbs of one figure) show one outline around them all.
    virtual void OutlinedPolylines(const std::vector<std::vector<Vec2>>& lines, float thickness, Color fill,
                                   float outline, Color outlineColor);
    // Triangles, optionally textured with `sprite` (indices may be empty: consecutive triples).
    virtual void Geometry(const Sprite* sprite, const std::vector<Vertex>& vertices,
                          const std::vector<int>& indices) = 0;
    // A sprite into `dst`, rotated by `degrees` (clockwise on screen) about `pivot` (0..1 of dst).
    virtual void DrawSprite(const Sprite& sprite, const Rect& dst, Color tint, float degrees = 0,
                            Vec2 pivot = {0.5f, 0.5f}) = 0;

    // One line of text with its top-left at `topLeft`. Rich text and wrapping are the caller's.
    virtual void DrawText(const std::string& utf8, Vec2 topLeft, const TextStyle& style) = 0;
    virtual Vec2 MeasureText(const std::string& utf8, const TextStyle& style) = 0;

    // Hands everything drawn so far to the back end, for a caller about to draw to the back end
    // directly (an overlay with its own renderer code, such as the debug console).
    virtual void Flush() {}

    // Cached layers: pictures the back end keeps in a texture the size of its output, drawn once
    // and copied into later frames. BeginLayer(slot) sends what is drawn next into the layer,
    // cleared first (false: this back end keeps no layers, so draw into the frame instead);
    // EndLayer goes back to drawing into the frame. DrawLayer copies the layer over the whole
    // output; false when the slot holds no picture for the current output size.
    virtual bool BeginLayer(int /*slot*/) { return false; }
    virtual void EndLayer() {}
    virtual bool DrawLayer(int /*slot*/) { return false; }

    // Clipping to the intersection of the pushed rectangles.
    virtual void PushClip(const Rect& r) = 0;
    virtual void PopClip() = 0;

    // Loads (once) an image by asset path without extension; tries .svg then .png.
    // Returns an invalid sprite and logs an error naming the path when there is none.
    virtual SpritePtr LoadSprite(const std::string& assetPath, int rasterWidth = 0, int rasterHeight = 0) = 0;
    // Frees what the painter keeps for drawing again that was not drawn in the last frame (text
    // and shape textures, fonts, sprite rasters no one holds), for a moment when what was on
    // screen has gone, such as a level change under a covered screen. What is drawn later is
    // made again.
    virtual void ReleaseUnused() {}

    // The painter frames draw into (null when nothing renders, e.g. the level solver).
    static Painter* Current();
    static void SetCurrent(Painter* painter);
};

}  // namespace Engine
