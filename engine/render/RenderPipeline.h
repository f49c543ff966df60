// RenderPipeline: what one frame draws, in order: the world pass (the camera's background or
// the sky material, then every enabled world renderer in sorting order and, within an order,
// far to near, projected through the main camera; the scenery drawn before anything that moves
// comes from a cached layer while it stays the same), the UI pass (each registered canvas by its
// sorting order, lowest first), and the overlay passes (debug console and the like), in the
// order they were added.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/render/StaticLayerCache.h"

namespace Engine {

class Painter;
class Camera;
class WorldRenderer;

class RenderPipeline {
public:
    static RenderPipeline& Main();

    // Draws one frame through `painter`: RenderScene, then RenderOverlays.
    void Render(Painter& painter);
    // The world and UI passes.
    void RenderScene(Painter& painter);
    // The overlay passes alone (a window that scales its picture draws them on the output).
    void RenderOverlays(Painter& painter);

    // A UI canvas: drawn after the world, ordered by the value `sortingOrder` returns at the
    // time of drawing (ties keep the order of registration).
    [[nodiscard]] Subscription AddCanvasPass(std::function<int()> sortingOrder, std::function<void(Painter&)> draw);
    // Drawn after the UI, in the order added. The painter's pending drawing is flushed before
    // each, so an overlay may also draw to the back end directly.
    [[nodiscard]] Subscription AddOverlayPass(std::function<void(Painter&)> draw);

    std::size_t CanvasPassCount() const { return _canvases.size(); }
    std::size_t OverlayPassCount() const { return _overlays.size(); }
    // Renderers drawn in the last world pass (for tests and statistics).
    int LastWorldRendererCount() const { return _lastWorldCount; }
    // The cached bottom of the world picture (sky and scenery before anything that moves).
    const StaticLayerCache& StaticLayer() const { return _staticLayer; }
    // Whether that layer is used (default true); off, the scenery is drawn every frame (benchmarks
    // measure both).
    void SetCachesScenery(bool on) { _cachesScenery = on; }

private:
    struct CanvasPass {
        EventToken id;
        std::function<int()> order;
        std::function<void(Painter&)> draw;
    };
    struct OverlayPass {
        EventToken id;
        std::function<void(Painter&)> draw;
    };
    void DrawWorld(Painter& painter);

    std::vector<CanvasPass> _canvases;
    std::vector<OverlayPass> _overlays;
    EventToken _next = 0;
    int _lastWorldCount = 0;
    StaticLayerCache _staticLayer;
    bool _cachesScenery = true;
};

}  // namespace Engine
