/*
 * Draws the painter's shapes, texts and sprites through an SDL renderer. Logical coordinates
 * become output pixels, then take one of two paths: triangles gather in a batch that Flush
 * submits, while rectangles, texts and cached textures go to SDL at once. The direct path has to
 * flush the batch first, or the drawing order would be lost. Fonts, texts, shapes, gradients and
 * sprites live in caches stamped with the frame counter; BeginFrame advances it and EndFrame trims
 * by age. Code that changes the draw blend mode puts it back to blending before it returns.
 */
#include "engine/render/SdlPainter.h"

#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "engine/assets/AssetDatabase.h"
#include "engine/platform/Log.h"

namespace Engine {

namespace {

// Cached texts, shapes, gradients and open fonts not used for this many frames go.
constexpr long kKeepFrames = 120;

constexpr float kFeather = 1.0f;  // pixels of soft rim around every shape
constexpr float kInset = 0.5f;    // pixels the rim reaches inside the shape's edge

std::string& AssetRootRef() {
    static std::string root;  // empty: the asset database's folder
    return root;
}

// Channels are clamped before scaling, so values outside 0 to 1 do not wrap round in eight bits.
// An input of 0.5 gives 127.5, which rounds to 128.
SDL_Color ToSdl(Color c) {
    auto u = [](float v) { return static_cast<Uint8>(std::lround(Mathf::Clamp01(v) * 255.0f)); };
    return {u(c.r), u(c.g), u(c.b), u(c.a)};
}

// Keeps the colour and drops only the alpha. A rim that faded to transparent black instead would
// turn dark on its way out.
SDL_Color Transparent(SDL_Color c) { return {c.r, c.g, c.b, 0}; }

// Corner count grows with the radius between fixed limits: a radius of 10 gives 12 segments, a
// radius of 3 gives 7 and is raised to 8, and a radius of 100 gives 66 and is cut to 64.
int CircleSegments(float radiusPx) {
    return std::clamp(static_cast<int>(radiusPx * 0.6f) + 6, 8, 64);
}

// The first index is 0 for regular and 1 for bold. Font() tries the three paths of a row from left
// to right and takes the first file that opens.
const char* kFontFiles[2][3] = {
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/TTF/DejaVuSans.ttf",
     "/usr/share/fonts/dejavu/DejaVuSans.ttf"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf",
     "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf"},
};

}  // namespace

void SdlPainter::SetAssetRoot(std::string root) { AssetRootRef() = std::move(root); }
std::string SdlPainter::AssetRoot() {
    return AssetRootRef().empty() ? AssetDatabase::Root().string() : AssetRootRef();
}

// The renderer is borrowed: it has to outlive the painter, whose destructor still destroys
// textures made with it.
SdlPainter::SdlPainter(SDL_Renderer* renderer, Vec2 logicalSize) : _renderer(renderer), _logical(logicalSize) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(_renderer, &w, &h);
    SetOutputSize(w, h);
    // Blending is the resting state of the renderer's draw blend mode. Methods that switch it off
    // for an opaque fill set it back, so the others need not set it themselves.
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
    SDL_RendererInfo info{};
    // Strokes are rasterized on the CPU only when SDL itself draws in software. With other
    // renderers this stays false and strokes are built from triangles.
    _rasterStrokes = SDL_GetRendererInfo(_renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    // When the font library does not start, the painter still works: Font() returns null, DrawText
    // draws nothing and MeasureText falls back to the style's size.
    if (TTF_WasInit() || TTF_Init() == 0) {
        _ttfReady = true;
    } else {
        Log::Error(std::string("Text rendering unavailable: ") + TTF_GetError());
    }
}

SdlPainter::~SdlPainter() {
    // Sprites are shared with callers that may outlive the painter. Clearing the pointer inside
    // the shared object lets them see that the texture is gone; DrawSprite and Geometry draw
    // nothing for a sprite without one.
    for (auto& [key, e] : _sprites) {
        if (e.sprite->texture) SDL_DestroyTexture(static_cast<SDL_Texture*>(e.sprite->texture));
        e.sprite->texture = nullptr;
    }
    for (auto& [key, t] : _texts) {
        if (t.fill) SDL_DestroyTexture(t.fill);
        if (t.outline) SDL_DestroyTexture(t.outline);
    }
    for (auto& [key, g] : _gradients) SDL_DestroyTexture(g.texture);
    for (auto& [key, g] : _shapes) SDL_DestroyTexture(g.texture);
    if (_strokeTexture) SDL_DestroyTexture(_strokeTexture);
    DropLayers();
    // Fonts are closed before TTF_Quit, because the library has to be running still when they are.
    for (auto& [key, f] : _fonts) TTF_CloseFont(f.font);
    if (_ttfReady) TTF_Quit();
}

// Fits the logical screen into the output and discards what was made for the old size. The smaller
// of the two ratios wins so that nothing is cut off: 1080x1920 in a 540x1200 output gives a scale
// of 0.5, a viewport of 540x960 and a bar of 120 pixels above and below.
void SdlPainter::SetOutputSize(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    _outputW = width;
    _outputH = height;
    _scale = std::min(width / _logical.x, height / _logical.y);
    int vw = static_cast<int>(std::lround(_logical.x * _scale));
    int vh = static_cast<int>(std::lround(_logical.y * _scale));
    _viewport = {(width - vw) / 2, (height - vh) / 2, vw, vh};
    _clips.clear();
    DropLayers();
    if (_strokeTexture) SDL_DestroyTexture(_strokeTexture);
    // The null pointer makes StrokeTextureReady create the texture again at the new size on the
    // next stroke, and size both coverage masks to match it.
    _strokeTexture = nullptr;
    _strokes.Resize(width, height);
}

void SdlPainter::DropLayers() {
    // A layer still being drawn is ended first, so that its texture is not destroyed while it is
    // the render target.
    if (_drawingLayer >= 0) EndLayer();
    for (LayerEntry& layer : _layers) {
        if (layer.texture) SDL_DestroyTexture(layer.texture);
        layer = LayerEntry{};
    }
}

// Redirects the drawing that follows into the slot's texture until EndLayer. Layers do not nest.
// On false the target is unchanged and nothing was redirected, so the caller has to draw straight
// to the frame and must not expect DrawLayer to show new content.
bool SdlPainter::BeginLayer(int slot) {
    if (slot < 0 || slot >= kLayerSlots || _drawingLayer >= 0 || !SDL_RenderTargetSupported(_renderer)) return false;
    // Pending triangles belong to the old target and have to reach it before the switch.
    Flush();
    LayerEntry& layer = _layers[slot];
    if (!layer.texture || layer.width != _outputW || layer.height != _outputH) {
        if (layer.texture) SDL_DestroyTexture(layer.texture);
        layer = LayerEntry{};
        layer.texture = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, _outputW, _outputH);
        if (!layer.texture) return false;
        layer.width = _outputW;
        layer.height = _outputH;
        // Copied in as it stands: the layer is the bottom of the picture.
        SDL_SetTextureBlendMode(layer.texture, SDL_BLENDMODE_NONE);
    }
    // Remembered because the frame itself may be drawn into a texture; EndLayer goes back to this
    // target, not simply to the window.
    _targetBeforeLayer = SDL_GetRenderTarget(_renderer);
    if (SDL_SetRenderTarget(_renderer, layer.texture) != 0) return false;
    // Marked as not drawn until EndLayer, so that a half-finished layer is not taken for a usable
    // one.
    layer.drawn = false;
    _drawingLayer = slot;
    // The letterbox bars are black, as in the frame.
    SDL_RenderSetClipRect(_renderer, nullptr);
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 255);
    SDL_RenderClear(_renderer);
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
    // The clip was lifted for the clear; this puts the current one back, now on the layer's
    // target.
    ApplyClip();
    return true;
}

void SdlPainter::EndLayer() {
    if (_drawingLayer < 0) return;
    // The last batch has to be submitted while the layer is still the target; after the switch it
    // would land in the frame.
    Flush();
    SDL_SetRenderTarget(_renderer, _targetBeforeLayer);
    _layers[_drawingLayer].drawn = true;
    _drawingLayer = -1;
    ApplyClip();
}

// Copies a finished layer over the picture. It returns false for a slot that is out of range, not
// drawn, made for another output size, or being drawn at this moment, since a texture cannot be
// copied into itself. The caller then has to draw the content anew.
bool SdlPainter::DrawLayer(int slot) {
    if (slot < 0 || slot >= kLayerSlots || slot == _drawingLayer) return false;
    const LayerEntry& layer = _layers[slot];
    if (!layer.drawn || layer.width != _outputW || layer.height != _outputH) return false;
    // The layer's texture does not blend, so the copy replaces the pixels within the current clip.
    // Whatever was batched earlier has to go first to stay underneath.
    Flush();
    const SDL_Rect all{0, 0, _outputW, _outputH};  // the output may be part of a larger target
    SDL_RenderCopy(_renderer, layer.texture, nullptr, &all);
    return true;
}

// Starts a frame: advances the counter that cache ages are measured with, throws away triangles
// and clips left over from before, and blackens the output when the viewport leaves bars. When the
// viewport fills the output there is no clear, so the frame's own background has to cover the old
// picture.
void SdlPainter::BeginFrame() {
    ++_frame;
    _vertices.clear();
    _indices.clear();
    _batchTexture = nullptr;
    _clips.clear();
    SDL_RenderSetClipRect(_renderer, nullptr);
    if (_viewport.w != _outputW || _viewport.h != _outputH) {
        // Letterbox bars.
        SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 255);
        SDL_RenderClear(_renderer);
        SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
    }
    ApplyClip();
}

