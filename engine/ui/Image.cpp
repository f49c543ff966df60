#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/AssetDatabase.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace Engine {

TW_REGISTER_COMPONENT(Engine::Image);
TW_REGISTER_COMPONENT(Engine::RawImage);

namespace {

// Texture coordinates of a point given in 0..1 of the sprite (y up).
Vec2 TexUv(const Sprite* sprite, Vec2 n) {
    Rect uv = sprite ? sprite->uv : Rect{0, 0, 1, 1};
    return {uv.x + n.x * uv.width, uv.y + (1.0f - n.y) * uv.height};
}

struct QuadSource {
    const Sprite* sprite = nullptr;  // null or invalid: flat colour
    float cornerRadius = 0;          // painter pixels, flat colour only
};

// Draws the local rectangle `r` showing the part `uv` (0..1 of the sprite, y up).
void DrawLocalQuad(const UiDrawContext& ctx, const Transform& t, const QuadSource& src, Rect r, Rect uv, Color c) {
    Painter& p = *ctx.painter;
    auto toP = [&](float x, float y) { return ctx.ToPainter(t.TransformPoint({x, y, 0})); };
    Vec2 bl = toP(r.x, r.y), tl = toP(r.x, r.YMax()), tr = toP(r.XMax(), r.YMax()), br = toP(r.XMax(), r.y);
    const Sprite* sprite = src.sprite && src.sprite->Valid() ? src.sprite : nullptr;
    const float e = 0.01f;
    bool aligned = std::fabs(bl.x - tl.x) < e && std::fabs(bl.y - br.y) < e && br.x >= bl.x && tl.y <= bl.y;
    bool fullUv = uv == Rect{0, 0, 1, 1};
    if (aligned) {
        Rect dst{tl.x, tl.y, br.x - tl.x, br.y - tl.y};
        if (!sprite) {
            if (src.cornerRadius > 0) p.FillRoundedRect(dst, src.cornerRadius, c);
            else p.FillRect(dst, c);
            return;
        }
        if (fullUv) {
            p.DrawSprite(*sprite, dst, c);
            return;
        }
    } else if (sprite && fullUv) {
        // Rotated: the sprite call keeps every texel row, unlike triangles.
        Vec2 right = br - bl, up = tl - bl;
        float w = right.Length(), h = up.Length();
        Vec2 centre = (bl + tr) * 0.5f;
        float degrees = std::atan2(right.y, right.x) * Mathf::Rad2Deg;
        p.DrawSprite(*sprite, {centre.x - w * 0.5f, centre.y - h * 0.5f, w, h}, c, degrees);
        return;
    }
    std::vector<Vertex> v{
        {bl, c, TexUv(sprite, {uv.x, uv.y})},
        {tl, c, TexUv(sprite, {uv.x, uv.YMax()})},
        {tr, c, TexUv(sprite, {uv.XMax(), uv.YMax()})},
        {br, c, TexUv(sprite, {uv.XMax(), uv.y})},
    };
    p.Geometry(sprite, v, {0, 1, 2, 0, 2, 3});
}

// Point on the boundary of the square [-1,1]^2 in direction `degrees`.
Vec2 SquarePoint(float degrees) {
    float a = degrees * Mathf::Deg2Rad;
    Vec2 d{std::cos(a), std::sin(a)};
    float m = std::max(std::fabs(d.x), std::fabs(d.y));
    return d / m;
}

// `r` narrowed on one axis to the sprite's aspect, the cut shared by the pivot.
Rect FitAspect(Rect r, const Sprite& sprite, Vec2 pivot) {
    float aspect = float(sprite.width) / float(sprite.height);
    if (r.width / r.height > aspect) {
        float w = r.height * aspect;
        r.x += (r.width - w) * pivot.x;
        r.width = w;
    } else {
        float h = r.width / aspect;
        r.y += (r.height - h) * pivot.y;
        r.height = h;
    }
    return r;
}

// The part of the local rectangle `r` swept from `start` degrees through `sweep` degrees
// (negative: clockwise) around its centre, as a fan of triangles.
void DrawRadialFill(const UiDrawContext& ctx, const Transform& t, const Sprite* sprite, const Rect& r, float start,
                    float sweep, Color c) {
    // Boundary points: the start, every square corner passed, the end.
    float dir = sweep < 0 ? -1.0f : 1.0f, span = std::fabs(sweep);
    std::vector<float> angles{start};
    for (int k = -8; k <= 8; ++k) {
        float corner = 45.0f + 90.0f * float(k);
        float rel = (corner - start) * dir;
        if (rel > 0 && rel < span) angles.push_back(corner);
    }
    std::sort(angles.begin() + 1, angles.end(),
              [&](float x, float y) { return (x - start) * dir < (y - start) * dir; });
    angles.push_back(start + sweep);
    Vec2 centre = r.Center();
    auto local = [&](Vec2 q) { return Vec2{centre.x + q.x * r.width * 0.5f, centre.y + q.y * r.height * 0.5f}; };
    std::vector<Vertex> verts;
    verts.reserve(angles.size() * 3);
    Vertex vc{ctx.ToPainter(t.TransformPoint({centre.x, centre.y, 0})), c, TexUv(sprite, {0.5f, 0.5f})};
    for (std::size_t i = 0; i + 1 < angles.size(); ++i) {
        Vec2 q0 = SquarePoint(angles[i]), q1 = SquarePoint(angles[i + 1]);
        Vec2 l0 = local(q0), l1 = local(q1);
        verts.push_back(vc);
        verts.push_back({ctx.ToPainter(t.TransformPoint({l0.x, l0.y, 0})), c,
                         TexUv(sprite, {0.5f + q0.x * 0.5f, 0.5f + q0.y * 0.5f})});
        verts.push_back({ctx.ToPainter(t.TransformPoint({l1.x, l1.y, 0})), c,
                         TexUv(sprite, {0.5f + q1.x * 0.5f, 0.5f + q1.y * 0.5f})});
    }
    ctx.painter->Geometry(sprite, verts, {});
}

}  // namespace

