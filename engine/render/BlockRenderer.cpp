/*
 * Draws a block as a dark shape with a lighter face over it. A roll near zero takes the path of
 * screen-aligned rectangles, which can add a lip and then returns; a larger roll goes through
 * ToScreen and convex polygons, without a lip.
 */
#include "engine/render/BlockRenderer.h"

#include <cmath>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Painter.h"

namespace Engine {

TW_REGISTER_COMPONENT(Engine::BlockRenderer);

using RenderUtil::RoundedRectLocal;
using RenderUtil::Roll;
using RenderUtil::ToScreen;

void BlockRenderer::Serialize(FieldVisitor& v) {
    WorldRenderer::Serialize(v);
    v.Field("_size", _size);
    v.Field("_cornerRadius", _cornerRadius);
    v.Field("_color", _color);
}

void BlockRenderer::Draw(Painter& painter, const Camera& camera) {
    const Transform& t = GetTransform();
    Vec3 scale = t.LossyScale();
    // The upright path never sends its corners through the transform, so it needs the scale
    // applied here; the rolled path passes the unscaled _size.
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
        // The band left uncovered is capped at 12 pixels: at h = 40 it is 8.8, at h = 100 it is 12
        // rather than 22.
        painter.FillRoundedRect({body.x, body.y, w, h - band}, r, _color);
        // The lip lies between the rounded corners and is left out when that stretch is no wider
        // than the lip is high.
        if (w - 2 * inset > lip) painter.FillRoundedRect({body.x + inset, body.y + lip * 0.4f, w - 2 * inset, lip}, lip * 0.5f, top);
        return;
    }
    bool visible = true;
    auto outer = ToScreen(camera, t, RoundedRectLocal(_size, _cornerRadius, 4), visible);
    if (!visible) return;
    painter.FillConvex(outer, shade);
    auto inner = ToScreen(camera, t, RoundedRectLocal({_size.x * 0.96f, _size.y * 0.8f}, _cornerRadius * 0.8f, 4), visible);
    painter.FillConvex(inner, _color);
}

}  // namespace Engine