void SdlPainter::EndFrame() {
    // Before the trims, because a waiting batch may still point to a sprite texture that they
    // would destroy.
    Flush();
    // Texts and shapes not drawn for a while go (and sprites no one holds), every half second,
    // however few there are (one that comes back is made again): what stays is what the last two
    // seconds used, so a pulsing ring, which asks for a new size every frame, does not keep a
    // texture for each size it had.
    if (_frame % 30 == 0) {
        Sweep(kKeepFrames);
        TrimSprites(kKeepFrames);
    } else if (_fonts.size() > kMaxOpenFonts) {
        TrimFonts(kKeepFrames);
    }
    // Checked in each frame and not just at the sweep, since many new sizes within half a second
    // can pass the budget.
    if (_shapeBytes > kShapeBudgetBytes) TrimShapes();
    TrimGradients(kKeepFrames);
}

// Drops what the current frame has not used. An age of zero is not greater than zero, so texts,
// shapes, gradients and fonts used in this frame stay. Sprites held by no one but the cache go at
// once, whenever they were last drawn.
void SdlPainter::ReleaseUnused() {
    Flush();
    Sweep(0);
    TrimSprites(0);
    TrimGradients(0);
}

void SdlPainter::TrimGradients(long keepFrames) {
    for (auto it = _gradients.begin(); it != _gradients.end();) {
        // Strictly greater: with 120 frames to keep, an entry last used in frame 100 is still
        // there in frame 220 and goes in frame 221.
        if (_frame - it->second.lastUsed > keepFrames) {
            SDL_DestroyTexture(it->second.texture);
            it = _gradients.erase(it);
        } else {
            ++it;
        }
    }
}

// Removes aged texts, shapes and fonts. EndFrame calls it only every 30th frame, so entries can
// live a little longer than the limit: one last used in frame 100 passes the check at 210 and goes
// at 240.
void SdlPainter::Sweep(long keepFrames) {
    for (auto it = _texts.begin(); it != _texts.end();) {
        if (_frame - it->second.lastUsed > keepFrames) {
            if (it->second.fill) SDL_DestroyTexture(it->second.fill);
            if (it->second.outline) SDL_DestroyTexture(it->second.outline);
            it = _texts.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = _shapes.begin(); it != _shapes.end();) {
        if (_frame - it->second.lastUsed > keepFrames) {
            SDL_DestroyTexture(it->second.texture);
            // `_shapeBytes` has to stay the sum over `_shapes`, as the budget check relies on it.
            // The size is read before the erase makes the iterator invalid.
            _shapeBytes -= it->second.bytes;
            it = _shapes.erase(it);
        } else {
            ++it;
        }
    }
    TrimFonts(keepFrames);
}

// ---- batching ----
//
// The software rasterizer's cost is per triangle (set-up, and for blending a scratch surface of
// the triangle's bounding box) plus per pixel of that bounding box. So: solid interiors are
// filled as scanline spans (one rectangle per pixel row), circles and rings are copies of small
// anti-aliased textures made once per size, and only the one-pixel feathered rims are blended
// triangles, cut into short pieces so that their bounding boxes stay small.

namespace {
constexpr float kPiece = 24.0f;      // longest feather or strip piece, pixels
constexpr float kMaxShapeTex = 160;  // circles larger than this (radius, pixels) are geometry

// A polyline's points without those that coincide with their predecessor (and a closed one's last
// point when it repeats the first), each with its colour: the last given colour for the points
// past the list, white without colours.
void CleanPolyline(const std::vector<Vec2>& in, const std::vector<SDL_Color>& colorsIn, bool closed,
                   std::vector<Vec2>& p, std::vector<SDL_Color>& col) {
    p.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        // Chosen by the input index, not by the number of points kept so far, so that the
        // remaining points keep their own colours after others were dropped.
        SDL_Color c = colorsIn.empty() ? SDL_Color{255, 255, 255, 255}
                                       : colorsIn[std::min(i, colorsIn.size() - 1)];
        // The limit is on the squared length, so points less than 0.1 pixel apart count as one. A
        // segment of no length would have no direction to take a normal from. `p` and `col` grow
        // together and stay parallel.
        if (!p.empty() && (in[i] - p.back()).SqrLength() < 0.01f) continue;
        p.push_back(in[i]);
        col.push_back(c);
    }
    if (closed && p.size() > 2 && (p.front() - p.back()).SqrLength() < 0.01f) {
        p.pop_back();
        col.pop_back();
    }
}

// Per point of a strip of half-width `h`: the offset direction and length of its two edges
// (mitred), and the points whose turn is sharp enough to need a round join.
void StripEdges(const std::vector<Vec2>& p, float h, bool closed, std::vector<Vec2>& nrm, std::vector<float>& len,
                std::vector<int>& sharp) {
    const int n = static_cast<int>(p.size());
    auto segNormal = [&](int a, int b) {
        Vec2 d = (p[static_cast<std::size_t>(b)] - p[static_cast<std::size_t>(a)]).Normalized();
        return Vec2{-d.y, d.x};
    };
    nrm.assign(static_cast<std::size_t>(n), Vec2{});
    // Starts out as the plain half-width, which the ends of an open line and the turns without a
    // miter keep.
    len.assign(static_cast<std::size_t>(n), h);
    for (int i = 0; i < n; ++i) {
        bool hasPrev = closed || i > 0, hasNext = closed || i < n - 1;
        auto k = static_cast<std::size_t>(i);
        if (hasPrev && hasNext) {
            // The indices wrap, so in a closed line the first point sees the last one as its
            // predecessor.
            Vec2 n1 = segNormal((i + n - 1) % n, i), n2 = segNormal(i, (i + 1) % n);
            Vec2 m = (n1 + n2).Normalized();
            // The cosine of half the turn. Dividing the half-width by it moves the corner out to
            // where the two offset edges meet: a right angle gives 0.707 and a length of 1.41 h.
            // Sharper turns would send the corner far away, hence the limit of 0.5 below.
            float d = Vec2::Dot(m, n1);
            // The first test catches a line that doubles back on itself: its two normals cancel
            // and leave no direction between them, so the normal of the incoming segment is used.
            if (m.SqrLength() < 0.5f || d < 0.5f) {
                // A turn of more than 120 degrees: no miter; a round join covers the corner.
                nrm[k] = m.SqrLength() < 0.5f ? n1 : m;
                sharp.push_back(i);
            } else {
                nrm[k] = m;
                len[k] = h / d;
                // 0.87 corresponds to a turn of about 59 degrees. From there up to 120 degrees the
                // corner gets both the miter and a round join.
                if (d < 0.87f) sharp.push_back(i);
            }
        } else {
            nrm[k] = hasNext ? segNormal(i, i + 1) : segNormal(i - 1, i);
        }
    }
}
}  // namespace