void Image::Serialize(FieldVisitor& v) {
    Graphic::Serialize(v);
    std::string path = _spritePath;
    v.Field("sprite", path);
    if (v.IsReading()) SetSpritePath(path);
    EnumField(v, "type", _type, {"Simple", "Filled"});
    EnumField(v, "fillMethod", _fillMethod, {"Horizontal", "Vertical", "Radial360"});
    v.Field("fillAmount", _fillAmount);
    v.Field("fillOrigin", _fillOrigin);
    v.Field("fillClockwise", _fillClockwise);
    v.Field("preserveAspect", _preserveAspect);
    v.Field("cornerRadius", _cornerRadius);
    if (v.IsReading()) _fillAmount = Mathf::Clamp01(_fillAmount);
}

void Image::SetSpritePath(std::string path) {
    if (path == _spritePath && (_sprite || path.empty())) return;
    _spritePath = std::move(path);
    _sprite.reset();
    _rasterWidth = -1;
}

void Image::SetSprite(SpritePtr sprite) {
    _sprite = std::move(sprite);
    _spritePath = _sprite ? _sprite->path : std::string{};
    _rasterWidth = -1;
}

void Image::EnsureSprite(Painter& painter) {
    if (_spritePath.empty()) return;
    // A sprite whose painter has gone (a new render target) reads as not loaded: ask again.
    const bool lost = _sprite && !_sprite->Valid();
    if (_sprite && !lost && _rasterWidth < 0) return;  // given by SetSprite and still loaded
    RectTransform* rt = GetRectTransform();
    Vec2 size = rt ? rt->Size() : Vec2{};
    // The width it covers in output pixels: canvas units times the canvas scale times the
    // painter's pixels per logical unit. The element's own scale (tweens, pressed buttons) is
    // left out, so an animated image is not rasterized again every frame.
    float canvasScale = 1;
    if (Canvas* canvas = GetSceneObject().GetComponentInParent<Canvas>()) canvasScale = canvas->ScaleFactor();
    const int want = std::max(0, int(std::lround(size.x * canvasScale * painter.PixelScale())));
    if (_sprite && !lost && want == _rasterWidth) return;
    _rasterWidth = want;
    _sprite = painter.LoadSprite(_spritePath, want, 0);
}

