// Graphic: the base of every UI element that draws (Image, RawImage, Text). It has a colour, can
// be a raycast target (the event system only hits graphics that are), and can be clipped by the
// masks above it. UiDrawContext is what the UI render pass hands each graphic.
#pragma once

#include <array>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace Engine {

class Painter;
class RectTransform;

// Maps world (screen-space, y up) points to painter coordinates (y down), with the alpha and
// the press-feedback scale of the enclosing elements.
struct UiDrawContext {
    Painter* painter = nullptr;
    float screenHeight = 1920;
    float alpha = 1;
    // Extra scale about a point in screen space (buttons shrinking while pressed): p*scale+offset.
    float postScale = 1;
    Vec2 postOffset{};

    Vec2 ToPainter(Vec3 world) const {
        Vec2 s{world.x * postScale + postOffset.x, world.y * postScale + postOffset.y};
        return {s.x, screenHeight - s.y};
    }
};

class Graphic : public Component {
public:
    void Serialize(FieldVisitor& v) override;
    // A graphic needs a rectangle: one is added (100 x 100, centred) when the object has none.
    void Awake() override;

    Color GetColor() const { return _color; }
    void SetColor(Color c) { _color = c; }
    float Alpha() const { return _color.a; }
    void SetAlpha(float a) { _color.a = a; }
    bool RaycastTarget() const { return _raycastTarget; }
    void SetRaycastTarget(bool r) { _raycastTarget = r; }
    // Whether masks above clip it.
    bool Maskable() const { return _maskable; }
    void SetMaskable(bool m) { _maskable = m; }

    RectTransform* GetRectTransform() const;
    // Draws the graphic (called by the UI render pass, with clipping already set up).
    virtual void Draw(UiDrawContext& ctx) = 0;
    // Whether the graphic covers this screen point (its rectangle by default).
    virtual bool Raycast(Vec2 screenPoint);

protected:
    // The element's rectangle corners in painter coordinates (bottom-left, top-left, top-right,
    // bottom-right), and whether they form an unrotated rectangle.
    std::array<Vec2, 4> PainterCorners(const UiDrawContext& ctx, bool* axisAligned = nullptr) const;
    // A point of the element's local rectangle (pivot at origin) in painter coordinates.
    Vec2 LocalToPainter(const UiDrawContext& ctx, Vec2 local) const;
    Color DrawColor(const UiDrawContext& ctx) const { return _color.WithAlpha(_color.a * ctx.alpha); }

    Color _color = Color::White();
    bool _raycastTarget = true;
    bool _maskable = true;
};

}  // namespace Engine