// Submits the batch and empties it. The indices handed out by AddVertex count from the start of
// the batch, so none obtained before a flush may be used after it.
void SdlPainter::Flush() {
    if (_indices.empty()) {
        _vertices.clear();
        return;
    }
    // The draw blend mode counts only for triangles without a texture; textured ones follow the
    // blend mode set on their texture.
    if (!_batchTexture) SDL_SetRenderDrawBlendMode(_renderer, _batchBlend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_RenderGeometry(_renderer, _batchTexture, _vertices.data(), static_cast<int>(_vertices.size()),
                       _indices.data(), static_cast<int>(_indices.size()));
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
    _vertices.clear();
    _indices.clear();
}

void SdlPainter::UseTexture(SDL_Texture* texture) { UseBatch(texture, true); }

// One batch has one texture and one blend mode, so a change of either submits what has gathered.
// Call it before adding vertices: a flush between AddVertex and AddTriangle would leave the
// indices pointing at nothing.
void SdlPainter::UseBatch(SDL_Texture* texture, bool blended) {
    if (texture != _batchTexture || blended != _batchBlend) {
        Flush();
        _batchTexture = texture;
        _batchBlend = blended;
    }
}

int SdlPainter::AddVertex(Vec2 p, SDL_Color c, Vec2 uv) {
    _vertices.push_back(SDL_Vertex{{p.x, p.y}, c, {uv.x, uv.y}});
    return static_cast<int>(_vertices.size()) - 1;
}

void SdlPainter::AddTriangle(int a, int b, int c) {
    _indices.push_back(a);
    _indices.push_back(b);
    _indices.push_back(c);
}

// Returns a cached texture of an anti-aliased disc (`t` of 0) or ring (`t` is the full thickness,
// centred on `r`), making it on first use. `size` receives its side in pixels. Null means SDL
// could not create it, and callers then need another way to draw.
SDL_Texture* SdlPainter::ShapeTexture(float r, float t, SDL_Color col, int& size, bool exactAlpha) {
    // Quantized so that a few textures serve every size a frame asks for. The colour is baked
    // in: the software blitter is several times slower when it has to modulate.
    auto quant = [](float v) { return v < 8 ? std::round(v * 4) / 4 : v < 32 ? std::round(v * 2) / 2 : std::round(v); };
    // Quarter pixels below 8, halves below 32, whole pixels from there on: 5.1 becomes 5, 20.3
    // becomes 20.5 and 40.4 becomes 40.
    r = quant(r);
    t = t > 0 ? std::max(0.5f, quant(t)) : 0.0f;
    float outer = t > 0 ? r + t * 0.5f : r;
    size = static_cast<int>(std::ceil(2 * outer + 2));
    // An even side puts the centre on the boundary between two pixels, so the four quarters of a
    // disc are mirror images that FillRoundedRect can cut apart.
    if (size % 2) ++size;
    // Alpha goes in steps of 16 so that a fading shape needs few textures: 100 becomes 96, and 254
    // would become 256 and is held at 255. `exactAlpha` skips this for rounded corners, which have
    // to match the rectangles beside them.
    Uint8 alpha = col.a == 255 || exactAlpha ? col.a : static_cast<Uint8>(std::min(255, (col.a + 8) / 16 * 16));
    // Radius and thickness are multiples of a quarter after rounding, so four times each is a
    // whole number: 20.5 is stored as 82. Each has 16 bits of its own above the 32 bits of colour,
    // which is ample for the sizes that callers allow.
    std::uint64_t key = (static_cast<std::uint64_t>(r * 4) << 48) ^ (static_cast<std::uint64_t>(t * 4) << 32) ^
                        (static_cast<std::uint64_t>(col.r) << 24) ^ (static_cast<std::uint64_t>(col.g) << 16) ^
                        (static_cast<std::uint64_t>(col.b) << 8) ^ alpha;
    auto it = _shapes.find(key);
    if (it != _shapes.end()) {
        it->second.lastUsed = _frame;
        return it->second.texture;
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    const float c = static_cast<float>(size) * 0.5f;
    const Uint32 rgb = (static_cast<Uint32>(col.r) << 16) | (static_cast<Uint32>(col.g) << 8) | col.b;
    for (int y = 0; y < size; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < size; ++x) {
            float d = std::hypot(static_cast<float>(x) + 0.5f - c, static_cast<float>(y) + 0.5f - c);
            // Coverage is the distance from the pixel's centre to the edge plus one half, clamped.
            // For a disc of radius 10, a centre at distance 9.5 is fully covered, one at 10 half,
            // and one at 10.5 not at all. A ring takes the nearer of its two edges.
            float cover = t > 0 ? std::min(r + t * 0.5f - d, d - (r - t * 0.5f)) + 0.5f : r - d + 0.5f;
            auto a = static_cast<Uint32>(std::lround(Mathf::Clamp01(cover) * alpha));
            // The colour is written at full strength even where the alpha is zero; only the alpha
            // carries the coverage, as straight alpha blending expects.
            row[x] = (a << 24) | rgb;
        }
    }
    SDL_Texture* tex = SDL_CreateTextureFromSurface(_renderer, s);
    SDL_FreeSurface(s);
    if (!tex) return nullptr;
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    const std::size_t bytes = static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4;
    _shapes.emplace(key, ShapeEntry{tex, bytes, _frame});
    _shapeBytes += bytes;
    return tex;
}

void SdlPainter::TrimShapes() {
    // A ring that pulses asks for a new size (and alpha) nearly every frame; what one cycle of
    // the pulse comes back to is kept while it fits the budget, the rest is made again.
    std::vector<std::pair<long, std::uint64_t>> byAge;
    byAge.reserve(_shapes.size());
    // Shapes used in this very frame are left out, so the total can stay above the budget when one
    // frame alone needs more than that.
    for (const auto& [key, e] : _shapes)
        if (e.lastUsed < _frame) byAge.emplace_back(e.lastUsed, key);
    // Pairs compare by their first member, so the shapes unused for longest are removed first, and
    // only until the total fits the budget.
    std::sort(byAge.begin(), byAge.end());
    for (const auto& [lastUsed, key] : byAge) {
        if (_shapeBytes <= kShapeBudgetBytes) break;
        auto it = _shapes.find(key);
        SDL_DestroyTexture(it->second.texture);
        _shapeBytes -= it->second.bytes;
        _shapes.erase(it);
    }
}

// Works in two passes: fonts past the age limit are closed first, and if more than kMaxOpenFonts
// remain, the least recently used one goes until the number fits. Fonts used in the current frame
// are exempt from the second pass, so the limit can be exceeded for a while.
void SdlPainter::TrimFonts(long keepFrames) {
    for (auto it = _fonts.begin(); it != _fonts.end();) {
        if (_frame - it->second.lastUsed > keepFrames) {
            TTF_CloseFont(it->second.font);
            it = _fonts.erase(it);
        } else {
            ++it;
        }
    }
    while (_fonts.size() > kMaxOpenFonts) {
        auto oldest = _fonts.end();
        for (auto it = _fonts.begin(); it != _fonts.end(); ++it)
            if (it->second.lastUsed < _frame && (oldest == _fonts.end() || it->second.lastUsed < oldest->second.lastUsed))
                oldest = it;
        if (oldest == _fonts.end()) return;  // every one was used this frame
        TTF_CloseFont(oldest->second.font);
        _fonts.erase(oldest);
    }
}

// Draws a disc or ring by copying its cached texture. It returns false, with nothing drawn, when
// the outer radius is above kMaxShapeTex or no texture could be made; the callers then build the
// shape from triangles.
bool SdlPainter::BlitShape(Vec2 c, float r, float t, SDL_Color col) {
    if (r + t * 0.5f > kMaxShapeTex) return false;
    int size = 0;
    SDL_Texture* tex = ShapeTexture(r, t, col, size);
    if (!tex) return false;
    Flush();
    // The corner is rounded to a whole pixel so that the texture is copied one to one, without
    // resampling. The price is a centre that can be half a pixel off: a side of 46 centred at
    // 100.3 starts at 77 instead of 77.3.
    SDL_Rect dst{static_cast<int>(std::lround(c.x - size * 0.5f)), static_cast<int>(std::lround(c.y - size * 0.5f)), size,
                 size};
    SDL_RenderCopy(_renderer, tex, nullptr, &dst);
    return true;
}

// Fills the inside of a polygon with one rectangle per pixel row. Each row is taken from its
// leftmost to its rightmost crossing, so the polygon has to be convex; a notch would be filled
// over. `pts` must not be empty.
void SdlPainter::SpansPx(const std::vector<Vec2>& pts, SDL_Color col) {
    const std::size_t n = pts.size();
    float minY = pts[0].y, maxY = pts[0].y;
    for (Vec2 p : pts) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    int y0 = static_cast<int>(std::floor(minY)), y1 = static_cast<int>(std::ceil(maxY));
    // Rows outside the viewport are skipped, so a huge shape that is mostly off the screen costs
    // only its visible rows.
    y0 = std::max(y0, _viewport.y - 1);
    y1 = std::min(y1, _viewport.y + _viewport.h + 1);
    _spans.clear();
    for (int y = y0; y < y1; ++y) {
        float ys = static_cast<float>(y) + 0.5f;
        float xl = 1e30f, xr = -1e30f;
        for (std::size_t i = 0; i < n; ++i) {
            Vec2 a = pts[i], b = pts[(i + 1) % n];
            // Each edge includes its upper end and leaves out its lower one. A corner lying
            // exactly on the sample line is therefore not counted for both of its edges in a row,
            // and a horizontal edge never matches, which keeps the division below away from zero.
            if ((a.y <= ys && b.y > ys) || (b.y <= ys && a.y > ys)) {
                float x = a.x + (ys - a.y) / (b.y - a.y) * (b.x - a.x);
                xl = std::min(xl, x);
                xr = std::max(xr, x);
            }
        }
        if (xr <= xl) continue;
        // Both ends are rounded, so crossings at 2.4 and 7.6 fill the pixels 2 to 7. A row
        // narrower than that rounding adds no span and is left to the soft rim.
        int x0 = static_cast<int>(std::lround(xl)), x1 = static_cast<int>(std::lround(xr));
        if (x1 > x0) _spans.push_back({x0, y, x1 - x0, 1});
    }
    if (_spans.empty()) return;
    Flush();
    SDL_SetRenderDrawBlendMode(_renderer, col.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(_renderer, col.r, col.g, col.b, col.a);
    SDL_RenderFillRects(_renderer, _spans.data(), static_cast<int>(_spans.size()));
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
}

// The caller has to have chosen the untextured, blended batch, since the rim fades through its
// vertex alpha. `na` and `nb` are the outward directions at the two ends, which lets neighbouring
// edges share a direction at their corner and meet without a gap.
void SdlPainter::FeatherPx(Vec2 a, Vec2 b, Vec2 na, Vec2 nb, SDL_Color col) {
    // A one-pixel rim outside the edge a-b (normals point outwards), in short pieces.
    // An edge along an axis has a thin bounding box already; a diagonal one is cut up.
    bool diagonal = std::fabs(b.x - a.x) > 2 && std::fabs(b.y - a.y) > 2;
    // A diagonal edge of 60 by 80 pixels is 100 long and becomes ceil(100 / 24) = 5 pieces of 20
    // each.
    int pieces = diagonal ? std::max(1, static_cast<int>(std::ceil(Vec2::Distance(a, b) / kPiece))) : 1;
    SDL_Color clear = Transparent(col);
    for (int i = 0; i < pieces; ++i) {
        float t0 = static_cast<float>(i) / static_cast<float>(pieces), t1 = static_cast<float>(i + 1) / static_cast<float>(pieces);
        Vec2 p0 = a + (b - a) * t0, p1 = a + (b - a) * t1;
        // Normalized again after the mix, because a point between two unit vectors is shorter than
        // one and the rim would get thinner towards the middle of the edge.
        Vec2 d0 = (na + (nb - na) * t0).Normalized(), d1 = (na + (nb - na) * t1).Normalized();
        // The rim starts half a pixel inside the edge, so no hairline gap opens between it and
        // the inside where the rasterizer rounds the shared edge differently.
        int i0 = AddVertex(p0 - d0 * kInset, col), i1 = AddVertex(p1 - d1 * kInset, col);
        int o0 = AddVertex(p0 + d0 * kFeather, clear), o1 = AddVertex(p1 + d1 * kFeather, clear);
        AddTriangle(i0, i1, o1);
        AddTriangle(i0, o1, o0);
    }
}

void SdlPainter::DiskPx(Vec2 c, float r, SDL_Color col) {
    if (r <= 0 || col.a == 0) return;
    // The cached texture serves the usual sizes; larger discs, or a failed texture, go on as a
    // polygon with its own soft rim.
    if (BlitShape(c, r, 0, col)) return;
    int n = CircleSegments(r);
    std::vector<Vec2> pts;
    pts.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        float a = 2.0f * Mathf::PI * static_cast<float>(i) / static_cast<float>(n);
        pts.push_back({c.x + std::cos(a) * r, c.y + std::sin(a) * r});
    }
    ConvexPx(pts, col);
}

// Fills a convex polygon given in pixels and then adds a soft rim around it. It needs at least
// three points in order around the shape, in either direction.
void SdlPainter::ConvexPx(const std::vector<Vec2>& pts, SDL_Color col) {
    const int n = static_cast<int>(pts.size());
    if (n < 3 || col.a == 0) return;
    // The inside: scanline spans cost per row, a fan per triangle and per pixel of each
    // triangle's bounding box; take the cheaper. Translucent insides are always spans: they
    // never cover a pixel twice, where a fan may along its inner edges.
    float minY = pts[0].y, maxY = pts[0].y, fanBoxes = 0;
    for (int i = 1; i + 1 < n; ++i) {
        const Vec2 &p0 = pts[0], &p1 = pts[static_cast<std::size_t>(i)], &p2 = pts[static_cast<std::size_t>(i + 1)];
        float w = std::max({p0.x, p1.x, p2.x}) - std::min({p0.x, p1.x, p2.x});
        float h = std::max({p0.y, p1.y, p2.y}) - std::min({p0.y, p1.y, p2.y});
        // Sums the bounding boxes of the fan's triangles, which the comparison below takes as the
        // pixels it has to visit.
        fanBoxes += (w + 1) * (h + 1);
    }
    for (Vec2 p : pts) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const bool opaque = col.a == 255;
    // For an opaque square of 20 pixels the spans cost 21 * 300 = 6300 and the fan 2 * 441 + 680 =
    // 1562, so the fan is drawn. At 200 pixels it is 60300 against 81482, and the spans win.
    float spanCost = (maxY - minY + 1) * 300.0f;                      // ns per row
    float fanCost = fanBoxes * 1.0f + static_cast<float>(n) * 170.0f;
    if (!opaque || spanCost <= fanCost) {
        SpansPx(pts, col);
    } else {
        UseBatch(nullptr, !opaque);
        int first = static_cast<int>(_vertices.size());
        for (Vec2 p : pts) AddVertex(p, col);
        for (int i = 1; i + 1 < n; ++i) AddTriangle(first, first + i, first + i + 1);
    }
    Vec2 centre{};
    for (Vec2 p : pts) centre += p;
    centre = centre / static_cast<float>(n);
    // Outward direction at each corner: the average of the two edge normals, pointing away
    // from the centre whatever the winding.
    std::vector<Vec2> normals(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        Vec2 prev = pts[static_cast<std::size_t>((i + n - 1) % n)];
        Vec2 cur = pts[static_cast<std::size_t>(i)];
        Vec2 next = pts[static_cast<std::size_t>((i + 1) % n)];
        Vec2 e1 = (cur - prev).Normalized(), e2 = (next - cur).Normalized();
        // The sum of both edge directions turned by a right angle, which is the direction halfway
        // between the two edge normals. Its sign depends on the winding; the next line turns it
        // away from the centre.
        Vec2 nrm = Vec2{e1.y + e2.y, -(e1.x + e2.x)}.Normalized();
        if (Vec2::Dot(nrm, cur - centre) < 0) nrm = -nrm;
        normals[static_cast<std::size_t>(i)] = nrm;
    }
    // The rim has to blend even when the inside did not, so the opaque fan is submitted here first
    // and lies underneath.
    UseBatch(nullptr, true);
    for (int i = 0; i < n; ++i) {
        auto a = static_cast<std::size_t>(i), b = static_cast<std::size_t>((i + 1) % n);
        FeatherPx(pts[a], pts[b], normals[a], normals[b], col);
    }
}

void SdlPainter::CapPx(Vec2 c, Vec2 outward, float r, SDL_Color col) {
    // Half a disc beyond a strip's end (for translucent strips, where a whole disc would
    // overlap the strip and show darker).
    if (!_batchBlend || _batchTexture) UseBatch(nullptr, true);
    int n = std::max(4, CircleSegments(r) / 2);
    // Starts a quarter turn before `outward` and sweeps half a circle. For an end that points
    // right, the arc runs from -90 to +90 degrees, so its flat side lies against the strip.
    float base = std::atan2(outward.y, outward.x) - Mathf::PI * 0.5f;
    int ci = AddVertex(c, col);
    int first = static_cast<int>(_vertices.size());
    for (int i = 0; i <= n; ++i) {
        float a = base + Mathf::PI * static_cast<float>(i) / static_cast<float>(n);
        Vec2 d{std::cos(a), std::sin(a)};
        // Vertices come in pairs, one on the arc and one on the transparent rim outside it, so
        // step i has its pair at first + 2 * i. The loop below builds one slice and two rim
        // triangles from two neighbouring pairs.
        AddVertex(c + d * r, col);
        AddVertex(c + d * (r + kFeather), Transparent(col));
    }
    for (int i = 0; i < n; ++i) {
        int v = first + 2 * i;
        AddTriangle(ci, v, v + 2);
        AddTriangle(v, v + 1, v + 3);
        AddTriangle(v, v + 3, v + 2);
    }
}

// Strokes a line of half-width `h` in pixels. One colour throughout goes to the coverage
// rasterizer if that is available. Otherwise the line is built in order from a core of quads, a
// soft rim on each side, and discs or half discs at sharp turns and ends.
void SdlPainter::PolylinePx(const std::vector<Vec2>& in, float h, const std::vector<SDL_Color>& colorsIn,
                            bool closed) {
    if (in.empty() || h <= 0) return;
    std::vector<Vec2> p;
    std::vector<SDL_Color> col;
    CleanPolyline(in, colorsIn, closed, p, col);
    const int n = static_cast<int>(p.size());
    // Points that all coincide leave one, which is drawn as a round dot. The input is not empty
    // here, so at least one point is left.
    if (n == 1) {
        DiskPx(p[0], h, col[0]);
        return;
    }
    // Closing a line of two points would draw its single segment a second time on the way back.
    if (n == 2) closed = false;
    bool uniform = true;
    for (const SDL_Color& c : col)
        uniform = uniform && c.r == col[0].r && c.g == col[0].g && c.b == col[0].b && c.a == col[0].a;
    if (uniform && RasterStrokePx(p, h, col[0], closed)) return;
    const bool opaque = uniform && col[0].a == 255;
    std::vector<Vec2> nrm;
    std::vector<float> len;
    std::vector<int> sharp;
    StripEdges(p, h, closed, nrm, len, sharp);
    int segments = closed ? n : n - 1;
    // The solid core: quads between the two edges, unblended when opaque.
    UseBatch(nullptr, !opaque);
    for (int s = 0; s < segments; ++s) {
        auto a = static_cast<std::size_t>(s), b = static_cast<std::size_t>((s + 1) % n);
        float segLen = Vec2::Distance(p[a], p[b]);
        int pieces = std::max(1, static_cast<int>(std::ceil(segLen / kPiece)));
        // Opaque pieces overlap by half a pixel: the rasterizer can leave hairline gaps
        // between triangles that only share an edge.
        float overlap = opaque ? 0.5f / std::max(segLen, 1.0f) : 0.0f;
        for (int i = 0; i < pieces; ++i) {
            float t0 = static_cast<float>(i) / static_cast<float>(pieces), t1 = static_cast<float>(i + 1) / static_cast<float>(pieces);
            // Only the cuts inside a segment overlap. The two outer ends stay where they are, so
            // `t` does not leave the range 0 to 1 in which positions and colours are mixed.
            if (i > 0) t0 -= overlap;
            if (i + 1 < pieces) t1 += overlap;
            auto at = [&](float t, float side) {
                Vec2 c = p[a] + (p[b] - p[a]) * t;
                // The edge offset slides from one corner's miter to the other's, so all pieces of
                // a segment lie on the same straight edges.
                Vec2 off = (nrm[a] * len[a]) * (1 - t) + (nrm[b] * len[b]) * t;
                return c + off * side;
            };
            auto colAt = [&](float t) {
                auto mix = [&](Uint8 x, Uint8 y) { return static_cast<Uint8>(std::lround(x + (y - x) * t)); };
                return SDL_Color{mix(col[a].r, col[b].r), mix(col[a].g, col[b].g), mix(col[a].b, col[b].b), mix(col[a].a, col[b].a)};
            };
            SDL_Color c0 = colAt(t0), c1 = colAt(t1);
            int l0 = AddVertex(at(t0, 1), c0), r0 = AddVertex(at(t0, -1), c0);
            int l1 = AddVertex(at(t1, 1), c1), r1 = AddVertex(at(t1, -1), c1);
            AddTriangle(l0, r0, r1);
            AddTriangle(l0, r1, l1);
        }
    }
    // The feathered rims on both sides.
    UseBatch(nullptr, true);
    for (int s = 0; s < segments; ++s) {
        auto a = static_cast<std::size_t>(s), b = static_cast<std::size_t>((s + 1) % n);
        for (float side : {1.0f, -1.0f}) {
            Vec2 ea = p[a] + nrm[a] * len[a] * side, eb = p[b] + nrm[b] * len[b] * side;
            // FeatherPx takes one colour for the whole edge. A line whose colours change gets a
            // single quad per side instead, with each end in its own colour, and the rasterizer
            // blends along it.
            if (uniform) {
                FeatherPx(ea, eb, nrm[a] * side, nrm[b] * side, col[a]);
            } else {
                int i0 = AddVertex(ea - nrm[a] * side * kInset, col[a]), i1 = AddVertex(eb - nrm[b] * side * kInset, col[b]);
                int o0 = AddVertex(ea + nrm[a] * side * kFeather, Transparent(col[a]));
                int o1 = AddVertex(eb + nrm[b] * side * kFeather, Transparent(col[b]));
                AddTriangle(i0, i1, o1);
                AddTriangle(i0, o1, o0);
            }
        }
    }
    // Round joins and caps.
    for (int i : sharp) DiskPx(p[static_cast<std::size_t>(i)], h, col[static_cast<std::size_t>(i)]);
    if (!closed) {
        // Opaque ends can take a whole disc, because covering the strip again in the same colour
        // does not show. Translucent ends get half a disc, and below a half-width of 2.5 pixels
        // they stay flat.
        if (opaque) {
            DiskPx(p.front(), h, col.front());
            DiskPx(p.back(), h, col.back());
        } else if (h >= 2.5f) {
            CapPx(p.front(), (p[0] - p[1]).Normalized(), h, col.front());
            CapPx(p.back(), (p[static_cast<std::size_t>(n - 1)] - p[static_cast<std::size_t>(n - 2)]).Normalized(), h,
                  col.back());
        }
    }
}

// Creates the streaming texture and sizes the masks on the first stroke after a change of output
// size. If the texture cannot be made, `_rasterStrokes` is switched off, so later strokes go
// straight to triangles without trying again.
bool SdlPainter::StrokeTextureReady() {
    if (!_rasterStrokes) return false;
    if (_strokeTexture) return true;
    _strokeTexture = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, _outputW, _outputH);
    if (!_strokeTexture) {
        _rasterStrokes = false;
        return false;
    }
    SDL_SetTextureBlendMode(_strokeTexture, SDL_BLENDMODE_BLEND);
    _strokes.Resize(_outputW, _outputH);
    _strokeFill.Resize(_outputW, _outputH);
    return true;
}