void Image::Draw(UiDrawContext& ctx) {
    Color c = DrawColor(ctx);
    if (c.a <= 0 || !ctx.painter) return;
    RectTransform* rt = GetRectTransform();
    if (!rt) return;
    EnsureSprite(*ctx.painter);
    const Sprite* sprite = _sprite && _sprite->Valid() ? _sprite.get() : nullptr;
    Rect r = rt->GetRect();
    if (_preserveAspect && sprite && sprite->width > 0 && sprite->height > 0 && r.width > 0 && r.height > 0)
        r = FitAspect(r, *sprite, rt->Pivot());
    const Transform& t = GetTransform();
    QuadSource src{sprite, 0};
    if (!sprite && _cornerRadius > 0) {
        // Corner radius in painter pixels: canvas units times the drawn scale.
        Vec2 a = ctx.ToPainter(t.TransformPoint({0, 0, 0})), b = ctx.ToPainter(t.TransformPoint({1, 0, 0}));
        src.cornerRadius = _cornerRadius * (b - a).Length();
    }
    if (_type == ImageType::Simple || _fillAmount >= 1.0f) {
        DrawLocalQuad(ctx, t, src, r, {0, 0, 1, 1}, c);
        return;
    }
    float f = _fillAmount;
    if (f <= 0) return;
    switch (_fillMethod) {
        case FillMethod::Horizontal: {
            bool fromRight = _fillOrigin == 1;
            Rect part{fromRight ? r.XMax() - r.width * f : r.x, r.y, r.width * f, r.height};
            Rect uv{fromRight ? 1 - f : 0, 0, f, 1};
            DrawLocalQuad(ctx, t, {sprite, 0}, part, uv, c);
            return;
        }
        case FillMethod::Vertical: {
            bool fromTop = _fillOrigin == 1;
            Rect part{r.x, fromTop ? r.YMax() - r.height * f : r.y, r.width, r.height * f};
            Rect uv{0, fromTop ? 1 - f : 0, 1, f};
            DrawLocalQuad(ctx, t, {sprite, 0}, part, uv, c);
            return;
        }
        case FillMethod::Radial360: {
            static const float kStart[4] = {-90, 0, 90, 180};
            float start = kStart[std::clamp(_fillOrigin, 0, 3)];
            float sweep = f * 360.0f * (_fillClockwise ? -1.0f : 1.0f);
            DrawRadialFill(ctx, t, sprite, r, start, sweep, c);
            return;
        }
    }
}

void RawImage::Serialize(FieldVisitor& v) {
    Graphic::Serialize(v);
    std::string path = _texturePath;
    v.Field("texture", path);
    if (v.IsReading()) SetTexturePath(path);
    v.Field("uvRect", _uvRect);
}

void RawImage::SetTexturePath(std::string path) {
    if (path == _texturePath) return;
    _texturePath = std::move(path);
    _texture.reset();
}

void RawImage::Draw(UiDrawContext& ctx) {
    Color c = DrawColor(ctx);
    if (c.a <= 0 || !ctx.painter) return;
    RectTransform* rt = GetRectTransform();
    if (!rt) return;
    // Loaded again when the painter that made it has gone (it then reads as not loaded).
    if ((!_texture || !_texture->Valid()) && !_texturePath.empty()) _texture = ctx.painter->LoadSprite(_texturePath);
    const Sprite* tex = _texture && _texture->Valid() ? _texture.get() : nullptr;
    DrawLocalQuad(ctx, GetTransform(), {tex, 0}, rt->GetRect(), _uvRect, c);
}

}  // namespace Engine
