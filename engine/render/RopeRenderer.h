// RopeRenderer: a thick, smooth rope through a list of points with a darker outline. The points
// come from SetPoints (game code feeding the rope simulation's particle positions every frame),
// from a point source called at drawing time, or from the serialized `_points`.
#pragma once

#include <functional>
#include <vector>

#include "engine/render/WorldRenderer.h"

namespace Engine {

class RopeRenderer final : public WorldRenderer {
public:
    using PointSource = std::function<void(std::vector<Vec3>& worldPoints)>;

    std::string TypeName() const override { return "RopeRenderer"; }
    void Serialize(FieldVisitor& v) override;
    void Draw(Painter& painter, const Camera& camera) override;
    Vec3 SortPosition() const override;

    // Points in world space (or local to this object when UseWorldSpace is false).
    void SetPoints(std::vector<Vec3> points) { _points = std::move(points); }
    const std::vector<Vec3>& Points() const { return _points; }
    // Asked for the points every time the rope is drawn; replaces the stored points.
    void SetPointSource(PointSource source) { _source = std::move(source); }
    bool UseWorldSpace() const { return _useWorldSpace; }
    void SetUseWorldSpace(bool world) { _useWorldSpace = world; }

    float Width() const { return _width; }
    void SetWidth(float w) { _width = w; }
    Color GetColor() const { return _color; }
    void SetColor(Color c) { _color = c; }
    Color OutlineColor() const { return _outlineColor; }
    void SetOutlineColor(Color c) { _outlineColor = c; }

private:
    std::vector<Vec3> _points;
    bool _useWorldSpace = true;
    float _width = 0.14f;              // world units
    float _outlineWidth = 5;           // logical pixels each side
    Color _color{0.96f, 0.77f, 0.36f, 1};
    Color _outlineColor{0.55f, 0.36f, 0.12f, 1};
    int _smoothing = 3;                // points per segment after smoothing
    PointSource _source;
    std::vector<Vec3> _world;
    std::vector<Vec2> _screen;
};

}  // namespace Engine