// Returns false when the stroke was not drawn, and PolylinePx then carries on with triangles.
bool SdlPainter::RasterStrokePx(const std::vector<Vec2>& pts, float h, SDL_Color col, bool closed) {
    if (!StrokeTextureReady()) return false;
    // The top of the clip stack is already cut to the clips below it, so it alone bounds the area
    // in which coverage is wanted.
    const SDL_Rect clip = _clips.empty() ? _viewport : _clips.back();
    _strokes.Add(pts, h, closed, {clip.x, clip.y, clip.w, clip.h});
    return CopyStrokes(col, nullptr);
}

// Turns the coverage gathered in `_strokes`, and in `_strokeFill` when `fill` is given, into
// coloured pixels and copies them to the target. Both masks are empty again on return, whatever
// the result, so that the next stroke starts from nothing.
bool SdlPainter::CopyStrokes(SDL_Color outer, const SDL_Color* fill) {
    // No coverage, for example, for a stroke that left no pixels within the clip. That counts as
    // done; false would make the caller draw it all again with triangles.
    if (_strokes.Empty()) {
        _strokeFill.Clear();
        return true;
    }
    Flush();  // what was drawn before lies underneath
    const StrokeRaster::Box b = _strokes.Bounds();
    const SDL_Rect locked{b.x, b.y, b.w, b.h};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(_strokeTexture, &locked, &pixels, &pitch) != 0) {
        _strokes.Clear();
        _strokeFill.Clear();
        return false;
    }
    // The colours are baked into the texels (a copy that modulates is much slower in software).
    Uint32 texel[256];
    const Uint32 rgb = (static_cast<Uint32>(outer.r) << 16) | (static_cast<Uint32>(outer.g) << 8) | outer.b;
    // One finished pixel for each coverage value, so that the loops only look them up. With an
    // outer alpha of 128, full coverage gives 128 and a coverage of 128 gives 64.
    for (Uint32 i = 0; i < 256; ++i) texel[i] = (((outer.a * i + 127) / 255) << 24) | rgb;
    // The fill over the outline, both with their own coverage and alpha.
    auto over = [&](int fillCover, int outerCover) -> Uint32 {
        const int af = (fill->a * fillCover + 127) / 255;
        // The outline shows only through what the fill leaves open. An opaque fill covering 128 of
        // 255 over an opaque, fully covering outline gives af = 128 and ao = 127: together 255,
        // with the colours mixed about half and half.
        const int ao = (((outer.a * outerCover + 127) / 255) * (255 - af) + 127) / 255;
        const int a = af + ao;
        // Nothing covers the pixel; the early return also keeps the mix below from dividing by
        // zero.
        if (a == 0) return 0;
        auto mix = [&](int f, int o) { return static_cast<Uint32>((f * af + o * ao + a / 2) / a); };
        return (static_cast<Uint32>(a) << 24) | (mix(fill->r, outer.r) << 16) | (mix(fill->g, outer.g) << 8) |
               mix(fill->b, outer.b);
    };
    // Where the outline covers its pixel fully (nearly everywhere under a fill), by the fill's cover.
    Uint32 overFull[256];
    if (fill)
        for (int i = 0; i < 256; ++i) overFull[i] = over(i, 255);
    const std::vector<StrokeRaster::Box>& runs = _strokes.Runs();
    for (const StrokeRaster::Box& r : runs) {
        for (int y = r.y; y < r.y + r.h; ++y) {
            const std::uint8_t* cover = _strokes.Row(y) + r.x;
            // `pixels` points to the top-left of the locked box and not of the texture, so the
            // box's origin is subtracted from both coordinates. The mask rows are addressed from
            // the output's own origin.
            auto* out = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + (y - b.y) * pitch) + (r.x - b.x);
            if (!fill) {
                for (int x = 0; x < r.w; ++x) out[x] = texel[cover[x]];
                continue;
            }
            const std::uint8_t* inside = _strokeFill.Row(y) + r.x;
            for (int x = 0; x < r.w; ++x) {
                // Most pixels are settled by a table: outline alone, or fill over a complete
                // outline. Only those with fill on a partly covered outline need the full mix.
                if (inside[x] == 0) out[x] = texel[cover[x]];
                else if (cover[x] == 255) out[x] = overFull[inside[x]];
                else out[x] = over(inside[x], cover[x]);
            }
        }
    }
    SDL_UnlockTexture(_strokeTexture);
    // Copies just the runs that were written. A locked texture does not promise to hold its
    // earlier content, so the rest of the box may contain anything.
    for (const StrokeRaster::Box& r : runs) {
        const SDL_Rect rect{r.x, r.y, r.w, r.h};
        SDL_RenderCopy(_renderer, _strokeTexture, &rect, &rect);
    }
    _strokes.Clear();
    _strokeFill.Clear();
    return true;
}

