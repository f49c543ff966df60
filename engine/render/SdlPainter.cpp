#include "engine/render/SdlPainter.h"

#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "engine/platform/Log.h"

namespace Engine {

namespace {

constexpr float kFeather = 1.0f;  // pixels of soft rim around every shape

std::string& AssetRootRef() {
    static std::string root = TW_ASSETS_DIR;
    return root;
}

SDL_Color ToSdl(Color c) {
    auto u = [](float v) { return static_cast<Uint8>(std::lround(Mathf::Clamp01(v) * 255.0f)); };
    return {u(c.r), u(c.g), u(c.b), u(c.a)};
}

SDL_Color Transparent(SDL_Color c) { return {c.r, c.g, c.b, 0}; }

int CircleSegments(float radiusPx) {
    return std::clamp(static_cast<int>(radiusPx * 0.5f) + 10, 10, 64);
}

const char* kFontFiles[2][3] = {
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/TTF/DejaVuSans.ttf",
     "/usr/share/fonts/dejavu/DejaVuSans.ttf"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf",
     "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf"},
};

}  // namespace

void SdlPainter::SetAssetRoot(std::string root) { AssetRootRef() = std::move(root); }
std::string SdlPainter::AssetRoot() { return AssetRootRef(); }

SdlPainter::SdlPainter(SDL_Renderer* renderer, Vec2 logicalSize) : _renderer(renderer), _logical(logicalSize) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(_renderer, &w, &h);
    SetOutputSize(w, h);
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
    if (TTF_WasInit() || TTF_Init() == 0) {
        _ttfReady = true;
    } else {
        Log::Error(std::string("Text rendering unavailable: ") + TTF_GetError());
    }
}

SdlPainter::~SdlPainter() {
    for (auto& [key, s] : _sprites) {
        if (s->texture) SDL_DestroyTexture(static_cast<SDL_Texture*>(s->texture));
        s->texture = nullptr;
    }
    for (auto& [key, t] : _texts) {
        if (t.fill) SDL_DestroyTexture(t.fill);
        if (t.outline) SDL_DestroyTexture(t.outline);
    }
    for (auto& [key, g] : _gradients) SDL_DestroyTexture(g.texture);
    for (auto& [key, f] : _fonts) TTF_CloseFont(f);
    if (_ttfReady) TTF_Quit();
}

void SdlPainter::SetOutputSize(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    _scale = std::min(width / _logical.x, height / _logical.y);
    int vw = static_cast<int>(std::lround(_logical.x * _scale));
    int vh = static_cast<int>(std::lround(_logical.y * _scale));
    _viewport = {(width - vw) / 2, (height - vh) / 2, vw, vh};
    _clips.clear();
}

void SdlPainter::BeginFrame() {
    ++_frame;
    _vertices.clear();
    _indices.clear();
    _batchTexture = nullptr;
    _clips.clear();
    SDL_RenderSetClipRect(_renderer, nullptr);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(_renderer, &w, &h);
    if (_viewport.w != w || _viewport.h != h) {
        // Letterbox bars.
        SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 255);
        SDL_RenderClear(_renderer);
        SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
    }
    ApplyClip();
}

