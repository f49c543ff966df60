// The UI pass: walks every active canvas layer in sorting order (ties in hierarchy order) and
// its elements in hierarchy order, applying canvas groups, masks and button press feedback.
// The same walk, read from the end, answers which graphic is topmost under a screen point.
#pragma once

#include <vector>

#include "engine/core/Math.h"
#include "engine/ui/EventHandlers.h"

namespace Engine {

class Graphic;
class Painter;

struct UiDrawItem {
    Graphic* graphic = nullptr;
    float alpha = 1;            // canvas groups and disabled buttons above it
    float postScale = 1;        // press feedback (see UiDrawContext)
    Vec2 postOffset{};
    bool visible = true;        // false for a mask graphic that is not shown
    bool blocksRaycasts = true; // canvas groups above it let hits through when false
    bool hasClip = false;       // clipped by masks (painter coordinates)
    Rect clip;
    std::vector<Rect> hitMasks; // mask rectangles in screen space the point must be inside
    int sortingOrder = 0;
    int depth = 0;              // position in the draw order
};

class UiRenderer {
public:
    // Every graphic that would be drawn this frame, in draw order.
    static std::vector<UiDrawItem> Collect();
    // Draws every active canvas onto `painter` (after the world).
    static void DrawAll(Painter& painter);
    // Raycast targets under a screen point (y up), topmost first.
    static std::vector<RaycastResult> RaycastAll(Vec2 screenPoint);
    static RaycastResult Raycast(Vec2 screenPoint);

private:
    static std::vector<RaycastResult> RaycastImpl(Vec2 screenPoint, bool firstOnly);
};

}  // namespace Engine