// Draws all lines as one picture, with the fills above the outlines. It uses the coverage masks
// when they are available and the base class's version otherwise.
void SdlPainter::OutlinedPolylines(const std::vector<std::vector<Vec2>>& lines, float thickness, Color fill,
                                   float outline, Color outlineColor) {
    const SDL_Color f = ToSdl(fill), o = ToSdl(outlineColor);
    if (thickness <= 0 || outline <= 0 || o.a == 0 || !StrokeTextureReady()) {
        Painter::OutlinedPolylines(lines, thickness, fill, outline, outlineColor);
        return;
    }
    const SDL_Rect clip = _clips.empty() ? _viewport : _clips.back();
    const StrokeRaster::Box box{clip.x, clip.y, clip.w, clip.h};
    // The outline is added on each side: a thickness of 10 and an outline of 5 at a scale of 0.5
    // give half-widths of 2.5 for the fill and 5 for the outline.
    const float h = thickness * _scale * 0.5f, ho = h + outline * _scale;
    std::vector<Vec2> px;
    for (const auto& line : lines) {
        px.clear();
        for (Vec2 p : line) px.push_back(ToPixels(p));
        // All lines gather in the same two masks before anything is copied, so where two of them
        // cross, the outline of one does not cut through the fill of the other.
        _strokes.Add(px, ho, false, box);
        if (f.a > 0) _strokeFill.Add(px, h, false, box);
    }
    // A transparent fill is passed as null, which leaves the outline colour across the full width.
    // On failure the masks are already cleared, and the base class draws the lines instead.
    if (!CopyStrokes(o, f.a > 0 ? &f : nullptr)) {
        Painter::OutlinedPolylines(lines, thickness, fill, outline, outlineColor);
    }
}

// ---- Painter ----

void SdlPainter::Clear(Color c) {
    // Only the viewport is filled, which leaves the letterbox bars black. Blending is off, so the
    // colour replaces what was there, its alpha included.
    Flush();
    SDL_Color k = ToSdl(c);
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(_renderer, k.r, k.g, k.b, k.a);
    SDL_Rect vp = _viewport;
    SDL_RenderFillRect(_renderer, &vp);
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
}