void SdlPainter::EndFrame() {
    Flush();
    constexpr long kKeepFrames = 120;
    if (_texts.size() > 64) {
        for (auto it = _texts.begin(); it != _texts.end();) {
            if (_frame - it->second.lastUsed > kKeepFrames) {
                if (it->second.fill) SDL_DestroyTexture(it->second.fill);
                if (it->second.outline) SDL_DestroyTexture(it->second.outline);
                it = _texts.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto it = _gradients.begin(); it != _gradients.end();) {
        if (_frame - it->second.lastUsed > kKeepFrames) {
            SDL_DestroyTexture(it->second.texture);
            it = _gradients.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- batching ----

void SdlPainter::Flush() {
    if (_indices.empty()) {
        _vertices.clear();
        return;
    }
    SDL_RenderGeometry(_renderer, _batchTexture, _vertices.data(), static_cast<int>(_vertices.size()),
                       _indices.data(), static_cast<int>(_indices.size()));
    _vertices.clear();
    _indices.clear();
}

void SdlPainter::UseTexture(SDL_Texture* texture) {
    if (texture != _batchTexture) {
        Flush();
        _batchTexture = texture;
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

void SdlPainter::DiskPx(Vec2 c, float r, SDL_Color col) {
    if (r <= 0) return;
    int n = CircleSegments(r);
    std::vector<Vec2> pts;
    pts.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        float a = 2.0f * Mathf::PI * static_cast<float>(i) / static_cast<float>(n);
        pts.push_back({c.x + std::cos(a) * r, c.y + std::sin(a) * r});
    }
    ConvexPx(pts, col);
}

void SdlPainter::ConvexPx(const std::vector<Vec2>& pts, SDL_Color col) {
    const int n = static_cast<int>(pts.size());
    if (n < 3) return;
    Vec2 centre{};
    for (Vec2 p : pts) centre += p;
    centre = centre / static_cast<float>(n);
    int ci = AddVertex(centre, col);
    int base = static_cast<int>(_vertices.size());
    for (int i = 0; i < n; ++i) {
        // Outward direction at the corner: the average of the two edge normals, pointing away
        // from the centre whatever the winding.
        Vec2 prev = pts[static_cast<std::size_t>((i + n - 1) % n)];
        Vec2 cur = pts[static_cast<std::size_t>(i)];
        Vec2 next = pts[static_cast<std::size_t>((i + 1) % n)];
        Vec2 e1 = (cur - prev).Normalized(), e2 = (next - cur).Normalized();
        Vec2 nrm = Vec2{e1.y + e2.y, -(e1.x + e2.x)}.Normalized();
        if (Vec2::Dot(nrm, cur - centre) < 0) nrm = -nrm;
        AddVertex(cur, col);
        AddVertex(cur + nrm * kFeather, Transparent(col));
    }
    for (int i = 0; i < n; ++i) {
        int a = base + 2 * i, ao = a + 1;
        int b = base + 2 * ((i + 1) % n), bo = b + 1;
        AddTriangle(ci, a, b);
        AddTriangle(a, ao, bo);
        AddTriangle(a, bo, b);
    }
}

void SdlPainter::PolylinePx(const std::vector<Vec2>& in, float h, const std::vector<SDL_Color>& colorsIn,
                            bool closed) {
    if (in.empty() || h <= 0) return;
    // Drop points that coincide with their predecessor.
    std::vector<Vec2> p;
    std::vector<SDL_Color> col;
    p.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        SDL_Color c = colorsIn.empty() ? SDL_Color{255, 255, 255, 255}
                                       : colorsIn[std::min(i, colorsIn.size() - 1)];
        if (!p.empty() && (in[i] - p.back()).SqrLength() < 0.01f) continue;
        p.push_back(in[i]);
        col.push_back(c);
    }
    if (closed && p.size() > 2 && (p.front() - p.back()).SqrLength() < 0.01f) {
        p.pop_back();
        col.pop_back();
    }
    const int n = static_cast<int>(p.size());
    if (n == 1) {
        DiskPx(p[0], h, col[0]);
        return;
    }
    if (n == 2) closed = false;
    auto segNormal = [&](int a, int b) {
        Vec2 d = (p[static_cast<std::size_t>(b)] - p[static_cast<std::size_t>(a)]).Normalized();
        return Vec2{-d.y, d.x};
    };
    int base = static_cast<int>(_vertices.size());
    std::vector<int> sharp;
    for (int i = 0; i < n; ++i) {
        Vec2 nrm;
        float len = h;
        bool hasPrev = closed || i > 0, hasNext = closed || i < n - 1;
        if (hasPrev && hasNext) {
            Vec2 n1 = segNormal((i + n - 1) % n, i), n2 = segNormal(i, (i + 1) % n);
            Vec2 m = (n1 + n2).Normalized();
            float d = Vec2::Dot(m, n1);
            if (m.SqrLength() < 0.5f || d < 0.5f) {
                // A turn of more than 120 degrees: no miter; a round join covers the corner.
                m = m.SqrLength() < 0.5f ? n1 : m;
                sharp.push_back(i);
                len = h;
            } else {
                len = h / d;
                if (d < 0.87f) sharp.push_back(i);
            }
            nrm = m;
        } else {
            nrm = hasNext ? segNormal(i, i + 1) : segNormal(i - 1, i);
        }
        Vec2 c = p[static_cast<std::size_t>(i)];
        SDL_Color k = col[static_cast<std::size_t>(i)];
        float fe = kFeather * (len / h);
        AddVertex(c + nrm * (len + fe), Transparent(k));
        AddVertex(c + nrm * len, k);
        AddVertex(c - nrm * len, k);
        AddVertex(c - nrm * (len + fe), Transparent(k));
    }
    int segments = closed ? n : n - 1;
    for (int s = 0; s < segments; ++s) {
        int a = base + 4 * s, b = base + 4 * ((s + 1) % n);
        for (int r = 0; r < 3; ++r) {
            AddTriangle(a + r, a + r + 1, b + r + 1);
            AddTriangle(a + r, b + r + 1, b + r);
        }
    }
    for (int i : sharp) DiskPx(p[static_cast<std::size_t>(i)], h, col[static_cast<std::size_t>(i)]);
    if (!closed) {
        DiskPx(p.front(), h, col.front());
        DiskPx(p.back(), h, col.back());
    }
}

// ---- Painter ----

void SdlPainter::Clear(Color c) {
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
    Vec2 a = ToPixels({r.x, r.y}), b = ToPixels({r.XMax(), r.YMax()});
    SDL_FRect fr{a.x, a.y, b.x - a.x, b.y - a.y};
    SDL_RenderFillRectF(_renderer, &fr);
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
}

void SdlPainter::FillRoundedRect(const Rect& r, float radius, Color c) {
    if (c.a <= 0 || r.width <= 0 || r.height <= 0) return;
    radius = std::clamp(radius, 0.0f, std::min(r.width, r.height) * 0.5f);
    Vec2 a = ToPixels({r.x, r.y}), b = ToPixels({r.XMax(), r.YMax()});
    float rp = radius * _scale;
    SDL_Color k = ToSdl(c);
    if (k.a == 255 && rp >= 2 && (b.x - a.x) > 2 * rp + 4 && (b.y - a.y) > 2 * rp + 4) {
        // Opaque: the inner cross is filled as plain rectangles (fast), the corners as geometry.
        UseTexture(nullptr);
        int corners = std::clamp(static_cast<int>(rp / 3) + 3, 3, 12);
        const Vec2 centres[4] = {{b.x - rp, b.y - rp}, {a.x + rp, b.y - rp}, {a.x + rp, a.y + rp}, {b.x - rp, a.y + rp}};
        for (int q = 0; q < 4; ++q) {
            // Quarter disk with a feathered rim, plus feathered straight edges.
            Vec2 cc = centres[q];
            int ci = AddVertex(cc, k);
            int first = static_cast<int>(_vertices.size());
            for (int i = 0; i <= corners; ++i) {
                float ang = (static_cast<float>(q) + static_cast<float>(i) / static_cast<float>(corners)) * 0.5f * Mathf::PI;
                Vec2 d{std::cos(ang), std::sin(ang)};
                AddVertex(cc + d * rp, k);
                AddVertex(cc + d * (rp + kFeather), Transparent(k));
            }
            for (int i = 0; i < corners; ++i) {
                int v = first + 2 * i;
                AddTriangle(ci, v, v + 2);
                AddTriangle(v, v + 1, v + 3);
                AddTriangle(v, v + 3, v + 2);
            }
        }
        auto featherEdge = [&](Vec2 p0, Vec2 p1, Vec2 out) {
            int i0 = AddVertex(p0, k), i1 = AddVertex(p1, k);
            int o0 = AddVertex(p0 + out * kFeather, Transparent(k)), o1 = AddVertex(p1 + out * kFeather, Transparent(k));
            AddTriangle(i0, i1, o1);
            AddTriangle(i0, o1, o0);
        };
        featherEdge({a.x + rp, a.y}, {b.x - rp, a.y}, {0, -1});
        featherEdge({a.x + rp, b.y}, {b.x - rp, b.y}, {0, 1});
        featherEdge({a.x, a.y + rp}, {a.x, b.y - rp}, {-1, 0});
        featherEdge({b.x, a.y + rp}, {b.x, b.y - rp}, {1, 0});
        Flush();
        SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(_renderer, k.r, k.g, k.b, k.a);
        SDL_FRect rects[3] = {{a.x + rp, a.y, b.x - a.x - 2 * rp, rp},
                              {a.x, a.y + rp, b.x - a.x, b.y - a.y - 2 * rp},
                              {a.x + rp, b.y - rp, b.x - a.x - 2 * rp, rp}};
        SDL_RenderFillRectsF(_renderer, rects, 3);
        SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
        return;
    }
    // Translucent or tiny: one convex polygon (no overlaps, so the alpha stays even).
    std::vector<Vec2> pts;
    int corners = std::clamp(static_cast<int>(rp / 3) + 2, 2, 12);
    const Vec2 centres[4] = {{b.x - rp, b.y - rp}, {a.x + rp, b.y - rp}, {a.x + rp, a.y + rp}, {b.x - rp, a.y + rp}};
    for (int q = 0; q < 4; ++q) {
        if (rp < 0.5f) {
            pts.push_back(centres[q]);
            continue;
        }
        for (int i = 0; i <= corners; ++i) {
            float ang = (static_cast<float>(q) + static_cast<float>(i) / static_cast<float>(corners)) * 0.5f * Mathf::PI;
            pts.push_back(centres[q] + Vec2{std::cos(ang), std::sin(ang)} * rp);
        }
    }
    UseTexture(nullptr);
    ConvexPx(pts, k);
}

void SdlPainter::FillCircle(Vec2 center, float radius, Color c) {
    if (c.a <= 0 || radius <= 0) return;
    UseTexture(nullptr);
    DiskPx(ToPixels(center), radius * _scale, ToSdl(c));
}

void SdlPainter::FillConvex(const std::vector<Vec2>& points, Color c) {
    if (c.a <= 0 || points.size() < 3) return;
    UseTexture(nullptr);
    std::vector<Vec2> px;
    px.reserve(points.size());
    for (Vec2 p : points) px.push_back(ToPixels(p));
    ConvexPx(px, ToSdl(c));
}

void SdlPainter::FillVerticalGradient(const Rect& r, Color top, Color bottom) {
    Vec2 a = ToPixels({r.x, r.y}), b = ToPixels({r.XMax(), r.YMax()});
    int x0 = static_cast<int>(std::lround(a.x)), y0 = static_cast<int>(std::lround(a.y));
    int w = static_cast<int>(std::lround(b.x)) - x0, h = static_cast<int>(std::lround(b.y)) - y0;
    if (w <= 0 || h <= 0) return;
    Flush();
    char key[96];
    std::snprintf(key, sizeof key, "%08x/%08x/%dx%d", top.ToRGBA8(), bottom.ToRGBA8(), w, h);
    auto it = _gradients.find(key);
    if (it == _gradients.end()) {
        // Rendered once at the exact pixel size, so drawing it is a plain copy.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!s) return;
        auto* pixels = static_cast<Uint8*>(s->pixels);
        for (int y = 0; y < h; ++y) {
            float t = h > 1 ? static_cast<float>(y) / static_cast<float>(h - 1) : 0.0f;
            SDL_Color k = ToSdl(Color::Lerp(top, bottom, t));
            Uint32 v = SDL_MapRGBA(s->format, k.r, k.g, k.b, k.a);
            auto* row = reinterpret_cast<Uint32*>(pixels + y * s->pitch);
            std::fill(row, row + w, v);
        }
        SDL_Texture* tex = SDL_CreateTextureFromSurface(_renderer, s);
        SDL_FreeSurface(s);
        if (!tex) return;
        bool opaque = top.a >= 1 && bottom.a >= 1;
        SDL_SetTextureBlendMode(tex, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        it = _gradients.emplace(key, GradientEntry{tex, _frame}).first;
    }
    it->second.lastUsed = _frame;
    SDL_Rect dst{x0, y0, w, h};
    SDL_RenderCopy(_renderer, it->second.texture, nullptr, &dst);
}

void SdlPainter::StrokeCircle(Vec2 center, float radius, float thickness, Color c) {
    if (c.a <= 0 || radius <= 0 || thickness <= 0) return;
    UseTexture(nullptr);
    Vec2 cp = ToPixels(center);
    float r = radius * _scale, t = thickness * _scale * 0.5f;
    SDL_Color k = ToSdl(c);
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
        int a = base + 4 * i, b = base + 4 * ((i + 1) % n);
        for (int row = 0; row < 3; ++row) {
            AddTriangle(a + row, a + row + 1, b + row + 1);
            AddTriangle(a + row, b + row + 1, b + row);
        }
    }
}

void SdlPainter::Polyline(const std::vector<Vec2>& points, float thickness, const std::vector<Color>& colors,
                          bool closed) {
    if (points.empty() || thickness <= 0) return;
    UseTexture(nullptr);
    std::vector<Vec2> px;
    px.reserve(points.size());
    for (Vec2 p : points) px.push_back(ToPixels(p));
    std::vector<SDL_Color> cols;
    cols.reserve(colors.size());
    for (Color c : colors) cols.push_back(ToSdl(c));
    PolylinePx(px, thickness * _scale * 0.5f, cols, closed);
}

void SdlPainter::Geometry(const Sprite* sprite, const std::vector<Vertex>& vertices, const std::vector<int>& indices) {
    if (vertices.empty()) return;
    SDL_Texture* tex = sprite ? static_cast<SDL_Texture*>(sprite->texture) : nullptr;
    if (sprite && !tex) return;
    UseTexture(tex);
    int base = static_cast<int>(_vertices.size());
    Rect uv = sprite ? sprite->uv : Rect{0, 0, 1, 1};
    for (const Vertex& v : vertices)
        AddVertex(ToPixels(v.position), ToSdl(v.color), {uv.x + v.uv.x * uv.width, uv.y + v.uv.y * uv.height});
    if (indices.empty()) {
        for (int i = 0; i + 2 < static_cast<int>(vertices.size()); i += 3) AddTriangle(base + i, base + i + 1, base + i + 2);
    } else {
        for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
            int a = indices[i], b = indices[i + 1], c = indices[i + 2];
            int n = static_cast<int>(vertices.size());
            if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
            AddTriangle(base + a, base + b, base + c);
        }
    }
}

void SdlPainter::DrawSprite(const Sprite& sprite, const Rect& dst, Color tint, float degrees, Vec2 pivot) {
    auto* tex = static_cast<SDL_Texture*>(sprite.texture);
    if (!tex || tint.a <= 0 || dst.width == 0 || dst.height == 0) return;
    float turn = std::fmod(degrees, 360.0f);
    if (std::fabs(turn) < 0.01f && dst.width > 0 && dst.height > 0) {
        Flush();
        SDL_Color k = ToSdl(tint);
        SDL_SetTextureColorMod(tex, k.r, k.g, k.b);
        SDL_SetTextureAlphaMod(tex, k.a);
        SDL_Rect src{static_cast<int>(std::lround(sprite.uv.x * sprite.width)),
                     static_cast<int>(std::lround(sprite.uv.y * sprite.height)),
                     static_cast<int>(std::lround(sprite.uv.width * sprite.width)),
                     static_cast<int>(std::lround(sprite.uv.height * sprite.height))};
        Vec2 a = ToPixels({dst.x, dst.y}), b = ToPixels({dst.XMax(), dst.YMax()});
        SDL_FRect d{a.x, a.y, b.x - a.x, b.y - a.y};
        SDL_RenderCopyF(_renderer, tex, &src, &d);
        return;
    }
    // Rotated (or mirrored): a textured quad. The UVs are inset by half a texel because the
    // software rasterizer drops the last row and column of non-axis-aligned quads.
    Vec2 piv{dst.x + dst.width * pivot.x, dst.y + dst.height * pivot.y};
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

TTF_Font* SdlPainter::Font(int pixelSize, bool bold, int outlinePx) {
    if (!_ttfReady) return nullptr;
    long key = (static_cast<long>(pixelSize) << 16) | (static_cast<long>(outlinePx) << 1) | (bold ? 1 : 0);
    auto it = _fonts.find(key);
    if (it != _fonts.end()) return it->second;
    TTF_Font* font = nullptr;
    for (const char* file : kFontFiles[bold ? 1 : 0]) {
        if (!std::filesystem::exists(file)) continue;
        font = TTF_OpenFont(file, pixelSize);
        if (font) break;
    }
    if (!font) {
        if (!_fontMissingLogged) Log::Error("DejaVu fonts not found (install fonts-dejavu-core): text is not drawn");
        _fontMissingLogged = true;
        return nullptr;
    }
    TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    if (outlinePx > 0) TTF_SetFontOutline(font, outlinePx);
    _fonts.emplace(key, font);
    return font;
}

SdlPainter::TextEntry* SdlPainter::Text(const std::string& utf8, int pixelSize, bool bold, int outlinePx) {
    std::string key = std::to_string(pixelSize) + (bold ? "b" : "r") + std::to_string(outlinePx) + "|" + utf8;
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
    const SDL_Color white{255, 255, 255, 255};
    if (SDL_Surface* s = TTF_RenderUTF8_Blended(font, utf8.c_str(), white)) {
        e.width = s->w;
        e.height = s->h;
        e.fill = SDL_CreateTextureFromSurface(_renderer, s);
        SDL_FreeSurface(s);
    }
    if (outlinePx > 0) {
        if (TTF_Font* of = Font(pixelSize, bold, outlinePx)) {
            if (SDL_Surface* s = TTF_RenderUTF8_Blended(of, utf8.c_str(), white)) {
                e.outline = SDL_CreateTextureFromSurface(_renderer, s);
                SDL_FreeSurface(s);
            }
        }
    }
    if (e.fill) SDL_SetTextureBlendMode(e.fill, SDL_BLENDMODE_BLEND);
    if (e.outline) SDL_SetTextureBlendMode(e.outline, SDL_BLENDMODE_BLEND);
    return &_texts.emplace(key, e).first->second;
}

void SdlPainter::DrawText(const std::string& utf8, Vec2 topLeft, const TextStyle& style) {
    if (utf8.empty() || style.size <= 0) return;
    int px = std::max(1, static_cast<int>(std::lround(style.size * _scale)));
    int outlinePx = style.outline > 0 ? std::max(1, static_cast<int>(std::lround(style.outline * _scale))) : 0;
    TextEntry* e = Text(utf8, px, style.bold, outlinePx);
    if (!e || !e->fill) return;
    Flush();
    Vec2 p = ToPixels(topLeft);
    int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
    if (e->outline && style.outlineColor.a > 0) {
        SDL_Color k = ToSdl(style.outlineColor);
        int ow = 0, oh = 0;
        SDL_QueryTexture(e->outline, nullptr, nullptr, &ow, &oh);
        SDL_SetTextureColorMod(e->outline, k.r, k.g, k.b);
        SDL_SetTextureAlphaMod(e->outline, k.a);
        SDL_Rect d{x - e->outlinePx, y - e->outlinePx, ow, oh};
        SDL_RenderCopy(_renderer, e->outline, nullptr, &d);
    }
    SDL_Color k = ToSdl(style.color);
    SDL_SetTextureColorMod(e->fill, k.r, k.g, k.b);
    SDL_SetTextureAlphaMod(e->fill, k.a);
    SDL_Rect d{x, y, e->width, e->height};
    SDL_RenderCopy(_renderer, e->fill, nullptr, &d);
}

Vec2 SdlPainter::MeasureText(const std::string& utf8, const TextStyle& style) {
    // Measured at the logical size, so layout does not depend on the window's size.
    int px = std::max(1, static_cast<int>(std::lround(style.size)));
    TTF_Font* font = Font(px, style.bold, 0);
    if (!font) return {0, style.size};
    int w = 0, h = 0;
    if (utf8.empty()) return {0, static_cast<float>(TTF_FontHeight(font))};
    TTF_SizeUTF8(font, utf8.c_str(), &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

void SdlPainter::ApplyClip() {
    Flush();
    SDL_Rect r = _clips.empty() ? _viewport : _clips.back();
    SDL_RenderSetClipRect(_renderer, &r);
}

void SdlPainter::PushClip(const Rect& r) {
    Vec2 a = ToPixels({r.x, r.y}), b = ToPixels({r.XMax(), r.YMax()});
    SDL_Rect want{static_cast<int>(std::floor(a.x)), static_cast<int>(std::floor(a.y)), 0, 0};
    want.w = std::max(0, static_cast<int>(std::ceil(b.x)) - want.x);
    want.h = std::max(0, static_cast<int>(std::ceil(b.y)) - want.y);
    SDL_Rect outer = _clips.empty() ? _viewport : _clips.back();
    SDL_Rect out{0, 0, 0, 0};
    if (!SDL_IntersectRect(&want, &outer, &out)) out = {outer.x, outer.y, 0, 0};
    _clips.push_back(out);
    ApplyClip();
}

void SdlPainter::PopClip() {
    if (!_clips.empty()) _clips.pop_back();
    ApplyClip();
}

SpritePtr SdlPainter::LoadSprite(const std::string& assetPath, int rasterWidth, int rasterHeight) {
    std::string key = assetPath + "|" + std::to_string(rasterWidth) + "x" + std::to_string(rasterHeight);
    auto it = _sprites.find(key);
    if (it != _sprites.end()) return it->second;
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
    _sprites.emplace(key, sprite);
    return sprite;
}

}  // namespace Engine
