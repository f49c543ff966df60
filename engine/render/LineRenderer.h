// LineRenderer: a polyline through positions (world space, or local to the object), solid or
// dashed, with a colour shading from the first point to the last. Hidden by disabling it.
#pragma once

#include <vector>

#include "engine/render/WorldRenderer.h"

namespace Engine {

class LineRenderer final : public WorldRenderer {
public:
    std::string TypeName() const override { return "LineRenderer"; }
    void Serialize(FieldVisitor& v) override;
    void Draw(Painter& painter, const Camera& camera) override;
    Vec3 SortPosition() const override;

    int PositionCount() const { return static_cast<int>(_positions.size()); }
    void SetPositionCount(int count) { _positions.resize(static_cast<std::size_t>(std::max(0, count))); }
    // Out-of-range indices are ignored (set) or read as the origin (get).
    void SetPosition(int index, Vec3 p);
    Vec3 GetPosition(int index) const;
    void SetPositions(std::vector<Vec3> positions) { _positions = std::move(positions); }
    const std::vector<Vec3>& Positions() const { return _positions; }
    bool UseWorldSpace() const { return _useWorldSpace; }
    void SetUseWorldSpace(bool w) { _useWorldSpace = w; }
    float Width() const { return _width; }
    void SetWidth(float w) { _width = w; }
    void SetColors(Color start, Color end) {
        _startColor = start;
        _endColor = end;
    }
    // Dashes in logical pixels; a dash length of 0 draws a solid line.
    void SetDashes(float dash, float gap) {
        _dashLength = dash;
        _gapLength = gap;
    }

private:
    std::vector<Vec3> _positions;
    bool _useWorldSpace = true;
    float _width = 0.06f;  // world units
    Color _startColor = Color::White();
    Color _endColor = Color::White();
    float _dashLength = 0;
    float _gapLength = 0;
};

// TrailRenderer: a fading, tapering ribbon behind the object: the positions it passed through in
// the last `_time` seconds of scaled time, recorded while emitting.
class TrailRenderer final : public WorldRenderer {
public:
    std::string TypeName() const override { return "TrailRenderer"; }
    void Serialize(FieldVisitor& v) override;
    void OnEnable() override;
    void LateUpdate() override;
    void Draw(Painter& painter, const Camera& camera) override;

    bool Emitting() const { return _emitting; }
    void SetEmitting(bool e) { _emitting = e; }
    float TrailTime() const { return _time; }
    void SetTrailTime(float seconds) { _time = seconds; }
    void Clear() { _points.clear(); }
    int PointCount() const { return static_cast<int>(_points.size()); }
    void SetWidths(float start, float end) {
        _startWidth = start;
        _endWidth = end;
    }
    void SetColors(Color start, Color end) {
        _startColor = start;
        _endColor = end;
    }

private:
    struct Point {
        Vec3 position;
        float age;
    };
    float _time = 0.4f;
    float _startWidth = 0.2f;
    float _endWidth = 0;
    Color _startColor{1, 1, 1, 0.8f};
    Color _endColor{1, 1, 1, 0};
    float _minVertexDistance = 0.05f;
    bool _emitting = true;
    std::vector<Point> _points;  // oldest first
};

}  // namespace Engine