void SdlPainter::FillRect(const Rect& r, Color c) {
    if (c.a <= 0) return;
    Flush();
    SDL_Color k = ToSdl(c);
    SDL_SetRenderDrawBlendMode(_renderer, k.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(_renderer, k.r, k.g, k.b, k.a);
    // Whole pixels between the rounded edges, as the gradient takes them: a fractional size
    // would be cut short by the renderer, so a full-screen fill over the sky would leave the
    // sky's last column or row bright at window sizes that scale by an uneven factor.
    Vec2 a = ToPixels({r.x, r.y}), b = ToPixels({r.XMax(), r.YMax()});
    // Edges are rounded, not sizes, so rectangles that share an edge meet exactly: 10.4 to 20.6
    // fills the pixels 10 to 20, and a neighbour that starts at 20.6 begins at 21.
    const int x0 = static_cast<int>(std::lround(a.x)), y0 = static_cast<int>(std::lround(a.y));
    // A rect thinner than a pixel still shows as one pixel.
    const SDL_Rect px{x0, y0, std::max(1, static_cast<int>(std::lround(b.x)) - x0),
                      std::max(1, static_cast<int>(std::lround(b.y)) - y0)};
    // Tests the edges before rounding, because the minimum of one pixel above would otherwise make
    // an empty rectangle visible.
    if (b.x > a.x && b.y > a.y) SDL_RenderFillRect(_renderer, &px);
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
}

// Draws a cross of three rectangles and then the corners, from a cached disc where possible and
// from triangles otherwise. The parts touch without overlapping, so a translucent colour is not
// blended twice.
void SdlPainter::FillRoundedRect(const Rect& r, float radius, Color c) {
    if (c.a <= 0 || r.width <= 0 || r.height <= 0) return;
    radius = std::clamp(radius, 0.0f, std::min(r.width, r.height) * 0.5f);
    Vec2 a = ToPixels({r.x, r.y}), b = ToPixels({r.XMax(), r.YMax()});
    const int xa = static_cast<int>(std::lround(a.x)), xb = static_cast<int>(std::lround(b.x));
    const int ya = static_cast<int>(std::lround(a.y)), yb = static_cast<int>(std::lround(b.y));
    if (xb <= xa || yb <= ya) return;
    // Limited to half of each side in whole pixels, so no rectangle of the cross gets a negative
    // size. For 100 by 40 pixels and a radius of 30 this gives 20, and the middle rectangle has a
    // height of zero.
    const int ri = std::min({static_cast<int>(std::lround(radius * _scale)), (xb - xa) / 2, (yb - ya) / 2});
    const SDL_Color k = ToSdl(c);
    const bool opaque = k.a == 255;
    // The inside as three plain rectangles (a cross), the corners as quarter discs.
    SDL_Rect cross[3] = {{xa + ri, ya, xb - xa - 2 * ri, ri},
                         {xa, ya + ri, xb - xa, yb - ya - 2 * ri},
                         {xa + ri, yb - ri, xb - xa - 2 * ri, ri}};
    // The corners are the four quarters of a cached anti-aliased disc of radius ri whose centre
    // sits ri pixels inside each corner. The edges lie on pixel boundaries, so the straight
    // sides need no soft rim: the rectangle covers exactly its pixels and nothing blends.
    int discSize = 0;
    SDL_Texture* disc = ri > 0 && static_cast<float>(ri) <= kMaxShapeTex
                            ? ShapeTexture(static_cast<float>(ri), 0, k, discSize, true)
                            : nullptr;
    Flush();
    SDL_SetRenderDrawBlendMode(_renderer, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(_renderer, k.r, k.g, k.b, k.a);
    SDL_RenderFillRects(_renderer, cross, 3);
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
    if (disc) {
        // The disc's texture is 2 ri + 2 pixels wide with its centre on the boundary between
        // the middle two pixels; its outermost ring of pixels is empty and is left out.
        const int h = discSize / 2;
        // With ri = 10 the texture is 22 wide and its centre is at 11, so the quarters take the
        // pixels 1 to 10 and 11 to 20.
        const SDL_Rect src[4] = {{h - ri, h - ri, ri, ri}, {h, h - ri, ri, ri}, {h - ri, h, ri, ri}, {h, h, ri, ri}};
        const SDL_Rect dst[4] = {{xa, ya, ri, ri}, {xb - ri, ya, ri, ri}, {xa, yb - ri, ri, ri}, {xb - ri, yb - ri, ri, ri}};
        for (int i = 0; i < 4; ++i) SDL_RenderCopy(_renderer, disc, &src[i], &dst[i]);
        return;
    }
    // Reached when the radius rounds to zero, is too large for a cached disc, or its texture could
    // not be made. With a radius of zero the corner loops are skipped and only the four straight
    // rims are added.
    const float fr = static_cast<float>(ri);
    const float fxa = static_cast<float>(xa), fxb = static_cast<float>(xb);
    const float fya = static_cast<float>(ya), fyb = static_cast<float>(yb);
    const Vec2 centres[4] = {{fxb - fr, fyb - fr}, {fxa + fr, fyb - fr}, {fxa + fr, fya + fr}, {fxb - fr, fya + fr}};
    const int steps = std::clamp(ri / 3 + 2, 2, 12);
    if (ri > 0) {
        UseBatch(nullptr, !opaque);
        for (int q = 0; q < 4; ++q) {
            int ci = AddVertex(centres[q], k);
            int first = static_cast<int>(_vertices.size());
            for (int i = 0; i <= steps; ++i) {
                // Quarter q spans the angles from q to q + 1 right angles. With y pointing down,
                // quarter 0 is the bottom-right corner, which is why `centres` starts there.
                float ang = (static_cast<float>(q) + static_cast<float>(i) / static_cast<float>(steps)) * 0.5f * Mathf::PI;
                AddVertex(centres[q] + Vec2{std::cos(ang), std::sin(ang)} * fr, k);
            }
            for (int i = 0; i < steps; ++i) AddTriangle(ci, first + i, first + i + 1);
        }
    }
    // Feathered rim: the four arcs and the four straight edges.
    UseBatch(nullptr, true);
    for (int q = 0; q < 4 && ri > 0; ++q) {
        for (int i = 0; i < steps; ++i) {
            float a0 = (static_cast<float>(q) + static_cast<float>(i) / static_cast<float>(steps)) * 0.5f * Mathf::PI;
            float a1 = (static_cast<float>(q) + static_cast<float>(i + 1) / static_cast<float>(steps)) * 0.5f * Mathf::PI;
            Vec2 d0{std::cos(a0), std::sin(a0)}, d1{std::cos(a1), std::sin(a1)};
            FeatherPx(centres[q] + d0 * fr, centres[q] + d1 * fr, d0, d1, k);
        }
    }
    FeatherPx({fxa + fr, fya}, {fxb - fr, fya}, {0, -1}, {0, -1}, k);
    FeatherPx({fxa + fr, fyb}, {fxb - fr, fyb}, {0, 1}, {0, 1}, k);
    FeatherPx({fxa, fya + fr}, {fxa, fyb - fr}, {-1, 0}, {-1, 0}, k);
    FeatherPx({fxb, fya + fr}, {fxb, fyb - fr}, {1, 0}, {1, 0}, k);
}

void SdlPainter::FillCircle(Vec2 center, float radius, Color c) {
    if (c.a <= 0 || radius <= 0) return;
    DiskPx(ToPixels(center), radius * _scale, ToSdl(c));
}

void SdlPainter::FillConvex(const std::vector<Vec2>& points, Color c) {
    if (c.a <= 0 || points.size() < 3) return;
    std::vector<Vec2> px;
    px.reserve(points.size());
    for (Vec2 p : points) px.push_back(ToPixels(p));
    ConvexPx(px, ToSdl(c));
}

// Draws the gradient from a cached column that is as high as the rectangle, so the height is part
// of the key together with both colours, while the width is not.
void SdlPainter::FillVerticalGradient(const Rect& r, Color top, Color bottom) {
    Vec2 a = ToPixels({r.x, r.y}), b = ToPixels({r.XMax(), r.YMax()});
    int x0 = static_cast<int>(std::lround(a.x)), y0 = static_cast<int>(std::lround(a.y));
    int w = static_cast<int>(std::lround(b.x)) - x0, h = static_cast<int>(std::lround(b.y)) - y0;
    if (w <= 0 || h <= 0) return;
    Flush();
    char key[96];
    std::snprintf(key, sizeof key, "%08x/%08x/%d", top.ToRGBA8(), bottom.ToRGBA8(), h);
    auto it = _gradients.find(key);
    if (it == _gradients.end()) {
        // One pixel column at the exact height, stretched sideways when drawn: every row is one
        // colour, so the copy gives the same pixels as a texture of the full size, in 1/w of
        // the memory (a full-screen sky would be 2 MB).
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 1, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!s) return;
        auto* pixels = static_cast<Uint8*>(s->pixels);
        for (int y = 0; y < h; ++y) {
            // Runs from exactly 0 in the first row to exactly 1 in the last. A single row takes
            // the top colour, which avoids dividing by zero.
            float t = h > 1 ? static_cast<float>(y) / static_cast<float>(h - 1) : 0.0f;
            SDL_Color k = ToSdl(Color::Lerp(top, bottom, t));
            *reinterpret_cast<Uint32*>(pixels + y * s->pitch) = SDL_MapRGBA(s->format, k.r, k.g, k.b, k.a);
        }
        SDL_Texture* tex = SDL_CreateTextureFromSurface(_renderer, s);
        SDL_FreeSurface(s);
        if (!tex) return;
        bool opaque = top.a >= 1 && bottom.a >= 1;
        // Two opaque colours make an opaque column, so the copy can skip the blending.
        SDL_SetTextureBlendMode(tex, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(tex, SDL_ScaleModeNearest);
        it = _gradients.emplace(key, GradientEntry{tex, _frame}).first;
    }
    it->second.lastUsed = _frame;
    SDL_Rect dst{x0, y0, w, h};
    SDL_RenderCopy(_renderer, it->second.texture, nullptr, &dst);
}

void SdlPainter::StrokeCircle(Vec2 center, float radius, float thickness, Color c) {
    if (c.a <= 0 || radius <= 0 || thickness <= 0) return;
    Vec2 cp = ToPixels(center);
    // `t` is half of the thickness here, as the radii below need it; BlitShape takes the full one.
    float r = radius * _scale, t = thickness * _scale * 0.5f;
    SDL_Color k = ToSdl(c);
    if (BlitShape(cp, r, 2 * t, k)) return;
    UseBatch(nullptr, true);
    // Four circles of vertices: transparent, solid, solid, transparent. A radius of 200 with a
    // half-thickness of 5 gives 194, 195, 205 and 206. The inner ones stop at zero, so a stroke
    // thicker than its circle does not turn inside out.
    const float radii[4] = {std::max(0.0f, r - t - kFeather), std::max(0.0f, r - t), r + t, r + t + kFeather};
    const bool opaqueRow[4] = {false, true, true, false};
    int n = CircleSegments(r + t);
    int base = static_cast<int>(_vertices.size());
    for (int i = 0; i < n; ++i) {
        float a = 2.0f * Mathf::PI * static_cast<float>(i) / static_cast<float>(n);
        Vec2 d{std::cos(a), std::sin(a)};
        for (int row = 0; row < 4; ++row) AddVertex(cp + d * radii[row], opaqueRow[row] ? k : Transparent(k));
    }
    for (int i = 0; i < n; ++i) {
        // The remainder joins the last step to the first and closes the ring. Each step has its
        // four vertices in a row, and the three bands between them become two triangles each.
        int a = base + 4 * i, b = base + 4 * ((i + 1) % n);
        for (int row = 0; row < 3; ++row) {
            AddTriangle(a + row, a + row + 1, b + row + 1);
            AddTriangle(a + row, b + row + 1, b + row);
        }
    }
}

// Converts points, thickness and colours to pixels and hands PolylinePx half the thickness. A
// single colour serves for the whole line, as the last one given is repeated.
void SdlPainter::Polyline(const std::vector<Vec2>& points, float thickness, const std::vector<Color>& colors,
                          bool closed) {
    if (points.empty() || thickness <= 0) return;
    std::vector<Vec2> px;
    px.reserve(points.size());
    for (Vec2 p : points) px.push_back(ToPixels(p));
    std::vector<SDL_Color> cols;
    cols.reserve(colors.size());
    for (Color c : colors) cols.push_back(ToSdl(c));
    PolylinePx(px, thickness * _scale * 0.5f, cols, closed);
}

// Adds caller-made triangles to the batch. Consecutive calls with the same sprite and the same
// blending share one submission. A sprite that has lost its texture draws nothing, where going on
// would have shown plain coloured triangles.
void SdlPainter::Geometry(const Sprite* sprite, const std::vector<Vertex>& vertices, const std::vector<int>& indices) {
    if (vertices.empty()) return;
    SDL_Texture* tex = sprite ? static_cast<SDL_Texture*>(sprite->texture) : nullptr;
    if (sprite && !tex) return;
    bool opaque = !tex && std::all_of(vertices.begin(), vertices.end(), [](const Vertex& v) { return v.color.a >= 1; });
    UseBatch(tex, !opaque);
    // Read after UseBatch, since a flush there resets the vertex numbers. The caller's indices
    // count from zero and are shifted by this.
    int base = static_cast<int>(_vertices.size());
    Rect uv = sprite ? sprite->uv : Rect{0, 0, 1, 1};
    for (const Vertex& v : vertices)
        AddVertex(ToPixels(v.position), ToSdl(v.color), {uv.x + v.uv.x * uv.width, uv.y + v.uv.y * uv.height});
    // Without indices each three vertices in a row form a triangle; one or two left over are
    // ignored.
    if (indices.empty()) {
        for (int i = 0; i + 2 < static_cast<int>(vertices.size()); i += 3) AddTriangle(base + i, base + i + 1, base + i + 2);
    } else {
        for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
            int a = indices[i], b = indices[i + 1], c = indices[i + 2];
            int n = static_cast<int>(vertices.size());
            // A triangle with an index outside the caller's own vertices is left out, as it would
            // otherwise reach into other shapes of the batch.
            if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
            AddTriangle(base + a, base + b, base + c);
        }
    }
}

void SdlPainter::DrawSprite(const Sprite& sprite, const Rect& dst, Color tint, float degrees, Vec2 pivot) {
    auto* tex = static_cast<SDL_Texture*>(sprite.texture);
    if (!tex || tint.a <= 0 || dst.width == 0 || dst.height == 0) return;
    // Whole turns count as none, so 360 degrees still takes the sharper, unrotated path. Negative
    // sizes, which mirror the picture, go to the quad below.
    float turn = std::fmod(degrees, 360.0f);
    if (std::fabs(turn) < 0.01f && dst.width > 0 && dst.height > 0) {
        Flush();
        SDL_Color k = ToSdl(tint);
        SDL_SetTextureColorMod(tex, k.r, k.g, k.b);
        SDL_SetTextureAlphaMod(tex, k.a);
        // The part of the texture named by `uv`, from fractions to pixels.
        SDL_Rect src{static_cast<int>(std::lround(sprite.uv.x * sprite.width)),
                     static_cast<int>(std::lround(sprite.uv.y * sprite.height)),
                     static_cast<int>(std::lround(sprite.uv.width * sprite.width)),
                     static_cast<int>(std::lround(sprite.uv.height * sprite.height))};
        Vec2 a = ToPixels({dst.x, dst.y}), b = ToPixels({dst.XMax(), dst.YMax()});
        SDL_FRect d{a.x, a.y, b.x - a.x, b.y - a.y};
        // A difference below 1.5 pixels is treated as rounding of the layout. A picture 100 pixels
        // wide in a space of 100.8 is shifted by 0.4 and copied as it is, since stretching it by
        // that little would only blur it.
        if (std::fabs(d.w - static_cast<float>(src.w)) < 1.5f && std::fabs(d.h - static_cast<float>(src.h)) < 1.5f) {
            // Rasterized at the size it shows: a plain copy, centred, no resampling.
            SDL_Rect id{static_cast<int>(std::lround(d.x + (d.w - static_cast<float>(src.w)) * 0.5f)),
                        static_cast<int>(std::lround(d.y + (d.h - static_cast<float>(src.h)) * 0.5f)), src.w, src.h};
            SDL_RenderCopy(_renderer, tex, &src, &id);
            return;
        }
        SDL_RenderCopyF(_renderer, tex, &src, &d);
        return;
    }
    // Rotated (or mirrored): a textured quad. The UVs are inset by half a texel because the
    // software rasterizer drops the last row and column of non-axis-aligned quads.
    Vec2 piv{dst.x + dst.width * pivot.x, dst.y + dst.height * pivot.y};
    // With y pointing down, positive degrees turn clockwise on the screen: at 90 degrees a point
    // to the right of the pivot ends up below it. The pivot is a fraction of the rectangle, so
    // 0.5, 0.5 is its centre.
    float rad = degrees * Mathf::Deg2Rad, cs = std::cos(rad), sn = std::sin(rad);
    auto rot = [&](Vec2 p) {
        Vec2 d = p - piv;
        return Vec2{piv.x + d.x * cs - d.y * sn, piv.y + d.x * sn + d.y * cs};
    };
    float hu = 0.5f / std::max(1, sprite.width), hv = 0.5f / std::max(1, sprite.height);
    std::vector<Vertex> v = {{rot({dst.x, dst.y}), tint, {hu, hv}},
                             {rot({dst.XMax(), dst.y}), tint, {1 - hu, hv}},
                             {rot({dst.XMax(), dst.YMax()}), tint, {1 - hu, 1 - hv}},
                             {rot({dst.x, dst.YMax()}), tint, {hu, 1 - hv}}};
    Geometry(&sprite, v, {0, 1, 2, 0, 2, 3});
}

// Opens a font once per size, weight and outline and returns the cached one afterwards. The
// outline is a setting of the opened font, so outlined and plain text need separate entries. The
// cache keeps ownership; callers must not close the result.
TTF_Font* SdlPainter::Font(int pixelSize, bool bold, int outlinePx) {
    if (!_ttfReady) return nullptr;
    // Packs the three values into separate bits: size 32, outline 2, bold gives 32 * 65536 + 4 + 1
    // = 2097157.
    long key = (static_cast<long>(pixelSize) << 16) | (static_cast<long>(outlinePx) << 1) | (bold ? 1 : 0);
    auto it = _fonts.find(key);
    if (it != _fonts.end()) {
        it->second.lastUsed = _frame;
        return it->second.font;
    }
    TTF_Font* font = nullptr;
    for (const char* file : kFontFiles[bold ? 1 : 0]) {
        if (!std::filesystem::exists(file)) continue;
        font = TTF_OpenFont(file, pixelSize);
        if (font) break;
    }
    if (!font) {
        // Logged once, although the search is repeated on each call, so that missing fonts do not
        // fill the log in every frame.
        if (!_fontMissingLogged) Log::Error("DejaVu fonts not found (install fonts-dejavu-core): text is not drawn");
        _fontMissingLogged = true;
        return nullptr;
    }
    TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    if (outlinePx > 0) TTF_SetFontOutline(font, outlinePx);
    _fonts.emplace(key, FontEntry{font, _frame});
    // The font just opened carries the current frame's number, so this trim cannot close it before
    // it is returned.
    if (_fonts.size() > kMaxOpenFonts) TrimFonts(kKeepFrames);
    return font;
}

// Renders a string with its outline into textures, or returns the cached pair. The pointer leads
// into the cache and holds only until the entry is trimmed, so use it at once. Null means that no
// font is available, and in that case nothing is cached.
SdlPainter::TextEntry* SdlPainter::Text(const std::string& utf8, int pixelSize, bool bold, int outlinePx,
                                        SDL_Color fill, SDL_Color outline) {
    // The colours are part of the key: drawing a coloured texture is much cheaper in software
    // than tinting a white one.
    char head[64];
    std::snprintf(head, sizeof head, "%d%c%d|%02x%02x%02x%02x|%02x%02x%02x%02x|", pixelSize, bold ? 'b' : 'r', outlinePx,
                  fill.r, fill.g, fill.b, fill.a, outline.r, outline.g, outline.b, outline.a);
    std::string key = head + utf8;
    auto it = _texts.find(key);
    if (it != _texts.end()) {
        it->second.lastUsed = _frame;
        return &it->second;
    }
    TTF_Font* font = Font(pixelSize, bold, 0);
    if (!font) return nullptr;
    TextEntry e;
    e.lastUsed = _frame;
    e.outlinePx = outlinePx;
    // Rendered with full alpha; the style's own alpha is set on the finished texture further down.
    if (SDL_Surface* s = TTF_RenderUTF8_Blended(font, utf8.c_str(), SDL_Color{fill.r, fill.g, fill.b, 255})) {
        e.width = s->w;
        e.height = s->h;
        e.fill = SDL_CreateTextureFromSurface(_renderer, s);
        SDL_FreeSurface(s);
    }
    if (outlinePx > 0 && outline.a > 0) {
        if (TTF_Font* of = Font(pixelSize, bold, outlinePx)) {
            if (SDL_Surface* s = TTF_RenderUTF8_Blended(of, utf8.c_str(), SDL_Color{outline.r, outline.g, outline.b, 255})) {
                e.outline = SDL_CreateTextureFromSurface(_renderer, s);
                SDL_FreeSurface(s);
            }
        }
    }
    if (e.fill) {
        SDL_SetTextureBlendMode(e.fill, SDL_BLENDMODE_BLEND);
        SDL_SetTextureAlphaMod(e.fill, fill.a);
    }
    if (e.outline) {
        SDL_SetTextureBlendMode(e.outline, SDL_BLENDMODE_BLEND);
        SDL_SetTextureAlphaMod(e.outline, outline.a);
    }
    // Stored even if a texture could not be made, which is why DrawText checks `fill` before it
    // draws.
    return &_texts.emplace(key, e).first->second;
}

void SdlPainter::DrawText(const std::string& utf8, Vec2 topLeft, const TextStyle& style) {
    if (utf8.empty() || style.size <= 0 || style.color.a <= 0) return;
    // Rounded to whole pixels, as the fonts are opened in whole sizes, and at least 1, so tiny
    // text does not ask for a size of zero. A wanted outline likewise keeps at least one pixel.
    int px = std::max(1, static_cast<int>(std::lround(style.size * _scale)));
    int outlinePx = style.outline > 0 ? std::max(1, static_cast<int>(std::lround(style.outline * _scale))) : 0;
    TextEntry* e = Text(utf8, px, style.bold, outlinePx, ToSdl(style.color), ToSdl(style.outlineColor));
    if (!e || !e->fill) return;
    Flush();
    Vec2 p = ToPixels(topLeft);
    int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
    if (e->outline) {
        int ow = 0, oh = 0;
        SDL_QueryTexture(e->outline, nullptr, nullptr, &ow, &oh);
        // The outlined rendering is larger by the outline's width on each side. Moving it up and
        // left by that much lines its letters up with the fill, which is drawn afterwards and lies
        // on top.
        SDL_Rect d{x - e->outlinePx, y - e->outlinePx, ow, oh};
        SDL_RenderCopy(_renderer, e->outline, nullptr, &d);
    }
    SDL_Rect d{x, y, e->width, e->height};
    SDL_RenderCopy(_renderer, e->fill, nullptr, &d);
}

Vec2 SdlPainter::MeasureText(const std::string& utf8, const TextStyle& style) {
    // Measured at the logical size, so layout does not depend on the window's size.
    int px = std::max(1, static_cast<int>(std::lround(style.size)));
    TTF_Font* font = Font(px, style.bold, 0);
    // Without a font the width is zero and the height is the style's size, so a layout still
    // reserves the line.
    if (!font) return {0, style.size};
    int w = 0, h = 0;
    // Empty text has no width but keeps the height of a line, so a field does not collapse when
    // its text is cleared.
    if (utf8.empty()) return {0, static_cast<float>(TTF_FontHeight(font))};
    TTF_SizeUTF8(font, utf8.c_str(), &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

void SdlPainter::ApplyClip() {
    // SDL applies the clip at the time of submission, so the waiting triangles have to go out
    // under the old one first.
    Flush();
    SDL_Rect r = _clips.empty() ? _viewport : _clips.back();
    SDL_RenderSetClipRect(_renderer, &r);
}

// Narrows the drawing area until the matching PopClip. The stack holds rectangles already cut to
// the one below, so a nested clip can shrink the area but not widen it.
void SdlPainter::PushClip(const Rect& r) {
    Vec2 a = ToPixels({r.x, r.y}), b = ToPixels({r.XMax(), r.YMax()});
    // Rounded outwards so that pixels covered in part are kept: 10.2 to 20.1 becomes the pixels 10
    // to 20, a width of 11.
    SDL_Rect want{static_cast<int>(std::floor(a.x)), static_cast<int>(std::floor(a.y)), 0, 0};
    want.w = std::max(0, static_cast<int>(std::ceil(b.x)) - want.x);
    want.h = std::max(0, static_cast<int>(std::ceil(b.y)) - want.y);
    SDL_Rect outer = _clips.empty() ? _viewport : _clips.back();
    SDL_Rect out{0, 0, 0, 0};
    // No common area: an empty clip is pushed, which keeps the stack in step with the pops.
    if (!SDL_IntersectRect(&want, &outer, &out)) out = {outer.x, outer.y, 0, 0};
    _clips.push_back(out);
    ApplyClip();
}

void SdlPainter::PopClip() {
    // A pop too many is ignored, and the viewport remains as the clip.
    if (!_clips.empty()) _clips.pop_back();
    ApplyClip();
}

// Loads a picture from the asset root, trying .svg before .png, and shares one sprite per path and
// raster size. It does not return null: a failed load gives a sprite without a texture, which the
// drawing methods skip.
SpritePtr SdlPainter::LoadSprite(const std::string& assetPath, int rasterWidth, int rasterHeight) {
    std::string key = assetPath + "|" + std::to_string(rasterWidth) + "x" + std::to_string(rasterHeight);
    auto it = _sprites.find(key);
    if (it != _sprites.end()) return it->second.sprite;
    auto sprite = std::make_shared<Sprite>();
    sprite->path = assetPath;
    namespace fs = std::filesystem;
    fs::path root = AssetRoot();
    fs::path svg = root / (assetPath + ".svg"), png = root / (assetPath + ".png");
    SDL_Surface* surface = nullptr;
    std::string problem;
    if (assetPath.empty() || assetPath.find("..") != std::string::npos) {
        problem = "not a path inside the assets folder";
    } else if (fs::exists(svg)) {
        // A requested size matters only for an SVG, which is rasterized to it; a PNG keeps its own
        // size, though the size is still part of the cache key.
        if (rasterWidth > 0 || rasterHeight > 0) {
            SDL_RWops* rw = SDL_RWFromFile(svg.c_str(), "rb");
            if (rw) {
                surface = IMG_LoadSizedSVG_RW(rw, rasterWidth, rasterHeight);
                SDL_RWclose(rw);
            }
        } else {
            surface = IMG_Load(svg.c_str());
        }
        if (!surface) problem = std::string("cannot read SVG: ") + IMG_GetError();
    } else if (fs::exists(png)) {
        surface = IMG_Load(png.c_str());
        if (!surface) problem = std::string("cannot read PNG: ") + IMG_GetError();
    } else {
        problem = "no " + svg.string() + " or .png";
    }
    if (surface) {
        if (SDL_Texture* tex = SDL_CreateTextureFromSurface(_renderer, surface)) {
            SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
            sprite->texture = tex;
            sprite->width = surface->w;
            sprite->height = surface->h;
        } else {
            problem = std::string("cannot make a texture: ") + SDL_GetError();
        }
        SDL_FreeSurface(surface);
    }
    if (!sprite->texture) Log::Error("Sprite \"" + assetPath + "\" not loaded: " + problem);
    // Failures are cached too, so a missing file is looked for and logged once per key and not on
    // each request.
    _sprites.emplace(key, SpriteEntry{sprite});
    return sprite;
}

// Frees sprites that only the cache still holds, once they have been so for `keepFrames` frames as
// seen by these calls. A sprite taken up again loses its mark and starts over. Entries without a
// texture are kept, as they hold the record of a failed load.
void SdlPainter::TrimSprites(long keepFrames) {
    for (auto it = _sprites.begin(); it != _sprites.end();) {
        SpriteEntry& e = it->second;
        if (e.sprite.use_count() > 1 || !e.sprite->texture) {
            e.unusedSince = -1;
            ++it;
            continue;
        }
        if (e.unusedSince < 0) e.unusedSince = _frame;
        if (_frame - e.unusedSince >= keepFrames) {
            SDL_DestroyTexture(static_cast<SDL_Texture*>(e.sprite->texture));
            e.sprite->texture = nullptr;
            it = _sprites.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace Engine
