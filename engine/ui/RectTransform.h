// RectTransform: the layout rectangle of a UI element, placed inside its parent's rectangle by
// anchors (fractions of the parent's rectangle), a pivot (fraction of its own rectangle), an
// anchored position (pivot offset from the anchor reference point) and a size delta (size beyond
// the distance between the anchors).
//
// The element's Transform stays the one truth for where it is: the anchored position is written
// into the Transform's local position, and a local position changed from elsewhere (a tween of
// the position, re-parenting that keeps the world pose) is read back as a new anchored position.
// On a screen-space canvas world positions are screen pixels (origin bottom-left, y up).
#pragma once

#include <array>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace Engine {

class Canvas;

class RectTransform final : public Component {
public:
    enum class Axis { Horizontal = 0, Vertical = 1 };

    std::string TypeName() const override { return "RectTransform"; }
    void Serialize(FieldVisitor& v) override;
    void Awake() override;

    Vec2 AnchorMin() const { return _anchorMin; }
    void SetAnchorMin(Vec2 a);
    Vec2 AnchorMax() const { return _anchorMax; }
    void SetAnchorMax(Vec2 a);
    Vec2 Pivot() const { return _pivot; }
    void SetPivot(Vec2 p);
    Vec2 AnchoredPosition();
    void SetAnchoredPosition(Vec2 p);
    Vec2 SizeDelta() const { return _sizeDelta; }
    void SetSizeDelta(Vec2 s);
    // Sets the size along one axis keeping the anchors (adjusts the size delta).
    void SetSizeWithCurrentAnchors(Axis axis, float size);

    // The rectangle in the element's own space (the pivot at the origin).
    Rect GetRect() const;
    Vec2 Size() const;
    // Corners in world space: bottom-left, top-left, top-right, bottom-right.
    std::array<Vec3, 4> GetWorldCorners();
    // Axis-aligned bounds of the world corners (screen pixels on a screen-space canvas).
    Rect WorldRect();
    // Whether a screen point falls inside the (possibly rotated or scaled) rectangle.
    bool ContainsScreenPoint(Vec2 screen);

    // Brings the Transform's local position up to date with the layout (and the root canvas's
    // placement on the screen). Parents first: SyncChain does the ancestors too.
    void Sync();
    void SyncChain();

    // The reference point of the anchors inside the parent's rectangle, in parent space.
    Vec2 AnchorReference() const;

private:
    Rect ParentRect() const;
    void WriteLocal();

    Vec2 _anchorMin{0.5f, 0.5f};
    Vec2 _anchorMax{0.5f, 0.5f};
    Vec2 _pivot{0.5f, 0.5f};
    Vec2 _anchoredPosition{};
    Vec2 _sizeDelta{100, 100};
    Vec2 _writtenLocal{};
    bool _hasWritten = false;
};

}  // namespace Engine
