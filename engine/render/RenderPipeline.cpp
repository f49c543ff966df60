/*
 * Composes a frame from back to front: the world through the main camera, then canvas passes by
 * sorting order, then overlays in the order they were added. DrawWorld sorts the enabled renderers
 * and splits them into a leading static run, which may go through the cached layer, and the rest,
 * drawn directly. Passes stay registered until the callback in their Subscription erases them.
 */
#include "engine/render/RenderPipeline.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Painter.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/WorldRenderer.h"

namespace Engine {

RenderPipeline& RenderPipeline::Main() {
    static RenderPipeline pipeline;
    return pipeline;
}

Subscription RenderPipeline::AddCanvasPass(std::function<int()> sortingOrder, std::function<void(Painter&)> draw) {
    EventToken id = ++_next;
    _canvases.push_back({id, std::move(sortingOrder), std::move(draw)});
    // Removal goes by id because erasing shifts the indices of later passes. The callback captures
    // `this`, so the pipeline must still exist when it runs.
    return Subscription([this, id] {
        _canvases.erase(std::remove_if(_canvases.begin(), _canvases.end(), [&](const CanvasPass& p) { return p.id == id; }),
                        _canvases.end());
    });
}

Subscription RenderPipeline::AddOverlayPass(std::function<void(Painter&)> draw) {
    EventToken id = ++_next;
    _overlays.push_back({id, std::move(draw)});
    return Subscription([this, id] {
        _overlays.erase(std::remove_if(_overlays.begin(), _overlays.end(), [&](const OverlayPass& p) { return p.id == id; }),
                        _overlays.end());
    });
}

void RenderPipeline::DrawWorld(Painter& painter) {
    Vec2 size = painter.ScreenSize();
    Camera* camera = Camera::Main();
    _lastWorldCount = 0;
    if (!camera) {
        painter.Clear(Color::Black());
        return;
    }
    struct Item {
        WorldRenderer* renderer;
        int order;
        float depth;
        std::size_t sequence;
    };
    std::vector<Item> items;
    const auto& enabled = WorldRenderer::Enabled();
    items.reserve(enabled.size());
    const Transform& ct = camera->GetTransform();
    Quat inv = ct.Rotation().Inverse();
    Vec3 cpos = ct.Position();
    for (std::size_t i = 0; i < enabled.size(); ++i) {
        WorldRenderer* r = enabled[i];
        if (r->IsDestroying() || !r->IsActiveAndEnabled()) continue;
        // Distance along the camera's viewing axis, not straight-line distance. An unrotated
        // camera at z = -10 sees z = 5 at depth 15 and z = 0 at depth 10, so the former is drawn
        // first.
        float depth = (inv * (r->SortPosition() - cpos)).z;
        items.push_back({r, r->SortingOrder(), depth, i});
    }
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.order != b.order) return a.order < b.order;
        if (a.depth != b.depth) return a.depth > b.depth;
        // std::sort is not stable, so without this tie-break equal items could swap places.
        return a.sequence < b.sequence;
    });
    // The bottom of the picture: the background and the scenery drawn before anything that moves.
    std::size_t firstMoving = 0;
    while (firstMoving < items.size() && items[firstMoving].renderer->IsStatic()) ++firstMoving;
    auto bottom = [&](Painter& p) {
        if (auto sky = RenderSettings::Skybox()) {
            p.FillVerticalGradient({0, 0, size.x, size.y}, sky->TopColor(), sky->BottomColor());
        } else if (items.empty() || !items.front().renderer->CoversScreen()) {
            p.Clear(camera->BackgroundColor());
        }
        for (std::size_t i = 0; i < firstMoving; ++i) items[i].renderer->Draw(p, *camera);
    };
    if (firstMoving > 0 && _cachesScenery)
        _staticLayer.Draw(painter, bottom);
    else
        bottom(painter);
    // Static renderers sorted behind the first moving one are drawn here too, which keeps the
    // order right: static, static, moving, static puts only the first two in the bottom part.
    for (std::size_t i = firstMoving; i < items.size(); ++i) items[i].renderer->Draw(painter, *camera);
    _lastWorldCount = static_cast<int>(items.size());
}

void RenderPipeline::Render(Painter& painter) {
    RenderScene(painter);
    RenderOverlays(painter);
}

void RenderPipeline::RenderScene(Painter& painter) {
    DrawWorld(painter);
    // Snapshots: a pass may add or remove passes while drawing.
    auto canvases = _canvases;
    std::vector<std::pair<int, std::size_t>> order;
    order.reserve(canvases.size());
    // Each order is asked once per frame, before sorting, so it can change between frames but not
    // during the sort; a pass without an order function counts as 0.
    for (std::size_t i = 0; i < canvases.size(); ++i) order.push_back({canvases[i].order ? canvases[i].order() : 0, i});
    std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [sortingOrder, index] : order) canvases[index].draw(painter);
}

void RenderPipeline::RenderOverlays(Painter& painter) {
    auto overlays = _overlays;
    for (auto& o : overlays) {
        // Flushing before each pass, not just once, also puts what the previous overlay drew
        // through the painter beneath one that draws to the back end directly.
        painter.Flush();
        o.draw(painter);
    }
}

}  // namespace Engine
