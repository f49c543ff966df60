/*
 * Gives drawn elements their shared geometry: a guaranteed rectangle, a default hit test against
 * it, and its corners carried from local space through the transform and the draw context into
 * painter coordinates.
 */
#include "engine/ui/Graphic.h"

#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/ui/RectTransform.h"

namespace Engine {

void Graphic::Serialize(FieldVisitor& v) {
    v.Field("color", _color);
    v.Field("raycastTarget", _raycastTarget);
    v.Field("maskable", _maskable);
}

void Graphic::Awake() {
    if (!GetComponent<RectTransform>()) GetSceneObject().AddComponent<RectTransform>();
}

RectTransform* Graphic::GetRectTransform() const { return GetComponent<RectTransform>(); }

bool Graphic::Raycast(Vec2 screenPoint) {
    RectTransform* rt = GetRectTransform();
    return rt && rt->ContainsScreenPoint(screenPoint);
}

Vec2 Graphic::LocalToPainter(const UiDrawContext& ctx, Vec2 local) const {
    return ctx.ToPainter(GetTransform().TransformPoint({local.x, local.y, 0}));
}

std::array<Vec2, 4> Graphic::PainterCorners(const UiDrawContext& ctx, bool* axisAligned) const {
    std::array<Vec2, 4> out{};
    RectTransform* rt = GetRectTransform();
    // Without a rectangle all four corners fall on the object's origin.
    Rect r = rt ? rt->GetRect() : Rect{};
    out[0] = LocalToPainter(ctx, {r.x, r.y});
    out[1] = LocalToPainter(ctx, {r.x, r.YMax()});
    out[2] = LocalToPainter(ctx, {r.XMax(), r.YMax()});
    out[3] = LocalToPainter(ctx, {r.XMax(), r.y});
    if (axisAligned) {
        // Painter y runs down, so the top edge has the smaller y. The tolerance of 0.01 absorbs
        // rounding: left corners at x 10.000 and 10.004 still count as aligned, while a mirrored
        // rectangle fails the order tests.
        const float e = 0.01f;
        // Bottom-left straight below top-left, and bottom edge level, top above bottom.
        *axisAligned = std::fabs(out[0].x - out[1].x) < e && std::fabs(out[0].y - out[3].y) < e &&
                       out[3].x >= out[0].x && out[1].y <= out[0].y;
    }
    return out;
}

}  // namespace Engine
