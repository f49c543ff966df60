/*
 * Draws a barrel in layers, back to front: rim, body and stave, then hoops, disc and exclamation
 * sign. A barrel close to upright takes a path of screen-aligned rectangles, and a rolled one is
 * built from local points sent through ToScreen. Both paths can return early when the barrel
 * cannot be shown, and both continue into the same code for the hoops and the mark.
 */
#include "engine/render/BarrelRenderer.h"

#include <cmath>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Painter.h"

namespace Engine {

TW_REGISTER_COMPONENT(Engine::BarrelRenderer);

using RenderUtil::RoundedRectLocal;
using RenderUtil::Roll;
using RenderUtil::ToScreen;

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
    // Screen-aligned rectangles cannot turn, so the small roll allowed here is dropped from the
    // body, while the hoops below still go through the transform.
    if (std::fabs(Roll(t)) < 0.05f) {
        // Upright: screen-aligned rounded rectangles (the painter's fast path).
        Vec3 c = camera.WorldToPainterPoint(t.Position());
        if (!camera.DepthVisible(c.z)) return;
        float ppu = camera.PixelsPerUnitAt(c.z) * t.LossyScale().x;
        float w = _size.x * ppu, h = _size.y * ppu, e = 0.04f * ppu;
        painter.FillRoundedRect({c.x - w / 2 - e, c.y - h / 2 - e, w + 2 * e, h + 2 * e}, w * 0.2f, rim);
        painter.FillRoundedRect({c.x - w / 2, c.y - h / 2, w, h}, w * 0.18f, _color);
        // The stave starts 0.36 w left of centre and is 0.135 w wide, so it ends at 0.225 w; the
        // rolled path gets the same edges from hx * 0.72 and hx * 0.45, as hx is half the width.
        painter.FillRect({c.x - w * 0.36f, c.y - h * 0.4f, w * 0.135f, h * 0.8f}, stave);
    } else {
        // The extra 0.08 is the 0.04 rim of the upright path counted on both sides.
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
    auto bar = ToScreen(camera, t, {{0, hx * 0.34f, 0}, {0, -hx * 0.06f, 0}}, visible);
    float barPx = RenderUtil::PixelLength(camera, t.Position(), hx * 0.2f);
    painter.Polyline(bar, barPx, {Color{0.12f, 0.1f, 0.1f, 1}});
    // Local y points up, so the negative y puts the dot below the bar.
    auto dot = ToScreen(camera, t, {{0, -hx * 0.34f, 0}}, visible);
    painter.FillCircle(dot[0], barPx * 0.6f, Color{0.12f, 0.1f, 0.1f, 1});
}

}  // namespace Engine
