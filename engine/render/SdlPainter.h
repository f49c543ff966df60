// SdlPainter: the Painter on an SDL_Renderer (the window's, or a software renderer on an
// offscreen surface when headless). Logical units are mapped onto the output pixels with one
// uniform scale and letterbox bars, so a 1080x1920 logical screen fills a 540x960 window exactly.
// Shapes are triangle geometry with a one-pixel feathered rim (blended), batched into as few
// SDL_RenderGeometry calls as the drawing order allows; on a software renderer one-colour
// polylines are rasterized on the CPU instead (see StrokeRaster) and rounded rectangles and
// discs are copies of cached textures. Sprites (SVG or PNG) are rasterized once
// per requested size and kept; every text string is rendered once into a texture and kept while
// it is used; so is a sprite's raster.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <SDL2/SDL.h>

#include "engine/render/Painter.h"
#include "engine/render/StrokeRaster.h"

typedef struct _TTF_Font TTF_Font;

namespace Engine {

class SdlPainter final : public Painter {
public:
    explicit SdlPainter(SDL_Renderer* renderer, Vec2 logicalSize = {1080, 1920});
    ~SdlPainter() override;
    SdlPainter(const SdlPainter&) = delete;
    SdlPainter& operator=(const SdlPainter&) = delete;

    // The output size in pixels; the logical screen is fitted inside it.
    void SetOutputSize(int width, int height);
    Vec2 LogicalSize() const { return _logical; }
    // Pixels covered by the logical screen, and pixels per logical unit.
    SDL_Rect Viewport() const { return _viewport; }
    float Scale() const { return _scale; }
    Vec2 ToPixels(Vec2 logical) const { return {_viewport.x + logical.x * _scale, _viewport.y + logical.y * _scale}; }
    Vec2 ToLogical(Vec2 pixels) const {
        return {(pixels.x - _viewport.x) / _scale, (pixels.y - _viewport.y) / _scale};
    }

    // Frame bracket: BeginFrame clears the letterbox bars; EndFrame flushes pending geometry,
    // forgets texts, shapes, gradients and fonts that went unused for a while, and holds the
    // shape textures and open fonts to their bounds below.
    void BeginFrame();
    void EndFrame();

    // Where sprite asset paths are looked up; empty (the default) follows AssetDatabase::Root().
    static void SetAssetRoot(std::string root);
    static std::string AssetRoot();

    std::size_t CachedTextCount() const { return _texts.size(); }
    std::size_t CachedSpriteCount() const { return _sprites.size(); }
    std::size_t OpenFontCount() const { return _fonts.size(); }
    std::size_t CachedShapeCount() const { return _shapes.size(); }
    std::size_t CachedShapeBytes() const { return _shapeBytes; }

    // Bounds of the caches: fonts open at once (each holds its own glyph and shaping caches,
    // a few hundred kB) and the pixels of the circle and ring textures.
    static constexpr std::size_t kMaxOpenFonts = 8;
    static constexpr std::size_t kShapeBudgetBytes = 4096 * 1024;

    Vec2 ScreenSize() const override { return _logical; }
    float PixelScale() const override { return _scale; }
    void Clear(Color c) override;
    void FillRect(const Rect& r, Color c) override;
    void FillRoundedRect(const Rect& r, float radius, Color c) override;
    void FillCircle(Vec2 center, float radius, Color c) override;
    void FillVerticalGradient(const Rect& r, Color top, Color bottom) override;
    void FillConvex(const std::vector<Vec2>& points, Color c) override;
    void StrokeCircle(Vec2 center, float radius, float thickness, Color c) override;
    void Polyline(const std::vector<Vec2>& points, float thickness, const std::vector<Color>& colors,
                  bool closed = false) override;
    void OutlinedPolylines(const std::vector<std::vector<Vec2>>& lines, float thickness, Color fill, float outline,
                           Color outlineColor) override;
    void Geometry(const Sprite* sprite, const std::vector<Vertex>& vertices, const std::vector<int>& indices) override;
    void DrawSprite(const Sprite& sprite, const Rect& dst, Color tint, float degrees = 0,
                    Vec2 pivot = {0.5f, 0.5f}) override;
    void DrawText(const std::string& utf8, Vec2 topLeft, const TextStyle& style) override;
    Vec2 MeasureText(const std::string& utf8, const TextStyle& style) override;
    void Flush() override;
    // Layers are render-target textures (when the renderer has them), at most kLayerSlots.
    static constexpr int kLayerSlots = 4;
    bool BeginLayer(int slot) override;
    void EndLayer() override;
    bool DrawLayer(int slot) override;
    void PushClip(const Rect& r) override;
    void PopClip() override;
    SpritePtr LoadSprite(const std::string& assetPath, int rasterWidth = 0, int rasterHeight = 0) override;
    void ReleaseUnused() override;

private:
    struct TextEntry {
        SDL_Texture* fill = nullptr;
        SDL_Texture* outline = nullptr;
        int width = 0, height = 0, outlinePx = 0;
        long lastUsed = 0;
    };
    struct GradientEntry {
        SDL_Texture* texture = nullptr;
        long lastUsed = 0;
    };

