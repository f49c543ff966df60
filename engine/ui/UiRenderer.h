// The UI pass: walks every active canvas layer in sorting order (ties in hierarchy order) and
// its elements in hierarchy order, applying canvas groups, masks and button press feedback.
// The same walk, read from the end, answers which graphic is topmost under a screen point; for
// that the walk's result (which graphics, in which order, under which masks and raycast-blocking
// groups) is kept and walked again only when the hierarchy or a canvas or canvas group setting
// changed. Where things are is read at each hit, so moving, resizing or tweening an element
// never calls for a new walk.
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
    // Called by canvases and canvas groups when a setting the hit-test list depends on changes
    // (sorting, override sorting, raycast blocking, ignoring parent groups).
    static void HitTargetsChanged();
    // How many times the hit-test list was walked (for tests of when it is rebuilt).
    static long HitListBuilds();

private:
    static std::vector<RaycastResult> RaycastImpl(Vec2 screenPoint, bool firstOnly);
};

}  // namespace Engine
