/*
 * Turns a list of points into a thick line: Draw gathers world points from the source or
 * `_points`, projects them to the painter, smooths them and strokes them with or without an
 * outline. `_world` and `_screen` are members so that their storage is reused between frames.
 */
#include "engine/render/RopeRenderer.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Painter.h"

namespace Engine {

TW_REGISTER_COMPONENT(Engine::RopeRenderer);

void RopeRenderer::Serialize(FieldVisitor& v) {
    WorldRenderer::Serialize(v);
    v.Field("_points", _points);
    v.Field("_useWorldSpace", _useWorldSpace);
    v.Field("_width", _width);
    v.Field("_outlineWidth", _outlineWidth);
    v.Field("_color", _color);
    v.Field("_outlineColor", _outlineColor);
    v.Field("_smoothing", _smoothing);
}

Vec3 RopeRenderer::SortPosition() const {
    if (_points.empty()) return GetTransform().Position();
    // The middle element stands for the whole rope; with 5 points that is index 2.
    Vec3 mid = _points[_points.size() / 2];
    return _useWorldSpace ? mid : GetTransform().TransformPoint(mid);
}

void RopeRenderer::Draw(Painter& painter, const Camera& camera) {
    if (_source) {
        _world.clear();
        _source(_world);
        // Stored so that Points() returns what was last drawn.
        _points = _world;
    } else if (_useWorldSpace) {
        _world = _points;
    } else {
        _world.clear();
        for (const Vec3& p : _points) _world.push_back(GetTransform().TransformPoint(p));
    }
    if (_world.size() < 2) return;
    if (!RenderUtil::Project(camera, _world, _screen)) return;
    // A rope of many particles is smooth already; a few points get curves between them.
    std::vector<Vec2> smooth = RenderUtil::Smooth(_screen, _screen.size() >= 16 ? 1 : _smoothing);
    // One width serves the whole rope, measured at its middle point.
    float px = RenderUtil::PixelLength(camera, _world[_world.size() / 2], _width);
    if (_outlineWidth > 0) {
        painter.OutlinedPolylines({smooth}, px, _color, _outlineWidth, _outlineColor);
    } else {
        painter.Polyline(smooth, px, {_color});
    }
}

}  // namespace Engine