    struct ShapeEntry {
        SDL_Texture* texture = nullptr;
        std::size_t bytes = 0;
        long lastUsed = 0;
    };
    struct FontEntry {
        TTF_Font* font = nullptr;
        long lastUsed = 0;
    };

    void UseTexture(SDL_Texture* texture);
    void UseBatch(SDL_Texture* texture, bool blended);
    int AddVertex(Vec2 pixel, SDL_Color c, Vec2 uv = {});
    void AddTriangle(int a, int b, int c);
    // Pixel-space primitives appended to the batch.
    void DiskPx(Vec2 c, float r, SDL_Color col);
    void ConvexPx(const std::vector<Vec2>& pts, SDL_Color col);
    void SpansPx(const std::vector<Vec2>& pts, SDL_Color col);
    void FeatherPx(Vec2 a, Vec2 b, Vec2 na, Vec2 nb, SDL_Color col);
    void CapPx(Vec2 c, Vec2 outward, float r, SDL_Color col);
    // A circle (t = 0) or ring copied from a cached anti-aliased texture; false when too big.
    bool BlitShape(Vec2 centre, float r, float t, SDL_Color col);
    // The colour's alpha is rounded to steps of 16 (fading shapes share textures) unless exact.
    SDL_Texture* ShapeTexture(float r, float t, SDL_Color col, int& size, bool exactAlpha = false);
    void PolylinePx(const std::vector<Vec2>& pts, float halfWidth, const std::vector<SDL_Color>& colors, bool closed);
    // A one-colour polyline rasterized on the CPU and copied from a streaming texture (software
    // renderers, where that beats triangles); false when this painter cannot, so the caller
    // draws triangles instead.
    bool RasterStrokePx(const std::vector<Vec2>& pts, float halfWidth, SDL_Color col, bool closed);
    // Copies the strokes in _strokes (the outline, or the only colour) and _strokeFill (the
    // fill over it, when `fill` is given) and clears both; false when the texture cannot be had.
    bool CopyStrokes(SDL_Color outer, const SDL_Color* fill);
    bool StrokeTextureReady();
    void ApplyClip();
    TTF_Font* Font(int pixelSize, bool bold, int outlinePx);
    TextEntry* Text(const std::string& utf8, int pixelSize, bool bold, int outlinePx, SDL_Color fill, SDL_Color outline);

    SDL_Renderer* _renderer;
    Vec2 _logical;
    SDL_Rect _viewport{0, 0, 0, 0};
    int _outputW = 1, _outputH = 1;
    float _scale = 1;
    long _frame = 0;

    std::vector<SDL_Vertex> _vertices;
    std::vector<int> _indices;
    SDL_Texture* _batchTexture = nullptr;
    bool _batchBlend = true;
    std::vector<SDL_Rect> _spans;
    std::unordered_map<std::uint64_t, ShapeEntry> _shapes;
    std::size_t _shapeBytes = 0;
    // Drops the least recently used shapes not drawn this frame until the budget holds.
    void TrimShapes();
    // Closes fonts unused for a while, and the least recently used beyond kMaxOpenFonts.
    void TrimFonts(long keepFrames);

    std::vector<SDL_Rect> _clips;

    bool _rasterStrokes = false;  // the renderer is a software one
    StrokeRaster _strokes;
    StrokeRaster _strokeFill;
    SDL_Texture* _strokeTexture = nullptr;  // streaming, the output's size

    struct SpriteEntry {
        std::shared_ptr<Sprite> sprite;
        long unusedSince = -1;  // frame since which only this cache holds it, or -1
    };
    // Rasters by path and size. One no one holds for a while goes (a level's figures at their
    // sizes go with the level), except a failed load, which stays so it is reported once.
    std::map<std::string, SpriteEntry> _sprites;
    // Sprites no one has held for more than `keepFrames` frames go (0: every one no one holds).
    void TrimSprites(long keepFrames);
    // Texts, shapes, gradients and fonts not drawn for more than `keepFrames` frames go.
    void Sweep(long keepFrames);
    void TrimGradients(long keepFrames);
    std::unordered_map<std::string, TextEntry> _texts;
    std::map<std::string, GradientEntry> _gradients;
    std::map<long, FontEntry> _fonts;
    struct LayerEntry {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
        bool drawn = false;  // holds a finished picture
    };
    LayerEntry _layers[kLayerSlots];
    int _drawingLayer = -1;
    SDL_Texture* _targetBeforeLayer = nullptr;
    void DropLayers();
    bool _ttfReady = false;
    bool _fontMissingLogged = false;
};

}  // namespace Engine
