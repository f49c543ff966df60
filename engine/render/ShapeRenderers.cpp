/*
 * Draws spikes, barrels, blocks and a sky gradient from serialized sizes and colours, working the
 * geometry out afresh in each Draw call. Solid shapes are described as local points that ToScreen
 * carries through the transform and camera to the painter, while the sky just fills the screen.
 * Barrels and blocks with almost no roll take a shorter route that projects the centre and scales
 * the sizes. Later fills cover earlier ones, so their order makes the shading.
 */
#include "engine/render/ShapeRenderers.h"

#include <cmath>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Painter.h"

namespace Engine {

TW_REGISTER_COMPONENT(Engine::SpikesRenderer);
TW_REGISTER_COMPONENT(Engine::BarrelRenderer);
TW_REGISTER_COMPONENT(Engine::BlockRenderer);
TW_REGISTER_COMPONENT(Engine::SkyGradientRenderer);

namespace {

// Local points of a rounded rectangle centred on the origin.
std::vector<Vec3> RoundedRectLocal(Vec2 size, float radius, int cornerSteps) {
    std::vector<Vec3> pts;
    float hx = size.x * 0.5f, hy = size.y * 0.5f;
    // Half the shorter side is the limit, or neighbouring arcs would overlap: a 3 by 0.6 block
    // caps the radius at 0.3. Sizes must not be negative, since std::clamp needs its lower bound
    // no higher than its upper one.
    radius = std::clamp(radius, 0.0f, std::min(hx, hy));
    const Vec2 centres[4] = {{hx - radius, hy - radius}, {-hx + radius, hy - radius},
                             {-hx + radius, -hy + radius}, {hx - radius, -hy + radius}};
    // Corner q sweeps from q * 90 to (q + 1) * 90 degrees with both ends included, and the
    // straight sides are the gaps between one arc and the next. Four steps give 5 points a corner,
    // 20 in all. cornerSteps must be at least 1 because it divides.
    for (int q = 0; q < 4; ++q) {
        for (int i = 0; i <= cornerSteps; ++i) {
            float a = (static_cast<float>(q) + static_cast<float>(i) / static_cast<float>(cornerSteps)) * 0.5f * Mathf::PI;
            pts.push_back({centres[q].x + std::cos(a) * radius, centres[q].y + std::sin(a) * radius, 0});
        }
    }
    return pts;
}

// Projects the points one for one, so callers may index the result by input position. visible is
// reset on entry and turns false if even one point is nearer than the near plane; nothing is
// clipped there, so callers drop the shape instead.
std::vector<Vec2> ToScreen(const Camera& camera, const Transform& t, const std::vector<Vec3>& local, bool& visible) {
    std::vector<Vec2> out;
    out.reserve(local.size());
    visible = true;
    for (const Vec3& p : local) {
        Vec3 s = camera.WorldToPainterPoint(t.TransformPoint(p));
        if (s.z < camera.NearClipPlane()) visible = false;
        out.push_back({s.x, s.y});
    }
    return out;
}

// Roll about z of a transform, in degrees within (-180, 180].
float Roll(const Transform& t) {
    // 350 degrees becomes -10, so the near-zero roll tests catch small tilts either way.
    float z = t.EulerAngles().z;
    return z > 180 ? z - 360 : z;
}

}  // namespace

// ---- spikes ----

void SpikesRenderer::Serialize(FieldVisitor& v) {
    WorldRenderer::Serialize(v);
    v.Field("_width", _width);
    v.Field("_height", _height);
    v.Field("_count", _count);
    v.Field("_baseHeight", _baseHeight);
    v.Field("_color", _color);
}

void SpikesRenderer::Draw(Painter& painter, const Camera& camera) {
    const Transform& t = GetTransform();
    // SetCount keeps the count at 1 or more, but Serialize exposes the field directly, so the
    // division below needs its own guard.
    int n = std::max(1, _count);
    float tooth = _width / static_cast<float>(n);
    float x0 = -_width * 0.5f;
    Color light = RenderUtil::Lighter(_color, 0.35f), dark = RenderUtil::Darker(_color, 0.3f);
    bool visible = true;
    for (int i = 0; i < n; ++i) {
        float l = x0 + tooth * static_cast<float>(i), m = l + tooth * 0.5f, r = l + tooth;
        // Each tooth: a shaded whole with a lit left face on it.
        auto whole = ToScreen(camera, t, {{l, _baseHeight, 0}, {m, _baseHeight + _height, 0}, {r, _baseHeight, 0}}, visible);
        if (!visible) return;
        painter.FillConvex(whole, dark);
        auto lit = ToScreen(camera, t, {{l + tooth * 0.06f, _baseHeight, 0}, {m, _baseHeight + _height * 0.94f, 0},
                                        {m, _baseHeight, 0}}, visible);
        painter.Geometry(nullptr, {{lit[0], light, {}}, {lit[1], light, {}}, {lit[2], light, {}}}, {});
    }
    auto base = ToScreen(camera, t, {{x0, 0, 0}, {-x0, 0, 0}, {-x0, _baseHeight, 0}, {x0, _baseHeight, 0}}, visible);
    painter.FillConvex(base, RenderUtil::Darker(_color, 0.45f));
}

// ---- barrel ----

void BarrelRenderer::Serialize(FieldVisitor& v) {
    WorldRenderer::Serialize(v);
    v.Field("_size", _size);
    v.Field("_color", _color);
    v.Field("_markColor", _markColor);
}

void BarrelRenderer::Draw(Painter& painter, const Camera& camera) {
    const Transform& t = GetTransform();
    bool visible = true;
    float hx = _size.x * 0.5f, hy = _size.y * 0.5f;
    Color rim = RenderUtil::Darker(_color, 0.4f);
    Color stave = RenderUtil::Lighter(_color, 0.25f);
    if (std::fabs(Roll(t)) < 0.05f) {
        // Upright: screen-aligned rounded rectangles (the painter's fast path).
        Vec3 c = camera.WorldToPainterPoint(t.Position());
        if (!camera.DepthVisible(c.z)) return;
        float ppu = camera.PixelsPerUnitAt(c.z) * t.LossyScale().x;
        // e is the rim's width on each side, matching the 0.08 added to the full size in the
        // rolled branch. At 100 pixels per unit and scale 1, the 90 by 115 body gets a 98 by 123
        // rim.
        float w = _size.x * ppu, h = _size.y * ppu, e = 0.04f * ppu;
        painter.FillRoundedRect({c.x - w / 2 - e, c.y - h / 2 - e, w + 2 * e, h + 2 * e}, w * 0.2f, rim);
        painter.FillRoundedRect({c.x - w / 2, c.y - h / 2, w, h}, w * 0.18f, _color);
        // The same stave as in the rolled branch, measured from the full width: -0.36 w is -0.72
        // hx, and 0.135 w further right is -0.45 hx. Change both together.
        painter.FillRect({c.x - w * 0.36f, c.y - h * 0.4f, w * 0.135f, h * 0.8f}, stave);
    } else {
        auto outline = ToScreen(camera, t, RoundedRectLocal({_size.x + 0.08f, _size.y + 0.08f}, _size.x * 0.2f, 4), visible);
        if (!visible) return;
        painter.FillConvex(outline, rim);
        painter.FillConvex(ToScreen(camera, t, RoundedRectLocal(_size, _size.x * 0.18f, 4), visible), _color);
        // A lighter stave on the left for roundness.
        painter.FillConvex(ToScreen(camera, t, {{-hx * 0.72f, -hy * 0.8f, 0}, {-hx * 0.45f, -hy * 0.8f, 0},
                                                {-hx * 0.45f, hy * 0.8f, 0}, {-hx * 0.72f, hy * 0.8f, 0}}, visible),
                           stave);
    }
    // Two dark hoops.
    float hoopPx = RenderUtil::PixelLength(camera, t.Position(), 0.07f);
    for (float y : {hy * 0.62f, -hy * 0.62f}) {
        auto hoop = ToScreen(camera, t, {{-hx, y, 0}, {hx, y, 0}}, visible);
        painter.Polyline(hoop, hoopPx, {rim});
    }
    // The mark: a bold exclamation sign on a yellow disc.
    Vec3 c3 = camera.WorldToPainterPoint(t.Position());
    float disc = RenderUtil::PixelLength(camera, t.Position(), hx * 0.62f);
    painter.FillCircle({c3.x, c3.y}, disc, _markColor);
    // The bar and dot are local points, so the sign tilts with the barrel, while the disc needs
    // only its centre. All offsets are fractions of hx, which keeps the sign inside the disc's
    // 0.62 hx radius.
    auto bar = ToScreen(camera, t, {{0, hx * 0.34f, 0}, {0, -hx * 0.06f, 0}}, visible);
    float barPx = RenderUtil::PixelLength(camera, t.Position(), hx * 0.2f);
    painter.Polyline(bar, barPx, {Color{0.12f, 0.1f, 0.1f, 1}});
    auto dot = ToScreen(camera, t, {{0, -hx * 0.34f, 0}}, visible);
    painter.FillCircle(dot[0], barPx * 0.6f, Color{0.12f, 0.1f, 0.1f, 1});
}

// ---- block ----

void BlockRenderer::Serialize(FieldVisitor& v) {
    WorldRenderer::Serialize(v);
    v.Field("_size", _size);
    v.Field("_cornerRadius", _cornerRadius);
    v.Field("_color", _color);
}

void BlockRenderer::Draw(Painter& painter, const Camera& camera) {
    const Transform& t = GetTransform();
    Vec3 scale = t.LossyScale();
    // Used by the upright route only. The rolled route passes the unscaled _size, because
    // TransformPoint already applies the scale.
    Vec2 size{_size.x * scale.x, _size.y * scale.y};
    Color shade = RenderUtil::Darker(_color, 0.22f), top = RenderUtil::Lighter(_color, 0.25f);
    float roll = Roll(t);
    if (std::fabs(roll) < 0.05f) {
        // Upright: screen-aligned rounded rectangles (the painter's fast path).
        Vec3 c = camera.WorldToPainterPoint(t.Position());
        if (!camera.DepthVisible(c.z)) return;
        float ppu = camera.PixelsPerUnitAt(c.z);
        float w = size.x * ppu, h = size.y * ppu, r = _cornerRadius * ppu;
        Rect body{c.x - w / 2, c.y - h / 2, w, h};
        // A darker base showing along the bottom, the face above it, and a light lip on top.
        float band = std::min(h * 0.22f, 12.0f), lip = std::min(h * 0.2f, 10.0f);
        float inset = std::min(r, w * 0.5f);
        painter.FillRoundedRect(body, r, shade);
        // The face is shorter by band, which leaves the shade showing below it. The caps keep tall
        // walls from getting thick strips: h 60 gives band 12 instead of 13.2 and lip 10 instead
        // of 12, while h 40 gives 8.8 and 8.
        painter.FillRoundedRect({body.x, body.y, w, h - band}, r, _color);
        // The lip runs between the rounded corners and is skipped when that stretch is no longer
        // than the lip is high.
        if (w - 2 * inset > lip) painter.FillRoundedRect({body.x + inset, body.y + lip * 0.4f, w - 2 * inset, lip}, lip * 0.5f, top);
        return;
    }
    bool visible = true;
    auto outer = ToScreen(camera, t, RoundedRectLocal(_size, _cornerRadius, 4), visible);
    if (!visible) return;
    painter.FillConvex(outer, shade);
    // The smaller face is centred, so shade shows all round: a 3 by 0.6 block gets a 2.88 by 0.48
    // face, with 0.06 left above and below.
    auto inner = ToScreen(camera, t, RoundedRectLocal({_size.x * 0.96f, _size.y * 0.8f}, _cornerRadius * 0.8f, 4), visible);
    painter.FillConvex(inner, _color);
}

// ---- sky ----

void SkyGradientRenderer::Serialize(FieldVisitor& v) {
    WorldRenderer::Serialize(v);
    v.Field("_topColor", _topColor);
    v.Field("_bottomColor", _bottomColor);
}

void SkyGradientRenderer::Draw(Painter& painter, const Camera&) {
    Vec2 s = painter.ScreenSize();
    painter.FillVerticalGradient({0, 0, s.x, s.y}, _topColor, _bottomColor);
}

}  // namespace Engine
